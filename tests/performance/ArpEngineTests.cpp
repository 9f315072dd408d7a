#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "PerformanceFixtures.h"

using tessellon::test::ArpState;
using tessellon::test::eventsOf;
using tessellon::test::MidiEvent;

namespace
{
using Input = std::vector<std::pair<int, juce::MidiMessage>>;

// Plays an arpeggiator the way its layer's renderer does: while it is on, it reads the block's notes,
// the notes are taken out and the arpeggio is added; while it is off it is only asked to end what it
// still sounds.
class ArpEngineTest : public ::testing::Test
{
protected:
    ArpEngineTest()
    {
        tessellon::test::preparePlayhead (playhead);
        state = std::make_unique<ArpState> (playhead);
        arp().setActive (true, false);
    }

    QVArpEngine& arp() { return state->engine (0); }
    tessellon::test::LayerParameters& layer() { return state->layer (0); }

    // Works on the same buffer as input and output. An engine that is off and has nothing sounding
    // leaves the buffer as it is, so played keys pass straight through.
    static void renderLikeTheLayer (QVArpEngine& engine, juce::MidiBuffer& midi, int numSamples)
    {
        if (engine.isActive())
        {
            // The engine has to read the block before the notes are filtered out below; afterwards
            // the played keys are gone from the buffer.
            engine.processIncomingMidi (midi);

            // The mask drops the channel bits, so note-ons (0x90) and note-offs (0x80) of every
            // channel are left out, while controllers and other events keep their sample
            // positions. Without this step the held keys would sound beside the arpeggio.
            juce::MidiBuffer others;
            for (const auto metadata : midi)
                if (const int type = metadata.data[0] & 0xf0; type != 0x80 && type != 0x90)
                    others.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
            midi.swapWith (others);

            engine.renderNextBlock (midi, numSamples);
        }
        else if (engine.hasSoundingNotes())
        {
            // With the engine off the notes stay in the buffer, and the engine adds the ends of
            // what it still sounds to them.
            engine.renderNextBlock (midi, numSamples);
        }
    }

    // Renders totalSamples from the current time in blocks; input events are placed by absolute time.
    std::vector<MidiEvent> render (int totalSamples, const Input& input = {}, int blockSize = 512)
    {
        std::vector<MidiEvent> output;

        for (int offset = 0; offset < totalSamples; offset += blockSize)
        {
            // The last block takes what is left: 7000 samples in blocks of 512 make 13 full blocks
            // and one of 344.
            const int n = std::min (blockSize, totalSamples - offset);
            const int blockStart = now + offset;
            juce::MidiBuffer midi;

            // The window is half open, so an event on a block boundary lands in exactly one block.
            // An event before now or at its end or later is silently dropped; input for a second
            // call must therefore start from now, not from 0.
            for (const auto& [position, message] : input)
                if (position >= blockStart && position < blockStart + n)
                    midi.addEvent (message, position - blockStart);

            renderLikeTheLayer (arp(), midi, n);

            // Adding the block's start turns positions inside the block back into absolute time,
            // which lets tests compare across block boundaries.
            const auto events = eventsOf (midi, blockStart);
            output.insert (output.end(), events.begin(), events.end());
        }

        // Callers write { now, ... } in the argument list, which is evaluated before this line
        // runs, so it means the first sample of the new stretch.
        now += totalSamples;
        return output;
    }

    // Selects by status alone, so a note-on of velocity 0 is kept. The sequencer test depends on
    // that to see its silent step.
    static std::vector<MidiEvent> noteOns (const std::vector<MidiEvent>& events)
    {
        std::vector<MidiEvent> result;
        std::copy_if (events.begin(), events.end(), std::back_inserter (result),
                      [] (const MidiEvent& e) { return e.type == 0x90; });
        return result;
    }

    static std::vector<int> positionsOf (const std::vector<MidiEvent>& events)
    {
        std::vector<int> result;
        for (const auto& e : events)
            result.push_back (e.position);
        return result;
    }

    // Every note the arpeggiator started has been ended, counting note-ons of velocity 0 as ends.
    static void expectNoHangingNotes (const std::vector<MidiEvent>& events)
    {
        // Counts per note number, whatever the channel.
        std::map<int, int> sounding;
        for (const auto& e : events)
        {
            // An end without a start stays at 0 instead of going to -1; otherwise a stray note-off
            // could cancel out a later note that really hangs.
            if (e.isNoteOn())
                ++sounding[e.note];
            else if (e.type == 0x80)
                sounding[e.note] = std::max (0, sounding[e.note] - 1);
        }
        for (const auto& [note, count] : sounding)
            EXPECT_EQ (count, 0) << "note " << note << " still sounds";
    }

