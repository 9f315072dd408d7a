#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QVManager.h"
#include "core/QVModel.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "sampler/QVSamplerSound.h"

namespace coretest
{
// A sound of one sample, played by resampling, over the key range (end exclusive).
inline QVSamplerSound::soundDescription describe (const juce::File& file, int root,
                                                  std::pair<int, int> keys = { 0, 127 })
{
    QVSamplerSound::soundDescription d;
    d.samples.push_back ({ kiln::File (file), file, 120 });
    d.rootNote = root;
    d.baseKey = keys.first;
    d.keyRange = keys;
    d.repitchMode = QVRepitchMode::resampling;
    return d;
}

// One instrument instance, prepared as a host would prepare it.
struct Instance
{
    explicit Instance (double sampleRate = 48000.0, int blockSize = 512)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    QVManager& manager() { return processor.getManager(); }
    QVModel& model() { return manager().getModel(); }
    QVState& state() { return manager().getCurrentState(); }

    // One block of the given length through the processor, with the processor's own bus layout.
    void process (int numSamples, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
        processor.processBlock (buffer, midi);
    }

    // Host state, in the framework's binary wrapping.
    juce::MemoryBlock saveHostState()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> saveDocument (QVDocumentMode mode = QVManager::hostStateMode)
    {
        auto root = std::make_unique<juce::XmlElement> (QVManager::stateRootTag);
        manager().saveState (root.get(), mode);
        return root;
    }

    QVProcessor processor;
};
} // namespace coretest
