#include <thread>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "CoreTestInstance.h"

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

    coretest::Instance instance (48000.0, 512);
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