    // The note comes first and the channel last, the reverse of the JUCE call. A velocity of 0 is
    // passed on as it is and still yields a note-on status.
    static juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity);
    }

    static juce::MidiMessage off (int note, int channel = 1)
    {
        return juce::MidiMessage::noteOff (channel, note, (juce::uint8)0);
    }

    // Declared before state, which is built on it, so it is destroyed after state.
    QVPlayhead playhead;
    std::unique_ptr<ArpState> state;
    // Absolute time in samples at which the next render call begins. Tests that build a new state
    // set it back to 0.
    int now = 0;
};

TEST_F (ArpEngineTest, EachModePlaysTheHeldNotesInItsOrder)
{
    // Held in the order 64, 60, 67: the arpeggio follows arrival, not pitch.
    struct Case
    {
        QVArpeggiatorMode mode;
        std::vector<int> notes;
    };
    // Written as places in the arrival list: up is 0 1 2, down is 2 1 0, and up-down is 0 1 2 1
    // and then again from 0. The turning notes are not doubled, so three keys give a cycle of four
    // steps and the sixth trigger is 60.
    const Case cases[] = {
        { QVArpeggiatorMode::up, { 64, 60, 67, 64, 60, 67 } },
        { QVArpeggiatorMode::down, { 67, 60, 64, 67, 60, 64 } },
        { QVArpeggiatorMode::upDown, { 64, 60, 67, 60, 64, 60 } },
        { QVArpeggiatorMode::downUp, { 67, 60, 64, 60, 67, 60 } },
    };

    for (const auto& c : cases)
    {
        // A new state per case drops the keys held in the case before, which would otherwise join
        // the arpeggio.
        state = std::make_unique<ArpState> (playhead);
        arp().setActive (true, false);
        arp().setArpeggiatorMode (c.mode, false);
        now = 0;

        // Triggers fall at 0, 6000 and so on up to 30000. The one at 36000 lies just past the end,
        // which makes six.
        const auto ons = noteOns (render (6 * 6000, { { 0, on (64) }, { 0, on (60) }, { 0, on (67) } }));

        // Stops here on a wrong count, since the loop indexes c.notes by the number of note-ons
        // received.
        ASSERT_EQ (ons.size(), c.notes.size()) << (int)c.mode;
        for (size_t i = 0; i < ons.size(); ++i)
        {
            EXPECT_EQ (ons[i].note, c.notes[i]) << "mode " << (int)c.mode << " trigger " << i;
            EXPECT_EQ (ons[i].position, (int)i * 6000) << "1/16 at 120 bpm and 48 kHz";
            EXPECT_EQ (ons[i].channel, 1);
            EXPECT_EQ (ons[i].value, 100);
        }
    }
}

TEST_F (ArpEngineTest, AllModePlaysEveryHeldNoteAtOnceAndRandomModeStaysWithinTheHeldNotes)
{
    arp().setArpeggiatorMode (QVArpeggiatorMode::all, false);
    // Three steps of three notes. Inside a step the notes come in arrival order, so event 4 is
    // note 60 (4 % 3 = 1) at sample 6000 (4 / 3 = 1).
    const auto chords = noteOns (render (3 * 6000, { { 0, on (64) }, { 0, on (60) }, { 0, on (67) } }));

    ASSERT_EQ (chords.size(), 9u);
    for (size_t i = 0; i < chords.size(); ++i)
    {
        EXPECT_EQ (chords[i].note, (std::array<int, 3>{ 64, 60, 67 }[i % 3]));
        EXPECT_EQ (chords[i].position, (int)(i / 3) * 6000);
    }

    // The keys from the first render are still held, so the next one needs no input of its own.
    arp().setArpeggiatorMode (QVArpeggiatorMode::random, false);
    std::map<int, int> seen;
    for (const auto& e : noteOns (render (60 * 6000)))
        ++seen[e.note];

    // Has to come before the loop below: seen[note] adds a missing key with count 0, which would
    // bring the size to 3 by itself.
    EXPECT_EQ (seen.size(), 3u) << "every held note turns up, and nothing else";
    for (int note : { 60, 64, 67 })
        EXPECT_GT (seen[note], 0);
}

