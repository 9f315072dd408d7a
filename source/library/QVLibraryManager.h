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

#include "core/QVValueDescription.h"
#include "kiln/File.h"
#include "kiln/IdSet.h"
#include "kiln/ListenerList.h"
#include "library/QVColourDestinations.h"

class QVBrowsingState;
class QVLibraryIndex;
class QVPackEditing;
class QVPackPictures;
class QVManager;

namespace kiln
{
class ThreadPool;
}

// The sound library of one instrument: the library folders, the content of the index "library.qvx"
// (user presets, favourites, packs), the browser's selection and filter, and the loaded preset. Every
// preset load passes through here.
//
// The state lives in its parts, each given out for those who read it: the content and its storage
// (QVLibraryIndex), what the browser shows and the loaded preset (QVBrowsingState), the pack editor's
// working copy (QVPackEditing) and the packs' pictures (QVPackPictures). The manager forwards the
// operations it is known by and keeps the packs' removal, export and import, the sample library's move
// and the jobs.
//
// Background work runs on the shared pool as Jobs of this manager. None outlives it: shutDown (run by
// QVManager before it takes anything apart, and by the destructor) drops the queued ones, stops and
// waits for the running ones, and writes an index change that never reached the disk. Results come
// back to the message thread through callbacks that hold the manager weakly.
class QVLibraryManager
{
public:
    // Identifier order of every set: natural, letter case ignored (the group manager's sets are the same).
    using NaturalLess = kiln::NaturalLess;
    using IdSet = kiln::IdSet;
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

    // What one import installed, kept with its pack in the index so that removal and compaction act on
    // that and on nothing another install or the user put beside it.
    struct Installed
    {
        juce::StringArray samples; // paths below the pack's sample folder
        IdSet groups;
        IdSet presets;

        static constexpr const char* tag = "Installed";

        // Entries carry their values as attributes: a reader that takes each child's text as a preset
        // id (as older ones do) finds only empty ids here, which name no preset.
        void saveToXml (juce::XmlElement& pack) const;
        static std::optional<Installed> loadFromXml (const juce::XmlElement& pack);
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

        // How opaque the pack's panel is drawn, described once; the pack box shows it as a percentage,
        // without a double-click value.
        struct Values
        {
            static constexpr QVValueDescription panelAlpha{
                "panel_alpha",
                0.0,
                1.0,
                1.0,
                { .step = 1.0, .resets = false, .position = true, .shownTo = 100.0 }
            };
        };

        float panelAlpha = (float)Values::panelAlpha.defaultValue;

        // None for a pack made in the editor, or listed by an index written before installs were
        // recorded: nothing is known to be its own, so its samples and groups are never deleted.
        std::optional<Installed> installed;

        // Pictures are looked up in imageFolder only when it exists; otherwise they stay as they were.
        void loadFromXml (const juce::XmlElement* element, const juce::File& imageFolder);
        void saveToXml (juce::XmlElement* element) const;

        // The picture of that file in the image cache, with its loaders.
        void setIcon (const juce::File& file);
        void setCover (const juce::File& file);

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
    static constexpr const char* iconJobName = "create-pack-icon";

    // The side of the square that pack icons are scaled into.
    static constexpr float packIconSize = 200.0f;

    // A piece of background work of one manager. The manager drops or waits for it before it goes, so
    // a job may use its owner while it runs; results meant for the message thread go through
    // callAsync with a weak reference, since the owner may be gone by the time they arrive.
    class Job : public juce::ThreadPoolJob
    {
    public:
        Job (const juce::String& name, QVLibraryManager& manager)
            : juce::ThreadPoolJob (name), owner (manager)
        {
        }

        QVLibraryManager& getOwner() const noexcept { return owner; }

    protected:
        QVLibraryManager& owner;
    };

    // Makes the preset folders, reads the index and makes "Imported Samples". A preset folder that cannot
    // be made stops it there: nothing is read, and showStartupFailure raises message 0.
    explicit QVLibraryManager (QVManager& manager);
    ~QVLibraryManager();

    // 0 default sample library, 1 "Presets", 2 "Groups", 3 "Patterns"; built once per process.
    static const std::array<juce::File, 4>& getStandardFolders();

    // Message 0 when the preset folders could not be made. The pop-up controller is made after the
    // library, so its owner calls this once the controller exists.
    void showStartupFailure();
    bool hasStartupFailure() const noexcept { return startupFailed; }

