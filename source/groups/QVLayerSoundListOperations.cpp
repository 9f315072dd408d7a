#include "groups/QVLayerSoundListOperations.h"

#include "core/QVLayer.h"

QVLayerSoundListOperations::QVLayerSoundListOperations (QVManager& m, QVLayer& l) : manager (m), layer (l)
{
    juce::ignoreUnused (manager);
}

QVLayerSoundListOperations::~QVLayerSoundListOperations() = default;

bool QVLayerSoundListOperations::addToSelection (QVSamplerSound* sound)
{
    const auto inserted = sound != nullptr && selection.insert (sound).second;
    listeners.call (&Listener::selectionChanged);
    return inserted;
}

void QVLayerSoundListOperations::selectOnly (QVSamplerSound* sound)
{
    selection.clear();

    if (sound != nullptr)
        selection.insert (sound);

    listeners.call (&Listener::selectionChanged);
}

void QVLayerSoundListOperations::clearSelection()
{
    selection.clear();
    listeners.call (&Listener::selectionChanged);
}

void QVLayerSoundListOperations::selectLastSound()
{
    selection.clear();

    // The layer's last sound joins here once layers hold sounds; a layer without sounds selects none.

    listeners.call (&Listener::selectionChanged);
}

void QVLayerSoundListOperations::selectPlayedSound (QVSamplerSound* sound)
{
    if (!selectSoundFromMidi)
        return;

    selectOnly (sound);
}

bool QVLayerSoundListOperations::isSelected (QVSamplerSound* sound) const
{
    return selection.count (sound) > 0;
}

QVSamplerSound* QVLayerSoundListOperations::getFirstSelected() const noexcept
{
    return selection.empty() ? nullptr : *selection.begin();
}

void QVLayerSoundListOperations::forEachSelected (const std::function<void (QVSamplerSound*)>& function) const
{
    for (auto* sound : selection)
        function (sound);
}