// Covers the short cycles in which the way up and the way down meet. No mode is set, so the engine
// runs in the one it starts with.
TEST_F (ArpEngineTest, UpDownWithOneOrTwoNotes)
{
    auto ons = noteOns (render (4 * 6000, { { 0, on (60) } }));
    ASSERT_EQ (ons.size(), 4u);
    for (const auto& e : ons)
        EXPECT_EQ (e.note, 60);

    // 60 is still held from the first call and 64 joins at sample 24000. Two keys simply
    // alternate, with neither end played twice in a row.
    ons = noteOns (render (4 * 6000, { { now, on (64) } }));
    std::vector<int> notes;
    for (const auto& e : ons)
        notes.push_back (e.note);
    EXPECT_EQ (notes, (std::vector<int>{ 60, 64, 60, 64 }));
}

TEST_F (ArpEngineTest, StepLengthFollowsThePlayHead)
{
    // The first number is the engine's note length value, the second the step it must give at the
    // playhead's tempo. The values run against the length: 13 is the shortest of the three and 7
    // the longest.
    for (const auto& [stepLength, samples] :
         std::vector<std::pair<int, int>>{ { 13, 6000 }, { 10, 12000 }, { 7, 24000 } })
    {
        state = std::make_unique<ArpState> (playhead);
        arp().setActive (true, false);
        arp().setArpeggiatorNoteLength ((QVNoteLength)stepLength, false);
        now = 0;

        // Blocks of 480 do not divide a 6000-sample step (12.5 blocks), so the second trigger
        // falls in the middle of a block, at offset 240.
        const auto positions =
            positionsOf (noteOns (render (3 * samples, { { 0, on (60) } }, 480))); // odd blocks
        EXPECT_EQ (positions, (std::vector<int>{ 0, samples, 2 * samples })) << stepLength;
    }
}

TEST_F (ArpEngineTest, SwingDelaysTheSecondStepOfEachPair)
{
    // Swing moves only the second step of a pair; the first stays on the grid. A trigger falls on
    // the first whole sample at or after its exact time, hence 8362.2 becomes 8363 and 12000 +
    // 8362.2 becomes 20363.
    arp().setSwing (100, false);
    const auto positions = positionsOf (noteOns (render (24000, { { 0, on (60) } })));

    // The second step starts at 100 / 127 x 0.25 + 0.5 of the 12000-sample pair: sample 8362.2.
    EXPECT_EQ (positions, (std::vector<int>{ 0, 8363, 12000, 20363 }));
}

TEST_F (ArpEngineTest, SequencerSetsVelocityAndOctaveOfEachStep)
{
    arp().setSequencerActive (true, false);
    arp().setSequencerLength (4, false);
    // With the sequencer on, the step's volume replaces the key's velocity of 100. It is scaled to
    // 127 and cut down to a whole number: 0.5 gives 63.5 and so 63, 0.25 gives 31.75 and so 31.
    const float volumes[] = { 1.0f, 0.5f, 0.0f, 0.25f };
    const int octaves[] = { 1, 2, -2, 0 };
    for (int i = 0; i < 4; ++i)
    {
        arp().setVolumeForStep (i, volumes[i]);
        arp().setOctIndexForStep (i, octaves[i]);
    }

    // Five steps over a pattern of four, so the last expected entry shows the return to step 0.
    const auto ons = noteOns (render (5 * 6000, { { 0, on (60) } }));

    // Octave index 2 shifts only one octave; volume 0 sends a note-on of velocity 0, a silent step.
    const std::vector<std::pair<int, int>> expected{
        { 72, 127 }, { 72, 63 }, { 48, 0 }, { 60, 31 }, { 72, 127 }
    };
    ASSERT_EQ (ons.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (ons[i].note, expected[i].first) << "step " << i;
        EXPECT_EQ (ons[i].value, expected[i].second) << "step " << i;
    }

    // A shifted note above the top is played as 127.
    arp().setOctIndexForStep (0, 1);
    // 60 is released and 125 pressed at the same sample, leaving 125 as the one held key. An
    // octave up would be 137, beyond the MIDI range that ends at 127.
    const auto top = noteOns (render (6000, { { now, off (60) }, { now, on (125) } }));
    ASSERT_FALSE (top.empty());
    EXPECT_EQ (top.front().note, 127);
}

