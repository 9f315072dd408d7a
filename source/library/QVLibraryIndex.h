#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "kiln/File.h"
#include "library/QVLibraryManager.h"

class QVManager;

namespace kiln
{
class ThreadPool;
}

// The content of one library and where it is kept: the index "library.qvx" (the sample library location,
// the favourites, and the packs with their presets and install records), the user presets found in their
// folder, the preset folders and the preset files in them. Every mapping from a preset id to a file goes
// through here.
//
// The lock is held while the packs or the preset sets change and while the index is read or built; each
// change below takes it. The index is written in the background, as a job of the library manager.
class QVLibraryIndex
{
public:
    using IdSet = QVLibraryManager::IdSet;
    using Pack = QVLibraryManager::Pack;
    using Packs = std::vector<std::unique_ptr<Pack>>;

    QVLibraryIndex (QVLibraryManager& library, QVManager& manager, kiln::ThreadPool& pool);
    ~QVLibraryIndex();

    // Re-reads the index; the user presets are found by scanning their folder. An index change still
    // on its way to the disk is written first, so it is not lost.
    void loadContent();

    // Writes the index in the background from a snapshot of the content taken now, on the message
    // thread (a call from elsewhere is moved there). A write still waiting is replaced, one running is
    // waited for, so writes never overlap and the last call always leads to a write of its content.
    void saveContent();

    // Drops a write still waiting and makes it here instead, so the file on disk is not older than the
    // content. Message thread.
    void flushPendingSave();

    // The index document of the current content. Message thread.
    std::unique_ptr<juce::XmlElement> createIndexDocument() const;

    // Writes an index text beside the file first and then replaces it, so a failed write leaves the old
    // index whole. Any thread.
    static bool writeIndexFile (const juce::File& file, const juce::String& text);

    //==============================================================================
    // Identifiers: "U" + name (user folder), anything else imported ("I" + pack + "/" + name).
    static juce::String getPresetDisplayName (const juce::String& presetId);

    // The file of an identifier; none when the identifier would lead out of its folder.
    std::optional<juce::File> getPresetFile (const juce::String& presetId) const;

    // The preset document of the identifier, null when there is none; the second raises message 7 then.
    std::unique_ptr<juce::XmlElement> readPreset (const juce::String& presetId) const;
    std::unique_ptr<juce::XmlElement> readPresetOrReport (const juce::String& presetId) const;

    // Identifiers that differ only in letter case name one preset: the spelling the library already
    // holds (a set's, else a file's), or the identifier itself.
    juce::String findStoredSpelling (const juce::String& presetId) const;

    // Whether the identifier names a preset already: the user set, any pack's set, or a file of any
    // letter case.
    bool isPresetNameTaken (const juce::String& presetId) const;

    short findPackIndexOfPreset (const juce::String& presetId) const;

    // The first imported preset, in pack and set order, shown under that name (letter case counts).
    juce::String findImportedPreset (const juce::String& name) const;

    // A missing file counts as deleted; a file that cannot be deleted changes nothing.
    void deletePreset (const juce::String& presetId, bool keepPackEntry, bool save);

    // The index is saved by the caller.
    void removePresetFromPack (const juce::String& presetId, short packIndex);

    //==============================================================================
    // Changes of the content made by the other parts of the library; each takes the lock. None saves.

    // A user preset written: it joins the user set and, for a valid pack index, moves into that pack.
    // Whether a pack's set changed.
    bool addUserPreset (const juce::String& presetId, short packIndex);

    // A preset renamed in the sets and the favourites; whether a pack's set or the favourites changed.
    bool renamePresetEntries (const juce::String& oldId, const juce::String& newId);

    // A preset gone from the user set and the favourites and, unless kept, from its pack; whether the
    // favourites or a pack's set changed.
    bool erasePresetEntries (const juce::String& presetId, bool keepPackEntry);

    // The preset taken out of every other pack and put into pack `packIndex` (valid); whether it left
    // pack `watchedPack`.
    bool movePresetToPack (const juce::String& presetId, short packIndex, short watchedPack);

    void setFavoriteEntry (const juce::String& presetId, bool favorite);

    // The pack appended; its index.
    short appendPack (std::unique_ptr<Pack> pack);

    // Pack `index` (valid) takes the edited copy, all but its icon: one made meanwhile stays.
    void replacePack (short index, const Pack& edited);

    void erasePack (short index);

    // The pack at that index (valid) shows the picture, or none.
    void setPackIcon (short index, const juce::File& file);
    void clearPackIcon (short index);

    // The sample library location once a move has made it so, or when a move is undone.
    void replaceLibraryPath (kiln::File location);

    //==============================================================================
    const kiln::File& getLibraryPath() const noexcept { return libraryPath; }
    juce::File getImportedSamplesFolder() const;
    const juce::File& getUserPresetsFolder() const noexcept { return userPresetsFolder; }
    const juce::File& getImportedPresetsFolder() const noexcept { return importedPresetsFolder; }
    const juce::File& getImageCacheFolder() const noexcept { return imageCacheFolder; }
    const juce::File& getLibraryFile() const noexcept { return libraryFile; }

    const IdSet& getUserPresets() const noexcept { return userPresets; }
    const IdSet& getFavorites() const noexcept { return favorites; }
    const Packs& getPacks() const noexcept { return packs; }
    int getNumPacks() const noexcept { return (int)packs.size(); }
    const Pack* getPack (int index) const;

    // Held while the packs or the preset sets change and while the index is read or built.
    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    class SaveContentJob;

    QVLibraryManager& library;
    QVManager& manager;
    kiln::ThreadPool& pool;

    kiln::File libraryPath;
    IdSet userPresets;
    IdSet favorites;
    Packs packs;
    juce::File userPresetsFolder;
    juce::File importedPresetsFolder;
    juce::File imageCacheFolder;
    juce::File libraryFile;

    juce::CriticalSection lock;

    // Index writes: the number of snapshots taken, the last one, and the number the jobs have written.
    std::uint64_t savesQueued = 0;
    juce::String lastSavedText;
    std::atomic<std::uint64_t> savesWritten{ 0 };

    JUCE_DECLARE_NON_COPYABLE (QVLibraryIndex)
};
