#include "core/QVLayer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include <juce_audio_utils/juce_audio_utils.h>

#include "core/QVLayerRenderer.h"
#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "core/QVPackedBlock.h"
#include "core/QVProcessor.h"
#include "effects/QVEffectsStack.h"
#include "groups/QVGroupManager.h"
#include "groups/QVLayerSoundListOperations.h"
#include "kiln/PathResolver.h"
#include "kiln/XmlAttributes.h"
#include "library/QVLibraryManager.h"
#include "performance/QVArpEngine.h"
#include "performance/QVChordEngine.h"
#include "sampler/QVSoundFileHandle.h"
#include "sampler/QVSoundFilePool.h"
#include "sampler/QVSoundSet.h"

namespace
{
void readSwitch (QVPackedBlock::Reader& reader, QVParameterBool& parameter)
{
    if (const auto value = reader.readByte())
        parameter.setOn (*value != 0);
}

// A saved float outside its range, or not a number at all, would reach the voices and the volume stage
// as it is (a gain of thousands, a NaN in the mix); valid documents never hold one.
template <typename Parameter>
void readFloat (QVPackedBlock::Reader& reader, Parameter& parameter)
{
    if (const auto value = reader.readFloat(); value && std::isfinite (*value))
        parameter.setValue (std::clamp (*value, parameter.min, parameter.max));
}
} // namespace

QVLayer::QVLayer (int layerIndex, QVManager& owner, QVModulationManager& modulationManager,
                  QVXYPadEngine& xyPad, int layerKind)
    : index (layerIndex), manager (owner), kind (layerKind)
{
    jassert (index >= 0 && index < 4);
    jassert (kind == previewKind || kind == liveKind);

    thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (numThumbnails);

    auto& midiManager = manager.getMidiManager();
    chordEngine =
        std::make_unique<QVChordEngine> ([&midiManager] { return midiManager.getPerNotePitchBendRange(); });
    arpEngine = std::make_unique<QVArpEngine> (manager.getPlayhead(), *this, &manager.getArpsManager());
    renderer = std::make_unique<QVLayerRenderer> (*this, manager, modulationManager, xyPad);
    effectsStack = std::make_unique<QVEffectsStack> (&manager.getPlayhead(), QVEffectsStack::layerMode);
    soundListOperations = std::make_unique<QVLayerSoundListOperations> (manager, *this);
}

// Members go in reverse: listeners, sound-list operations, effects, renderer, arpeggiator, chords, sounds,
// the preload batch, thumbnails.
QVLayer::~QVLayer()
{
    releaseBatch.emplace (manager.getSoundFilePool());
}

//==============================================================================
void QVLayer::saveToXml (juce::XmlElement& element, QVDocumentMode mode) const
{
    element.setAttribute ("state", createStateBlock());
    element.setAttribute ("settings", createSettingsBlock());
    effectsStack->saveToXml (*element.createNewChildElement ("Effects"), mode);

    // An untouched layer of a saved group stands for its sounds by the group's name alone.
    if (manager.getGroupManager().getGroupName (index).isEmpty() || touched || mode == QVDocumentMode::undo)
        saveSounds (*element.createNewChildElement ("Sounds"));

    chordEngine->saveState (element.createNewChildElement ("Chords"));
    arpEngine->writeToXml (element.createNewChildElement ("Arp"), false);
}

void QVLayer::loadFromXml (const juce::XmlElement& element, const juce::String& groupName,
                           QVDocumentMode mode)
{
    if (const auto block = QVPackedBlock::fromText (element.getStringAttribute ("state")))
        readStateBlock (*block);

    if (const auto block = QVPackedBlock::fromText (element.getStringAttribute ("settings")))
        readSettingsBlock (*block);

    if (const auto* effects = element.getChildByName ("Effects"))
        effectsStack->loadFromXml (*effects, mode);

    auto& groupManager = manager.getGroupManager();

    if (const auto* soundsElement = element.getChildByName ("Sounds"))
    {
        loadSounds (*soundsElement);

        // The group names belong to the live layers: a preview must not rename the group the playing
        // layer is saved as.
        if (kind == liveKind)
            groupManager.setGroupName (groupName, (std::uint8_t)index);

        listeners.call (&Listener::layerSoundsChanged);
        touched = true;
        notifyTouchedChanged();
    }
    else
    {
        groupManager.loadGroupWithName (groupName, *this, kind == previewKind);
        listeners.call (&Listener::layerSoundsChanged);
    }

    if (const auto* chords = element.getChildByName ("Chords"))
        chordEngine->loadState (chords);

    if (const auto* arp = element.getChildByName ("Arp"))
        arpEngine->loadFromXml (arp, false);
}

