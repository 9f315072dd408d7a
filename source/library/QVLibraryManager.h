#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "kiln/File.h"
#include "kiln/ListenerList.h"
#include "library/QVColourDestinations.h"

class QVManager;

// The sound library of one instrument: the library folders, the content of the index "library.qvx"
// (user presets, favourites, packs), the browser's selection and filter, and the loaded preset. Every
// preset load passes through here.
//
// Constructing it touches no file but the index it reads; the folders are made when something is first
// written (ensureFolders).
class QVLibraryManager
{
public:
    // Identifier order of every set: natural (digit runs by value), letter case ignored, so ids that
    // differ only in case are one element.
    struct NaturalLess
    {
        bool operator() (const juce::String& a, const juce::String& b) const
        {
            return a.compareNatural (b, false) < 0;
        }
    };

    using IdSet = std::set<juce::String, NaturalLess>;
    using Tags = std::array<std::uint8_t, 3>;

    enum FolderId : std::uint8_t
    {
        Sounds = 0,
        User = 1,
        Favorites = 2
    };

    // A picture of a pack: its file in the image cache and the loader that gives it at a size.
    struct PackImage
    {
        juce::String file;
        std::function<juce::Image (int, int)> loader;
    };

    // A named set of presets with its own look.
    struct Pack
    {
        Pack();

        juce::String name;
        juce::String author;
        juce::String desc;
        juce::String sfolder; // folder of its samples below "Imported Samples"
        IdSet presets;
        PackImage icon;
        PackImage cover;
        PackImage blurredCover;
        std::array<juce::Colour, numColourDestinations> colours;
        float panelAlpha = 1.0f;

        // Pictures are looked up in imageFolder only when it exists; otherwise they stay as they were.
        void loadFromXml (const juce::XmlElement* element, const juce::File& imageFolder);
        void saveToXml (juce::XmlElement* element) const;

        static juce::Colour getDefaultColour (int destination);
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void loadedPresetChanged (juce::String /*presetId*/) {}
        virtual void openPresetChanged (juce::String /*presetId*/) {}
        virtual void browserFolderChanged() {}
        virtual void selectedPackChanged() {}
        virtual void presetFilterChanged() {}
        virtual void favoritesChanged() {}
        virtual void packIconChanged (short /*packIndex*/) {}
        virtual void currentPackChanged() {}
        virtual void packsUpdated() {}
        virtual void colourPickerClosed (bool /*revert*/, std::uint8_t /*destination*/) {}
    };

    static constexpr const char* presetExtension = ".tlset";
    static constexpr const char* presetRootTag = "Corvantis.Tessellon_Preset";
    static constexpr const char* libraryRootTag = "Corvantis.Tessellon_PresetLibrary";
    static constexpr const char* saveJobName = "library-save-content";

    explicit QVLibraryManager (QVManager& manager);
    ~QVLibraryManager();

    // 0 default sample library, 1 "Presets", 2 "Groups", 3 "Patterns"; built once per process.
    static const std::array<juce::File, 4>& getStandardFolders();

    //==============================================================================
    // Makes the preset folders and "Imported Samples" when they are missing. A preset folder that
    // cannot be made raises message 0 (once per instance) and gives false.
    bool ensureFolders();

    // Re-reads the index; the user presets are found by scanning their folder.
    void loadContent();

    // Writes the index in the background (making the folders first); the last call always leads to a
    // write of its content. Any thread.
    void saveContent();

    //==============================================================================
    // Presets. Identifiers: "U" + name (user folder), anything else imported ("I" + pack + "/" + name).
    void loadPreset (const juce::String& presetId);
    void setLoadedPreset (const juce::String& presetId);
    short findPackIndexOfPreset (const juce::String& presetId) const;
    static juce::String getPresetDisplayName (const juce::String& presetId);

    // The file of an identifier; none when the identifier would lead out of its folder.
    std::optional<juce::File> getPresetFile (const juce::String& presetId) const;

    //==============================================================================
    // Browser selection and filter; none is saved, each notifies only on change.
    void setBrowserFolder (FolderId folder);
    void setSelectedPackIndex (std::int16_t index);
    void setPresetFilterCategory (std::uint8_t category);
    void setPresetFilterTags (const Tags& tags);
    void setPresetFilterWildcard (const juce::String& text);