TEST_F (ArpEngineTest, RatchetsSplitAStepIntoEqualHits)
{
    // Density is an index into a set of hit counts and not the count itself: index 5 gives 8 hits,
    // not 6.
    arp().setSequencerActive (true, false);
    arp().setSequencerLength (3, false);
    arp().setDensityForStep (0, 1); // 2 hits
    arp().setDensityForStep (1, 3); // 4 hits
    arp().setDensityForStep (2, 5); // 8 hits

    const auto ons = noteOns (render (4 * 6000, { { 0, on (60) } }));

    // The hits divide the step evenly. Two hits are 3000 samples apart and four are 1500 apart, so
    // step 1 plays at 6000, 7500, 9000 and 10500.
    std::vector<int> expected{ 0, 3000, 6000, 7500, 9000, 10500 };
    // Eight hits are 750 apart; the last lies at 17250, one spacing before the next step.
    for (int hit = 0; hit < 8; ++hit)
        expected.push_back (12000 + hit * 750);
    expected.push_back (18000); // the fourth step is sequencer step 0 again
    expected.push_back (21000);

    EXPECT_EQ (positionsOf (ons), expected);
}

TEST_F (ArpEngineTest, RatchetsFollowTheSwungStep)
{
    // Hits must be spread over the step's real length. The swung step lasts 12000 - 8362.2 =
    // 3637.8 samples, so its second hit is 1818.9 after its start, at 10181.1, and sounds at
    // 10182. Half of an unswung step would put it at 11363 instead.
    arp().setSwing (100, false);
    arp().setSequencerActive (true, false);
    arp().setSequencerLength (2, false);
    arp().setDensityForStep (1, 1);

    // Step 1 runs from 8363 to 12000; its second hit lies half way, at (0.6968 + 0.3031 / 2) x 12000.
    EXPECT_EQ (positionsOf (noteOns (render (12000, { { 0, on (60) } }))),
               (std::vector<int>{ 0, 8363, 10182 }));
}

TEST_F (ArpEngineTest, RandomModeDrawsAnewOnEveryRatchetHitOtherModesRepeat)
{
    // A pattern of one step with density index 5 makes each step play eight hits, all from
    // sequencer step 0.
    arp().setSequencerActive (true, false);
    arp().setSequencerLength (1, false);
    arp().setDensityForStep (0, 5);

    // Renders one step and gathers its notes in a set, so the size tells how many different notes
    // the eight hits used. Calls continue in time, and pressing keys that are already held again
    // does no harm here.
    auto notesOfFirstStep = [this]
    {
        std::set<int> notes;
        for (const auto& e :
             noteOns (render (6000, { { now, on (60) }, { now, on (62) }, { now, on (64) } })))
            notes.insert (e.note);
        return notes;
    };

    EXPECT_EQ (notesOfFirstStep().size(), 1u) << "up-down repeats the step's note on every hit";

    arp().setArpeggiatorMode (QVArpeggiatorMode::random, false);
    std::set<int> drawn;
    // Five steps of eight hits are 40 draws, which gives each of the three notes ample chance to
    // turn up.
    for (int i = 0; i < 5; ++i)
        for (int note : notesOfFirstStep())
            drawn.insert (note);
    EXPECT_EQ (drawn.size(), 3u);
}

TEST_F (ArpEngineTest, SustainPedalKeepsReleasedNotesUntilItIsLifted)
{
    // Controller 64 is the sustain pedal; 127 presses it and 0 lifts it.
    const auto pedalDown = juce::MidiMessage::controllerEvent (1, 64, 127);
    const auto pedalUp = juce::MidiMessage::controllerEvent (1, 64, 0);
    arp().setArpeggiatorMode (QVArpeggiatorMode::up, false);

    // 60 and 64 held, pedal down, both released; 64 pressed again while sustained.
    auto events = render (12 * 6000, { { 0, on (60) },
                                       { 0, on (64) },
                                       { 100, pedalDown },
                                       { 200, off (60) },
                                       { 200, off (64) },
                                       { 300, on (64) },
                                       { 400, off (64) },
                                       { 500, on (64) } });
    // All key and pedal events lie in the first 512 samples, so the steps from 6000 on show what
    // the engine still holds after them.
    std::set<int> notes;
    for (const auto& e : noteOns (events))
        notes.insert (e.note);
    EXPECT_EQ (notes, (std::set<int>{ 60, 64 })) << "released notes keep playing while the pedal is down";

    // The pedal comes up: the sustained ones go, 64 too although its key is still down.
    events = render (6 * 6000, { { now, pedalUp } });
    EXPECT_TRUE (noteOns (events).empty());
    // The lifted pedal must also end the note that was sounding, not just stop new triggers.
    EXPECT_FALSE (arp().hasSoundingNotes());
}

