#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "kiln/ListenerList.h"
#include "library/QVLibraryManager.h"

class QVManager;

// What the browser shows and what the instrument has loaded: the folder, the selected pack, the filter,
// the loaded preset and the preset whose row is open, with the preset operations that change them. None
// of it is saved; each setter notifies the library's listeners only on a change. Message thread.
//
// The favourites and the preset sets belong to the index: changing them here takes its lock.
class QVBrowsingState
{
public:
    using FolderId = QVLibraryManager::FolderId;
    using Listener = QVLibraryManager::Listener;
    using Tags = QVLibraryManager::Tags;

    QVBrowsingState (QVLibraryManager& library, QVManager& manager, kiln::ListenerList<Listener>& listeners);
    ~QVBrowsingState();

    //==============================================================================
    void loadPreset (const juce::String& presetId);
    void setLoadedPreset (const juce::String& presetId);

    // Writes the current state with the tags under the identifier, replacing an older file only once
    // the new one is complete, and makes it the loaded preset. A user preset joins the user set and,
    // for a pack index of 0 or more, moves into that pack. False (nothing changed) for an identifier
    // that cannot be written or a failed write.
    bool savePreset (const juce::String& presetId, const Tags& tags, short packIndex);

    // Message 9 when the new identifier names a preset already (the user set, any pack's set, or a file
    // of any letter case), message 8 when the file cannot be moved; never replaces another file.
    bool renamePreset (const juce::String& oldId, const juce::String& newId);

    bool setTagsForPreset (const juce::String& presetId, const Tags& tags);

    // The index is saved by the caller.
    void addPresetToPack (const juce::String& presetId, short packIndex);

    // Whether the preset passes the browser's filter; reads the preset's opening element only while a
    // category or tag filter is set.
    bool presetPassesFilter (const juce::String& presetId) const;

    // Opens the preset's row: what each layer holds, without touching the instrument.
    void preloadPreset (const juce::String& presetId);

    // Plays the preset beside the instrument (a layer 0..3 alone, or all for -1); an empty identifier
    // stops the preview.
    void previewPreset (const juce::String& presetId, int layer);

    // Fills every enabled layer (0) or the enabled layer selector - 1 with a random known group, drawn
    // from the presets that share a tag with the loaded one, or from all groups when it has no tags.
    void randomizeLayers (std::uint8_t layerSelector);

    // The groups the dice draw from while the loaded preset has tags: each known group of every preset
    // once for each tag it shares with the loaded preset, in set order.
    std::vector<juce::String> collectRandomGroups() const;

    //==============================================================================
    void setBrowserFolder (FolderId folder);
    void setSelectedPackIndex (std::int16_t index);
    void setPresetFilterCategory (std::uint8_t category);
    void setPresetFilterTags (const Tags& tags);
    void setPresetFilterWildcard (const juce::String& text);

    // The favourites are saved with the index.
    void setFavorite (const juce::String& presetId, bool favorite);
    bool isFavorite (const juce::String& presetId) const;

    // Whether the selected pack, rather than the loaded preset's, gives the instrument its look.
    bool isSelectedPackCurrent() const;

    //==============================================================================
    // Packs that come and go. A pack appended by the pack editor holds the loaded preset's look, told
    // by its caller; a pack removed takes the selection and the loaded preset's pack with it, and those
    // after it move one place down.
    void setLoadedPresetPackIndex (short index) noexcept { loadedPresetPackIndex = index; }
    void packRemoved (short index);

    //==============================================================================
    const juce::String& getOpenPreset() const noexcept { return openPreset; }
    const std::array<juce::String, 4>& getOpenLayerGroups() const noexcept { return openLayerGroups; }
    const std::array<bool, 4>& getOpenLayerTouched() const noexcept { return openLayerTouched; }
    const juce::XmlElement* getOpenLayerSounds (int layer) const;
    const Tags& getOpenPresetTags() const noexcept { return openPresetTags; }

    const juce::String& getLoadedPreset() const noexcept { return loadedPreset; }
    const Tags& getLoadedPresetTags() const noexcept { return loadedPresetTags; }
    short getLoadedPresetPackIndex() const noexcept { return loadedPresetPackIndex; }
    short getSelectedPackIndex() const noexcept { return selectedPackIndex; }
    FolderId getBrowserFolder() const noexcept { return browserFolder; }
    std::uint8_t getPresetFilterCategory() const noexcept { return presetFilterCategory; }
    const Tags& getPresetFilterTags() const noexcept { return presetFilterTags; }
    const juce::String& getPresetFilterWildcard() const noexcept { return presetFilterWildcard; }

private:
    static Tags readTags (const juce::XmlElement& root);

    // The opening elements a category or tag filter reads, of every preset that passes the text
    // filter, read before the filter is used, several at once.
    void readHeadersForFilter();

    QVLibraryManager& library;
    QVManager& manager;
    kiln::ListenerList<Listener>& listeners;

    FolderId browserFolder = QVLibraryManager::Sounds;
    short selectedPackIndex = -1;
    short loadedPresetPackIndex = -1;
    juce::String presetFilterWildcard;
    Tags presetFilterTags{};
    std::uint8_t presetFilterCategory = 0;
    juce::String loadedPreset;
    Tags loadedPresetTags{};

    juce::String openPreset;
    std::array<juce::String, 4> openLayerGroups;
    std::array<bool, 4> openLayerTouched{};
    std::array<std::unique_ptr<juce::XmlElement>, 4> openLayerSounds;
    Tags openPresetTags{};

    JUCE_DECLARE_NON_COPYABLE (QVBrowsingState)
};
