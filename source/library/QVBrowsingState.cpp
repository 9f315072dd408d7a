/*
 * Tracks two presets side by side: the loaded one, whose state the manager plays, and the open
 * one, which is only read for display, together with the chosen folder, pack and filter. Preset
 * ids are turned into files through the library index, and the files' tags reach the filter and
 * the random draw through the shared header cache, so code here that writes or moves a preset file
 * makes that cache forget it. Fields are changed before the listeners that announce them are
 * called. The index lock guards walks over the pack list and changes to its entries, and is let go
 * before listeners run.
 */
#include "library/QVBrowsingState.h"

#include <algorithm>
#include <utility>

#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "kiln/XmlReader.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPresetFile.h"
#include "library/QVPresetHeaderCache.h"

namespace
{
// Equal for the library's sets: natural order, letter case ignored.
bool isSameId (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) == 0;
}

// Zero marks an unused slot, so a search for zero would match a preset that has fewer than three
// tags. Callers rule zero out first.
bool contains (const QVBrowsingState::Tags& tags, std::uint8_t tag)
{
    return std::find (tags.begin(), tags.end(), tag) != tags.end();
}

void setTags (juce::XmlElement& root, const QVBrowsingState::Tags& tags)
{
    // Writes the attributes t0, t1 and t2, the same names readTags looks for. Unused slots are
    // written as 0 too, so a tag that was taken away does not survive in the file.
    for (int i = 0; i < 3; ++i)
        root.setAttribute ("t" + juce::String (i), (int)tags[(size_t)i]);
}
} // namespace

//==============================================================================
QVBrowsingState::QVBrowsingState (QVLibraryManager& l, QVManager& m, kiln::ListenerList<Listener>& list)
    : library (l), manager (m), listeners (list)
{
}

QVBrowsingState::~QVBrowsingState() = default;

QVBrowsingState::Tags QVBrowsingState::readTags (const juce::XmlElement& root)
{
    Tags tags{};

    // A missing attribute reads as 0, an unused slot. Larger numbers keep only their low byte: 260
    // becomes 4 and -1 becomes 255.
    for (int i = 0; i < 3; ++i)
        tags[(size_t)i] = (std::uint8_t) (root.getIntAttribute ("t" + juce::String (i), 0) & 0xff);

    return tags;
}

void QVBrowsingState::loadPreset (const juce::String& presetId)
{
    const auto root = library.getIndex().readPresetOrReport (presetId);

    if (root == nullptr)
        return;

    // A preset of a newer format is refused by the state reader, which says so; the preset loaded
    // before stays the loaded one.
    if (!manager.loadState (root.get(), QVManager::presetMode))
        return;

    // Nothing of the loaded preset is touched before this point, so a preset that can't be read or
    // is refused leaves id, tags and pack index describing the one still playing.
    loadedPreset = presetId;
    loadedPresetTags = readTags (*root);
    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });

    // A preset can be reached while a pack is selected, and then that pack counts as the current
    // one. The index is searched only when the selection is -1.
    const auto packIndex =
        selectedPackIndex >= 0 ? selectedPackIndex : library.getIndex().findPackIndexOfPreset (presetId);

    if (packIndex != loadedPresetPackIndex)
    {
        loadedPresetPackIndex = packIndex;
        listeners.call (&Listener::currentPackChanged);
    }
}

// Takes over an id without loading any state into the manager: only the tags and the pack index
// are looked up. The id is kept even when its file is missing or isn't a preset.
void QVBrowsingState::setLoadedPreset (const juce::String& presetId)
{
    if (presetId == loadedPreset)
        return;

    std::unique_ptr<juce::XmlElement> header;

    if (const auto file = library.getIndex().getPresetFile (presetId))
        header = kiln::XmlReader::parseFile (*file);

    // The header is still null when the id has no file or the file did not parse. Such a preset
    // gets no tags, which later makes randomizeLayers draw from all groups.
    if (header != nullptr && header->hasTagName (QVLibraryManager::presetRootTag))
    {
        loadedPresetTags = readTags (*header);
        loadedPresetPackIndex = library.getIndex().findPackIndexOfPreset (presetId);
    }
    else
    {
        loadedPresetTags = {};
        loadedPresetPackIndex = -1;
    }

    // Id, tags and pack index are all in place before the first listener runs, so a listener sees
    // one consistent preset.
    loadedPreset = presetId;
    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });
    listeners.call (&Listener::currentPackChanged);
}

