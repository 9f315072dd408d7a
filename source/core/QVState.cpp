#include "core/QVState.h"

#include <cmath>

#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVMidiManager.h"
#include "effects/QVEffectsStack.h"
#include "groups/QVGroupManager.h"
#include "modulation/QVModulationEngine.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVArpEngine.h"
#include "performance/QVXYPadEngine.h"
#include "sampler/QVSamplerSound.h"

namespace
{
// Room for the events of one block in each MIDI buffer the audio thread fills, so that it never grows
// one at the prepared block size.
constexpr size_t minMidiBytes = 16384;

int layerRampSteps (double sampleRate) noexcept
{
    return (int)std::floor (QVState::layerRampSeconds * sampleRate);
}

// Adds a layer sub-block into a bus under a gain that moves linearly from startGain (first sample) towards
// endGain (the sample after the last): channel by channel, or all channels averaged into a mono bus.
void addIntoBus (juce::AudioBuffer<float>& bus, int busStart, const juce::AudioBuffer<float>& source,
                 int length, float startGain, float endGain)
{
    if (source.hasBeenCleared() || bus.getNumChannels() == 0)
        return;

    const auto add = [&] (int busChannel, int sourceChannel, float scale)
    {
        if (startGain == 1.0f && endGain == 1.0f)
            bus.addFrom (busChannel, busStart, source, sourceChannel, 0, length, scale);
        else
            bus.addFromWithRamp (busChannel, busStart, source.getReadPointer (sourceChannel), length,
                                 startGain * scale, endGain * scale);
    };

    if (bus.getNumChannels() == 1)
    {
        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            add (0, channel, 1.0f / (float)source.getNumChannels());
        return;
    }

    for (int channel = 0; channel < std::min (bus.getNumChannels(), source.getNumChannels()); ++channel)
        add (channel, channel, 1.0f);
}

// The value a ramp applies to the sample that lies the given number of samples into its block.
float rampGainAt (const kiln::LinearRamp& ramp, int sample) noexcept
{
    auto copy = ramp;
    return copy.skip (sample + 1);
}
} // namespace

QVState::QVState (QVManager& owner, int stateKind) : manager (owner), kind (stateKind)
{
    modulationManager = std::make_unique<QVModulationManager> (*this, &manager.getMidiManager());
    xyPad = std::make_unique<QVXYPadEngine> (manager.getPlayhead());
    masterEffects = std::make_unique<QVEffectsStack> (&manager.getPlayhead(), QVEffectsStack::masterMode);
    masterEffects->setProcessingLock (&mutex);

    for (int i = 0; i < numEngines; ++i)
        engines[(size_t)i] = std::make_unique<QVModulationEngine> (manager.getPlayhead(), (std::uint8_t)i);

    for (int i = 0; i < numLayers; ++i)
        layers[(size_t)i].layer = createLayer (i, kind);

    bindArpEngines();

    blockMidi.ensureSize (minMidiBytes);
    layerMidi.ensureSize (minMidiBytes);
}

QVState::~QVState()
{
    // Links hold bindings into the layers' parameters; they go before anything they point at.
    modulationManager->removeAllModulations();

    masterEffects.reset();
    retiredLayers.clear();
    fadingLayers.clear();

    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        it->layer.reset();

    xyPad.reset();
    modulationManager.reset();

    for (auto it = engines.rbegin(); it != engines.rend(); ++it)
        it->reset();
}

std::unique_ptr<QVLayer> QVState::createLayer (int index, int layerKind)
{
    auto layer = std::make_unique<QVLayer> (index, manager, *modulationManager, *xyPad, layerKind);
    layer->getEffectsStack().setProcessingLock (&mutex);
    return layer;
}

void QVState::bindArpEngines()
{
    std::array<QVArpEngine*, numLayers> arps{};

    for (size_t i = 0; i < layers.size(); ++i)
        arps[i] = &layers[i].layer->getArpEngine();

    for (auto* arp : arps)
        arp->setStateEngines (arps);
}

//==============================================================================
QVLayer& QVState::getLayer (int index)
{
    return *layers[(size_t)index].layer;
}

QVModulationEngine& QVState::getModulationEngine (int index)
{
    return *engines[(size_t)index];
}

QVEffectsStack& QVState::getMasterEffects()
{
    return *masterEffects;
}

//==============================================================================
bool QVState::isAnySolo() const noexcept
{
    for (const auto& slot : layers)
        if (slot.layer->getSolo().isOn())
            return true;

    return false;
}

