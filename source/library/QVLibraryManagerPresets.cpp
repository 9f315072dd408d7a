// The preset operations of the library manager: saving, renaming, deleting, tags, pack membership and
// what the browser asks while it lists presets.

#include <algorithm>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "library/QVPresetFile.h"
#include "library/QVPresetHeaderCache.h"

namespace
{
// Equal for the library's sets: natural order, letter case ignored.
bool isSameId (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) == 0;
}

// A zero in the array is an empty slot, so callers skip a zero tag before asking; otherwise it
// would match any preset with a free slot.
bool contains (const QVLibraryManager::Tags& tags, std::uint8_t tag)
{
    return std::find (tags.begin(), tags.end(), tag) != tags.end();
}

// Writes all three slots as t0 to t2, empty ones as 0, so that tags already in the element are
// overwritten rather than left behind.
void setTags (juce::XmlElement& root, const QVLibraryManager::Tags& tags)
{
    for (int i = 0; i < 3; ++i)
        root.setAttribute ("t" + juce::String (i), (int)tags[(size_t)i]);
}
} // namespace

//==============================================================================
bool QVLibraryManager::savePreset (const juce::String& requestedId, const Tags& tags, short packIndex)
{
    if (!QVPresetFile::isWritableId (requestedId))
        return false;

    auto& index = *libraryIndex;
    const auto presetId = index.findStoredSpelling (requestedId);
    const auto file = index.getPresetFile (presetId);

    if (!file.has_value())
        return false;

    juce::XmlElement root (presetRootTag);
    manager.saveState (&root, QVManager::presetMode);
    setTags (root, tags);

    const auto written = QVPresetFile::write (*file, root);
    // Dropped whether or not the write succeeded, so the next query reads what the file holds now.
    QVPresetHeaderCache::forget (presetId);

    if (!written)
        return false;

    // Set only after the file is written, so a failed save leaves the manager naming the preset it
    // had before.
    loadedPreset = presetId;
    loadedPresetTags = tags;

    if (presetId.startsWith ("U") && index.addUserPreset (presetId, packIndex))
        index.saveContent();

    if (packIndex != loadedPresetPackIndex)
    {
        loadedPresetPackIndex = packIndex;
        listeners.call (&Listener::currentPackChanged);
    }

    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });
    return true;
}

// Moves the file first and changes the index entries and remembered ids only once that has worked,
// so a failure leaves them as they were. Each failure shows a popup and returns false.
bool QVLibraryManager::renamePreset (const juce::String& requestedOldId, const juce::String& newId)
{
    auto& index = *libraryIndex;
    const auto oldId = index.findStoredSpelling (requestedOldId);
    const auto oldFile = index.getPresetFile (oldId);
    const auto newFile = index.getPresetFile (newId);

    auto& popups = manager.getPopupController();

    // A rename stays in the preset's folder: a new name, never a new place.
    const auto canMove = QVPresetFile::isWritableId (newId) && oldFile.has_value() && newFile.has_value() &&
                         oldFile->getParentDirectory() == newFile->getParentDirectory();

    if (canMove && index.isPresetNameTaken (newId))
    {
        popups.addPopupMessage (QVPopupType::presetNameExists, newId.substring (1), {}, nullptr);
        return false;
    }

    // The order of the tests matters: canMove guarantees that both optionals hold a file before
    // they are dereferenced, and the move itself comes last.
    if (!canMove || !oldFile->existsAsFile() || !QVPresetFile::moveToFreeName (*oldFile, *newFile))
    {
        popups.addPopupMessage (QVPopupType::savePresetFailed, getPresetDisplayName (oldId), {}, nullptr);
        return false;
    }

    // The old id no longer has a file, and anything cached under the new one cannot describe the
    // file that has just arrived there.
    QVPresetHeaderCache::forget (oldId);
    QVPresetHeaderCache::forget (newId);

    bool loadedRenamed = false;
    bool save = false;

    {
        const juce::ScopedLock sl (index.getLock());
        save = index.renamePresetEntries (oldId, newId);

        if (loadedPreset.isNotEmpty() && isSameId (loadedPreset, oldId))
        {
            loadedPreset = newId;
            loadedRenamed = true;
        }

        if (openPreset.isNotEmpty() && isSameId (openPreset, oldId))
            openPreset = newId;
    }

    // Told once the lock is let go, so that a listener may wait for a job that needs it.
    if (loadedRenamed)
        listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });

    if (save)
        index.saveContent();

    return true;
}