//==============================================================================
void QVBrowsingState::setBrowserFolder (FolderId folder)
{
    // An unchanged value raises no call, so a listener that sets the same folder again from its
    // callback ends here instead of looping.
    if (folder == browserFolder)
        return;

    browserFolder = folder;
    listeners.call (&Listener::browserFolderChanged);
}

void QVBrowsingState::setSelectedPackIndex (std::int16_t index)
{
    if (index == selectedPackIndex)
        return;

    selectedPackIndex = index;
    listeners.call (&Listener::selectedPackChanged);
}

// Hands the presets the filter will ask about to the header cache in one go, before the listeners
// of a filter change start calling presetPassesFilter for one preset after another.
void QVBrowsingState::readHeadersForFilter()
{
    // Without a category or a tag the filter compares only text, and no header is needed.
    if (presetFilterCategory == 0 && presetFilterTags == Tags{})
        return;

    const auto& index = library.getIndex();
    std::vector<std::pair<juce::String, juce::File>> presets;

    {
        const juce::ScopedLock sl (index.getLock());

        const auto add = [&] (const QVLibraryIndex::IdSet& ids)
        {
            // The same text test as in presetPassesFilter: a preset that fails it is turned away
            // there before its header is asked for, so it is left out here.
            for (const auto& id : ids)
                if (presetFilterWildcard.isEmpty() || id.containsIgnoreCase (presetFilterWildcard))
                    if (const auto file = index.getPresetFile (id))
                        presets.emplace_back (id, *file);
        };

        add (index.getUserPresets());

        for (const auto& pack : index.getPacks())
            add (pack->presets);
    }

    // Ids and files were copied into the list, so the index lock is already released and other
    // threads can use the index meanwhile.
    QVPresetHeaderCache::readAll (std::move (presets));
}

void QVBrowsingState::setPresetFilterCategory (std::uint8_t category)
{
    if (category == presetFilterCategory)
        return;

    presetFilterCategory = category;
    readHeadersForFilter();
    listeners.call (&Listener::presetFilterChanged);
}

void QVBrowsingState::setPresetFilterTags (const Tags& tags)
{
    if (tags == presetFilterTags)
        return;

    presetFilterTags = tags;
    readHeadersForFilter();
    listeners.call (&Listener::presetFilterChanged);
}

void QVBrowsingState::setPresetFilterWildcard (const juce::String& text)
{
    if (text == presetFilterWildcard)
        return;

    presetFilterWildcard = text;
    readHeadersForFilter();
    listeners.call (&Listener::presetFilterChanged);
}

void QVBrowsingState::setFavorite (const juce::String& presetId, bool favorite)
{
    if (isFavorite (presetId) == favorite)
        return;

    library.getIndex().setFavoriteEntry (presetId, favorite);
    listeners.call (&Listener::favoritesChanged);
    library.getIndex().saveContent();
}

bool QVBrowsingState::isFavorite (const juce::String& presetId) const
{
    return library.getIndex().getFavorites().count (presetId) > 0;
}

bool QVBrowsingState::isSelectedPackCurrent() const
{
    // With nothing loaded the selection counts by itself. Once a preset is loaded, it counts only
    // while the library is visible.
    return selectedPackIndex >= 0 && (loadedPreset.isEmpty() || manager.getEditorState().isLibraryVisible());
}

// Must be called for each pack taken out of the list, since both indices are positions in it. With
// pack 2 removed, an index of 4 becomes 3, 1 stays 1, and 2 becomes -1 and is announced.
void QVBrowsingState::packRemoved (short index)
{
    if (index == selectedPackIndex)
    {
        selectedPackIndex = -1;
        listeners.call (&Listener::selectedPackChanged);
    }
    else if (selectedPackIndex > index)
    {
        --selectedPackIndex; // the same pack, one place down
    }

    if (index == loadedPresetPackIndex)
    {
        loadedPresetPackIndex = -1;
        listeners.call (&Listener::currentPackChanged);
    }
    else if (loadedPresetPackIndex > index)
    {
        --loadedPresetPackIndex;
    }
}

