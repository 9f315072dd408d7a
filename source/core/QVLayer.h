#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/QVDocumentMode.h"
#include "core/QVParameterBool.h"
#include "core/QVParameterEnum.h"
#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "core/QVValueDescription.h"
#include "core/QVVoiceMode.h"
#include "kiln/File.h"
#include "kiln/ListenerList.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFilePool.h"

namespace juce
{
class AudioThumbnailCache;
}

class QVArpEngine;
class QVChordEngine;
class QVEffectsStack;
class QVLayerRenderer;
class QVLayerSoundListOperations;
class QVManager;
class QVModulationManager;
class QVSoundFileHandle;
class QVXYPadEngine;

// One of the four layers of a state: its playing parameters, its effects stack (whose volume/pan stage
// carries the layer's volume and pan), its chord engine and arpeggiator, the round-robin settings of its
// sounds, the key range the mapping editor shows and the touched flag of its sounds. Built, loaded and
// saved on the message thread; the audio thread reads the parameters without a lock (each is one atomic
// float).
class QVLayer
{
public:
    // Callbacks always arrive on the message thread; calls raised elsewhere (the synthesisers' blinks
    // on the audio thread) are queued and replayed there.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void layerTouchedChanged() {}
        virtual void layerParametersChanged() {}
        virtual void layerSoundsChanged() {}
        virtual void blinkRoundRobinLayer (int /*roundRobinLayer*/) {}
        virtual void blinkSampleRoundRobinLayer (int /*sampleIndex*/) {}
        virtual void blinkBPMSelector() {}
    };

    static constexpr int previewKind = 0; // a layer of a preview state
    static constexpr int liveKind = 1;    // a layer of the live state

    static constexpr int numThumbnails = 128;
    static constexpr int defaultMappingRangeLow = 39;
    static constexpr int defaultMappingRangeHigh = 86;

    // Sizes of the packed "state" and "settings" blocks.
    static constexpr size_t stateBlockSize = 11;
    static constexpr size_t settingsBlockSize = 33;

    static constexpr int maxRoundRobinLayers = 8;

    // The values the layer's sliders adjust, each described once: the parameters below start from these
    // descriptions and the sliders read them.
    struct Values
    {
        static constexpr QVValueDescription glide{ "glide", 0.0, 1.0, 0.0, { .step = 0.01 } };
        static constexpr QVValueDescription transpose{
            "transpose", -12.0, 12.0, 0.0, { .step = 1.0, .unit = QVValueUnit::integer }
        };
        static constexpr QVValueDescription fineTune{ "fine_tune",
                                                      -100.0,
                                                      100.0,
                                                      0.0, // cents
                                                      { .step = 1.0, .unit = QVValueUnit::integer } };
        static constexpr QVValueDescription attack{
            "attack", 0.0, 1.0, 0.0, { .step = 0.0001, .skewMidPoint = 0.2 }
        };
        static constexpr QVValueDescription decay{
            "decay", 0.0, 1.0, 0.2, { .step = 0.0001, .skewMidPoint = 0.2 }
        };
        static constexpr QVValueDescription sustain{ "sustain", 0.0, 1.0, 1.0, { .step = 0.0001 } };
        static constexpr QVValueDescription release{
            "release", 0.0, 1.0, 0.1, { .step = 0.0001, .skewMidPoint = 0.15 }
        };
    };

    QVLayer (int index, QVManager& manager, QVModulationManager& modulationManager, QVXYPadEngine& xyPad,
             int kind);
    ~QVLayer();

    //==============================================================================
    // Saved form.
    void saveToXml (juce::XmlElement& element, QVDocumentMode mode) const;

    // Documents come from other people: a missing or damaged block, or a field cut off its end, leaves
    // the parameters it covers as they are, and values are held inside their parameters' ranges. Without
    // a "Sounds" child the group of the given name is loaded.
    void loadFromXml (const juce::XmlElement& element, const juce::String& groupName, QVDocumentMode mode);

    // The "Sounds" element: the round-robin settings (and, with the sample engine, the sounds). Also the
    // content of group files.
    void saveSounds (juce::XmlElement& element) const;
    void loadSounds (const juce::XmlElement& element);

    // A sound list built from its stored form but not yet the layer's. Building opens every sample and
    // makes the voices' repitching stages the sounds need, so it runs without the processor's callback
    // lock; installSounds then swaps it in, holding the given
    // lock (the callback lock, for a layer that plays) only for the swap itself.
    struct SoundList
    {
        std::vector<std::unique_ptr<QVSamplerSound>> sounds;
        int rrLayers = 1;
        int rrMode = 0;
    };

    SoundList buildSounds (const juce::XmlElement& element);
    void installSounds (SoundList list, const juce::CriticalSection* audioLock);

    // Sounds taken out of the list, destroyed when this goes (or by destroy()), once the audio thread
    // runs again; the preloads of the files they shared with the sounds left are sent once for all of
    // them, not once for each sound going.
    class RemovedSounds
    {
    public:
        RemovedSounds() = default;
        RemovedSounds (QVSoundFilePool& pool, std::vector<std::unique_ptr<QVSamplerSound>> sounds);
        RemovedSounds (RemovedSounds&& other) noexcept;
        RemovedSounds& operator= (RemovedSounds&& other) noexcept;
        ~RemovedSounds();

        void destroy();

    private:
        QVSoundFilePool* pool = nullptr;
        std::vector<std::unique_ptr<QVSamplerSound>> sounds;
    };

    // Takes every sound the predicate picks out of the list, keeping the order of the rest, after
    // stopping the voices that play them; under the processor's callback lock.
    RemovedSounds removeSounds (const std::function<bool (const QVSamplerSound&)>& pick);

    //==============================================================================
    // Sounds. Changes of the list are made under the processor's callback lock, after the voices that
    // play a sound going away were stopped.

    // Builds and appends one sound from a stored description; nothing when a sample cannot be opened.
    // Returns the new sound or null.
    QVSamplerSound* addSound (const QVSamplerSound::soundDescription& description, int roundRobinMode,
                              int roundRobinLayer, bool markTouched);

    // Audio thread too (the synthesisers' note-on): a template, so that the callers make no function object.
    template <typename Function>
    void forEachSound (Function&& function) const
    {
        for (const auto& sound : sounds)
            function (sound.get());
    }

    // Audio thread too: from the last sound towards the first, for as long as the function returns true.
    template <typename Function>
    void forEachSoundFromLast (Function&& function) const
    {
        for (auto sound = sounds.rbegin(); sound != sounds.rend(); ++sound)
            if (!function (sound->get()))
                return;
    }

    int getNumSounds() const noexcept { return (int)sounds.size(); }
    bool containsSound (const QVSamplerSound* sound) const noexcept;

    // The highest upper key and the lowest lower key over all sounds; -1 and 128 without sounds.
    std::pair<int, int> getSoundsKeyRange() const;

    std::unique_ptr<QVSoundFileHandle> createSoundHandle (const kiln::File& location);

    void addRoundRobinLayer();
    void removeRoundRobinLayer (int roundRobinLayer);

    // The audio thread reads the count and the mode at each note-on.
    int getRoundRobinLayers() const noexcept { return rrLayers.load (std::memory_order_relaxed); }
    int getRoundRobinMode() const noexcept { return rrMode.load (std::memory_order_relaxed); }
    int getCurrentRoundRobinLayer() const noexcept { return currentRoundRobinLayer; }
    void setCurrentRoundRobinLayer (int roundRobinLayer);

    // 0 sequential, 1 random without repeat, 2 random. Tells nobody: the sound editor's box writes it.
    void setRoundRobinMode (int mode) noexcept { rrMode.store (mode, std::memory_order_relaxed); }

    //==============================================================================
    // Parameters
    QVParameterBool& getEnabled() noexcept { return enabled; }
    QVParameterBool& getSolo() noexcept { return solo; }
    QVParameterBool& getLinked() noexcept { return linked; }
    QVParameterEnum<QVVoiceMode>& getVoiceMode() noexcept { return voiceMode; }
    QVParameterRangedNorm<float>& getGlide() noexcept { return glide; }
    QVParameterRanged<std::int32_t>& getTranspose() noexcept { return transpose; }
    QVParameterEnum<std::int32_t>& getOctave() noexcept { return octave; }
    QVParameterRanged<float>& getFineTune() noexcept { return fineTune; }
    QVParameterRangedNorm<float>& getAttack() noexcept { return attack; }
    QVParameterRangedNorm<float>& getDecay() noexcept { return decay; }
    QVParameterRangedNorm<float>& getSustain() noexcept { return sustain; }
    QVParameterRangedNorm<float>& getRelease() noexcept { return release; }

    const QVParameterBool& getEnabled() const noexcept { return enabled; }
    const QVParameterBool& getSolo() const noexcept { return solo; }
    const QVParameterBool& getLinked() const noexcept { return linked; }
    const QVParameterEnum<QVVoiceMode>& getVoiceMode() const noexcept { return voiceMode; }
    const QVParameterRangedNorm<float>& getGlide() const noexcept { return glide; }
    const QVParameterRanged<std::int32_t>& getTranspose() const noexcept { return transpose; }
    const QVParameterEnum<std::int32_t>& getOctave() const noexcept { return octave; }
    const QVParameterRanged<float>& getFineTune() const noexcept { return fineTune; }
    const QVParameterRangedNorm<float>& getAttack() const noexcept { return attack; }
    const QVParameterRangedNorm<float>& getDecay() const noexcept { return decay; }
    const QVParameterRangedNorm<float>& getSustain() const noexcept { return sustain; }
    const QVParameterRangedNorm<float>& getRelease() const noexcept { return release; }

    // Controls call this after they wrote a layer parameter.
    void notifyParametersChanged();

    //==============================================================================
    int getIndex() const noexcept { return index; }
    int getKind() const noexcept { return kind; }

    // Written by the state on the audio thread every block; read by the editor to dim the meter.
    bool isSoloMuted() const noexcept { return soloMuted.load (std::memory_order_relaxed); }
    void setSoloMuted (bool muted) noexcept { soloMuted.store (muted, std::memory_order_relaxed); }

    // The sounds were edited since the layer's group was last loaded or saved. Whoever changes the flag
    // follows with notifyTouchedChanged.
    bool isTouched() const noexcept { return touched; }
    void setTouched (bool isNowTouched) noexcept { touched = isNowTouched; }
    void notifyTouchedChanged();

    // The key range the mapping editor shows; each setter pushes the other end along so that
    // low <= high.
    void setMappingRangeLow (int key);
    void setMappingRangeHigh (int key);
    int getMappingRangeLow() const noexcept { return mappingRangeLow; }
    int getMappingRangeHigh() const noexcept { return mappingRangeHigh; }

    //==============================================================================
    // Owned parts
    QVManager& getManager() const noexcept { return manager; }
    juce::AudioThumbnailCache& getThumbnailCache() const noexcept { return *thumbnailCache; }
    QVChordEngine& getChordEngine() const noexcept { return *chordEngine; }
    QVArpEngine& getArpEngine() const noexcept { return *arpEngine; }
    QVEffectsStack& getEffectsStack() const noexcept { return *effectsStack; }
    QVLayerRenderer& getRenderer() const noexcept { return *renderer; }
    QVLayerSoundListOperations& getSoundListOperations() const noexcept { return *soundListOperations; }

    // Message thread. The synthesisers raise their blinks through getListeners().call.
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    kiln::ListenerList<Listener>& getListeners() noexcept { return listeners; }