void QVLayer::saveSounds (juce::XmlElement& element) const
{
    element.setAttribute ("rrLayers", getRoundRobinLayers());
    element.setAttribute ("rrMode", getRoundRobinMode());

    const auto library = manager.getLibraryManager().getLibraryPath().getLocalFile();

    // Put in at the front from the last sound on: appending at the end walks the list every time.
    for (auto it = sounds.rbegin(); it != sounds.rend(); ++it)
    {
        const auto& sound = *it;
        auto* child = new juce::XmlElement ("S");
        element.prependChildElement (child);

        for (int i = 0; i < sound->getNumSamples(); ++i)
        {
            const auto& file = sound->getSample (i).file;
            const auto path = library != juce::File() && kiln::PathResolver::isInside (file, library)
                                  ? file.getRelativePathFrom (library)
                                  : file.getFullPathName();
            child->setAttribute ("f" + juce::String (i), path);
            child->setAttribute ("bpm" + juce::String (i), (int)sound->getSample (i).bpm);

            if (i == 0)
                child->setAttribute ("rrMode", (int)sound->getRoundRobinMode());
        }

        child->setAttribute ("rrLayer", (int)sound->getRoundRobinLayer());
        child->addTextElement (sound->toBase64());
    }
}

void QVLayer::loadSounds (const juce::XmlElement& element)
{
    installSounds (buildSounds (element), nullptr);
}

QVLayer::SoundList QVLayer::buildSounds (const juce::XmlElement& element)
{
    // Sounds of one file ask for its preloads once, when the whole list is built.
    const QVSoundFilePool::PreloadBatch batch (manager.getSoundFilePool());

    SoundList list;
    list.rrLayers = juce::jlimit (1, maxRoundRobinLayers, element.getIntAttribute ("rrLayers", 1));
    list.rrMode = juce::jlimit (0, 2, element.getIntAttribute ("rrMode", 0));

    auto& groupManager = manager.getGroupManager();
    std::unordered_map<juce::String, kiln::File> locations;
    int repitching = 0;

    for (const auto* child : element.getChildWithTagNameIterator ("S"))
    {
        int soundMode = 0, soundLayer = 0;
        std::vector<std::pair<int, juce::String>> paths;
        std::unordered_map<juce::String, juce::String> tempos; // the first "bpm" attribute of each name

        // Read in one pass: a sound may come with any number of attributes.
        for (auto& [name, value] : kiln::XmlAttributes::read (*child))
        {
            if (name == "rrMode")
                soundMode = value.getIntValue();
            else if (name == "rrLayer")
                soundLayer = value.getIntValue();
            else if (name == "f")
                paths.emplace_back (0, std::move (value));
            else if (name.startsWithChar ('f') && name.substring (1).containsOnly ("0123456789"))
                paths.emplace_back (name.substring (1).getIntValue(), std::move (value));
            else if (name.startsWith ("bpm"))
                tempos.emplace (std::move (name), std::move (value));
        }

        std::stable_sort (paths.begin(), paths.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });

        QVSamplerSound::soundDescription description;

        for (const auto& [number, path] : paths)
        {
            QVSamplerSound::SampleDescription sample;

            // Many sounds play the same samples: each stored path is resolved once.
            auto resolved = locations.find (path);

            if (resolved == locations.end())
                resolved = locations.emplace (path, groupManager.resolveSamplePath (path)).first;

            // Copied, then moved in: the framework's copy assignment of a location runs a memcpy from null.
            sample.location = kiln::File (resolved->second);
            sample.file = sample.location.getLocalFile();
            const auto tempo = tempos.find ("bpm" + juce::String (number));
            sample.bpm = tempo != tempos.end() ? tempo->second.getIntValue() : 0;
            description.samples.push_back (std::move (sample));
        }

        QVSamplerSound::readSettingsFromBase64 (child->getAllSubText().trim(), description);

        // A preview plays key 60 only: sounds it cannot reach are not opened.
        if (kind == liveKind || (description.keyRange.first <= 60 && description.keyRange.second > 60))
            if (auto sound = createSound (description, soundMode, soundLayer))
            {
                repitching += sound->getRepitchMode() == QVRepitchMode::repitching ? 1 : 0;
                list.sounds.push_back (std::move (sound));
            }
    }

    // The voices' repitching stages are built here too, before anything is swapped in.
    if (renderer != nullptr && repitching > 0)
        renderer->prepareRepitchingStages (repitching);

    return list;
}

