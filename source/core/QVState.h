#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "core/QVDocumentMode.h"
#include "core/QVManager.h"
#include "kiln/LinearRamp.h"
#include "modulation/QVModulationHost.h"

class QVEffectsStack;
class QVLayer;
class QVModulationEngine;
class QVModulationManager;
class QVXYPadEngine;

// One complete instrument setting that can sound: four layers, four modulation engines, the
// modulation matrix, the XY pad and the master effects. The model renders the live one, a preview and
// replaced ones that fade out. A state is always built fresh and filled from a document; it is never
// cleared in place.
//
// The mutex is held by the audio thread for a whole block and by the message thread while it loads,
// saves or prepares the state or replaces a layer. The model's mutex is always taken before it.
class QVState : public QVModulationHost
{
public:
    // Panels join the list; the state itself sends nothing through it. Whoever ends an edit of a
    // state-level parameter (the master volume) calls it, on the message thread, so other views re-read.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stateChanged() {}
    };

    static constexpr int previewKind = 0;
    static constexpr int liveKind = 1;
    static constexpr int numLayers = QVModulationHost::numLayers;
    static constexpr int numEngines = QVModulationHost::numEngines;

    // Modulation sources get a fresh value at least this often.
    static constexpr int maxSubBlockSamples = 128;

    // The enable, solo and layer-reset ramps.
    static constexpr double layerRampSeconds = 0.01;

    struct LayerSlot
    {
        kiln::LinearRamp soloGain;
        kiln::LinearRamp enableGain;
        std::unique_ptr<QVLayer> layer;
    };

    struct FadingLayer
    {
        kiln::LinearRamp gain;
        std::unique_ptr<QVLayer> layer;
    };

    QVState (QVManager& manager, int kind);
    ~QVState() override;

    //==============================================================================
    // Message thread, under the mutex.
    void prepareToPlay (double sampleRate, int maximumBlockSize);

    // Audio thread. The buffer is the model's two-channel work buffer; each layer also adds into its
    // bus view when it has one, under the bus fade when one is given (the ramp as it stands at the start
    // of the block; it is not advanced here).
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                  QVManager::LayerBusViews& layerViews, const kiln::LinearRamp* busFade = nullptr);

    // The sub-blocks process cuts a block into: at the block's first event, then at every later note-on,
    // note-off or controller event, and every maxSubBlockSamples samples from the last cut. The function
    // receives (start, length). Only reads the buffer; allocates nothing.
    template <typename Function>
    void forEachSubBlock (const juce::MidiBuffer& midi, int numSamples, Function&& function) const
    {
        auto cursor = midi.cbegin();
        const auto cutAt = [&] { return cursor == midi.cend() ? numSamples : (*cursor).samplePosition; };

        for (int position = 0; position < numSamples;)
        {
            auto cut = cutAt();

            // An event at or before the position has taken effect: the next cut is the next split event.
            // (Events before the position only occur with negative time stamps.)
            while (cut <= position && cursor != midi.cend())
            {
                cursor = findNextSplitEvent (midi, cursor);
                cut = cutAt();
            }

            const auto length = std::min ({ maxSubBlockSamples, cut - position, numSamples - position });
            function (position, length);
            position += length;
        }
    }

    //==============================================================================
    // The state's part of the document; message thread, under the mutex.
    void loadFromXml (const juce::XmlElement& root, QVDocumentMode mode);
    void saveToXml (juce::XmlElement& root, QVDocumentMode mode);

    // Message thread. Replaces the layer by a fresh one with its default settings; the old one fades
    // out over the layer ramp. The layer's modulation links are removed.
    void resetLayer (int index);

    // Every sound of every layer recomputes its preload ranges.
    void updatePreloads();

    //==============================================================================
    // QVModulationHost. Indexes 0..3; the caller guarantees it.
    QVLayer& getLayer (int index) override;
    QVModulationEngine& getModulationEngine (int index) override;
    QVEffectsStack& getMasterEffects() override;

    // Runs the function on every linked layer when the given one is linked, else on the given one alone.
    void forEachLinkedLayer (QVLayer& layer, const std::function<void (QVLayer&)>& function);

    QVManager& getManager() const noexcept { return manager; }
    int getKind() const noexcept { return kind; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    QVModulationManager& getModulationManager() const noexcept { return *modulationManager; }
    QVXYPadEngine& getXYPad() const noexcept { return *xyPad; }

    // For measurements and tests: the gains of a slot, the layers still fading and those waiting to be
    // deleted. Read them only while no block is being rendered.
    const LayerSlot& getLayerSlot (int index) const noexcept { return layers[(size_t)index]; }
    size_t getNumFadingLayers() const noexcept { return fadingLayers.size(); }
    size_t getNumRetiredLayers();

    // Message thread: the layers whose fade has ended, for the model to delete there. The audio thread
    // only moves them aside, so that it neither frees nor posts a message (which can allocate).
    std::list<FadingLayer> takeRetiredLayers();

    std::mutex& getMutex() noexcept { return mutex; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    juce::ListenerList<Listener>& getListeners() noexcept { return listeners; }

    // The engine (0..3) the modulation page shows. A view setting, never saved: every new state, and so
    // every undo or preset load, starts on the first engine. Message thread only.
    int selectedModulationEngine = 0;

private:
    juce::MidiBufferIterator findNextSplitEvent (const juce::MidiBuffer& midi,
                                                 juce::MidiBufferIterator cursor) const noexcept;

    bool isAnySolo() const noexcept;
    void renderSubBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int start,
                         int length, bool anySolo, QVManager::LayerBusViews& layerViews,
                         const kiln::LinearRamp* busFade);
    void addLayerOutput (juce::AudioBuffer<float>& subBlock, int layerIndex, int start, int length,
                         QVManager::LayerBusViews& layerViews, const kiln::LinearRamp* busFade);
    std::unique_ptr<QVLayer> createLayer (int index, int layerKind);
    void bindArpEngines();
    void renderLayer (QVLayer& layer, juce::MidiBuffer& layerEvents);

    QVManager& manager;
    const int kind;
    double sampleRate = 44100.0;
    int blockSize = 512;

    std::array<std::unique_ptr<QVModulationEngine>, numEngines> engines;
    std::unique_ptr<QVModulationManager> modulationManager;
    std::unique_ptr<QVXYPadEngine> xyPad;
    std::array<LayerSlot, numLayers> layers;

    // Lists, so that the audio thread moves finished fades across without allocating.
    std::list<FadingLayer> fadingLayers;
    std::list<FadingLayer> retiredLayers;
    std::atomic<bool> layersRetired{ false };

    std::unique_ptr<QVEffectsStack> masterEffects;
    juce::AudioBuffer<float> layerBuffer;
    juce::MidiBuffer blockMidi;
    juce::MidiBuffer layerMidi; // each layer's private copy of the sub-block's events
    std::mutex mutex;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (QVState)
};