void QVState::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // Fading layers are deleted outside the lock: a layer's destructor may take its parts' own locks.
    std::list<FadingLayer> deleted;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        sampleRate = newSampleRate;
        blockSize = maximumBlockSize;

        for (auto& engine : engines)
            engine->prepare (sampleRate, blockSize);

        xyPad->prepare (sampleRate, blockSize);

        const auto anySolo = isAnySolo();
        const auto steps = layerRampSteps (sampleRate);

        for (auto& slot : layers)
        {
            slot.layer->getEffectsStack().prepare (sampleRate, blockSize);
            slot.layer->getRenderer().prepareToPlay (sampleRate, std::min (blockSize, maxSubBlockSamples));

            slot.enableGain.reset (steps);
            slot.enableGain.setCurrentAndTargetValue (slot.layer->getEnabled().isOn() ? 1.0f : 0.0f);

            slot.soloGain.reset (steps);
            slot.soloGain.setCurrentAndTargetValue (!anySolo || slot.layer->getSolo().isOn() ? 1.0f : 0.0f);
        }

        deleted.splice (deleted.end(), fadingLayers);

        masterEffects->prepare (sampleRate, blockSize);

        // Layers render one sub-block at a time, so this never has to grow on the audio thread.
        layerBuffer.setSize (2, maxSubBlockSamples, true, false, true);

        const auto midiBytes = std::max (minMidiBytes, (size_t)blockSize);
        blockMidi.ensureSize (midiBytes);
        layerMidi.ensureSize (midiBytes);
    }
}

//==============================================================================
juce::MidiBufferIterator QVState::findNextSplitEvent (const juce::MidiBuffer& midi,
                                                      juce::MidiBufferIterator cursor) const noexcept
{
    return modulationManager->findNextSplitEvent (midi, cursor);
}

void QVState::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                       QVManager::LayerBusViews& layerViews, const kiln::LinearRamp* busFade)
{
    const std::lock_guard<std::mutex> lock (mutex);

    const auto anySolo = isAnySolo();

    forEachSubBlock (midi, buffer.getNumSamples(),
                     [&] (int start, int length)
                     { renderSubBlock (buffer, midi, start, length, anySolo, layerViews, busFade); });

    masterEffects->process (buffer, midi);
}

void QVState::renderSubBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start,
                              int length, bool anySolo, QVManager::LayerBusViews& layerViews,
                              const kiln::LinearRamp* busFade)
{
    juce::AudioBuffer<float> subBlock (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       length);

    layerBuffer.setSize (buffer.getNumChannels(), length, false, false, true);

    blockMidi.clear();
    blockMidi.addEvents (midi, start, length, -start);

    modulationManager->processMidi (blockMidi);

    for (auto& engine : engines)
        engine->process (layerBuffer);

    xyPad->process (length);

    const auto editedLayer = manager.getEditorState().getEditedLayer();

    for (auto& slot : layers)
    {
        auto& layer = *slot.layer;
        const auto solo = layer.getSolo().isOn();

        slot.enableGain.setTargetValue (layer.getEnabled().isOn() ? 1.0f : 0.0f);
        slot.soloGain.setTargetValue (!anySolo || solo ? 1.0f : 0.0f);
        layer.setSoloMuted (anySolo && !solo);

        // A private copy: the layer's chord engine and arpeggiator rewrite it.
        layerMidi.clear();
        layerMidi.addEvents (blockMidi, 0, -1, 0);

        if (layer.getIndex() == editedLayer)
            manager.getMidiManager().mappingKeyboardState->processNextMidiBuffer (layerMidi, 0, length, true);

        layerBuffer.clear();

        // A switched-off layer costs nothing once its ramp has ended.
        if (slot.enableGain.isSmoothing() || slot.enableGain.getTargetValue() > 0.5f)
            renderLayer (layer, layerMidi);

        slot.enableGain.applyGain (layerBuffer, length);
        slot.soloGain.applyGain (layerBuffer, length);

        addLayerOutput (subBlock, layer.getIndex(), start, length, layerViews, busFade);
    }

    bool allFadesDone = true;

    for (auto& fading : fadingLayers)
    {
        if (!fading.gain.isSmoothing())
            continue;

        allFadesDone = false;

        layerBuffer.clear();
        renderLayer (*fading.layer, blockMidi);
        fading.gain.applyGain (layerBuffer, length);

        addLayerOutput (subBlock, fading.layer->getIndex(), start, length, layerViews, busFade);
    }

    if (allFadesDone && !fadingLayers.empty())
    {
        retiredLayers.splice (retiredLayers.end(), fadingLayers);
        layersRetired.store (true, std::memory_order_release);
    }
}

void QVState::addLayerOutput (juce::AudioBuffer<float>& subBlock, int layerIndex, int start, int length,
                              QVManager::LayerBusViews& layerViews, const kiln::LinearRamp* busFade)
{
    if (layerBuffer.hasBeenCleared())
        return;

    for (int channel = 0; channel < std::min (subBlock.getNumChannels(), layerBuffer.getNumChannels());
         ++channel)
        subBlock.addFrom (channel, 0, layerBuffer, channel, 0, length);

    auto& bus = layerViews[(size_t)layerIndex];
    if (!bus.has_value())
        return;

    // A fading state's buses fade with its main output, so a state swap does not click on them.
    const auto startGain = busFade != nullptr ? rampGainAt (*busFade, start) : 1.0f;
    const auto endGain = busFade != nullptr ? rampGainAt (*busFade, start + length) : 1.0f;
    addIntoBus (*bus, start, layerBuffer, length, startGain, endGain);
}