void QVLayer::installSounds (SoundList list, const juce::CriticalSection* audioLock)
{
    soundListOperations->clearSelection();

    // Gathered before the audio thread is held off: under the lock the voices are looked at once, not once
    // for each of what may be tens of thousands of sounds.
    std::vector<QVSamplerSound*> going;
    going.reserve (sounds.size());

    for (const auto& sound : sounds)
        going.push_back (sound.get());

    const QVSoundSet goingSet (std::move (going));

    {
        std::optional<juce::ScopedLock> swapLock;

        if (audioLock != nullptr)
            swapLock.emplace (*audioLock);

        if (renderer != nullptr)
        {
            renderer->allNotesOff();

            // A preview fading out would still read a sound about to go.
            renderer->stopVoicesUsingSounds (goingSet);
        }

        sounds.swap (list.sounds);
        currentRoundRobinLayer = 0;
        rrLayers = list.rrLayers;
        rrMode = list.rrMode;
    }

    // The old sounds are freed here, after the audio thread may run again; their files' preloads are
    // sent once for all of them.
    {
        const QVSoundFilePool::PreloadBatch batch (manager.getSoundFilePool());
        list.sounds.clear();
    }

    soundListOperations->selectLastSound();
    listeners.call (&Listener::layerSoundsChanged);
    listeners.call (&Listener::layerParametersChanged);
}

QVLayer::RemovedSounds::RemovedSounds (QVSoundFilePool& p, std::vector<std::unique_ptr<QVSamplerSound>> s)
    : pool (&p), sounds (std::move (s))
{
}

QVLayer::RemovedSounds::RemovedSounds (RemovedSounds&& other) noexcept
    : pool (other.pool), sounds (std::exchange (other.sounds, {}))
{
}

QVLayer::RemovedSounds& QVLayer::RemovedSounds::operator= (RemovedSounds&& other) noexcept
{
    destroy();
    pool = other.pool;
    sounds = std::exchange (other.sounds, {});
    return *this;
}

QVLayer::RemovedSounds::~RemovedSounds()
{
    destroy();
}

void QVLayer::RemovedSounds::destroy()
{
    if (sounds.empty())
        return;

    const QVSoundFilePool::PreloadBatch batch (*pool);
    sounds.clear();
}

QVLayer::RemovedSounds QVLayer::removeSounds (const std::function<bool (const QVSamplerSound&)>& pick)
{
    std::vector<std::unique_ptr<QVSamplerSound>> removed;

    // Picked before the audio thread is held off (the list changes on this thread only); under the lock
    // the list is closed up in one pass and the voices are looked at once.
    std::vector<bool> picked (sounds.size());
    std::vector<QVSamplerSound*> going;

    for (size_t i = 0; i < sounds.size(); ++i)
        if (pick (*sounds[i]))
        {
            picked[i] = true;
            going.push_back (sounds[i].get());
        }

    removed.reserve (going.size());
    const QVSoundSet goingSet (std::move (going));

    if (!goingSet.empty())
    {
        const juce::ScopedLock audioLock (manager.getProcessor().getCallbackLock());

        if (renderer != nullptr)
            renderer->stopVoicesUsingSounds (goingSet);

        size_t kept = 0;

        for (size_t i = 0; i < sounds.size(); ++i)
        {
            if (picked[i])
                removed.push_back (std::move (sounds[i]));
            else if (kept++ != i)
                sounds[kept - 1] = std::move (sounds[i]);
        }

        sounds.resize (kept);
    }

    // No sound the layer let go of may stay selected.
    std::vector<const QVSamplerSound*> gone;
    for (const auto& sound : removed)
        gone.push_back (sound.get());
    soundListOperations->forgetSounds (gone);

    return { manager.getSoundFilePool(), std::move (removed) };
}

