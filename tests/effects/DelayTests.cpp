/*
 * Plays impulses and noise through a QVDelay and checks where the echoes land, how loud they are
 * and how the settings survive XML. Settings are written to a common State that the delay reads
 * through its binding. The audio tests set them first, then prepare, then run a buffer in place
 * and read samples or the current delay length back. Other tests use only a State and an XML
 * element. One test changes a process-wide JUCE pointer and has to put it back.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "effects/QVDelay.h"
#include "EffectSignalFixture.h"
#include "modulation/QVModulationBinding.h"

using tessellon::test::Amplitude;
using tessellon::test::Frames;
using tessellon::test::noise;
using tessellon::test::runInBlocks;
using tessellon::test::Seed;

namespace
{
using QVEffects::QVDelay;

// Default for both prepare and run, so the two agree unless a test passes sizes of its own.
constexpr int blockSize = 128;

// An instance bound to a common State over a play head at a given rate and tempo. Parameters set before
// prepare are where the delay starts; later changes glide.
struct DelayFixture
{
    // The note lengths depend on the rate and tempo, so both are stored in the play head before
    // updateLengths. Binding happens here, but prepare is left to the test, which may want other
    // starting values.
    explicit DelayFixture (double rate, double tempo = 120.0) : sampleRate (rate)
    {
        playhead.sampleRate = rate;
        playhead.tempo = tempo;
        playhead.updateLengths();
        delay.bindToCommonState (common);
    }

    void prepare (int maximumBlockSize = blockSize) { delay.prepare (sampleRate, maximumBlockSize); }

    // Processes in place: afterwards the buffer holds the output. Its length need not be a
    // multiple of the block; 240 samples run as 128 and 112.
    void run (juce::AudioBuffer<float>& buffer, int block = blockSize) { runInBlocks (delay, buffer, block); }

    // These are the common State's parameters, not the delay's own. What a test writes here
    // reaches the delay only through the binding made in the constructor.
    QVDelay::Parameters& p() { return common.getParameters(); }

    // Echoes only, no repeats, both lines' echoes heard on both sides.
    void plainEcho()
    {
        // A test that needs other values for these three must set them after this call, or they
        // are overwritten.
        p().feedback.setValue (0.0f);
        p().spread.setValue (0.0f);
        p().dryWet.setValue (1.0f);
    }

    // Declaration order matters: the delay is given the play head's address and is bound to the
    // State, so it comes last and is destroyed first.
    double sampleRate;
    QVPlayhead playhead;
    QVDelay::State common;
    QVDelay delay{ &playhead };
};

juce::AudioBuffer<float> impulse (int numSamples)
{
    // JUCE leaves the samples of a newly sized buffer uninitialised, so clear has to come before
    // the two ones are written.
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    return buffer;
}

// The position of the loudest sample after the first one.
int loudestEcho (const juce::AudioBuffer<float>& buffer, int channel)
{
    // Starts at 1 because the impulse itself comes out at sample 0, even fully wet, and would tie
    // with a full-level echo. The comparison is strict, so the earliest of equal peaks wins, and a
    // silent channel gives 1. The buffer needs at least two samples.
    int best = 1;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

TEST (Delay, StateHoldsEightParametersWithTheirDefaults)
{
    QVDelay::State state;
    EXPECT_EQ (state.getName(), "Delay");
    EXPECT_EQ (state.getTypeId(), 2);

    const char* names[] = { "delay_time_left",
                            "delay_rate_left",
                            "delay_time_right",
                            "delay_rate_right",
                            "feedback",
                            "spread",
                            "sync",
                            "dry_wet" };
    ASSERT_EQ (state.getEntries().size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (state.getParameterName (i), names[i]);
    // The hash is above the largest signed 64-bit number, hence the unsigned suffix.
    EXPECT_EQ (state.getEntries()[0].identifier, 10373685657847919651ull);

    const auto& p = state.getParameters();
    // The time range runs from 0.1 to 1000 ms, 999.9 wide, so 500 ms sits at about 0.49995 and not
    // at exactly one half.
    EXPECT_FLOAT_EQ (p.delayTimeLeft.getNormalisedValue(), (500.0f - 0.1f) / 999.9f);
    EXPECT_FLOAT_EQ (p.delayTimeRight.getValue(), 500.0f);
    // An index is stored at the middle of its step: 7 of 21 steps is 7.5 / 21, about 0.357.
    // Multiplying by 21 and cutting off the fraction gives 7 again, with half a step to spare for
    // rounding on either side.
    EXPECT_FLOAT_EQ (p.delayRateLeft.getNormalisedValue(), 7.5f / 21.0f);
    EXPECT_EQ (p.delayRateRight.getValue(), 7);
    EXPECT_FLOAT_EQ (p.feedback.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (p.spread.getValue(), 0.75f);
    EXPECT_TRUE (p.sync.isOn());
    EXPECT_FLOAT_EQ (p.dryWet.getValue(), 0.1f);
}

TEST (Delay, EchoLandsOnTheSampleOfItsTime)
{
    struct Case
    {
        // With sync on, rateIndex sets the time and milliseconds is not used, which is why those
        // rows carry 0. With sync off it is the other way round.
        double rate, tempo;
        bool sync;
        int rateIndex;
        float milliseconds;
        int expected;
    };

    const Case cases[] = {
        { 44100.0, 120.0, true, 7, 0.0f, 22050 },    // a quarter note at 120 bpm
        { 48000.0, 120.0, false, 7, 500.0f, 24000 }, // free time
        { 44100.0, 120.0, false, 7, 250.0f, 11025 },
        { 8000.0, 60.0, true, 0, 0.0f, 40000 }, // 1.5 bars at 60 bpm is 6 s: held at the 5 s maximum
    };

    for (const auto& c : cases)
    {
        DelayFixture fixture (c.rate, c.tempo);
        fixture.plainEcho();
        fixture.p().sync.setOn (c.sync);
        fixture.p().delayRateLeft.setValue (c.rateIndex);
        if (!c.sync)
            fixture.p().delayTimeLeft.setValue (c.milliseconds);
        fixture.prepare();

        // The extra 2000 samples let loudestEcho notice an echo that comes too late as well as one
        // that comes too early.
        auto buffer = impulse (c.expected + 2000);
        fixture.run (buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (ch, 0), 1.0f);
            EXPECT_EQ (loudestEcho (buffer, ch), c.expected) << c.rate << " " << c.expected;
            EXPECT_NEAR (buffer.getSample (ch, c.expected), 1.0f, 1.0e-2f) << c.expected;
        }
    }
}

TEST (Delay, TimeChangeGlidesOverTenMilliseconds)
{
    DelayFixture fixture (48000.0);
    // Sync is on by default, and then the time in milliseconds would have no effect.
    fixture.p().sync.setOn (false);
    fixture.prepare();
    // 500 ms at 48 kHz is 24000 samples. Nothing has run yet, so prepare must start at the set
    // time without a glide.
    EXPECT_NEAR (fixture.delay.getCurrentDelaySamples (0, false), 24000.0f, 0.1f);

    fixture.p().delayTimeLeft.setValue (250.0f);
    // 240 samples are 5 ms, half the glide. On the way from 24000 to 12000 the delay should then
    // stand at 18000, and the second run of the same length finishes it.
    juce::AudioBuffer<float> buffer (2, 240);
    buffer.clear();
    fixture.run (buffer);
    EXPECT_NEAR (fixture.delay.getCurrentDelaySamples (0, false), 18000.0f, 1.0f);
    // The false argument picks the line that follows delayTimeLeft, here on channel 1. The right
    // time was not changed and would still read 24000.
    EXPECT_NEAR (fixture.delay.getCurrentDelaySamples (1, false), 18000.0f, 1.0f);

    fixture.run (buffer);
    EXPECT_NEAR (fixture.delay.getCurrentDelaySamples (0, false), 12000.0f, 0.1f);
}

TEST (Delay, SpreadSendsEachLineToItsOwnSide)
{
    struct Case
    {
        float spread;
        float leftAtLeftTime, rightAtLeftTime, leftAtRightTime, rightAtRightTime;
    };

    // Left line 100 ms (4410 samples), right line 300 ms (13230).
    const Case cases[] = { { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        DelayFixture fixture (44100.0);
        // Feedback has to be off here: the left line's third repeat would fall at 3 x 4410 =
        // 13230, exactly on the right line's time, and blur the reading.
        fixture.plainEcho();
        fixture.p().sync.setOn (false);
        fixture.p().delayTimeLeft.setValue (100.0f);
        fixture.p().delayTimeRight.setValue (300.0f);
        // Set after plainEcho, which puts the spread at 0.
        fixture.p().spread.setValue (c.spread);
        fixture.prepare();

        auto buffer = impulse (15000);
        fixture.run (buffer);

        // At spread 0 the left line's echo is on both sides at 4410 and nothing is heard at 13230.
        // At spread 1 the left side has only the first echo and the right side only the second.
        EXPECT_NEAR (buffer.getSample (0, 4410), c.leftAtLeftTime, 1.0e-2f) << c.spread;
        EXPECT_NEAR (buffer.getSample (1, 4410), c.rightAtLeftTime, 1.0e-2f) << c.spread;
        EXPECT_NEAR (buffer.getSample (0, 13230), c.leftAtRightTime, 1.0e-2f) << c.spread;
        EXPECT_NEAR (buffer.getSample (1, 13230), c.rightAtRightTime, 1.0e-2f) << c.spread;
    }
}

TEST (Delay, FeedbackRepeatsAtFallingLevels)
{
    DelayFixture fixture (44100.0);
    fixture.plainEcho();
    fixture.p().sync.setOn (false);
    fixture.p().delayTimeLeft.setValue (100.0f);
    // The first echo keeps its full level, and each further pass is multiplied by 0.5: 1.0, 0.5,
    // 0.25.
    fixture.p().feedback.setValue (0.5f);
    fixture.prepare();

    // The buffer ends at 17740 samples. The right line keeps its default 500 ms, 22050 samples, so
    // it cannot add to the levels read here.
    auto buffer = impulse (4410 * 4 + 100);
    fixture.run (buffer);

    EXPECT_NEAR (buffer.getSample (0, 4410), 1.0f, 1.0e-2f);
    EXPECT_NEAR (buffer.getSample (0, 8820), 0.5f, 1.0e-2f);
    EXPECT_NEAR (buffer.getSample (0, 13230), 0.25f, 1.0e-2f);
}

TEST (Delay, MixZeroPassesTheInputAndHalfMixHalvesTheEcho)
{
    {
        DelayFixture fixture (44100.0);
        fixture.p().dryWet.setValue (0.0f);
        fixture.p().sync.setOn (false);
        // 20 ms is 882 samples, so about twelve delay times fit into the 11025 samples of noise
        // and any leaking echo would show.
        fixture.p().delayTimeLeft.setValue (20.0f);
        fixture.prepare();

        const auto input = noise (Frames (44100 / 4), Seed (1), Amplitude (0.5f));
        auto output = input;
        fixture.run (output);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i), 1.0e-6f) << ch << " " << i;
    }

    DelayFixture fixture (44100.0);
    fixture.plainEcho();
    fixture.p().dryWet.setValue (0.5f);
    fixture.p().sync.setOn (false);
    fixture.p().delayTimeLeft.setValue (100.0f);
    fixture.prepare();

    auto buffer = impulse (5000);
    fixture.run (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f, 1.0e-5f); // dry and wet both carry the input
    // Only the wet half carries the echo, so it is 0.5 x 1.0.
    EXPECT_NEAR (buffer.getSample (0, 4410), 0.5f, 1.0e-2f);
}

TEST (Delay, RateReadsStayInsideTheNoteTable)
{
    struct Case
    {
        float normalised;
        int index;
    };

    // 1.0 is a controller at 127; values past it come from edited files.
    const Case cases[] = {
        { 0.0f, 0 }, { 0.5f, 10 }, { 0.999f, 20 }, { 1.0f, 20 }, { 1.7f, 20 }, { -0.3f, 0 }
    };

    // The index is the normalised value times 21 with the fraction cut off, held to 0 to 20. 0.5
    // gives 10.5 and so 10; 0.999 gives 20.98 and so 20; 1.0 gives 21, one past the last entry,
    // and must be held at 20.
    for (const auto& c : cases)
    {
        DelayFixture fixture (44100.0);
        fixture.p().delayRateLeft.setNormalisedValue (c.normalised);
        fixture.p().delayRateRight.setNormalisedValue (c.normalised);
        fixture.prepare();

        // Sync is on by default, so the delay equals the table entry in samples. Index 0, 1.5
        // bars, is 3 s at 120 bpm, below the 5 s maximum, so that limit does not disturb the
        // comparison.
        const auto expected = (float)fixture.playhead.rateLengths[(size_t)c.index];
        EXPECT_FLOAT_EQ (fixture.delay.getCurrentDelaySamples (0, false), expected) << c.normalised;
        EXPECT_FLOAT_EQ (fixture.delay.getCurrentDelaySamples (1, true), expected) << c.normalised;
    }

    // The same through a modulation link at full scale.
    DelayFixture fixture (44100.0);
    fixture.prepare();
    QVModulationSource source;
    source.value = 1.0f;
    const QVModulationBinding link (&source, &fixture.p().delayRateLeft,
                                    std::make_shared<QVModulationState>());
    // The link sits on the common parameter and is attached after prepare, so the delay starts at
    // index 7 and has to glide to index 20.
    fixture.p().delayRateLeft.modulationBinding = &link;

    // 100 ms of audio, ten times the glide, so the delay has arrived when it is read.
    auto buffer = noise (Frames (44100 / 10), Seed (2), Amplitude (0.5f));
    fixture.run (buffer);
    EXPECT_NEAR (fixture.delay.getCurrentDelaySamples (0, false), (float)fixture.playhead.rateLengths[20],
                 0.01f);
    // The link is destroyed before the fixture, so the parameter must not keep pointing at it.
    fixture.p().delayRateLeft.modulationBinding = nullptr;
}

TEST (Delay, XmlRoundTripAndOlderKeys)
{
    QVDelay::State saved;
    auto& s = saved.getParameters();
    // All eight values differ from their defaults, so an attribute lost on the way shows up as a
    // default.
    s.delayTimeLeft.setValue (123.5f);
    s.delayRateLeft.setValue (3);
    s.delayTimeRight.setValue (777.0f);
    s.delayRateRight.setValue (12);
    s.feedback.setValue (0.3f);
    s.spread.setValue (0.2f);
    s.sync.setOn (false);
    s.dryWet.setValue (0.45f);

    juce::XmlElement element ("S");
    saved.saveToXml (element);

    // The index loop also fixes the order in which the attributes are written.
    const char* keys[] = { "TIME_LEFT", "RATE_LEFT", "TIME_RIGHT", "RATE_RIGHT",
                           "FEEDBACK",  "SPREAD",    "SYNC",       "DRY_WET" };
    ASSERT_EQ (element.getNumAttributes(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (element.getAttributeName (i), keys[i]);
    EXPECT_EQ (element.getIntAttribute ("RATE_RIGHT"), 12);
    EXPECT_EQ (element.getIntAttribute ("SYNC"), 0);

    QVDelay::State loaded;
    loaded.loadFromXml (element);
    const auto& l = loaded.getParameters();
    EXPECT_NEAR (l.delayTimeLeft.getValue(), 123.5f, 1.0e-3f);
    EXPECT_EQ (l.delayRateLeft.getValue(), 3);
    EXPECT_NEAR (l.delayTimeRight.getValue(), 777.0f, 1.0e-3f);
    EXPECT_EQ (l.delayRateRight.getValue(), 12);
    EXPECT_NEAR (l.feedback.getValue(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (l.spread.getValue(), 0.2f, 1.0e-6f);
    EXPECT_FALSE (l.sync.isOn());
    EXPECT_NEAR (l.dryWet.getValue(), 0.45f, 1.0e-6f);

    // Rates: the older code wins over the newer key; with neither the rate stays.
    struct RateCase
    {
        std::vector<std::pair<const char*, int>> attributes;
        int left, right;
    };

    // The older code is not an index: 5 loads as 7, 0 as 1 and 14 as 19. In the second row the
    // code 0 still wins over RATE_LEFT, so it is the attribute's presence that counts, not a
    // non-zero value.
    const RateCase rateCases[] = {
        { { { "SYNC_RATE_LEFT", 5 } }, 7, 15 },
        { { { "SYNC_RATE_LEFT", 0 }, { "RATE_LEFT", 12 } }, 1, 15 },
        { { { "RATE_RIGHT", 4 } }, 11, 4 },
        { { { "SYNC_RATE_RIGHT", 14 } }, 11, 19 },
        { {}, 11, 15 },
    };

    for (const auto& c : rateCases)
    {
        QVDelay::State state;
        // 11 and 15 differ from the default 7, so a rate that stays can be told from one that is
        // reset.
        state.getParameters().delayRateLeft.setValue (11);
        state.getParameters().delayRateRight.setValue (15);

        juce::XmlElement old ("S");
        for (const auto& [key, value] : c.attributes)
            old.setAttribute (key, value);
        state.loadFromXml (old);

        EXPECT_EQ (state.getParameters().delayRateLeft.getValue(), c.left) << c.attributes.size();
        EXPECT_EQ (state.getParameters().delayRateRight.getValue(), c.right) << c.attributes.size();
    }

    // An element without attributes: defaults, but the mix of an older delay was fully wet.
    QVDelay::State fromEmpty;
    // Moved off their defaults first, to show that loading resets missing values instead of
    // leaving them alone. The rates above behave differently.
    fromEmpty.getParameters().feedback.setValue (0.9f);
    fromEmpty.getParameters().sync.setOn (false);
    fromEmpty.loadFromXml (juce::XmlElement ("S"));
    const auto& e = fromEmpty.getParameters();
    EXPECT_NEAR (e.delayTimeLeft.getValue(), 500.0f, 1.0e-3f);
    EXPECT_NEAR (e.delayTimeRight.getValue(), 500.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (e.feedback.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (e.spread.getValue(), 0.75f);
    EXPECT_TRUE (e.sync.isOn());
    EXPECT_FLOAT_EQ (e.dryWet.getValue(), 1.0f);
}

TEST (Delay, StandaloneLoadsWithSyncOff)
{
    // JUCE takes a process for a standalone application when this pointer is set. The function
    // only has to exist; its null result is not used here.
    juce::JUCEApplicationBase::createInstance = [] { return (juce::JUCEApplicationBase*)nullptr; };

    QVDelay::State state;
    juce::XmlElement element ("S");
    element.setAttribute ("SYNC", 1);
    state.loadFromXml (element);

    // The pointer is shared by the whole process, so it is cleared before later tests load a
    // State.
    juce::JUCEApplicationBase::createInstance = nullptr;

    EXPECT_FALSE (state.getParameters().sync.isOn());
}

TEST (Delay, BlocksLargerThanPreparedAreMixedWhole)
{
    const auto input = noise (Frames (4096), Seed (3), Amplitude (0.5f));
    std::array<juce::AudioBuffer<float>, 2> outputs{ input, input };

    for (size_t k = 0; k < 2; ++k)
    {
        DelayFixture fixture (44100.0);
        fixture.p().dryWet.setValue (0.5f);
        fixture.p().sync.setOn (false);
        // 5 ms is 220.5 samples, shorter than a block of 1024, so echoes must feed back within the
        // same block. At half mix the dry signal also has to be right beyond the prepared 64
        // samples.
        fixture.p().delayTimeLeft.setValue (5.0f);
        fixture.prepare (64);
        // 4096 is a whole number of blocks for both sizes, 64 x 64 and 4 x 1024, so no short last
        // block differs.
        fixture.run (outputs[k], k == 0 ? 64 : 1024);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (outputs[1].getSample (ch, i), outputs[0].getSample (ch, i), 1.0e-6f)
                << ch << " " << i;
}

} // namespace