//==============================================================================
void QVState::loadFromXml (const juce::XmlElement& root, QVDocumentMode mode)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (const auto* enginesElement = root.getChildByName ("Engines"))
        for (int i = 0; i < numEngines; ++i)
            if (const auto* child = enginesElement->getChildElement (i))
                engines[(size_t)i]->loadFromXml (child, mode);

    if (const auto* pad = root.getChildByName ("XYPAD"))
        xyPad->loadState (pad, mode);

    if (const auto* layersElement = root.getChildByName ("Layers"))
        for (int i = 0; i < numLayers; ++i)
            if (const auto* child = layersElement->getChildElement (i))
                layers[(size_t)i].layer->loadFromXml (*child,
                                                      root.getStringAttribute ("g" + juce::String (i)), mode);

    if (const auto* master = root.getChildByName ("Master"))
    {
        auto& volumePan = masterEffects->getVolumePanState().getParameters();

        // Kept inside the parameters' ranges: a document from elsewhere must not set a gain of thousands.
        const auto store = [] (auto& parameter, double value)
        {
            if (std::isfinite (value))
                parameter.setValue (juce::jlimit (parameter.min, parameter.max, (float)value));
        };

        store (volumePan.pan, master->getDoubleAttribute ("pan", 0.0));
        store (volumePan.volume, master->getDoubleAttribute ("volume", 0.75));

        if (const auto* effects = master->getChildByName ("Effects"))
            masterEffects->loadFromXml (*effects, mode);
    }

    modulationManager->loadState (&root, mode);
}

void QVState::saveToXml (juce::XmlElement& root, QVDocumentMode mode)
{
    // Written without the processing lock, so the audio thread never waits for a document, however many
    // links and sounds it holds. Saves run on the message thread (a host's own thread first stops it),
    // and everything written here is either changed only on that thread (parameters, sounds, links, and
    // the layer and slot exchanges, which take the lock only against the audio thread) or atomic; what
    // the audio thread changes under the lock (voices, buffers, fading layers) is never written.

    auto* enginesElement = root.createNewChildElement ("Engines");
    for (auto& engine : engines)
        engine->saveToXml (enginesElement->createNewChildElement ("E"), mode);

    xyPad->saveState (root.createNewChildElement ("XYPAD"), mode);

    auto* layersElement = root.createNewChildElement ("Layers");
    const auto& groupManager = manager.getGroupManager();

    for (int i = 0; i < numLayers; ++i)
    {
        root.setAttribute ("g" + juce::String (i), groupManager.getGroupName (i));
        layers[(size_t)i].layer->saveToXml (*layersElement->createNewChildElement ("L"), mode);
    }

    auto* master = root.createNewChildElement ("Master");
    const auto& volumePan = masterEffects->getVolumePanState().getParameters();
    master->setAttribute ("pan", (double)volumePan.pan.getValue());
    master->setAttribute ("volume", (double)volumePan.volume.getValue());
    masterEffects->saveToXml (*master->createNewChildElement ("Effects"), mode);

    modulationManager->saveState (&root, mode);
}

//==============================================================================
void QVState::resetLayer (int index)
{
    jassert (index >= 0 && index < numLayers);

    // Built and prepared before the lock, so that the audio thread waits only for the exchange.
    auto fresh = createLayer (index, kind);
    fresh->getEffectsStack().prepare (sampleRate, blockSize);
    fresh->getRenderer().prepareToPlay (sampleRate, std::min (blockSize, maxSubBlockSamples));

    std::list<FadingLayer> fade (1);
    fade.front().gain.reset (layerRampSteps (sampleRate));
    fade.front().gain.setCurrentAndTargetValue (1.0f);
    fade.front().gain.setTargetValue (0.0f);

    {
        const std::lock_guard<std::mutex> lock (mutex);

        modulationManager->removeModulationsForLayer (index);

        auto& slot = layers[(size_t)index];

        fade.front().layer = std::move (slot.layer);
        slot.layer = std::move (fresh);
        fadingLayers.splice (fadingLayers.end(), fade);

        bindArpEngines();
    }
}

void QVState::updatePreloads()
{
    for (auto& slot : layers)
        slot.layer->forEachSound ([] (QVSamplerSound* sound) { sound->updatePreloads(); });
}

void QVState::renderLayer (QVLayer& layer, juce::MidiBuffer& layerEvents)
{
    layer.getRenderer().processBlock (layerBuffer, layerEvents);
}

void QVState::forEachLinkedLayer (QVLayer& layer, const std::function<void (QVLayer&)>& function)
{
    if (!layer.getLinked().isOn())
    {
        function (layer);
        return;
    }

    for (auto& slot : layers)
        if (slot.layer->getLinked().isOn())
            function (*slot.layer);
}

//==============================================================================
size_t QVState::getNumRetiredLayers()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return retiredLayers.size();
}

std::list<QVState::FadingLayer> QVState::takeRetiredLayers()
{
    std::list<FadingLayer> taken;

    if (layersRetired.exchange (false, std::memory_order_acquire))
    {
        const std::lock_guard<std::mutex> lock (mutex);
        taken.swap (retiredLayers);
    }

    return taken;
}