QVSamplerSound* QVLayer::addSound (const QVSamplerSound::soundDescription& description, int roundRobinMode,
                                   int roundRobinLayer, bool markTouched)
{
    if (markTouched)
    {
        touched = true;
        notifyTouchedChanged();
    }

    auto sound = createSound (description, roundRobinMode, roundRobinLayer);

    if (sound == nullptr)
        return nullptr;

    const auto repitches = sound->getRepitchMode() == QVRepitchMode::repitching;

    {
        // The synthesisers walk the list at every note-on; growing it may move it.
        const juce::ScopedLock audioLock (manager.getProcessor().getCallbackLock());
        sounds.push_back (std::move (sound));
    }

    if (repitches && renderer != nullptr)
        renderer->updateRepitchingStages();

    return sounds.back().get();
}

std::unique_ptr<QVSamplerSound> QVLayer::createSound (const QVSamplerSound::soundDescription& description,
                                                      int roundRobinMode, int roundRobinLayer)
{
    if (description.samples.empty())
        return nullptr;

    auto& pool = manager.getSoundFilePool();
    std::vector<QVSamplerSound::SampleSource> sources;

    for (const auto& sample : description.samples)
    {
        // Built in place: copy-assigning a location trips a null memcpy inside the framework's URL.
        QVSamplerSound::SampleSource source{ sample.bpm, createSoundHandle (sample.location), sample.location,
                                             sample.file };

        if (source.handle == nullptr)
        {
            for (auto& opened : sources)
                pool.releaseHandle (opened.handle);
            return nullptr;
        }

        sources.push_back (std::move (source));
    }

    auto sound = std::make_unique<QVSamplerSound> (pool, std::move (sources), description.baseKey,
                                                   manager.getFormatManager(), *thumbnailCache,
                                                   (std::uint8_t)index, kind == liveKind);
    sound->applyDescription (description);
    sound->setRoundRobinMode (roundRobinMode);
    sound->setRoundRobinLayer (roundRobinLayer);
    sound->updateThumbnail();

    // A sound switched to repitching later (in the sound editor) needs its voices' stages then.
    sound->onRepitchModeChanged = [this]
    {
        if (renderer != nullptr)
            renderer->updateRepitchingStages();
    };

    return sound;
}

bool QVLayer::containsSound (const QVSamplerSound* sound) const noexcept
{
    for (const auto& s : sounds)
        if (s.get() == sound)
            return true;
    return false;
}

std::pair<int, int> QVLayer::getSoundsKeyRange() const
{
    int high = -1, low = 128;

    for (const auto& sound : sounds)
    {
        high = std::max (high, (int)sound->getSoundRange().second);
        low = std::min (low, (int)sound->getSoundRange().first);
    }

    return { high, low };
}

std::unique_ptr<QVSoundFileHandle> QVLayer::createSoundHandle (const kiln::File& location)
{
    if (location.getLocalFile() == juce::File() && location.getURL().isEmpty())
        return {};

    return manager.getSoundFilePool().createSoundHandle (location, index);
}

void QVLayer::addRoundRobinLayer()
{
    const auto count = getRoundRobinLayers();

    if (count >= maxRoundRobinLayers)
        return;

    rrLayers = count + 1;
    setCurrentRoundRobinLayer (count);
    notifyParametersChanged();
}