    // Drops this manager's queued jobs, stops and waits for its running ones, and writes the index
    // when the last change never reached the disk. Message thread; safe to call more than once.
    void shutDown();

    // Runs a job of this manager on the shared pool, which deletes it when it has finished. After
    // shutDown nothing starts any more: the job is deleted unrun.
    void addJob (std::unique_ptr<Job> job);

    // Drops this manager's queued jobs of that name and stops and waits for its running ones, trying
    // again every second until none is left.
    void removeJobs (const juce::String& jobName);

    // What a job hands to callAsync to reach the manager again on the message thread.
    const juce::WeakReference<QVLibraryManager>& getWeakReference() const noexcept { return weakSelf; }

    // Whether shutDown has run: no job starts any more.
    bool hasShutDown() const noexcept { return isShutDown; }

    //==============================================================================
    // The parts of the library, each with the state it owns.
    QVLibraryIndex& getIndex() noexcept { return *libraryIndex; }
    const QVLibraryIndex& getIndex() const noexcept { return *libraryIndex; }
    QVBrowsingState& getBrowsing() noexcept { return *browsingState; }
    const QVBrowsingState& getBrowsing() const noexcept { return *browsingState; }
    QVPackEditing& getPackEditing() noexcept { return *packEditing; }
    const QVPackEditing& getPackEditing() const noexcept { return *packEditing; }
    QVPackPictures& getPictures() noexcept { return *packPictures; }
    const QVPackPictures& getPictures() const noexcept { return *packPictures; }

    //==============================================================================
    // The library's content and its storage (QVLibraryIndex).
    void loadContent();
    void saveContent();

    // Identifiers: "U" + name (user folder), anything else imported ("I" + pack + "/" + name).
    short findPackIndexOfPreset (const juce::String& presetId) const;
    static juce::String getPresetDisplayName (const juce::String& presetId);
    juce::String findImportedPreset (const juce::String& name) const;
    void deletePreset (const juce::String& presetId, bool keepPackEntry, bool save);
    void removePresetFromPack (const juce::String& presetId, short packIndex);

    //==============================================================================
    // What the browser shows and the loaded preset, and the preset operations that change them
    // (QVBrowsingState). Message thread. Identifiers that differ only in letter case name one preset:
    // an operation on one works on the spelling the library already holds.
    void loadPreset (const juce::String& presetId);
    void setLoadedPreset (const juce::String& presetId);
    bool savePreset (const juce::String& presetId, const Tags& tags, short packIndex);
    bool renamePreset (const juce::String& oldId, const juce::String& newId);
    bool setTagsForPreset (const juce::String& presetId, const Tags& tags);
    void addPresetToPack (const juce::String& presetId, short packIndex);
    bool presetPassesFilter (const juce::String& presetId) const;
    void preloadPreset (const juce::String& presetId);
    void previewPreset (const juce::String& presetId, int layer);
    void randomizeLayers (std::uint8_t layerSelector);

    void setBrowserFolder (FolderId folder);
    void setSelectedPackIndex (std::int16_t index);
    void setPresetFilterCategory (std::uint8_t category);
    void setPresetFilterTags (const Tags& tags);
    void setPresetFilterWildcard (const juce::String& text);
    void setFavorite (const juce::String& presetId, bool favorite);
    bool isFavorite (const juce::String& presetId) const;

    //==============================================================================
    // The pack editor's working copy and the colour picker (QVPackEditing). Message thread.
    Pack* createCachedPack (short index);
    Pack* getCachedPack() const noexcept;
    void cachedPackUpdated();
    void releaseCachedPack (bool deleteCoverOnDrop, short index);
    void closeColourPicker (bool revert);

    //==============================================================================
    // The look in force: the pack being edited, else the current pack, else the defaults; any other
    // destination gives white.
    juce::Colour getColour (int destination) const;
    const Pack* getCurrentPack() const;

    //==============================================================================
    // The packs' pictures (QVPackPictures). Files are read, scaled and written on the pool; the pack
    // takes the new picture on the message thread, if it is still there.

    // Gives a library pack a new icon, from the file or, when it is valid, the image: scaled to fit
    // packIconSize and written as PNG. Neither usable: the icon is removed. Saves the index.
    void setPackIconImage (short packIndex, const juce::File& file, const juce::Image& image);

    // Gives the working copy a new cover: the file copied unchanged, else the image written as PNG.
    // Neither usable: the cover is removed.
    void setCachedPackCoverImage (const juce::File& file, const juce::Image& image);