private:
    juce::String createStateBlock() const;
    juce::String createSettingsBlock() const;
    void readStateBlock (const juce::MemoryBlock& block);
    void readSettingsBlock (const juce::MemoryBlock& block);
    std::unique_ptr<QVSamplerSound> createSound (const QVSamplerSound::soundDescription& description,
                                                 int roundRobinMode, int roundRobinLayer);

    QVParameterBool enabled{ true };
    QVParameterBool solo{ false };
    QVParameterBool linked{ false };
    QVParameterEnum<QVVoiceMode> voiceMode{ { QVVoiceMode::MONO, QVVoiceMode::LEGATO, QVVoiceMode::POLY },
                                            QVVoiceMode::POLY };
    QVParameterRangedNorm<float> glide{ Values::glide };
    QVParameterRanged<std::int32_t> transpose{ Values::transpose };
    QVParameterEnum<std::int32_t> octave{ { 0, 1, 2, 3, 4 }, 2 }; // -24, -12, 0, +12, +24 semitones
    QVParameterRanged<float> fineTune{ Values::fineTune };
    QVParameterRangedNorm<float> attack{ Values::attack };
    QVParameterRangedNorm<float> decay{ Values::decay };
    QVParameterRangedNorm<float> sustain{ Values::sustain };
    QVParameterRangedNorm<float> release{ Values::release };

    const int index;
    std::atomic<bool> soloMuted{ false };
    QVManager& manager;
    const int kind;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    bool touched = false;
    int mappingRangeLow = defaultMappingRangeLow;
    int mappingRangeHigh = defaultMappingRangeHigh;
    // Begun by the destructor, it outlives the sounds: their preload requests go out once, at the end.
    std::optional<QVSoundFilePool::PreloadBatch> releaseBatch;
    std::vector<std::unique_ptr<QVSamplerSound>> sounds;
    std::atomic<int> rrLayers{ 1 };
    int currentRoundRobinLayer = 0;
    std::atomic<int> rrMode{ 0 };

    std::unique_ptr<QVChordEngine> chordEngine;
    std::unique_ptr<QVArpEngine> arpEngine;
    std::unique_ptr<QVLayerRenderer> renderer;
    std::unique_ptr<QVEffectsStack> effectsStack;
    std::unique_ptr<QVLayerSoundListOperations> soundListOperations;
    kiln::ListenerList<Listener> listeners; // last: destroyed first, with its queued calls

    JUCE_DECLARE_NON_COPYABLE (QVLayer)
};
