#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <juce_core/juce_core.h>

#include "kiln/File.h"
#include "kiln/IdSet.h"
#include "kiln/ListenerList.h"

namespace juce
{
class Component;
}

class QVLayer;
class QVManager;

// The sample groups: which group each of the four layers shows, the names of the group files in the
// "Groups" folder, the group workflow of the editor, and the group files and archives themselves. A
// group is named "G" + its display name; its file is "Groups" / display name + ".tlgrp".
//
// Names and sample paths come from host states, presets, packs and archives made by other people, so a
// name never leaves the groups folder and a relative sample path never leaves the sample library.
//
// The names, the set and the flags belong to the message thread. Pack imports may add and remove groups
// from a pool thread: the file work happens there and the names change later, on the message thread.
// Archive jobs work on copies of what they need and hand their results to the message thread too, so a
// job that outlives its manager touches nothing of it.
class QVGroupManager
{
public:
    static constexpr int numLayers = 4;
    static constexpr const char* groupExtension = ".tlgrp";
    static constexpr const char* groupRootTag = "Corvantis.Tessellon_Group";
    static constexpr const char* archiveExtension = ".tlgroup";
    static constexpr const char* archiveDescriptionName = "group.qvx";
    static constexpr const char* archiveSamplePrefix = "_samples/s";
    static constexpr const char* importFolderName = "Imported Samples";
    static constexpr int groupFormatVersion = 1;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void groupNameChanged (const juce::String& /*groupName*/) {}
        virtual void createGroupActiveChanged (bool /*active*/) {}
        virtual void groupListChanged() {}
        virtual void editGroupNameActiveChanged (bool /*active*/) {}
        virtual void groupPopupVisibilityChanged (bool /*show*/, juce::Component* /*anchor*/,
                                                  std::int8_t /*layer*/)
        {
        }
        virtual void soundEditorGroupPopupVisibilityChanged (bool /*show*/) {}
    };

    // What a group import asks of the sample library it extracts into. The library manager answers,
    // through its owner: the groups sit below the library and never reach into it.
    class SampleLibrary
    {
    public:
        virtual ~SampleLibrary() = default;

        // Message thread. While the library moves, the call is kept and made once the move has ended
        // (true); otherwise it is left to the caller to make now (false).
        virtual bool deferWhileMoving (std::function<void()> call) = 0;

        // Keeps a folder of the imported samples from every other install while a group import extracts
        // into it: false, and nothing kept, when a pack or another import has that folder already
        // (letter case ignored). Any thread.
        virtual bool claimSampleFolder (const juce::String& folderName) = 0;
        virtual void releaseSampleFolder (const juce::String& folderName) = 0;
    };

    // The library location is the library manager's, held by reference so that a moved library is
    // seen at once; the groups folder is where the group files live. Reads nothing from disk.
    QVGroupManager (QVManager& manager, const kiln::File& libraryLocation, const juce::File& groupsFolder,
                    SampleLibrary& sampleLibrary);
    ~QVGroupManager();

    //==============================================================================
    // Writes the layer's sounds as the group's file (replacing an older one only once the new one is
    // complete) and makes it the layer's group.
    bool saveGroupWithName (const juce::String& groupName, std::uint8_t layer);

    // Save-as with the name the user typed (without the "G"); an empty name raises message 15.
    void confirmSaveGroupAs (juce::String displayName, std::uint8_t layer);

    // Saves the layer's group again as its name + " Copy" (or the first such name still free).
    void duplicateCurrentGroup (std::uint8_t layer);

    // Loads the group file into the layer (of any state). The file is read and its sounds opened before
    // the audio thread is shut out; only the swap happens under the callback lock. With soundsOnly the
    // layer's group name is left alone (preview states). An empty name clears the name and keeps the
    // sounds. A missing or foreign file raises message 11; loaded with a state, the layer keeps the name
    // so that the next save still refers to the group.
    bool loadGroupWithName (const juce::String& groupName, QVLayer& layer, bool soundsOnly);

    // The same for layer 0..3 of the current state; a failure here forgets the name.
    bool loadGroupWithName (const juce::String& groupName, std::uint8_t layer, bool soundsOnly);

    // The next (+1) or previous group of the set, wrapping around.
    void loadAdjacentGroup (std::uint8_t layer, std::int8_t direction);

    // Any thread. Deletes the group file; the name leaves the set and every layer.
    void removeGroup (const juce::String& groupName);

    // Only names the layer's group; no file is touched.
    void setGroupName (const juce::String& groupName, std::uint8_t layer);

    // Any thread. Installs a group that came inside a pack under its "name" attribute, which is
    // removed; a group of that name is replaced.
    void addGroupFromXml (juce::XmlElement* groupElement);

    // Any thread. Writes the document next to the file, then moves it into place: a failed write leaves
    // the old file as it was.
    static bool writeXmlFile (const juce::File& file, const juce::XmlElement& element);

    // Rebuilds the set of names from the groups folder.
    void refreshGroupNames();

    //==============================================================================
    // The group workflow of the editor.
    void setCreateGroupActive (bool active, std::uint8_t layer, bool notify);
    void setEditGroupNameActive (bool active);
    void setEditGroupNameActiveFlag (bool value);
    void clearSaveAsPending() noexcept { saveAsPending = false; }
    void setShowGroupPopup (bool show, juce::Component* anchor, std::int8_t layer);
    void setShowGroupPopupForSoundEditor (bool show);

    bool isGroupPopupShown() const noexcept { return showGroupPopup; }
    bool isGroupPopupForSoundEditorShown() const noexcept { return showGroupPopupForSoundEditor; }
    bool isCreateGroupActive() const noexcept { return createGroupActive; }
    bool isEditGroupNameActive() const noexcept { return editGroupNameActive; }
    bool isSaveAsPending() const noexcept { return saveAsPending; }

    //==============================================================================
    // Group archives. Export writes the layer's group file with every sample it plays into one archive,
    // replacing the target only once the archive is complete; import copies an archive's samples into
    // the library, stores the group and loads it into the layer, or leaves nothing behind. Both run on
    // the pool and report failures with messages 12, 13 and 14.
    void exportGroup (const juce::File& target, std::uint8_t layer);
    void importGroup (const juce::URL& archive, std::uint8_t layer);

    // Progress of the running import (0..1), for the progress message; message thread.
    double getImportProgress() const noexcept { return importProgress.load(); }

    // Whether an import is on its way; message thread.
    bool isImporting() const noexcept { return importsRunning > 0; }

    //==============================================================================
    // Any thread. A stored sample path as a location: relative paths below the sample library, "\" read
    // as "/", absolute paths as they are (the user's own files). A relative path that leads out of the
    // library, a drive letter and an empty path give an empty location.
    kiln::File resolveSamplePath (juce::String path) const;
    static kiln::File resolveSamplePath (juce::String path, const juce::File& libraryRoot);

    //==============================================================================
    // A name that can be a group: "G" and a display name that is a plain file name.
    static bool isValidGroupName (const juce::String& groupName);

    // The group file of a name; none for a name that is no valid group name.
    std::optional<juce::File> getFileOfName (const juce::String& groupName) const;

    const juce::String& getGroupName (int layer) const;
    const std::array<juce::String, numLayers>& getLayerGroupNames() const noexcept { return layerGroupNames; }
    const kiln::IdSet& getGroupNameSet() const noexcept { return groupNameSet; }
    const juce::File& getGroupsFolder() const noexcept { return groupsFolder; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // What an archive job works on: copies, so that the job needs nothing of the manager.
    struct ExportJob
    {
        juce::String groupName;
        juce::File groupFile;
        juce::File target;
        juce::File libraryRoot;
        juce::StringArray audioExtensions; // lower case, with the dot
    };

    struct ImportJob
    {
        juce::File archive;
        juce::String displayName;
        juce::File importFolder;
        juce::String sampleFolderName; // the import folder's name, kept from other installs meanwhile
        juce::File libraryRoot;
        std::uint8_t layer = 0;
    };

private:
    struct ImportResult;
    using Self = std::shared_ptr<QVGroupManager*>;

    bool loadGroup (const juce::String& groupName, QVLayer& layer, bool soundsOnly, bool keepNameOnFailure);
    void installSounds (const juce::XmlElement& root, QVLayer& layer);
    void adoptGroupFile (const juce::String& groupName);
    void forgetGroup (const juce::String& groupName);
    juce::String findFreeName (const juce::String& groupName) const;
    void showPopup (int type, const juce::String& text);

    // Runs the call on the message thread: at once when already there, else posted, and dropped when
    // the manager has gone by then.
    void onMessageThread (std::function<void (QVGroupManager&)> call);
    static void post (const std::weak_ptr<QVGroupManager*>& self, std::function<void (QVGroupManager&)> call);

    static void writeGroupArchive (const ExportJob& job, const std::weak_ptr<QVGroupManager*>& self);
    static void readGroupArchive (const ImportJob& job, const std::weak_ptr<QVGroupManager*>& self);
    void importGroupFinished();
    void finishImport (ImportResult& result);

    bool showGroupPopup = false;
    bool showGroupPopupForSoundEditor = false;
    QVManager& manager;
    SampleLibrary& sampleLibrary;
    const kiln::File& libraryLocation;
    const juce::File groupsFolder;
    kiln::IdSet groupNameSet;
    bool createGroupActive = false;
    bool editGroupNameActive = false;
    std::array<juce::String, numLayers> layerGroupNames;
    std::atomic<double> importProgress{ 0.0 }; // written on the message thread, read by the progress message
    int importsRunning = 0;                    // message thread
    bool saveAsPending = false;
    kiln::ListenerList<Listener> listeners;
    Self self;

    JUCE_DECLARE_NON_COPYABLE (QVGroupManager)
};