TEST_F (ArpEngineTest, VelocityZeroReleasesAndARepeatedNoteKeepsItsFirstVelocity)
{
    arp().setArpeggiatorMode (QVArpeggiatorMode::up, false);

    // The second press at sample 10 comes while 60 is held. It neither adds a second entry nor
    // changes the velocity, which the trigger at 6000 shows.
    auto ons = noteOns (render (2 * 6000, { { 0, on (60, 90) }, { 10, on (60, 20) } }));
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1].value, 90) << "the first velocity stays";

    // One release is enough although 60 was pressed twice, so presses are not counted. It arrives
    // at 12000, exactly where a trigger would fall, and takes effect before that trigger.
    ons = noteOns (render (2 * 6000, { { now, on (60, 0) } }));
    EXPECT_TRUE (ons.empty()) << "a note-on of velocity 0 releases the note";
}

TEST_F (ArpEngineTest, GateDependsOnVoiceModeAndGlideAndCrossesBlocks)
{
    struct Case
    {
        QVVoiceMode mode;
        float glide;
        // Samples from the next trigger to the note-off of the note before it.
        int gate;
    };
    // Mono and legato end a note half a step after the next trigger, 0.9 of a step with full glide.
    const Case cases[] = { { QVVoiceMode::POLY, 0.0f, 0 },
                           { QVVoiceMode::MONO, 0.0f, 3000 },
                           { QVVoiceMode::LEGATO, 1.0f, 5399 } };

    for (const auto& c : cases)
    {
        state = std::make_unique<ArpState> (playhead);
        arp().setActive (true, false);
        arp().setArpeggiatorMode (QVArpeggiatorMode::up, false);
        layer().voiceMode.setIndexFromValue (c.mode);
        layer().glide.setValue (c.glide);
        now = 0;

        auto events = render (3 * 6000, { { 0, on (60) }, { 0, on (64) } }, 512);
        // 60 starts at 0 and 64 at 6000, so the end of 60 is due at 6000 plus the gate. In mono
        // that is 9000, several blocks after the trigger at 6000, so the engine has to carry the
        // pending note-off from block to block.
        const auto firstOff = std::find_if (
            events.begin(), events.end(), [] (const MidiEvent& e) { return e.note == 60 && e.isNoteOff(); });
        // Checked before firstOff is dereferenced.
        ASSERT_NE (firstOff, events.end());
        EXPECT_EQ (firstOff->position, 6000 + c.gate) << "voice mode " << (int)c.mode;

        if (c.gate == 0)
        {
            // Polyphonic: the note-off goes right before the next note-on at the same sample.
            const auto next = std::next (firstOff);
            ASSERT_NE (next, events.end());
            EXPECT_TRUE (next->isNoteOn());
            EXPECT_EQ (next->position, 6000);
        }

        // Releasing the keys: the last notes end at the first sample of that block, plus the gate.
        const int releaseAt = now;
        // The third trigger, at 12000, played 60 again. The end of 64 was due by 12000 plus the
        // gate, at most 17399, so it lies in the first render and the first note-off here belongs
        // to that last 60.
        const auto tail = render (3 * 6000, { { now, off (60) }, { now, off (64) } }, 512);
        const auto lastOff =
            std::find_if (tail.begin(), tail.end(), [] (const MidiEvent& e) { return e.isNoteOff(); });
        ASSERT_NE (lastOff, tail.end());
        EXPECT_EQ (lastOff->position, releaseAt + c.gate);
        EXPECT_TRUE (noteOns (tail).empty());

        // The last note starts in the first list and ends in the second, so the two must be joined
        // before the starts and ends can balance.
        events.insert (events.end(), tail.begin(), tail.end());
        expectNoHangingNotes (events);
        EXPECT_FALSE (arp().hasSoundingNotes());
    }
}