// Replaces only the tag attributes: the stored document is read whole, changed and written back,
// so the current state, which savePreset would store, plays no part.
bool QVLibraryManager::setTagsForPreset (const juce::String& requestedId, const Tags& tags)
{
    const auto& index = *libraryIndex;
    const auto presetId = index.findStoredSpelling (requestedId);
    const auto file = index.getPresetFile (presetId);

    if (!file.has_value())
        return false;

    const auto root = index.readPreset (presetId);

    if (root == nullptr)
        return false;

    setTags (*root, tags);

    const auto written = QVPresetFile::write (*file, *root);
    QVPresetHeaderCache::forget (presetId);

    if (!written)
        return false;

    if (openPreset.isNotEmpty() && isSameId (openPreset, presetId))
    {
        openPresetTags = tags;
        listeners.call ([this] (Listener& l) { l.openPresetChanged (openPreset); });
    }

    // No listener is called for the loaded preset; randomizeLayers and collectRandomGroups use
    // these tags the next time they run.
    if (loadedPreset.isNotEmpty() && isSameId (loadedPreset, presetId))
        loadedPresetTags = tags;

    return true;
}

void QVLibraryManager::addPresetToPack (const juce::String& requestedId, short packIndex)
{
    auto& index = *libraryIndex;

    if (packIndex < 0 || packIndex >= (short)index.getNumPacks())
        return;

    const auto presetId = index.findStoredSpelling (requestedId);
    bool selectedPackLost = false;
    bool loadedMoved = false;

    {
        const juce::ScopedLock sl (index.getLock());
        selectedPackLost = index.movePresetToPack (presetId, packIndex, selectedPackIndex);

        if (loadedPreset.isNotEmpty() && isSameId (loadedPreset, presetId))
        {
            loadedPresetPackIndex = packIndex;
            loadedMoved = true;
        }
    }

    if (selectedPackLost)
        listeners.call (&Listener::selectedPackChanged);

    if (loadedMoved)
        listeners.call (&Listener::currentPackChanged);
}

//==============================================================================
bool QVLibraryManager::presetPassesFilter (const juce::String& presetId) const
{
    if (presetFilterWildcard.isNotEmpty() && !presetId.containsIgnoreCase (presetFilterWildcard))
        return false;

    const auto anyFilterTag = presetFilterTags != Tags{};

    if (presetFilterCategory == 0 && !anyFilterTag)
        return true;

    const auto header =
        QVPresetHeaderCache::get (presetId, [&] { return libraryIndex->getPresetFile (presetId); });

    if (header == nullptr)
        return false;

    // Category and tags must both fit, but one of the filter tags is enough. With category 2 and
    // filter tags {5, 0, 7}, a preset tagged {2, 7, 0} passes: 2 is there, 5 is not, 0 is skipped,
    // 7 is.
    if (presetFilterCategory != 0 && !contains (header->tags, presetFilterCategory))
        return false;

    if (!anyFilterTag)
        return true;

    return std::any_of (presetFilterTags.begin(), presetFilterTags.end(),
                        [&header] (std::uint8_t tag) { return tag != 0 && contains (header->tags, tag); });
}

// Fills the openLayer arrays for browsing, while the manager's current state is left alone. If the
// preset cannot be read, the one opened before stays.
void QVLibraryManager::preloadPreset (const juce::String& presetId)
{
    const auto root = libraryIndex->readPresetOrReport (presetId);

    if (root == nullptr)
        return;

    openPreset = presetId;

    const auto& groupManager = manager.getGroupManager();
    const auto* layers = root->getChildByName ("Layers");

    for (int i = 0; i < QVPresetFile::numLayers; ++i)
    {
        const auto index = (size_t)i;
        const auto groupName = root->getStringAttribute ("g" + juce::String (i));
        openLayerGroups[index] =
            groupManager.getGroupNameSet().count (groupName) > 0 ? groupName : juce::String();
        openLayerTouched[index] = false;

        const auto* layer = layers != nullptr ? layers->getChildElement (i) : nullptr;
        const auto* sounds = layer != nullptr ? layer->getChildByName ("Sounds") : nullptr;

        // Filled Sounds are copied, since root dies with this call, and count as touched if the
        // layer names a known group. Without a Sounds element the sounds come from the group's
        // file. An empty Sounds element leaves the layer without sounds, even when it names a
        // group.
        if (sounds != nullptr && sounds->getNumChildElements() > 0)
        {
            openLayerSounds[index] = std::make_unique<juce::XmlElement> (*sounds);
            openLayerTouched[index] = openLayerGroups[index].isNotEmpty();
        }
        else if (sounds == nullptr && openLayerGroups[index].isNotEmpty())
        {
            const auto groupFile = groupManager.getFileOfName (openLayerGroups[index]);
            openLayerSounds[index] = groupFile.has_value() ? QVPresetFile::parse (*groupFile) : nullptr;
        }
        else
        {
            openLayerSounds[index].reset();
        }
    }

    openPresetTags = readTags (*root);
    listeners.call ([this] (Listener& l) { l.openPresetChanged (openPreset); });
}

