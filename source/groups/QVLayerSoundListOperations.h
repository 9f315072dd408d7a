#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <juce_core/juce_core.h>

#include "kiln/File.h"
#include "kiln/ListenerList.h"
#include "sampler/QVSamplerSound.h"

class QVLayer;
class QVManager;

// The editors' one path to the sounds of a layer: the selection among them and the edits applied to
// it. Owned by its layer; message thread only. The selection refers to sounds the layer owns and owns
// none of them; a sound the layer lets go of leaves the selection first.
//
// Every edit marks the layer touched (its sounds no longer equal its group file) and tells the layer's
// listeners. Callers push their undo snapshot before they edit; nothing here pushes one.
class QVLayerSoundListOperations
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void selectionChanged() {}
        virtual void soundsChanged() {}
        virtual void mappingChanged() {}
    };

    // A sound's key range at the start of a mapping drag.
    struct KeyRange
    {
        int soundIndex = 0;
        int keyMin = 0;
        int keyMax = 0;
    };

    QVLayerSoundListOperations (QVManager& manager, QVLayer& layer);
    ~QVLayerSoundListOperations();

    //==============================================================================
    bool addToSelection (QVSamplerSound* sound);
    void selectOnly (QVSamplerSound* sound);
    void clearSelection();

    // Selects only the layer's last sound (nothing when it has none).
    void selectLastSound();

    // The sound a played note started; taken only while "SELECT SOUND FROM MIDI" is on.
    void selectPlayedSound (QVSamplerSound* sound);

    bool isSelected (QVSamplerSound* sound) const;
    int getNumSelected() const noexcept { return (int)selection.size(); }

    // The selected sound at the lowest address, or null.
    QVSamplerSound* getFirstSelected() const noexcept;
    void forEachSelected (const std::function<void (QVSamplerSound*)>& function) const;

    // Drops sounds the layer is letting go of from the selection; tells the listeners only when one was
    // selected.
    void forgetSounds (const std::vector<const QVSamplerSound*>& sounds);

    //==============================================================================
    void setApplyToAll (bool shouldApplyToAll) noexcept { applyToAll = shouldApplyToAll; }
    bool isApplyToAll() const noexcept { return applyToAll; }
    void setSelectSoundFromMidi (bool shouldSelect) noexcept { selectSoundFromMidi = shouldSelect; }
    bool isSelectSoundFromMidi() const noexcept { return selectSoundFromMidi; }

    //==============================================================================
    // Values of the first selected sound; the defaults when nothing is selected.
    int getBPM() const;
    float getEndLoopPosition() const;
    float getEndSoundPosition() const;
    float getFadeIn() const;
    float getFadeOut() const;
    QVFormantMode getFormantMode() const;
    bool getLoopActive() const;
    float getLoopCrossfade() const;
    bool getLoopPositionSync() const;
    float getPan() const;
    bool getPingPongActive() const;
    QVRepitchMode getRepitchMode() const;
    bool getReverse() const;
    int getRootNote() const;
    float getSpeedFactor() const;
    float getStartLoopPosition() const;
    float getStartSoundPosition() const;
    bool getTempoSync() const;
    int getTune() const;
    int getVolume() const;

    //==============================================================================
    // Edits of every selected sound, or of every sound of the layer while apply-to-all is on. The
    // sounds check and clamp the values themselves.
    void setBPM (int bpm);
    void setEndLoopPosition (float position);
    void setEndLoopPositionRel (float fraction);
    void setEndSoundPosition (float position);
    void setFadeIn (float fraction);
    void setFadeOut (float fraction);
    void setFormantMode (QVFormantMode mode);
    void setLoopActive (bool on);
    void setLoopCrossfade (float fraction);
    void setLoopPositionSync (bool on);
    void setPan (float position);
    void setPingPongActive (bool on);
    void setRepitchMode (QVRepitchMode mode);
    void setReverse (bool on);
    void setRootNote (int note);
    void setSpeedFactor (float factor);
    void setStartLoopPosition (float position);
    void setStartLoopPositionRel (float fraction);
    void setStartSoundPosition (float position);
    void setTempoSync (bool on);
    void setTune (int semitones);
    void setVolume (int percent);
    void setZoomLeft (float position);
    void setZoomRight (float position);

    void setMappedVelocityMax (int velocity);
    void setMappedVelocityMin (int velocity);
    void setSoundRangeMax (int key);
    void setSoundRangeMin (int key);

    //==============================================================================
    // The first selected sound alone; each tells the listeners that the sounds changed.
    void addSample (kiln::File location);
    void removeSample (int sampleIndex);
    void setSelectedSample (int sampleIndex);

    //==============================================================================
    // Moves the selected sounds' key ranges, root notes and velocity ranges as one block; both deltas
    // are subtracted. A key move that would take any sound off the keyboard moves none of them; the
    // velocity band keeps its width and stops at 0 and 127. The mapping editor's view follows.
    void moveSelection (int keyDelta, int velocityDelta);

    // Deletes the selected sounds; the selection ends empty.
    void pruneSelection();

    // With exactly one sound selected: it covers the whole keyboard and the other sounds of the current
    // round-robin layer go.
    void mapSelectedSoundAcrossKeyboard();

    void updateKeyRangeList();
    const std::vector<KeyRange>& getKeyRangeList() const noexcept { return keyRangeList; }

    //==============================================================================
    QVLayer& getLayer() const noexcept { return layer; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    template <typename Function>
    void forEachTarget (Function&& function);
    void applyToSounds (const std::function<void (QVSamplerSound&)>& edit);
    void applyToSoundRanges (const std::function<void (QVSamplerSound&)>& edit);
    void markTouched();

    template <typename Value, typename Reader>
    Value readFirst (Value fallback, Reader&& read) const;

    bool selectSoundFromMidi = false;
    bool applyToAll = false;
    std::set<QVSamplerSound*> selection;
    std::vector<KeyRange> keyRangeList;
    QVManager& manager;
    QVLayer& layer;
    kiln::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (QVLayerSoundListOperations)
};
