/*
 * Calls each engine in a tight loop on a second thread while the test thread changes its settings,
 * then joins and checks a count of bad results. playWhile owns the thread and the stop flag, and
 * each test supplies one block of audio work and one round of edits. The MIDI tests count events
 * outside their 64-sample block, the pad test counts gains that are not finite. The audio side
 * only counts, and the expectation is checked after the join.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "PerformanceFixtures.h"
#include "performance/QVChordEngine.h"
#include "performance/QVXYPadEngine.h"

// The engines are edited on the message thread while the audio thread plays them, with no lock between
// the two. These runs give the thread sanitizer something to look at; the plain build checks that the
// output stays well formed.
namespace
{
// Bounds the edits, not the audio blocks, whose number varies with scheduling. The longest cycle
// of values below, round % 101, runs through almost three times.
constexpr int editRounds = 300;

// The thread holds stop and work by reference, so it must be joined before this function returns.
template <typename AudioWork>
void playWhile (AudioWork&& work, const std::function<void (int)>& edit)
{
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            while (!stop.load())
                work();
        });

    for (int round = 0; round < editRounds; ++round)
        edit (round);

    stop = true;
    audio.join();
}

TEST (EditWhilePlaying, Arpeggiator)
{
    QVPlayhead playhead;
    tessellon::test::preparePlayhead (playhead);
    tessellon::test::ArpState state (playhead);
    state.link ({ 0, 1 });
    auto& arp = state.engine (0);
    arp.setActive (true, false);

    juce::MidiBuffer input;
    // The same two note-ons go in with each block, and no note-off ever follows.
    input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    input.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8)100), 0);
    juce::MidiBuffer output;
    // Reserved before the thread starts; clear() keeps the storage for the next block.
    output.ensureSize (8192);
    std::atomic<int> badEvents{ 0 };

    playWhile (
        [&]
        {
            output.clear();
            arp.processIncomingMidi (input);
            arp.renderNextBlock (output, 64);
            for (const auto metadata : output)
                if (metadata.samplePosition < 0 || metadata.samplePosition >= 64)
                    ++badEvents;
        },
        [&] (int round)
        {
            // The cycles have different lengths, so the settings meet in changing combinations:
            // the sequencer is off with length 7 in round 6 and off with length 2 in round 33.
            arp.setSequencerActive (round % 3 != 0, true);
            arp.setSequencerLength (1 + round % 32, true);
            arp.setArpeggiatorMode ((QVArpeggiatorMode)(round % 7), true);
            arp.setArpeggiatorNoteLength ((QVNoteLength)(10 + round % 11), true);
            arp.setSwing (round % 101, true);
            arp.randomDensitySequence();
            arp.randomOctSequence();
            arp.setVolumeForStep (round % 32, 0.5f);
            // Switches on in round 0, off in round 10, on again in round 20, which leaves ten
            // rounds of edits in each state.
            if (round % 10 == 0)
                arp.setActive (round % 20 == 0, true);
        });

    EXPECT_EQ (badEvents.load(), 0);
}

TEST (EditWhilePlaying, ChordEngine)
{
    QVChordEngine chords ([] { return 48; });
    chords.prepare (48000.0);
    std::atomic<int> badEvents{ 0 };
    // A plain int is enough, because after the thread starts only the audio work touches it.
    int block = 0;

    playWhile (
        [&]
        {
            juce::MidiBuffer midi;
            midi.ensureSize (2048);
            if (block % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + block % 60, (juce::uint8)100), 5);
            // Releases the note started two blocks earlier: block 4 starts note 34 and block 6
            // ends it.
            if (block % 4 == 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 30 + (block - 2) % 60), 5);
            ++block;

            chords.processMidi (midi, 64);
            for (const auto metadata : midi)
                if (metadata.samplePosition < 0 || metadata.samplePosition >= 64)
                    ++badEvents;
        },
        [&] (int round)
        {
            // The scale and chord type cycles cover the 42 and 52 rows that the table tests
            // assert.
            chords.setKey (round % 12);
            chords.setScale (round % 42);
            chords.setChordType (round % 52);
            chords.setInversion (round % 5);
            chords.setOctaveOffset (round % 5);
            chords.setStrumOffset (round % 3);
            chords.setStrumOffsetMode (round % 3);
            chords.setVelocityOffset (round % 101);
            chords.setBendEnabled (round % 2 == 0);
            chords.setBendAmount (round % 4);
        });

    EXPECT_EQ (badEvents.load(), 0);
}

TEST (EditWhilePlaying, XYPad)
{
    QVPlayhead playhead;
    tessellon::test::preparePlayhead (playhead);
    QVXYPadEngine pad (playhead, false);
    pad.prepare (48000.0, 128);
    pad.setActive (true);
    pad.setMovementActive (true);
    pad.setMovementFrequency (20.0f);
    std::atomic<int> badGains{ 0 };

    playWhile (
        [&]
        {
            pad.process (128);
            for (int i = 0; i < 4; ++i)
                if (!std::isfinite (pad.getLayerGain (i)))
                    ++badGains;
        },
        [&] (int round)
        {
            pad.setMovementShapeSelected ((QVMovementShapes)(round % 8));
            // From round 3 on, the enabled layers swing between two and three: layer 0 goes in
            // round 0, layer 3 in round 3, and layer 0 returns in round 4.
            pad.setLayerEnabled (round % 4, round % 3 != 0);
            pad.setMovementShapeAmplitud (0.25f + 0.001f * (float)round);
            // The puck is held in the same rounds that set a position, and is let go in the round
            // after.
            pad.setPuckReleased (round % 5 != 0);
            if (round % 5 == 0)
                pad.setPosition (0.1f * (float)round, 0.5f);
            pad.setMovementSyncActive (round % 7 == 0);
        });

    EXPECT_EQ (badGains.load(), 0);
}
} // namespace