//==============================================================================
bool QVBrowsingState::savePreset (const juce::String& requestedId, const Tags& tags, short packIndex)
{
    if (!QVPresetFile::isWritableId (requestedId))
        return false;

    auto& index = library.getIndex();
    // An id that differs from a stored one only in its spelling is replaced by the stored one, so
    // that saving again reaches the same entry and file.
    const auto presetId = index.findStoredSpelling (requestedId);
    const auto file = index.getPresetFile (presetId);

    if (!file.has_value())
        return false;

    juce::XmlElement root (QVLibraryManager::presetRootTag);
    manager.saveState (&root, QVManager::presetMode);
    setTags (root, tags);

    const auto written = QVPresetFile::write (*file, root);
    // Forgotten before the result is looked at: after a failed write, too, the next reader has to
    // go back to the file.
    QVPresetHeaderCache::forget (presetId);

    if (!written)
        return false;

    // Set only after the write succeeded, so a failed save leaves the former preset as the loaded
    // one.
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

bool QVBrowsingState::renamePreset (const juce::String& requestedOldId, const juce::String& newId)
{
    auto& index = library.getIndex();
    const auto oldId = index.findStoredSpelling (requestedOldId);
    const auto oldFile = index.getPresetFile (oldId);
    const auto newFile = index.getPresetFile (newId);

    auto& popups = manager.getPopupController();

    // A rename stays in the preset's folder: a new name, never a new place.
    const auto canMove = QVPresetFile::isWritableId (newId) && oldFile.has_value() && newFile.has_value() &&
                         oldFile->getParentDirectory() == newFile->getParentDirectory();

    // Asked only for a name that could be used at all. An unusable id or another folder falls
    // through to the general failure message below.
    if (canMove && index.isPresetNameTaken (newId))
    {
        popups.addPopupMessage (QVPopupType::presetNameExists, newId.substring (1), {}, nullptr);
        return false;
    }

    if (!canMove || !oldFile->existsAsFile() || !QVPresetFile::moveToFreeName (*oldFile, *newFile))
    {
        popups.addPopupMessage (QVPopupType::savePresetFailed, QVLibraryIndex::getPresetDisplayName (oldId),
                                {}, nullptr);
        return false;
    }

    // The old id no longer has a file, and anything cached under the new id dates from before the
    // move.
    QVPresetHeaderCache::forget (oldId);
    QVPresetHeaderCache::forget (newId);

    bool loadedRenamed = false;
    bool save = false;

    {
        // The index entries and the two ids held here change under one lock, so a thread holding
        // it never finds the index renamed and these ids still old.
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

bool QVBrowsingState::setTagsForPreset (const juce::String& requestedId, const Tags& tags)
{
    const auto& index = library.getIndex();
    const auto presetId = index.findStoredSpelling (requestedId);
    const auto file = index.getPresetFile (presetId);

    if (!file.has_value())
        return false;

    // The stored file is read and written back with only its tags replaced. Unsaved changes in the
    // manager's current state do not get into it.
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

    // These tags steer collectRandomGroups, so the next random draw follows the new ones without
    // the preset being loaded again.
    if (loadedPreset.isNotEmpty() && isSameId (loadedPreset, presetId))
        loadedPresetTags = tags;

    return true;
}

void QVBrowsingState::addPresetToPack (const juce::String& requestedId, short packIndex)
{
    auto& index = library.getIndex();

    // Rejects -1 as well as an index past the end, before it can be used as a position in the pack
    // list.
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
bool QVBrowsingState::presetPassesFilter (const juce::String& presetId) const
{
    if (presetFilterWildcard.isNotEmpty() && !presetId.containsIgnoreCase (presetFilterWildcard))
        return false;

    const auto anyFilterTag = presetFilterTags != Tags{};

    if (presetFilterCategory == 0 && !anyFilterTag)
        return true;

    // The function supplies the file when the cache asks for it. A preset without a header can't
    // be shown to match, so it fails the filter.
    const auto header =
        QVPresetHeaderCache::get (presetId, [&] { return library.getIndex().getPresetFile (presetId); });

    if (header == nullptr)
        return false;

    // The category is looked for in the same three slots as the tags. A filter with both needs the
    // category and at least one of the tags.
    if (presetFilterCategory != 0 && !contains (header->tags, presetFilterCategory))
        return false;

    if (!anyFilterTag)
        return true;

    // One shared tag is enough: a filter of 5, 0, 9 passes a preset tagged 2, 9, 0 because of the
    // 9. The zeros are skipped, or they would match each other.
    return std::any_of (presetFilterTags.begin(), presetFilterTags.end(),
                        [&header] (std::uint8_t tag) { return tag != 0 && contains (header->tags, tag); });
}

void QVBrowsingState::preloadPreset (const juce::String& presetId)
{
    const auto root = library.getIndex().readPresetOrReport (presetId);

    if (root == nullptr)
        return;

    openPreset = presetId;

    const auto& groupManager = manager.getGroupManager();
    const auto* layers = root->getChildByName ("Layers");

    for (int i = 0; i < QVPresetFile::numLayers; ++i)
    {
        const auto index = (size_t)i;
        const auto groupName = root->getStringAttribute ("g" + juce::String (i));
        // A group the group manager doesn't know becomes an empty name, so the layer can't refer
        // to something that isn't installed.
        openLayerGroups[index] =
            groupManager.getGroupNameSet().count (groupName) > 0 ? groupName : juce::String();
        openLayerTouched[index] = false;

        const auto* layer = layers != nullptr ? layers->getChildElement (i) : nullptr;
        const auto* sounds = layer != nullptr ? layer->getChildByName ("Sounds") : nullptr;

        if (sounds != nullptr && sounds->getNumChildElements() > 0)
        {
            // A copy, because the parsed preset is destroyed when this method returns. The layer
            // counts as touched when it has sounds of its own and also names a known group.
            openLayerSounds[index] = std::make_unique<juce::XmlElement> (*sounds);
            openLayerTouched[index] = openLayerGroups[index].isNotEmpty();
        }
        else if (sounds == nullptr && openLayerGroups[index].isNotEmpty())
        {
            // Only a layer with no Sounds element at all takes its sounds from the group's file.
            // An empty Sounds element means a layer without sounds, even when it names a group,
            // and goes to the last branch.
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

const juce::XmlElement* QVBrowsingState::getOpenLayerSounds (int layer) const
{
    // The element stays owned here, and preloadPreset replaces it, so the pointer must not be kept
    // across that call.
    return layer >= 0 && layer < QVPresetFile::numLayers ? openLayerSounds[(size_t)layer].get() : nullptr;
}

void QVBrowsingState::previewPreset (const juce::String& presetId, int layer)
{
    if (presetId.isEmpty())
    {
        manager.stopPreview();
        return;
    }

    // A preset that can't be read returns without reaching the manager, so a preview already
    // playing goes on.
    const auto root = library.getIndex().readPreset (presetId);

    if (root == nullptr)
        return;

    // Any layer outside 0..3 plays the whole preset.
    manager.previewPreset (root.get(), (unsigned int)layer);
}

//==============================================================================
std::vector<juce::String> QVBrowsingState::collectRandomGroups() const
{
    const auto& index = library.getIndex();
    std::vector<juce::String> ids;

    {
        // A pack import appends to the pack list from the pool.
        const juce::ScopedLock sl (index.getLock());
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
            // With 3, 7, 0 loaded, a preset tagged 3 and 7 with groups A and B adds both twice,
            // and one tagged 3 with group C adds C once. A is then drawn with a chance of 2 in 5.
            if (tag == 0 || !contains (header->tags, tag))
                continue;

            for (const auto& group : header->groups)
                if (group.isNotEmpty() && known.count (group) > 0)
                    candidates.push_back (group);
        }
    }

    return candidates;
}

void QVBrowsingState::randomizeLayers (std::uint8_t layerSelector)
{
    auto& groupManager = manager.getGroupManager();
    const auto& known = groupManager.getGroupNameSet();
    // A loaded preset without tags resembles nothing in particular, so each known group is equally
    // likely.
    const auto fromAllGroups = loadedPresetTags == Tags{};
    const auto candidates = fromAllGroups ? std::vector<juce::String>() : collectRandomGroups();

    // Left before stateWillChange, so that listeners aren't told of a change that can't happen.
    if (fromAllGroups ? known.empty() : candidates.empty())
        return;

    manager.getListeners().call (&QVManager::Listener::stateWillChange);

    for (int i = 0; i < QVPresetFile::numLayers; ++i)
    {
        // Selector 0 means all layers, and other values count from one: 2 picks the layer at index
        // 1. Layers that are switched off are passed over even when selected.
        if (!manager.getCurrentState().getLayer (i).getEnabled().isOn() ||
            (layerSelector != 0 && layerSelector != i + 1))
            continue;

        // A group that fails to load leaves the set, which may leave nothing to draw from.
        const auto poolSize = fromAllGroups ? (int)known.size() : (int)candidates.size();

        // Leaves the loop, not the method: stateChanged must still follow the stateWillChange sent
        // above.
        if (poolSize == 0)
            break;

        const auto drawn = juce::Random().nextInt (poolSize);
        // The name is copied out of the set before loading, since a failed load can remove that
        // very entry.
        const auto name = fromAllGroups ? *std::next (known.begin(), drawn) : candidates[(size_t)drawn];
        groupManager.loadGroupWithName (name, (std::uint8_t)i, false);
    }

    manager.getListeners().call (&QVManager::Listener::stateChanged);
}
