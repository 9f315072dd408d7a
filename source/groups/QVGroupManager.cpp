#include "groups/QVGroupManager.h"

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "editor/QVEditorState.h"
#include "library/QVPopupController.h"

QVGroupManager::QVGroupManager (QVManager& m, const kiln::File& location)
    : manager (m), libraryLocation (location), groupsFolder (QVLibraryManager::getStandardFolders()[2])
{
}

QVGroupManager::~QVGroupManager() = default;

//==============================================================================
void QVGroupManager::setGroupName (const juce::String& groupName, std::uint8_t layer)
{
    if (layer >= numLayers)
        return;

    layerGroupNames[layer] = groupName;

    // Delivered later from another thread, it carries the name current at delivery.
    listeners.call ([this, layer] (Listener& l) { l.groupNameChanged (layerGroupNames[layer]); });
}

const juce::String& QVGroupManager::getGroupName (int layer) const
{
    static const juce::String none;
    return layer >= 0 && layer < numLayers ? layerGroupNames[(size_t)layer] : none;
}

//==============================================================================
bool QVGroupManager::loadGroupWithName (const juce::String& groupName, QVLayer& layer, bool soundsOnly)
{
    return loadGroup (groupName, layer, soundsOnly, false);
}

bool QVGroupManager::loadGroupWithName (const juce::String& groupName, std::uint8_t layer, bool soundsOnly)
{
    if (layer >= numLayers)
        return false;

    return loadGroup (groupName, manager.getCurrentState().getLayer (layer), soundsOnly, true);
}

bool QVGroupManager::loadGroup (const juce::String& requestedName, QVLayer& layer, bool soundsOnly,
                                bool stopNotes)
{
    // Callers pass references into layerGroupNames and the name set, both of which change below.
    const auto name = requestedName;
    const auto index = (size_t)juce::jlimit (0, numLayers - 1, layer.getIndex());

    // The file is read before the audio thread is shut out, so a slow disk never stalls the audio.
    std::unique_ptr<juce::XmlElement> root;

    if (name.isNotEmpty())
        if (const auto file = getFileOfName (name))
            root = juce::XmlDocument::parse (*file);

    const juce::ScopedLock audioLock (manager.getProcessor().getCallbackLock());

    if (name.isEmpty())
    {
        if (!soundsOnly)
        {
            layerGroupNames[index] = {};
            listeners.call (&Listener::groupNameChanged, juce::String());
        }

        return false;
    }

    if (root != nullptr && root->hasTagName (groupRootTag))
    {
        // The layer's voices are stopped here once layers render; until then nothing of it sounds.
        juce::ignoreUnused (stopNotes);

        layer.loadSounds (*root);

        if (!soundsOnly)
        {
            layerGroupNames[index] = name;
            listeners.call (&Listener::groupNameChanged, name);
            layer.setTouched (false);
            layer.notifyTouchedChanged();
        }

        return true;
    }

    if (!soundsOnly)
    {
        layerGroupNames[index] = {};
        listeners.call (&Listener::groupNameChanged, name);
        groupNameSet.erase (name);
    }

    manager.getPopupController().addPopupMessage (QVPopupType::loadGroupFailed, name.substring (1), {},
                                                  nullptr);
    return false;
}

void QVGroupManager::loadAdjacentGroup (std::uint8_t layer, std::int8_t direction)
{
    if (layer >= numLayers || groupNameSet.empty())
        return;

    const auto found = groupNameSet.find (layerGroupNames[layer]);
    const auto known = found != groupNameSet.end() && *found == layerGroupNames[layer];
    auto chosen = direction > 0 ? groupNameSet.begin() : std::prev (groupNameSet.end());

    if (known && direction > 0 && std::next (found) != groupNameSet.end())
        chosen = std::next (found);
    else if (known && direction <= 0 && found != groupNameSet.begin())
        chosen = std::prev (found);

    const auto name = *chosen;
    loadGroupWithName (name, layer, false);
}