TEST_F (ArpEngineTest, SwitchingOffEndsEveryNoteBeforeTheBlocksOwnEvents)
{
    layer().voiceMode.setIndexFromValue (QVVoiceMode::MONO); // note-offs wait half a step
    arp().setArpeggiatorMode (QVArpeggiatorMode::up, false);
    // At sample 7000 both notes sound: 64 began at 6000, and the end of 60 is not due until 9000.
    auto events = render (6000 + 1000, { { 0, on (60) }, { 0, on (64) } }, 512);
    ASSERT_TRUE (arp().hasSoundingNotes());

    arp().setActive (false, false);

    // The next block starts with a key played straight to the synthesiser on channel 1.
    juce::MidiBuffer midi;
    midi.addEvent (on (64), 0);
    // Called directly, because render would give back only its own input events at absolute times
    // and split the time into blocks; now therefore has to be moved on by hand further down.
    renderLikeTheLayer (arp(), midi, 512);
    const auto block = eventsOf (midi, now);

    // Two note-offs and the played key. The count is asserted since the lines below index the
    // block.
    ASSERT_EQ (block.size(), 3u);
    EXPECT_TRUE (block[0].type == 0x80 && block[1].type == 0x80) << "both notes end first";
    // Compared as a set, so the order of the two ends is left open.
    EXPECT_EQ (std::set<int> ({ block[0].note, block[1].note }), (std::set<int>{ 60, 64 }));
    EXPECT_TRUE (block[2].isNoteOn() && block[2].note == 64) << "the played key comes after them";
    for (const auto& e : block)
        EXPECT_EQ (e.position, now);

    EXPECT_FALSE (arp().hasSoundingNotes());
    // Leaves out the last event, the key played by hand: the arpeggiator did not start it and does
    // not end it.
    events.insert (events.end(), block.begin(), block.end() - 1);
    expectNoHangingNotes (events);

    // Keys let go while it was off are not played when it comes back; keys pressed then are.
    now += 512;
    arp().setActive (true, false);
    EXPECT_TRUE (noteOns (render (3 * 6000)).empty());
    const auto ons = noteOns (render (6000, { { now, on (67) } }));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].note, 67);
}

TEST_F (ArpEngineTest, SwitchingTheLayerOffStopsTheArpeggioAndANewKeyRestartsAtStepZero)
{
    render (6000 + 100, { { 0, on (60) } });

    // Here the layer goes off while the arpeggiator's own switch stays on, so render keeps handing
    // blocks to the engine, which must fall silent by itself.
    layer().enabled.setOn (false);
    auto events = render (6000);
    EXPECT_TRUE (noteOns (events).empty());
    EXPECT_FALSE (arp().hasSoundingNotes());

    layer().enabled.setOn (true);
    const int restart = now;
    // The key arrives at 12100, off the old 6000-sample grid. Steps count anew from there, so
    // triggers fall at 12100 and 18100; the extra sample in the length is what lets the second one
    // in.
    events = render (6000 + 1, { { now, on (62) } });
    const auto ons = noteOns (events);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].position, restart) << "a trigger at the first sample of the block";
}

TEST_F (ArpEngineTest, StoredValuesOutsideTheTablesAreKeptInside)
{
    // Builds the stored form by hand, since the setters would limit such values.
    juce::XmlElement element ("Arp");
    element.setAttribute ("active", 1);
    element.setAttribute ("sequencerActive", 1);
    element.setAttribute ("sequencerLength", 0);
    element.setAttribute ("stepLength", 500);
    element.setAttribute ("swing", -100000);
    // The marker element; without it the step elements after it would not be read.
    element.createNewChildElement ("sequencerSteps");
    auto* step = element.createNewChildElement ("step0");
    step->setAttribute ("density", 99);
    step->setAttribute ("octaveIndex", 1000000);
    // Given as text because it is far beyond what a float can hold.
    step->setAttribute ("volume", "1e300");
    element.createNewChildElement ("step1")->setAttribute ("density", -4);

    arp().loadFromXml (&element, false);

    // Each value moves to the nearest end of its range: length 0 becomes 1, step length 500
    // becomes 20, density 99 becomes 5 and -4 becomes 0.
    EXPECT_EQ (arp().getSequencerLength(), 1);
    EXPECT_EQ (arp().getArpeggiatorNoteLength(), 20);
    EXPECT_EQ (arp().getStep (0).density, 5);
    EXPECT_EQ (arp().getStep (1).density, 0);

    // Nothing divides by zero or indexes outside a table, whatever a pattern holds (checked by the
    // sanitizer build); the arpeggio still plays.
    const auto events = render (48000, { { 0, on (60) } });
    EXPECT_FALSE (noteOns (events).empty());

    // The setters keep the same limits as loading does.
    arp().setSequencerLength (99, false);
    EXPECT_EQ (arp().getSequencerLength(), 32);
    arp().setDensityForStep (3, 6);
    EXPECT_EQ (arp().getStep (3).density, 5);
}
} // namespace
