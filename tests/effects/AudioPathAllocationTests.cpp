#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "effects/QVEffectsStack.h"

// GCC takes the free() in these replacements for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Every allocation of this test program passes through here; a thread counts only while it asks to.
namespace
{
thread_local bool countingAllocations = false;
std::atomic<int> allocationsWhileCounting{ 0 };
} // namespace

void* operator new (std::size_t size)
{
    if (countingAllocations)
        ++allocationsWhileCounting;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
struct CountAllocations
{
    CountAllocations()
    {
        allocationsWhileCounting = 0;
        countingAllocations = true;
    }
    ~CountAllocations() { countingAllocations = false; }
};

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
        const CountAllocations counting;

        for (int block = 0; block < 50; ++block)
        {
            output.clear();
            layer.getVolumePanState().getPan().setValue ((float)(block % 3) - 1.0f);
            layer.getVolumePanState().getVolume().setValue ((float)(block % 4) / 4.0f);
            volume->modulationBinding = &perVoice;

            for (int start = 0; start < 512; start += 128)
            {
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

    EXPECT_EQ (allocationsWhileCounting.load(), 0);
}
} // namespace