    void setFavorite (const juce::String& presetId, bool favorite);
    bool isFavorite (const juce::String& presetId) const;

    void closeColourPicker (bool revert);

    //==============================================================================
    // The look in force: the pack being edited, else the current pack, else the defaults; any other
    // destination gives white.
    juce::Colour getColour (int destination) const;
    const Pack* getCurrentPack() const;

    //==============================================================================
    // Message thread. Asks whether the content of the sample library should move to the folder; the
    // folder that already is the library, or one that does not exist, changes nothing.
    void setLibraryPath (kiln::File location);

    const kiln::File& getLibraryPath() const noexcept { return libraryPath; }
    juce::File getImportedSamplesFolder() const;
    static juce::File getDefaultLibraryPath() { return getStandardFolders()[0]; }
    static juce::File getPresetsFolder() { return getStandardFolders()[1]; }
    const juce::File& getUserPresetsFolder() const noexcept { return userPresetsFolder; }
    const juce::File& getImportedPresetsFolder() const noexcept { return importedPresetsFolder; }
    const juce::File& getImageCacheFolder() const noexcept { return imageCacheFolder; }
    const juce::File& getLibraryFile() const noexcept { return libraryFile; }

    const IdSet& getUserPresets() const noexcept { return userPresets; }
    const IdSet& getFavorites() const noexcept { return favorites; }
    const std::vector<std::unique_ptr<Pack>>& getPacks() const noexcept { return packs; }
    int getNumPacks() const noexcept { return (int)packs.size(); }
    const Pack* getPack (int index) const;

    const juce::String& getLoadedPreset() const noexcept { return loadedPreset; }
    const Tags& getLoadedPresetTags() const noexcept { return loadedPresetTags; }
    short getLoadedPresetPackIndex() const noexcept { return loadedPresetPackIndex; }
    short getSelectedPackIndex() const noexcept { return selectedPackIndex; }
    FolderId getBrowserFolder() const noexcept { return browserFolder; }
    std::uint8_t getPresetFilterCategory() const noexcept { return presetFilterCategory; }
    const Tags& getPresetFilterTags() const noexcept { return presetFilterTags; }
    const juce::String& getPresetFilterWildcard() const noexcept { return presetFilterWildcard; }

    // Held while the packs or the preset sets change and while the index is read or built.
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // The colour picker of the browser: the destination being picked and its colour when it opened.
    std::uint8_t colourPickerDestination = 0;
    juce::Colour colourPickerOriginalColour;

    // Called after the sample library location changed.
    std::function<void()> onLibraryPathChanged;

    // Progress of the library's long jobs, shown by the progress messages.
    double importProgress = 0.0;
    double transferProgress = 0.0;
    double exportProgress = 0.0;
    double archiveProgress = 0.0;

private:
    bool isSelectedPackCurrent() const;
    static Tags readTags (const juce::XmlElement& root);
    std::unique_ptr<juce::XmlElement> createIndexDocument() const;

    kiln::File libraryPath;
    QVManager& manager;
    FolderId browserFolder = Sounds;
    short selectedPackIndex = -1;
    short loadedPresetPackIndex = -1;
    IdSet userPresets;
    IdSet favorites;
    std::vector<std::unique_ptr<Pack>> packs;
    std::unique_ptr<Pack> cachedPack;
    juce::String presetFilterWildcard;
    Tags presetFilterTags{};
    std::uint8_t presetFilterCategory = 0;
    juce::File userPresetsFolder;
    juce::File importedPresetsFolder;
    juce::File imageCacheFolder;
    juce::File libraryFile;
    juce::String loadedPreset;
    Tags loadedPresetTags{};
    std::atomic<bool> folderFailureReported{ false };
    juce::CriticalSection lock;
    kiln::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (QVLibraryManager)
};

// The pack pictures, decoded once per size class and shared through the framework's image cache.
juce::Image loadPackImage (const juce::File& file, const char* key, int width, int height);
juce::Image loadBlurredPackImage (const juce::File& file, int width, int height);