    // The picture of that name in the image cache folder; none unless the name is a bare file name
    // (pack elements come from archives). Every mapping from a picture name to a file goes through here.
    std::optional<juce::File> getImageCacheFile (const juce::String& fileName) const;
    static std::optional<juce::File> getFileInFolder (const juce::File& folder, const juce::String& fileName);

    //==============================================================================
    // Message thread. Asks whether the content of the sample library should move to the folder; the
    // folder that already is the library, or one that does not exist, changes nothing. While an import
    // is on its way message 1 asks to wait; a folder inside the library, or one it lies in, is refused
    // with message 18 saying so.
    void setLibraryPath (kiln::File location);

    const kiln::File& getLibraryPath() const noexcept;
    juce::File getImportedSamplesFolder() const;
    static juce::File getDefaultLibraryPath() { return getStandardFolders()[0]; }
    static juce::File getPresetsFolder() { return getStandardFolders()[1]; }

    int getNumPacks() const noexcept;
    const Pack* getPack (int index) const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // Called after the sample library location changed.
    std::function<void()> onLibraryPathChanged;

    // Progress of the library's long jobs: written by the job, shown by the progress messages.
    std::atomic<double> importProgress{ 0.0 };
    std::atomic<double> transferProgress{ 0.0 };
    std::atomic<double> exportProgress{ 0.0 };
    std::atomic<double> archiveProgress{ 0.0 };

private:
    void removeJobsWhere (const std::function<bool (const Job&)>& selector);

    QVManager& manager;

    bool startupFailed = false;
    kiln::ListenerList<Listener> listeners;

    // The pool is shared by the whole process; holding it here keeps it alive until the jobs are gone.
    std::shared_ptr<kiln::ThreadPool> pool;
    bool isShutDown = false;

    std::unique_ptr<QVLibraryIndex> libraryIndex;
    std::unique_ptr<QVBrowsingState> browsingState;
    std::unique_ptr<QVPackEditing> packEditing;
    std::unique_ptr<QVPackPictures> packPictures;

    // Made once on the message thread, so jobs can hand it on without touching the manager.
    juce::WeakReference<QVLibraryManager> weakSelf;

    //==============================================================================
    // Packs: removal, export and import (QVLibraryManagerPacks.cpp,
    // ExportPackJob.*, ImportPackJob.*).
public:
    static constexpr const char* exportJobName = "export-pack";
    static constexpr const char* importJobNamePrefix = "import-pack_";

    // Deletes the pack and what it installed: its imported presets (and, with removeUserContent, its
    // user presets and the sample files its import recorded), its pictures unless another pack shows
    // them, and the groups its import recorded that no preset left names. Files another install or the
    // user put beside them stay. Every file is checked to lie in its library folder first.
    void removePack (short index, bool removeUserContent);

    // The look of the current pack; the built-in cover, no blurred cover and full opacity without one.
    juce::Image getCurrentPackCover (int width, int height) const;
    juce::Image getCurrentPackBlurredCover (int width, int height) const;
    float getCurrentPackPanelAlpha() const;

    // The group names "g0".."g3" of a preset; empty names when its file cannot be read.
    std::array<juce::String, 4> getPresetGroupNames (const juce::String& presetId) const;

    // Writes pack `packIndex` with its presets, their groups and samples (as they are, or as FLAC) into
    // an archive, in the background under message 33. The target is replaced only by a complete
    // archive; any failure keeps what was there and raises message 4. onFinished runs on the pool after
    // a success.
    void exportPack (short packIndex, const juce::File& target, std::function<void()> onFinished,
                     bool asFlac);
    void showExportProgress();
    void hideExportProgress();

    // Installs a pack archive from a local file or an http(s) address (downloaded to a temporary file
    // first) in the background under message 32. A failure removes everything the import made and
    // nothing else; a pack or group name already in use is refused (messages 5 and 14). Always true:
    // the job reports.
    bool importPack (const juce::URL& source, juce::String id, juce::String name);

    // Whether a pack keeps its samples in that folder of "Imported Samples", or an import running now is
    // installing into it (letter case ignored). Any thread.
    bool isSampleFolderClaimed (const juce::String& folderName) const;

    // Keeps a folder of "Imported Samples" from every other install while a group import extracts into
    // it: false, and nothing kept, when a pack or an import has that folder already. Any thread.
    bool claimSampleFolder (const juce::String& folderName);
    void releaseSampleFolder (const juce::String& folderName);

