#include <thread>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVSettings.h"
#include "sampler/QVMPESynthesiser.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::describe;
using tessellon::test::InstrumentFixture;

namespace
{
// Runs the function on a thread of its own, as a host's audio thread would, and counts its heap calls.
template <typename Function>
int heapCallsOnAudioThread (Function&& function)
{
    int calls = 0;
    std::thread audio (
        [&]
        {
            {
                const tessellon::test::AllocationCounter::Scope counting;
                function();
            }
            calls = tessellon::test::AllocationCounter::count();
        });
    audio.join();
    return calls;
}

juce::MidiBuffer busyBlock (int numSamples)
{
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int i = 0; i < numSamples; i += 16)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1 + (i / 16) % 16, 36 + (i / 16) % 48, (juce::uint8)100),
                       i);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, i % 128), i + 3);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + i), i + 5);
        midi.addEvent (juce::MidiMessage::noteOff (1 + (i / 16) % 16, 36 + (i / 16) % 48), i + 9);
    }
    return midi;
}
} // namespace

TEST (AudioThread, BlocksUpToThePreparedSizeNeitherAllocateNorFree)
{
    ASSERT_TRUE (tessellon::test::AllocationCounter::available());

    InstrumentFixture instance (48000.0, 512);
    auto& p = instance.processor;

    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 512);
    const auto midi = busyBlock (512);
    juce::MidiBuffer working;
    working.ensureSize (8192);

    // Hosts hand over views of their own channels.
    const auto run = [&] (int numSamples)
    {
        working.clear();
        working.addEvents (midi, 0, numSamples, 0);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        numSamples);
        p.processBlock (block, working);
    };

    // The first blocks may size what the framework keeps for notes it has seen.
    heapCallsOnAudioThread (
        [&]
        {
            run (512);
            run (512);
        });

    EXPECT_EQ (heapCallsOnAudioThread (
                   [&]
                   {
                       for (const auto length : { 512, 300, 1, 128, 129, 511, 512 })
                           run (length);
                   }),
               0);

    // A state swap and a layer reset fade on the audio thread without heap work.
    instance.model().setState (std::make_unique<QVState> (instance.manager(), QVState::liveKind));
    instance.state().resetLayer (2);
    instance.manager().previewPreset (instance.saveDocument (QVManager::presetMode).get(), 1);

    EXPECT_EQ (heapCallsOnAudioThread (
                   [&]
                   {
                       for (int block = 0; block < 12; ++block)
                           run (512);
                   }),
               0);

    EXPECT_EQ (instance.model().getNumFadingStates(), 0u);
    EXPECT_TRUE (
        tessellon::test::runMessageLoopUntil ([&] { return instance.model().getNumRetiredStates() == 0; }));
}

// More notes held than a layer has voices: each note past the last free voice steals one, in both the
// plain and the MPE synthesiser, without heap work on the audio thread. The MPE synthesiser is handed its
// notes as its instrument hands them over: the instrument's own list of held notes is the framework's.
TEST (AudioThread, StealingVoicesNeitherAllocatesNorFrees)
{
    ASSERT_TRUE (tessellon::test::AllocationCounter::available());

    const auto folder = tessellon::test::makeTempDir();
    const auto sine = tessellon::test::writeSine (folder.getChildFile ("steal.wav"), 440.0, 48000);

    {
        InstrumentFixture instance (48000.0, 512);
        ASSERT_NE (instance.state().getLayer (0).addSound (describe (sine, 69), 0, 0, false), nullptr);

        juce::AudioBuffer<float> buffer (instance.processor.getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);

        // Twice as many notes as voices in the first block already, none let go.
        const auto run = [&] (int firstNote)
        {
            midi.clear();
            for (int i = 0; i < 128; ++i)
                midi.addEvent (
                    juce::MidiMessage::noteOn (1 + i % 16, (firstNote + i) % 128, (juce::uint8)100), i * 4);
            instance.processor.processBlock (buffer, midi);
        };

        // The first block may size what the framework keeps for notes it has seen.
        heapCallsOnAudioThread ([&] { run (0); });

        EXPECT_EQ (heapCallsOnAudioThread (
                       [&]
                       {
                           for (int block = 1; block < 6; ++block)
                               run (block * 64);
                       }),
                   0);
    }

    {
        QVSettings::getInstance().setMpeEnabled (true);
        InstrumentFixture instance (48000.0, 512);
        auto& layer = instance.state().getLayer (0);
        ASSERT_NE (layer.addSound (describe (sine, 69), 0, 0, false), nullptr);
        instance.process (512); // the renderer switches to MPE on its next block

        auto& synthesiser = layer.getRenderer().getMPESynthesiser();
        const auto play = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
                synthesiser.noteAdded (juce::MPENote (
                    2 + i % 15, i % 128, juce::MPEValue::from7BitInt (100), juce::MPEValue::centreValue(),
                    juce::MPEValue::centreValue(), juce::MPEValue::centreValue()));
        };

        heapCallsOnAudioThread ([&] { play (QVMPESynthesiser::numVoices); });
        EXPECT_EQ (heapCallsOnAudioThread ([&] { play (3 * QVMPESynthesiser::numVoices); }), 0) << "MPE";

        QVSettings::getInstance().setMpeEnabled (false);
    }
}
