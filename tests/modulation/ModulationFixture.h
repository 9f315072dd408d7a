#pragma once

#include <memory>
#include <stdexcept>

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "core/QVPlayhead.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationEngine.h"
#include "modulation/QVModulationHost.h"
#include "modulation/QVModulationManager.h"

namespace tessellon::test
{
// A modulation matrix of its own over the layers, engines and master stack of a real instrument's
// state, prepared at 48 kHz. Refuses any layer or engine index outside 0..3, so a test fails if the
// modulation code ever asks for one.
class ModulationFixture : public QVModulationHost
{
public:
    ModulationFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 128);
        processor.prepareToPlay (48000.0, 128);
        manager = makeManager();
    }

    ~ModulationFixture() override
    {
        // As the state does: links go before the parts they are attached to.
        manager->removeAllModulations();
        manager.reset();
    }

    std::unique_ptr<QVModulationManager> makeManager()
    {
        return std::make_unique<QVModulationManager> (*this, &processor.getManager().getMidiManager());
    }

    QVState& state() { return processor.getManager().getCurrentState(); }

    QVLayer& getLayer (int index) override
    {
        if (index < 0 || index >= numLayers)
            throw std::out_of_range ("layer index");
        return state().getLayer (index);
    }

    QVModulationEngine& getModulationEngine (int index) override
    {
        if (index < 0 || index >= numEngines)
            throw std::out_of_range ("engine index");
        return state().getModulationEngine (index);
    }

    QVEffectsStack& getMasterEffects() override { return state().getMasterEffects(); }

    QVModulationEngine& engine (int index) { return getModulationEngine (index); }
    QVPlayhead& playhead() { return processor.getPlayhead(); }
    void setInputChannel (int channel) { processor.getManager().getMidiManager().inputChannel = channel; }

    // One sub-block of the state's processing, as far as modulation goes: MIDI intake, then the engines.
    void processSubBlock (const juce::MidiBuffer& midi, int numSamples = 128)
    {
        manager->processMidi (midi);

        const juce::AudioBuffer<float> buffer (1, numSamples);
        for (int i = 0; i < numEngines; ++i)
            engine (i).process (buffer);
    }

    QVProcessor processor;
    std::unique_ptr<QVModulationManager> manager;
};

// Counts the manager's notifications.
struct ModulationsCounter : QVModulationManager::Listener
{
    void modulationsChanged() override { ++count; }
    int count = 0;
};

inline juce::MidiBuffer controllerBuffer (int channel, int controller, int value, int position = 0)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), position);
    return buffer;
}
} // namespace tessellon::test
