#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

#include "kiln/File.h"
#include "kiln/ListenerList.h"
#include "library/QVLibraryManager.h"

namespace juce
{
class Component;
}

class QVLayer;
class QVManager;

// The sample groups: which group each of the four layers shows, the names of the group files in the
// "Groups" folder, and the loading of a group file into a layer. A group is named "G" + its display
// name; its file is "Groups" / display name + ".tlgrp".
//
// Names and sample paths come from host states, presets, packs and group files made by other people,
// so a name never leaves the groups folder and a sample path never leaves the sample library.
class QVGroupManager
{
public:
    static constexpr int numLayers = 4;
    static constexpr const char* groupExtension = ".tlgrp";
    static constexpr const char* groupRootTag = "Corvantis.Tessellon_Group";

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

    // The library location is the library manager's, held by reference so that a moved library is
    // seen at once. Reads nothing from disk.
    QVGroupManager (QVManager& manager, const kiln::File& libraryLocation);
    ~QVGroupManager();

    //==============================================================================
    // Only names the layer's group; no file is touched.
    void setGroupName (const juce::String& groupName, std::uint8_t layer);
    const juce::String& getGroupName (int layer) const;
    const std::array<juce::String, numLayers>& getLayerGroupNames() const noexcept { return layerGroupNames; }

    // Message thread, under the processor's callback lock. Loads the group file into the layer (of any
    // state); with soundsOnly the layer's group name is left alone (preview states). An empty name
    // clears the name and keeps the sounds. A missing or foreign file raises message 11.
    bool loadGroupWithName (const juce::String& groupName, QVLayer& layer, bool soundsOnly);

    // The same for layer 0..3 of the current state, whose notes are stopped first.
    bool loadGroupWithName (const juce::String& groupName, std::uint8_t layer, bool soundsOnly);

    // Loads the group after (direction > 0) or before the layer's own in the set, wrapping round; a
    // layer whose group is not in the set starts at the first or the last.
    void loadAdjacentGroup (std::uint8_t layer, std::int8_t direction);

    //==============================================================================
    // Starting empties the layer (one undo step first) and opens the sound editor on it.
    void setCreateGroupActive (bool active, std::uint8_t layer, bool notify);
    void setShowGroupPopup (bool show, juce::Component* anchor, std::int8_t layer);
    void setShowGroupPopupForSoundEditor (bool show);

    bool isGroupPopupShown() const noexcept { return showGroupPopup; }
    bool isGroupPopupForSoundEditorShown() const noexcept { return showGroupPopupForSoundEditor; }
    bool isCreateGroupActive() const noexcept { return createGroupActive; }

    //==============================================================================
    // Any thread. A stored sample path as a location: relative paths below the sample library, "\" read
    // as "/", absolute paths as they are (the user's own files). A relative path that leads out of the
    // library, a drive letter and an empty path give an empty location.
    kiln::File resolveSamplePath (juce::String path) const;

    //==============================================================================
    // The group file of a name; none for a name that is not a plain file name.
    std::optional<juce::File> getFileOfName (const juce::String& groupName) const;

    // Rebuilds the set of names from the groups folder.
    void refreshGroupNames();
    const QVLibraryManager::IdSet& getGroupNameSet() const noexcept { return groupNameSet; }
    const juce::File& getGroupsFolder() const noexcept { return groupsFolder; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    bool loadGroup (const juce::String& groupName, QVLayer& layer, bool soundsOnly, bool stopNotes);

    bool showGroupPopup = false;
    bool showGroupPopupForSoundEditor = false;
    QVManager& manager;
    const kiln::File& libraryLocation;
    const juce::File groupsFolder;
    QVLibraryManager::IdSet groupNameSet;
    bool createGroupActive = false;
    std::array<juce::String, numLayers> layerGroupNames;
    kiln::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (QVGroupManager)
};