void QVLayer::removeRoundRobinLayer (int roundRobinLayer)
{
    const auto count = getRoundRobinLayers();

    if (count <= 1 || !juce::isPositiveAndBelow (roundRobinLayer, count))
        return;

    // Taken out under the audio lock; freed at the end of this scope, once the audio thread runs again.
    {
        const auto removed = removeSounds ([roundRobinLayer] (const QVSamplerSound& sound)
                                           { return sound.getRoundRobinLayer() == roundRobinLayer; });
    }

    for (auto& sound : sounds)
        if (sound->getRoundRobinLayer() > roundRobinLayer)
            sound->setRoundRobinLayer (sound->getRoundRobinLayer() - 1);

    const auto c = currentRoundRobinLayer;
    if (roundRobinLayer < c || c + 1 == count)
        currentRoundRobinLayer = std::max (0, c - 1);

    rrLayers = count - 1;
    notifyParametersChanged();
    listeners.call (&Listener::layerSoundsChanged);
}

void QVLayer::setCurrentRoundRobinLayer (int roundRobinLayer)
{
    currentRoundRobinLayer = roundRobinLayer;
    notifyParametersChanged();
}

juce::String QVLayer::createStateBlock() const
{
    const auto& volumePan = effectsStack->getVolumePanState().getParameters();

    QVPackedBlock::Writer writer;
    writer.writeByte (enabled.isOn() ? 1 : 0);
    writer.writeByte (linked.isOn() ? 1 : 0);
    writer.writeByte (solo.isOn() ? 1 : 0);
    writer.writeFloat (volumePan.pan.getValue());
    writer.writeFloat (volumePan.volume.getValue());

    jassert (writer.getBlock().getSize() == stateBlockSize);
    return writer.toText();
}

juce::String QVLayer::createSettingsBlock() const
{
    QVPackedBlock::Writer writer;
    writer.writeByte ((std::uint8_t)voiceMode.getValue());
    writer.writeFloat (glide.getValue());
    writer.writeInt32 (transpose.getValue());
    writer.writeFloat (fineTune.getValue());
    writer.writeInt32 (octave.getValue());
    writer.writeFloat (attack.getValue());
    writer.writeFloat (decay.getValue());
    writer.writeFloat (sustain.getValue());
    writer.writeFloat (release.getValue());

    jassert (writer.getBlock().getSize() == settingsBlockSize);
    return writer.toText();
}

void QVLayer::readStateBlock (const juce::MemoryBlock& block)
{
    auto& volumePan = effectsStack->getVolumePanState().getParameters();

    QVPackedBlock::Reader reader (block);
    readSwitch (reader, enabled);
    readSwitch (reader, linked);
    readSwitch (reader, solo);
    readFloat (reader, volumePan.pan);
    readFloat (reader, volumePan.volume);
}

void QVLayer::readSettingsBlock (const juce::MemoryBlock& block)
{
    QVPackedBlock::Reader reader (block);

    if (const auto mode = reader.readByte())
        voiceMode.setIndexFromValue ((QVVoiceMode)std::min (*mode, (std::uint8_t)QVVoiceMode::POLY));

    readFloat (reader, glide);

    if (const auto semitones = reader.readInt32())
        transpose.setValue (std::clamp (*semitones, transpose.min, transpose.max));

    readFloat (reader, fineTune);

    if (const auto element = reader.readInt32())
    {
        const auto& elements = octave.getElements();
        octave.setIndexFromValue (std::clamp (*element, elements.front(), elements.back()));
    }

    readFloat (reader, attack);
    readFloat (reader, decay);
    readFloat (reader, sustain);
    readFloat (reader, release);
}

//==============================================================================
void QVLayer::notifyParametersChanged()
{
    listeners.call (&Listener::layerParametersChanged);
}

void QVLayer::notifyTouchedChanged()
{
    listeners.call (&Listener::layerTouchedChanged);
}

void QVLayer::setMappingRangeLow (int key)
{
    mappingRangeLow = key;
    mappingRangeHigh = std::max (mappingRangeHigh, key);
    notifyParametersChanged();
}

void QVLayer::setMappingRangeHigh (int key)
{
    mappingRangeHigh = key;
    mappingRangeLow = std::min (mappingRangeLow, key);
    notifyParametersChanged();
}
