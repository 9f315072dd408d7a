/*
 * Checks that the arpeggiator, the chord engine and the XY pad make no heap allocation while they
 * process blocks. Each test does its setup first, then opens an AllocationCounter scope around the
 * block loop and expects a count of zero. Work that may allocate, such as reserving MIDI buffers
 * or filling vectors, has to stay outside that scope, or the engine would be blamed for it.
 */
#include <gtest/gtest.h>

#include "PerformanceFixtures.h"
#include "performance/QVChordEngine.h"
#include "performance/QVXYPadEngine.h"
#include "support/AllocationCounter.h"

using tessellon::test::AllocationCounter;

namespace
{
constexpr int blockSize = 256;

juce::MidiBuffer makeBuffer()
{
    juce::MidiBuffer buffer;
    // Reserves room up front, so events added inside a counting scope fit without the buffer
    // growing.
    buffer.ensureSize (16384);
    return buffer;
}

TEST (PerformanceAudioThread, TheArpeggiatorAllocatesNothing)
{
    QVPlayhead playhead;
    tessellon::test::preparePlayhead (playhead);
    tessellon::test::ArpState state (playhead);
    auto& arp = state.engine (0);

    arp.setSequencerActive (true, false);
    arp.setArpeggiatorNoteLength (19, false); // "1/64": many triggers
    arp.setArpeggiatorMode (QVArpeggiatorMode::random, false);
    arp.randomDensitySequence();
    arp.randomOctSequence();
    state.layer (0).voiceMode.setIndexFromValue (QVVoiceMode::LEGATO); // note-offs wait for later blocks

    auto input = makeBuffer();
    auto output = makeBuffer();
    std::vector<juce::MidiBuffer> inputs;
    for (int block = 0; block < 400; ++block)
    {
        auto events = makeBuffer();
        // The number of notes varies with the block: block 0 adds none, block 7 adds 40, 43 and 46
        // on channel 8, and block 49 adds 17 notes on channel 2.
        if (block % 7 == 0)
            for (int note = 40; note < 40 + (block % 50); note += 3)
                events.addEvent (juce::MidiMessage::noteOn (1 + block % 16, note, (juce::uint8)90),
                                 block % blockSize);
        if (block % 11 == 0)
            for (int note = 40; note < 100; note += 3)
                events.addEvent (juce::MidiMessage::noteOff (1, note), 5);
        if (block % 13 == 0)
            events.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 26 == 0 ? 127 : 0), 7);
        inputs.push_back (events);
    }

    {
        const AllocationCounter::Scope counting;

        for (const auto& events : inputs)
        {
            // Clearing a MidiBuffer keeps its storage, so the reserved space serves all 400
            // blocks.
            output.clear();
            arp.processIncomingMidi (events);
            arp.renderNextBlock (output, blockSize);
        }
    }
    EXPECT_EQ (AllocationCounter::count(), 0);

    // Switching off ends the notes in the next block, before the block's own events.
    arp.setActive (false, false);
    output.clear();
    output.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)90), 0);
    {
        const AllocationCounter::Scope counting;
        arp.renderNextBlock (output, blockSize);
    }
    EXPECT_EQ (AllocationCounter::count(), 0);
    EXPECT_FALSE (arp.hasSoundingNotes());
}

TEST (PerformanceAudioThread, TheChordEngineAllocatesNothing)
{
    QVChordEngine chords ([] { return 48; });
    chords.prepare (48000.0);
    chords.setChordType (3); // five tones
    chords.setStrumOffset (3);
    chords.setStrumOffsetMode (2);
    chords.setVelocityOffset (40);

    std::vector<juce::MidiBuffer> inputs;
    for (int block = 0; block < 300; ++block)
    {
        auto events = makeBuffer();
        if (block % 5 == 0)
            events.addEvent (juce::MidiMessage::noteOn (2, 40 + block % 40, (juce::uint8)100),
                             block % blockSize);
        // In blocks divisible by 45 this releases the note started five blocks before: block 45
        // ends note 40 from block 40. In the others it names a note that was not played, so
        // unmatched releases are covered too.
        if (block % 9 == 0)
            events.addEvent (juce::MidiMessage::noteOff (2, 40 + (block - 5) % 40), 3);
        events.addEvent (juce::MidiMessage::controllerEvent (2, 1, block % 128), 100);
        inputs.push_back (events);
    }

    for (bool glide : { false, true })
    {
        chords.setBendEnabled (glide);

        auto midi = makeBuffer();
        const AllocationCounter::Scope counting;

        for (const auto& events : inputs)
        {
            midi.clear();
            // Copies the whole input (-1 means up to the end) into reserved storage, because
            // processMidi rewrites the buffer it is given and the inputs are used again for the
            // glide pass.
            midi.addEvents (events, 0, -1, 0);
            chords.processMidi (midi, blockSize);
        }
        EXPECT_EQ (AllocationCounter::count(), 0) << "glide " << glide;
    }
}

TEST (PerformanceAudioThread, TheXYPadAllocatesNothing)
{
    QVPlayhead playhead;
    tessellon::test::preparePlayhead (playhead);
    QVXYPadEngine pad (playhead, false);
    pad.prepare (48000.0, 128);
    pad.setActive (true);
    pad.setMovementActive (true);
    pad.setMovementFrequency (40.0f); // many random points and glide targets
    pad.setMovementShapeAmplitud (1.0f);

    for (int layers : { 4, 3, 2 })
    {
        // The index switched off equals the number of layers left: 3 leaves layers 0 to 2, then 2
        // leaves 0 and 1. Layers stay off, so the counts must run downwards.
        if (layers < 4)
            pad.setLayerEnabled (layers, false);

        for (auto shape :
             { QVMovementShapes::random, QVMovementShapes::randomMove, QVMovementShapes::square })
        {
            pad.setMovementShapeSelected (shape);

            const AllocationCounter::Scope counting;
            for (int block = 0; block < 2000; ++block)
                pad.process (128);
            EXPECT_EQ (AllocationCounter::count(), 0) << layers << " layers, shape " << (int)shape;
        }
    }
}
} // namespace