//==============================================================================
void QVGroupManager::setCreateGroupActive (bool active, std::uint8_t layerIndex, bool notify)
{
    if (active)
    {
        if (layerIndex >= numLayers)
            return;

        auto& editorState = manager.getEditorState();
        editorState.setEditedLayer (layerIndex);

        if (editorState.getPanel() != QVEditorPanelSoundEditor)
            editorState.setPanel (QVEditorPanelSoundEditor);

        const juce::ScopedLock audioLock (manager.getProcessor().getCallbackLock());
        manager.getUndoHistory().push();

        auto& layer = manager.getCurrentState().getLayer (layerIndex);
        layer.getRenderer().allNotesOff();
        layer.loadSounds (juce::XmlElement ("Sounds"));
        layer.setTouched (false);
        setGroupName ({}, layerIndex);
        layer.notifyTouchedChanged();
    }

    createGroupActive = active;
    setShowGroupPopupForSoundEditor (false);

    if (notify)
        listeners.call ([this] (Listener& l) { l.createGroupActiveChanged (createGroupActive); });
}

void QVGroupManager::setShowGroupPopup (bool show, juce::Component* anchor, std::int8_t layer)
{
    if (show)
        refreshGroupNames();

    showGroupPopup = show;
    listeners.call (&Listener::groupPopupVisibilityChanged, show, anchor, layer);
}

void QVGroupManager::setShowGroupPopupForSoundEditor (bool show)
{
    refreshGroupNames();
    showGroupPopupForSoundEditor = show;
    listeners.call ([this] (Listener& l)
                    { l.soundEditorGroupPopupVisibilityChanged (showGroupPopupForSoundEditor); });
}

//==============================================================================
std::optional<juce::File> QVGroupManager::getFileOfName (const juce::String& groupName) const
{
    // Names come from host states, presets and packs: only a plain file name inside the groups folder.
    const auto displayName = groupName.substring (1);

    if (displayName.isEmpty() || displayName.containsAnyOf ("/\\") || displayName == "." ||
        displayName == "..")
        return std::nullopt;

    const auto file = groupsFolder.getChildFile (displayName + groupExtension);

    if (file.getParentDirectory() != groupsFolder)
        return std::nullopt;

    return file;
}

void QVGroupManager::refreshGroupNames()
{
    groupNameSet.clear();

    for (const auto& file :
         groupsFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + groupExtension))
        groupNameSet.insert ("G" + file.getFileNameWithoutExtension());
}

//==============================================================================
kiln::File QVGroupManager::resolveSamplePath (juce::String path) const
{
    if (path.isEmpty())
        return {};

    // Stored paths come from Windows as well; a backslash is a separator here too.
    path = path.replaceCharacter ('\\', '/');

    // A drive letter means nothing on this system, and joined below the library it would only invent a
    // folder there.
    if (path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':')
        return {};

    // An absolute path names the user's own file, wherever it lies: saved sounds keep it as it is.
    if (path.startsWithChar ('/'))
        return kiln::File (juce::File (path));

    const auto root = libraryLocation.getLocalFile();

    if (root == juce::File())
        return {};

    // The path is walked by hand: ".." steps are taken before the containment test, so a relative path
    // cannot reach a file outside the library.
    const auto full = root.getFullPathName() + "/" + path;
    juce::StringArray elements;

    for (const auto& element : juce::StringArray::fromTokens (full, "/", {}))
    {
        if (element.isEmpty() || element == ".")
            continue;

        if (element == "..")
        {
            if (elements.isEmpty())
                return {};

            elements.remove (elements.size() - 1);
            continue;
        }

        elements.add (element);
    }

    const juce::File resolved ("/" + elements.joinIntoString ("/"));

    if (!resolved.isAChildOf (root))
        return {};

    return kiln::File (resolved);
}
