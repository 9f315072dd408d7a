#pragma once

#include <functional>
#include <set>

#include <juce_core/juce_core.h>

#include "kiln/ListenerList.h"

class QVLayer;
class QVManager;
class QVSamplerSound;

// The editors' one path to the sounds of a layer: the selection among them and the edits applied to
// it. Owned by its layer; message thread only. The selection refers to sounds the layer owns and owns
// none of them.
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
    QVSamplerSound* getFirstSelected() const noexcept;
    void forEachSelected (const std::function<void (QVSamplerSound*)>& function) const;

    //==============================================================================
    void setApplyToAll (bool shouldApplyToAll) noexcept { applyToAll = shouldApplyToAll; }
    bool isApplyToAll() const noexcept { return applyToAll; }
    void setSelectSoundFromMidi (bool shouldSelect) noexcept { selectSoundFromMidi = shouldSelect; }
    bool isSelectSoundFromMidi() const noexcept { return selectSoundFromMidi; }

    QVLayer& getLayer() const noexcept { return layer; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    bool selectSoundFromMidi = false;
    bool applyToAll = false;
    std::set<QVSamplerSound*> selection;
    QVManager& manager;
    QVLayer& layer;
    kiln::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (QVLayerSoundListOperations)
};
