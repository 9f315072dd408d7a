/*
 * Runs a layer and a master effects stack through 50 blocks and checks that the processing
 * allocates no memory. Everything that may allocate, such as preparing the stacks, the binding and
 * the MIDI events, is done before the counting scope opens. Inside it, parameters, MIDI, channel
 * input and rebinding change while audio runs.
 */
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "effects/QVEffectsStack.h"
#include "support/AllocationCounter.h"

using tessellon::test::AllocationCounter;

namespace
{
TEST (EffectsAudioPath, ProcessingAllocatesNothing)
{
    QVPlayhead playhead;
    QVEffectsStack layer (&playhead, QVEffectsStack::layerMode);
    QVEffectsStack master (&playhead, QVEffectsStack::masterMode);
    layer.prepare (48000.0, 512);
    master.prepare (48000.0, 512);

    QVModulationSource pressure;
    pressure.value = 0.9f;
    auto* volume = layer.getVolumePanInstances()[2]->getState()->getEntries()[0].parameter;
    const QVModulationBinding perVoice (&pressure, volume, std::make_shared<QVModulationState>());

    juce::AudioBuffer<float> output (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, 0.5f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 10);

    {
        const AllocationCounter::Scope counting;

        for (int block = 0; block < 50; ++block)
        {
            output.clear();
            // Pan cycles through -1, 0 and 1 and volume through 0, 0.25, 0.5 and 0.75, so all
            // twelve pairs occur within 50 blocks.
            layer.getVolumePanState().getPan().setValue ((float)(block % 3) - 1.0f);
            layer.getVolumePanState().getVolume().setValue ((float)(block % 4) / 4.0f);
            volume->modulationBinding = &perVoice;

            for (int start = 0; start < 512; start += 128)
            {
                // Refers to the memory of output and copies no samples; the layer works on four
                // such slices per block.
                auto view = juce::AudioBuffer<float> (output.getArrayOfWritePointers(), 2, start, 128);

                for (const auto metadata : midi)
                    layer.handleMidiMessage (metadata.getMessage(), true);

                layer.beginBlock (view);
                for (int channel = 1; channel <= 16; channel += 2)
                    layer.getChannelBuffer (channel).setSample (0, 5, 0.5f);

                juce::MidiBuffer empty;
                layer.process (view, empty);
                layer.rebindChannel (3);
            }

            master.process (output, midi);
        }
    }

    // Checked after the scope has closed, so the assertion itself is not counted.
    EXPECT_EQ (AllocationCounter::count(), 0);
}
} // namespace
