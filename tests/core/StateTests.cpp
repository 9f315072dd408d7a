/*
 * Checks how a state cuts audio blocks into sub-blocks, fades its layers and finds the linked
 * ones. The sub-block test calls forEachSubBlock directly, while the ramp tests run the whole
 * processor and read the gains after a known number of samples. At 48000 Hz a ramp lasts 480
 * samples, and the block sizes are chosen to stop inside a ramp or past its end. A layer that is
 * reset passes through two stages, first fading while audio is processed, then retired until the
 * message loop deletes it.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
using Cuts = std::vector<std::pair<int, int>>;

struct Event
{
    int position;
    juce::MidiMessage message;
};

// Turns the reported start and length into start and end, so that neighbouring pieces in the
// tables visibly meet: a start of 100 with length 128 becomes { 100, 228 }.
Cuts cutsOf (QVState& state, int numSamples, const std::vector<Event>& events)
{
    juce::MidiBuffer midi;
    for (const auto& event : events)
        midi.addEvent (event.message, event.position);

    Cuts cuts;
    state.forEachSubBlock (midi, numSamples,
                           [&] (int start, int length) { cuts.emplace_back (start, start + length); });
    return cuts;
}

// The velocity must not be 0, because a note-on with velocity 0 counts as a note-off.
const auto noteOn = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8)100); };
const auto noteOff = [] (int note) { return juce::MidiMessage::noteOff (1, note); };
const auto pitchWheel = [] (int value) { return juce::MidiMessage::pitchWheel (1, value); };
} // namespace

TEST (StateSubBlocks, BlocksAreCutAtNoteAndControllerEventsAndEvery128Samples)
{
    InstrumentFixture instance;
    auto& state = instance.state();

    struct Case
    {
        const char* name;
        int numSamples;
        std::vector<Event> events;
        Cuts expected;
    };

    // A piece ends at the next cutting event or after 128 samples, whichever comes first, and the
    // 128 are counted from the last cut, not from the block's start. With notes at 100 and 300 the
    // pieces end at 100, 100 + 128 = 228, 300, 300 + 128 = 428 and 512.
    const std::vector<Case> cases{
        { "512 empty samples", 512, {}, { { 0, 128 }, { 128, 256 }, { 256, 384 }, { 384, 512 } } },
        { "300 empty samples", 300, {}, { { 0, 128 }, { 128, 256 }, { 256, 300 } } },
        { "note-ons at 100 and 300",
          512,
          { { 100, noteOn (60) }, { 300, noteOn (64) } },
          { { 0, 100 }, { 100, 228 }, { 228, 300 }, { 300, 428 }, { 428, 512 } } },
        { "a first pitch wheel cuts, a later one does not, a note-off does",
          200,
          { { 30, pitchWheel (9000) }, { 60, pitchWheel (10000) }, { 90, noteOff (60) } },
          { { 0, 30 }, { 30, 90 }, { 90, 200 } } },
        { "two note-ons at one position cut once",
          256,
          { { 40, noteOn (60) }, { 40, noteOn (64) } },
          { { 0, 40 }, { 40, 168 }, { 168, 256 } } },
        { "controllers cut",
          128,
          { { 10, juce::MidiMessage::controllerEvent (1, 1, 64) },
            { 50, juce::MidiMessage::controllerEvent (1, 7, 3) } },
          { { 0, 10 }, { 10, 50 }, { 50, 128 } } },
        { "an event at 0 does not make an empty sub-block", 128, { { 0, noteOn (60) } }, { { 0, 128 } } },
        { "events past the block's end are ignored", 64, { { 100, noteOn (60) } }, { { 0, 64 } } },
        { "an empty block has no sub-blocks", 0, {}, {} },
    };

    // All cases share one state, so a call must not leave anything behind that would move the cuts
    // of the next one.
    for (const auto& c : cases)
        EXPECT_EQ (cutsOf (state, c.numSamples, c.events), c.expected) << c.name;
}

//==============================================================================
TEST (StateLayerRamps, EnableAndSoloRampOverTenMilliseconds)
{
    InstrumentFixture instance (48000.0, 512);
    auto& state = instance.state();
    // 48000 samples per second * 0.010 seconds = 480.
    constexpr int rampSamples = 480;

    for (int i = 0; i < QVState::numLayers; ++i)
    {
        EXPECT_FLOAT_EQ (state.getLayerSlot (i).enableGain.getCurrentValue(), 1.0f) << "prepared at once";
        EXPECT_FALSE (state.getLayerSlot (i).enableGain.isSmoothing());
    }

    // Switching layer 0 off ramps it down; the ramp is not restarted by the following sub-blocks.
    state.getLayer (0).getEnabled().setOn (false);
    instance.process (256);
    EXPECT_TRUE (state.getLayerSlot (0).enableGain.isSmoothing());
    // The ramp is linear: 1 - 256 / 480 is about 0.467. The tolerance allows for rounding that
    // adds up over the steps.
    EXPECT_NEAR (state.getLayerSlot (0).enableGain.getCurrentValue(), 1.0f - 256.0f / rampSamples, 1.0e-4f);

    // These 224 samples complete the 480. A ramp begun again by a later sub-block would still be
    // running here.
    instance.process (rampSamples - 256);
    EXPECT_FALSE (state.getLayerSlot (0).enableGain.isSmoothing());
    EXPECT_FLOAT_EQ (state.getLayerSlot (0).enableGain.getCurrentValue(), 0.0f);

    // Soloing layer 2 ramps the others to silence and marks them muted.
    state.getLayer (2).getSolo().setOn (true);
    // 100 of 480 samples, so the solo ramps have started but are not finished.
    instance.process (100);

    for (int i = 0; i < QVState::numLayers; ++i)
    {
        const auto& slot = state.getLayerSlot (i);
        EXPECT_EQ (state.getLayer (i).isSoloMuted(), i != 2) << i;
        EXPECT_FLOAT_EQ (slot.soloGain.getTargetValue(), i == 2 ? 1.0f : 0.0f) << i;
        // The gain of the soloed layer is already at its target of 1, so it has nothing to ramp.
        EXPECT_EQ (slot.soloGain.isSmoothing(), i != 2) << i;
    }

    instance.process (rampSamples);

    for (int i = 0; i < QVState::numLayers; ++i)
        EXPECT_FLOAT_EQ (state.getLayerSlot (i).soloGain.getCurrentValue(), i == 2 ? 1.0f : 0.0f) << i;

    // Preparing sets the gains at once to their targets.
    state.getLayer (0).getEnabled().setOn (true);
    // Without any audio being processed, layer 0 jumps to 1. Its solo gain stays at 0 because
    // layer 2 is still soloed.
    instance.processor.prepareToPlay (44100.0, 512);
    EXPECT_FLOAT_EQ (state.getLayerSlot (0).enableGain.getCurrentValue(), 1.0f);
    EXPECT_FALSE (state.getLayerSlot (0).soloGain.isSmoothing());
    EXPECT_FLOAT_EQ (state.getLayerSlot (0).soloGain.getCurrentValue(), 0.0f);
}

TEST (StateLayerRamps, ResetLayersFadeTogetherAndAreDeletedOnTheMessageThread)
{
    InstrumentFixture instance (48000.0, 512);
    auto& state = instance.state();

    auto* before = &state.getLayer (1);
    state.getLayer (1).getTranspose().setValue (5);

    state.resetLayer (1);
    instance.process (200);
    // The second reset comes 200 samples into the first fade, so two replaced layers are fading at
    // once.
    state.resetLayer (1);

    // The old layer is still fading and thus alive, so its address cannot have been given to the
    // new one.
    EXPECT_NE (&state.getLayer (1), before);
    EXPECT_EQ (state.getLayer (1).getTranspose().getValue(), 0) << "the fresh layer has its defaults";
    EXPECT_EQ (state.getLayer (1).getIndex(), 1);
    EXPECT_EQ (state.getNumFadingLayers(), 2u);

    // The first fade ends after 480 samples, the second 200 samples later: both retire together.
    instance.process (300);
    // After 500 samples the first fade is over, but the second has had only 300, so both are still
    // counted as fading.
    EXPECT_EQ (state.getNumFadingLayers(), 2u);
    instance.process (300);
    EXPECT_EQ (state.getNumFadingLayers(), 0u);
    // Processing audio only hands the layers over. They wait here until the message loop runs.
    EXPECT_EQ (state.getNumRetiredLayers(), 2u);

    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return state.getNumRetiredLayers() == 0; }));
}

TEST (StateLinkedLayers, AnEditOfALinkedLayerReachesEveryLinkedLayer)
{
    InstrumentFixture instance;
    auto& state = instance.state();
    state.getLayer (0).getLinked().setOn (true);
    state.getLayer (2).getLinked().setOn (true);

    const auto visited = [&] (int index)
    {
        std::vector<int> layers;
        state.forEachLinkedLayer (state.getLayer (index),
                                  [&] (QVLayer& l) { layers.push_back (l.getIndex()); });
        return layers;
    };

    // Linked layers are visited by index, so 0 comes first even though the edit started at layer
    // 2.
    EXPECT_EQ (visited (2), (std::vector<int>{ 0, 2 }));
    EXPECT_EQ (visited (1), (std::vector<int>{ 1 })) << "an unlinked layer edits itself alone";
}
