#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVModel.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "effects/QVEffectType.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVArpEngine.h"
#include "performance/QVChordEngine.h"
#include "sampler/QVSamplerSound.h"
#include "support/TestSupport.h"

namespace tessellon::test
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

// Every part of the document in use: two sounds in each of four layers (sines of the given length written
// into the folder; longer than the preload, they stream), effects in layer and master slots, modulation
// links, the arpeggiator of layer 1 and the chords of layer 2 on.
inline void makeRich (QVState& state, const juce::File& folder, double sampleRate, int frames = 4800)
{
    using Source = QVModulationSourceId;
    using Dest = QVModulationDestDescriptor;

    const auto sine = [&] (const juce::String& name, double frequency)
    { return writeSine (folder.getChildFile (name), frequency, frames, sampleRate); };

    constexpr QVEffectType layerEffects[] = { QVEffectType::Filter, QVEffectType::Phaser,
                                              QVEffectType::Chorus, QVEffectType::Distortion };

    for (int l = 0; l < QVState::numLayers; ++l)
    {
        auto& layer = state.getLayer (l);
        ASSERT_NE (
            layer.addSound (describe (sine ("a" + juce::String (l) + ".wav", 220.0 * (l + 1)), 60, { 0, 64 }),
                            0, 0, true),
            nullptr);
        ASSERT_NE (layer.addSound (
                       describe (sine ("b" + juce::String (l) + ".wav", 330.0 * (l + 1)), 72, { 64, 128 }), 0,
                       0, true),
                   nullptr);

        auto& effects = layer.getEffectsStack();
        effects.setSlotEffectType (0, (juce::uint8)layerEffects[l]);
        effects.setSlotEffectType (2, (juce::uint8)QVEffectType::Equaliser);
        layer.getTranspose().setValue (l - 1);

        auto& modulations = state.getModulationManager();
        modulations.addModulation (Source::ModulationEngine{ l }, Dest::LayerVolume{ l });
        modulations.addModulation (Source::MidiController{ 20 + l, 1 }, Dest::LayerPan{ l });
    }

    state.getLayer (1).getArpEngine().setActive (true, false);
    state.getLayer (2).getChordEngine().setEnabled (true);

    auto& master = state.getMasterEffects();
    // The effects with long memories go in the master, which runs one of each rather than sixteen.
    master.setSlotEffectType (0, (juce::uint8)QVEffectType::Delay);
    master.setSlotEffectType (1, (juce::uint8)QVEffectType::Reverb);
    master.setSlotEffectType (2, (juce::uint8)QVEffectType::Compressor);
    master.setSlotEffectType (3, (juce::uint8)QVEffectType::Limiter);
    state.getModulationManager().addModulation (Source::MPEPressure{}, Dest::MasterVolume{});
}

// One instrument instance, prepared as a host would prepare it.
struct InstrumentFixture
{
    explicit InstrumentFixture (double sampleRate = 48000.0, int blockSize = 512)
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
} // namespace tessellon::test