    // The archive jobs (ExportPackJob.h, ImportPackJob.h).
    class ExportPackJob;
    class ImportPackJob;
    struct ImportResult;

private:
    // The end of every import, on the message thread: the pack joins the library, or what the import
    // made goes again.
    void importPackFinished (const std::shared_ptr<ImportResult>& result);

    // Whether a pack's name, sample folder or imported presets already use the name, letter case ignored.
    bool isPackNameTaken (const juce::String& name) const;

    // Deletes a preset of a pack being removed and forgets it; false when its file stays.
    bool deletePresetOfRemovedPack (const juce::String& presetId);

    // Deletes the sample files the pack's import recorded, and the archive they were compacted into.
    void removeInstalledSamples (const Pack& pack);

    static std::array<juce::String, 4> readPresetGroupNames (const juce::File& file, bool headerOnly);

    // Pack and group names and sample folders that running imports are installing, so two imports never
    // share them.
    juce::CriticalSection importNamesLock;
    IdSet packNamesImporting;
    IdSet groupNamesImporting;
    IdSet sampleFoldersImporting;

    //==============================================================================
    // A pack's samples in one archive, and the sample library moved (QVLibraryManagerSamples.cpp,
    // ArchiveSamplesJob.*, LibraryTransferJob.*).
public:
    static constexpr const char* archiveJobName = "archive-samples-job";
    static constexpr const char* transferJobName = "LibraryTransferJob";
    static constexpr const char* transferCleanupJobName = "library-transfer-cleanup";
    static constexpr const char* sampleArchiveName = "samples.tlsample";

    // Whether the pack's sample folder holds the sample archive and none of the pack's samples loose
    // beside it: those its import recorded, or any file at all for a pack without a record.
    bool isPackUsingArchivedSamples (short packIndex) const;

    // Compacts the pack's samples into one archive, or expands the archive into loose files, in the
    // background under message 34, rewriting the references of the pack's presets and of their groups.
    // Only a sample folder of the pack's own below "Imported Samples" is touched, and in it only the
    // pack's samples; what presets or groups outside the pack, or the loaded instrument, play stays
    // where they name it. A request that matches the folder's state, or comes while that folder or the
    // library is busy, changes nothing.
    void setPackUsingArchivedSamples (short packIndex, bool archived);

    class ArchiveSamplesJob;
    class LibraryTransferJob;
    struct TransferOutcome;

    // The full paths of the samples the instrument's loaded state plays, and those of the states an undo
    // or a redo would bring back and of the copied layer: the next state a host saves may name any of
    // them. Message thread.
    std::set<juce::String> getPlayedSamples() const;

    // Message thread. Work that writes into the sample library waits while the library moves: the call
    // is kept and made once the move has ended, where the library then is (true), or made now (false).
    bool deferWhileMoving (std::function<void()> call);

    // Whether an import of a pack or a group is on its way: the library does not move meanwhile.
    bool isImporting() const;

private:
    // The pack's sample folder, when it is a folder of its own directly below "Imported Samples".
    std::optional<juce::File> getOwnSampleFolder (short packIndex) const;

    // Message thread: the answer to the move question, and the end of the move. A move whose copies
    // are all complete becomes the library location once the index records it; otherwise the copies
    // go again and the location stays.
    void startLibraryTransfer (const juce::File& target);
    void finishLibraryTransfer (int result, const juce::File& target,
                                const std::shared_ptr<TransferOutcome>& outcome);

    void concludeLibraryTransfer (int result, const juce::File& target,
                                  const std::shared_ptr<TransferOutcome>& outcome);
    void showLocationFailure (const juce::String& text);

    // The sound lists of the instrument's layers that play a sample inside the folder, in their stored
    // form (paths relative to the library), by layer; and those lists built again from where the library
    // now is, so the instrument plays the moved files and the next state a host saves names them.
    using StoredSounds = std::vector<std::pair<int, std::unique_ptr<juce::XmlElement>>>;
    StoredSounds storeSoundsPlayedFrom (const juce::File& folder) const;
    void reloadSounds (const StoredSounds& sounds);

    // Sample folders with an archive job on their way, whether the library is being moved, the work
    // kept until it has moved, and the pack imports not yet finished; only read and changed on the
    // message thread.
    std::set<juce::String> archiveJobFolders;
    bool transferRunning = false;
    std::vector<std::function<void()>> afterLibraryMove;
    int packImportsRunning = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVLibraryManager)
    JUCE_DECLARE_NON_COPYABLE (QVLibraryManager)
};