// The element stays owned by the manager and is replaced by the next preloadPreset, so callers
// must not keep the pointer. Null means no such layer or one without sounds.
const juce::XmlElement* QVLibraryManager::getOpenLayerSounds (int layer) const
{
    return layer >= 0 && layer < QVPresetFile::numLayers ? openLayerSounds[(size_t)layer].get() : nullptr;
}

// An empty id stops the preview; a preset that cannot be read leaves a running one as it is. A
// layer of -1 becomes 4294967295 in the cast and so selects the whole preset.
void QVLibraryManager::previewPreset (const juce::String& presetId, int layer)
{
    if (presetId.isEmpty())
    {
        manager.stopPreview();
        return;
    }

    const auto root = libraryIndex->readPreset (presetId);

    if (root == nullptr)
        return;

    // Any layer outside 0..3 plays the whole preset.
    manager.previewPreset (root.get(), (unsigned int)layer);
}

//==============================================================================
std::vector<juce::String> QVLibraryManager::collectRandomGroups() const
{
    const auto& index = *libraryIndex;
    std::vector<juce::String> ids;

    {
        // A pack import appends to the pack list from the pool.
        const juce::ScopedLock sl (index.getLock());
        // Only the ids are copied under the lock; the preset headers are looked up after it is
        // released, as that may read files.
        ids.assign (index.getUserPresets().begin(), index.getUserPresets().end());

        for (const auto& pack : index.getPacks())
            ids.insert (ids.end(), pack->presets.begin(), pack->presets.end());
    }

    const auto& known = manager.getGroupManager().getGroupNameSet();
    std::vector<juce::String> candidates;

    for (const auto& id : ids)
    {
        const auto header = QVPresetHeaderCache::get (id, [&] { return index.getPresetFile (id); });

        if (header == nullptr)
            continue;

        // Once for every tag shared with the loaded preset: groups of presets much like it come up more.
        for (const auto tag : loadedPresetTags)
        {
            // With loaded tags {3, 5, 0} and a preset tagged {5, 3, 9}, both 3 and 5 match, so
            // each of its known groups is added twice.
            if (tag == 0 || !contains (header->tags, tag))
                continue;

            for (const auto& group : header->groups)
                if (group.isNotEmpty() && known.count (group) > 0)
                    candidates.push_back (group);
        }
    }

    return candidates;
}

// Selector 0 redraws every enabled layer, 1 to 4 just that one, so 3 means index 2. A disabled
// layer is skipped even when selected. Without tags on the loaded preset, all known groups form
// the pool.
void QVLibraryManager::randomizeLayers (std::uint8_t layerSelector)
{
    auto& groupManager = manager.getGroupManager();
    const auto& known = groupManager.getGroupNameSet();
    const auto fromAllGroups = loadedPresetTags == Tags{};
    const auto candidates = fromAllGroups ? std::vector<juce::String>() : collectRandomGroups();

    // Left before stateWillChange, so listeners hear nothing when there is no group to draw.
    if (fromAllGroups ? known.empty() : candidates.empty())
        return;

    manager.getListeners().call (&QVManager::Listener::stateWillChange);

    for (int i = 0; i < QVPresetFile::numLayers; ++i)
    {
        if (!manager.getCurrentState().getLayer (i).getEnabled().isOn() ||
            (layerSelector != 0 && layerSelector != i + 1))
            continue;

        // A group that fails to load leaves the set, which may leave nothing to draw from.
        const auto poolSize = fromAllGroups ? (int)known.size() : (int)candidates.size();

        // Breaks rather than returns, because stateWillChange has been sent and stateChanged must
        // still follow.
        if (poolSize == 0)
            break;

        // nextInt gives 0 to poolSize - 1, and a set has to be walked to that position. The name
        // is copied, so it stays valid if loading removes the group from the set.
        const auto drawn = juce::Random().nextInt (poolSize);
        const auto name = fromAllGroups ? *std::next (known.begin(), drawn) : candidates[(size_t)drawn];
        groupManager.loadGroupWithName (name, (std::uint8_t)i, false);
    }

    manager.getListeners().call (&QVManager::Listener::stateChanged);
}
