#include "groups/QVGroupManager.h"

#include <cstring>
#include <unordered_map>

#include <juce_audio_formats/juce_audio_formats.h>

#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "kiln/CheckedFileOutput.h"
#include "kiln/FileNames.h"
#include "kiln/PathResolver.h"
#include "kiln/ThreadPool.h"
#include "kiln/XmlAppender.h"
#include "kiln/XmlAttributes.h"
#include "kiln/XmlReader.h"
#include "kiln/ZipFile.h"
#include "kiln/ZipWriter.h"
#include "sampler/QVSoundResource.h"

namespace
{
constexpr int maxArchiveSamples = 65536;              // sample numbers are 16-bit
constexpr juce::int64 maxDescriptionBytes = 64 << 20; // far beyond any real group

// Writes through the callback into a hidden file beside the target, then renames it over the target in
// one step (never deleting the target first). The target is only ever replaced by a complete file.
bool replaceFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target.isDirectory() || !target.getParentDirectory().createDirectory().wasOk())
        return false;

    // A generator of its own: imports write groups on their job threads while the message thread does,
    // and the framework's shared one is not safe across threads.
    const auto temporary = target.getSiblingFile (".~" + target.getFileName() + "." +
                                                  juce::String::toHexString (juce::Random().nextInt64()) +
                                                  ".part");
    bool written = false;
    kiln::CheckedFileOutput::Outcome outcome;

    {
        kiln::CheckedFileOutput out (temporary, 32768, outcome);

        if (out.openedOk())
        {
            written = write (out);
            out.flush();
        }
    }

    if (written && outcome.wroteWhole (temporary) && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}

// The last component of a stored file name, whichever separator the exporting system used; empty when
// it names no file.
juce::String lastPathComponent (const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

    // A name with control characters, or one the file system could not take, names no file either.
    return kiln::FileNames::isBareName (name) ? name : juce::String();
}

// A file of that name in the folder that does not exist yet: "kick.wav", then "kick(2).wav",
// "kick(3).wav"; a name that already ends in "(k)" goes on from k + 1. The name is taken literally, never
// parsed as a path. The numbers given so far are remembered by name, so that the thousandth "kick.wav" of
// an archive does not try the 999 names before it again.
juce::File makeUniqueFile (const juce::File& folder, const juce::String& name,
                           std::unordered_map<juce::String, int>& lastNumbers)
{
    const auto inFolder = [&folder] (const juce::String& n)
    { return juce::File (folder.getFullPathName() + "/" + n); };

    if (auto file = inFolder (name); !file.exists())
        return file;

    const auto dot = name.lastIndexOfChar ('.');
    auto stem = dot > 0 ? name.substring (0, dot) : name;
    const auto extension = dot > 0 ? name.substring (dot) : juce::String();
    int number = 1;

    if (stem.endsWithChar (')'))
    {
        const auto open = stem.lastIndexOfChar ('(');
        const auto digits = stem.substring (open + 1, stem.length() - 1);

        if (open > 0 && digits.isNotEmpty() && digits.containsOnly ("0123456789") && digits.length() < 9)
        {
            number = digits.getIntValue();
            stem = stem.substring (0, open);
        }
    }

    // "(" cannot end a stem that was cut at its number, so stem and extension cannot run together.
    auto& last = lastNumbers[stem + "(" + extension];
    number = std::max (number, last);

    for (;;)
        if (auto file = inFolder (stem + "(" + juce::String (++number) + ")" + extension); !file.exists())
        {
            last = number;
            return file;
        }
}

juce::StringArray getAudioExtensions (juce::AudioFormatManager& formats)
{
    juce::StringArray extensions;

    for (auto pattern : juce::StringArray::fromTokens (formats.getWildcardForAllFormats(), ";", {}))
        if (pattern.startsWith ("*."))
            extensions.addIfNotAlreadyThere (pattern.substring (1).toLowerCase());

    return extensions;
}

void setText (juce::XmlElement& element, const juce::String& text)
{
    element.deleteAllTextElements();

    if (text.isNotEmpty())
        element.addTextElement (text);
}
} // namespace

// What an import job leaves for the message thread: the group to install, or the failure to report,
// and what it created on disk, so that a failure removes it again.
struct QVGroupManager::ImportResult
{
    std::uint8_t layer = 0;
    juce::String displayName;
    juce::String sampleFolderName; // kept from other installs until the import ends
    std::unique_ptr<juce::XmlElement> group;
    int failure = 0; // a message type, 0 when the job succeeded
    std::vector<juce::File> createdFiles;
    juce::File createdFolder;
    juce::StringArray missingSamples; // listed by the archive, not installed

    void rollBack()
    {
        for (const auto& file : createdFiles)
            file.deleteFile();

        createdFiles.clear();

        // Only a folder this import made, and only while it is empty.
        if (createdFolder != juce::File() && createdFolder.isDirectory())
            createdFolder.deleteFile();
    }
};

//==============================================================================
QVGroupManager::QVGroupManager (QVManager& m, const kiln::File& location, const juce::File& folder,
                                SampleLibrary& library)
    : manager (m), sampleLibrary (library), libraryLocation (location), groupsFolder (folder),
      self (std::make_shared<QVGroupManager*> (this))
{
}

// Jobs still running hold only a weak handle: what they post later finds no manager and is dropped.
QVGroupManager::~QVGroupManager()
{
    self.reset();
}

void QVGroupManager::onMessageThread (std::function<void (QVGroupManager&)> call)
{
    if (juce::MessageManager::existsAndIsCurrentThread() ||
        juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        call (*this);
        return;
    }

    post (self, std::move (call));
}

void QVGroupManager::post (const std::weak_ptr<QVGroupManager*>& weak,
                           std::function<void (QVGroupManager&)> call)
{
    juce::MessageManager::callAsync (
        [weak, call = std::move (call)]
        {
            if (const auto owner = weak.lock())
                call (**owner);
        });
}

void QVGroupManager::showPopup (int type, const juce::String& text)
{
    manager.getPopupController().addPopupMessage ((QVPopupType)type, text, {}, nullptr);
}

//==============================================================================
bool QVGroupManager::isValidGroupName (const juce::String& groupName)
{
    if (!groupName.startsWithChar ('G'))
        return false;

    const auto displayName = groupName.substring (1);

    if (displayName.isEmpty() || displayName == "." || displayName == ".." ||
        displayName.containsAnyOf ("/\\"))
        return false;

    for (const auto c : displayName)
        if (c < 0x20 || c == 0x7f)
            return false;

    // The file name must fit the file system's limit.
    return (displayName + groupExtension).getNumBytesAsUTF8() <= 255;
}

std::optional<juce::File> QVGroupManager::getFileOfName (const juce::String& groupName) const
{
    if (!isValidGroupName (groupName))
        return std::nullopt;

    // Joined as text: a display name beginning with "~" is a file name here, not someone's home folder.
    const juce::File file (groupsFolder.getFullPathName() + "/" + groupName.substring (1) + groupExtension);

    if (file.getParentDirectory() != groupsFolder)
        return std::nullopt;

    return file;
}

const juce::String& QVGroupManager::getGroupName (int layer) const
{
    static const juce::String none;
    return layer >= 0 && layer < numLayers ? layerGroupNames[(size_t)layer] : none;
}

void QVGroupManager::setGroupName (const juce::String& groupName, std::uint8_t layer)
{
    if (layer >= numLayers)
        return;

    // A state may carry any text here; only a name that can be a group is kept.
    layerGroupNames[layer] = isValidGroupName (groupName) ? groupName : juce::String();

    // Delivered later from another thread, it carries the name current at delivery.
    listeners.call ([this, layer] (Listener& l) { l.groupNameChanged (layerGroupNames[layer]); });
}

//==============================================================================
bool QVGroupManager::writeXmlFile (const juce::File& file, const juce::XmlElement& element)
{
    return replaceFile (file,
                        [&element] (juce::OutputStream& out)
                        {
                            element.writeTo (out);
                            return true;
                        });
}

bool QVGroupManager::saveGroupWithName (const juce::String& groupName, std::uint8_t layerIndex)
{
    if (layerIndex >= numLayers)
        return false;

    const auto name = groupName;
    const auto file = getFileOfName (name);

    if (!file.has_value())
        return false;

    auto& layer = manager.getCurrentState().getLayer (layerIndex);

    juce::XmlElement root (groupRootTag);
    root.setAttribute ("gv", groupFormatVersion);
    root.setAttribute ("pv", QVManager::productVersion);
    layer.saveSounds (root);

    if (!writeXmlFile (*file, root))
        return false;

    // On this file system a name that differs only in letter case is another file; the set holds one
    // entry for both, so the older spelling's file goes and its layers follow the new one.
    if (const auto found = groupNameSet.find (name); found != groupNameSet.end() && *found != name)
    {
        const auto older = *found;

        if (const auto olderFile = getFileOfName (older))
            olderFile->deleteFile();

        groupNameSet.erase (found);

        for (auto& layerName : layerGroupNames)
            if (layerName == older)
                layerName = name;
    }

    layerGroupNames[layerIndex] = name;
    layer.setTouched (false);
    layer.notifyTouchedChanged();
    groupNameSet.insert (name);
    listeners.call (&Listener::groupNameChanged, name);

    createGroupActive = false;
    listeners.call ([this] (Listener& l) { l.createGroupActiveChanged (createGroupActive); });
    return true;
}

void QVGroupManager::confirmSaveGroupAs (juce::String displayName, std::uint8_t layer)
{
    if (displayName.isNotEmpty())
    {
        saveGroupWithName ("G" + displayName, layer);
        saveAsPending = false;
        setEditGroupNameActive (false);
        return;
    }

    manager.getPopupController().addPopupMessage (
        QVPopupType::groupWithoutName, {},
        [weak = std::weak_ptr<QVGroupManager*> (self)] (int result)
        {
            if (const auto owner = weak.lock(); owner != nullptr && result == QVPopupController::resultOk)
            {
                auto& groups = **owner;
                groups.listeners.call (&Listener::editGroupNameActiveChanged, groups.editGroupNameActive);
            }
        },
        nullptr);
}

juce::String QVGroupManager::findFreeName (const juce::String& groupName) const
{
    // Never over another group: "Pad Copy", then "Pad Copy 2", "Pad Copy 3".
    const auto base = groupName + " Copy";
    auto candidate = base;

    for (int n = 2;; ++n)
    {
        const auto file = getFileOfName (candidate);

        if (groupNameSet.count (candidate) == 0 && (!file.has_value() || !file->exists()))
            return candidate;

        candidate = base + " " + juce::String (n);
    }
}

void QVGroupManager::duplicateCurrentGroup (std::uint8_t layer)
{
    if (layer >= numLayers)
        return;

    saveGroupWithName (findFreeName (layerGroupNames[layer]), layer);
    listeners.call (&Listener::groupListChanged);
}

//==============================================================================
bool QVGroupManager::loadGroupWithName (const juce::String& groupName, QVLayer& layer, bool soundsOnly)
{
    return loadGroup (groupName, layer, soundsOnly, true);
}

bool QVGroupManager::loadGroupWithName (const juce::String& groupName, std::uint8_t layer, bool soundsOnly)
{
    if (layer >= numLayers)
        return false;

    return loadGroup (groupName, manager.getCurrentState().getLayer (layer), soundsOnly, false);
}

void QVGroupManager::installSounds (const juce::XmlElement& root, QVLayer& layer)
{
    // Opening the samples may take long: the audio thread plays on meanwhile and waits only for the swap.
    // A layer of a state still being built plays nothing yet and is swapped without the lock, which its
    // builder's own lock must not be taken before.
    const auto plays = &manager.getCurrentState().getLayer (layer.getIndex()) == &layer;
    layer.installSounds (layer.buildSounds (root),
                         plays ? &manager.getProcessor().getCallbackLock() : nullptr);
}

bool QVGroupManager::loadGroup (const juce::String& requestedName, QVLayer& layer, bool soundsOnly,
                                bool keepNameOnFailure)
{
    // Callers pass references into layerGroupNames and the name set, both of which change below.
    const auto name = requestedName;
    const auto index = (size_t)juce::jlimit (0, numLayers - 1, layer.getIndex());

    if (name.isEmpty())
    {
        if (!soundsOnly)
        {
            layerGroupNames[index] = {};
            listeners.call (&Listener::groupNameChanged, juce::String());
        }

        return false;
    }

    std::unique_ptr<juce::XmlElement> root;

    if (const auto file = getFileOfName (name))
        root = kiln::XmlReader::parseFile (*file);

    if (root != nullptr && root->hasTagName (groupRootTag))
    {
        installSounds (*root, layer);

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
        // A state names its groups: a file that is missing for a moment (a library on a drive not yet
        // mounted) must not make the next save forget which group the layer plays.
        layerGroupNames[index] = keepNameOnFailure && isValidGroupName (name) ? name : juce::String();
        listeners.call (&Listener::groupNameChanged, name);
        groupNameSet.erase (name);
    }

    showPopup ((int)QVPopupType::loadGroupFailed, name.substring (1));
    return false;
}

void QVGroupManager::loadAdjacentGroup (std::uint8_t layer, std::int8_t direction)
{
    if (layer >= numLayers || groupNameSet.empty())
        return;

    const auto& current = layerGroupNames[layer];
    auto chosen = direction > 0 ? groupNameSet.begin() : std::prev (groupNameSet.end());

    if (current.isNotEmpty())
    {
        const auto found = std::find_if (groupNameSet.begin(), groupNameSet.end(),
                                         [&current] (const juce::String& n) { return n == current; });

        if (found != groupNameSet.end())
        {
            if (direction > 0)
                chosen = std::next (found) == groupNameSet.end() ? groupNameSet.begin() : std::next (found);
            else
                chosen = found == groupNameSet.begin() ? std::prev (groupNameSet.end()) : std::prev (found);
        }
    }

    const auto name = *chosen;
    loadGroupWithName (name, layer, false);
}

//==============================================================================
void QVGroupManager::removeGroup (const juce::String& groupName)
{
    const auto name = groupName;
    const auto file = getFileOfName (name);

    // A name that is no group names no file; nothing is deleted for it.
    if (!file.has_value() || !file->deleteFile())
        return;

    onMessageThread ([name] (QVGroupManager& groups) { groups.forgetGroup (name); });
}

void QVGroupManager::forgetGroup (const juce::String& name)
{
    auto spellings = juce::StringArray (name);

    if (const auto found = groupNameSet.find (name); found != groupNameSet.end())
    {
        // The same group under another letter case is another file here.
        if (*found != name)
        {
            if (const auto file = getFileOfName (*found))
                file->deleteFile();

            spellings.add (*found);
        }

        groupNameSet.erase (found);
    }

    bool cleared = false;

    for (auto& layerName : layerGroupNames)
    {
        if (layerName.isNotEmpty() && spellings.contains (layerName))
        {
            layerName = {};
            cleared = true;
        }
    }

    if (cleared)
        listeners.call (&Listener::groupNameChanged, juce::String());

    listeners.call (&Listener::groupListChanged);
}

void QVGroupManager::addGroupFromXml (juce::XmlElement* groupElement)
{
    if (groupElement == nullptr)
        return;

    const auto name = groupElement->getStringAttribute ("name");
    const auto file = getFileOfName (name);

    // A pack names its groups; a name that is no plain file name is not installed anywhere.
    if (!file.has_value())
        return;

    groupElement->removeAttribute ("name");

    // The old group stays whole unless the new one was written.
    if (!writeXmlFile (*file, *groupElement))
        return;

    onMessageThread ([name] (QVGroupManager& groups) { groups.adoptGroupFile (name); });
}

void QVGroupManager::adoptGroupFile (const juce::String& name)
{
    // A group replaced by a pack's is no longer what the layers that used it play.
    if (groupNameSet.count (name) > 0)
        forgetGroup (name);

    groupNameSet.insert (name);
}

void QVGroupManager::refreshGroupNames()
{
    groupNameSet.clear();

    for (const auto& file :
         groupsFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + groupExtension))
        if (const auto name = "G" + file.getFileNameWithoutExtension(); isValidGroupName (name))
            groupNameSet.insert (name);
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

        {
            const juce::ScopedLock audioLock (manager.getProcessor().getCallbackLock());
            manager.getUndoHistory().push();
        }

        // Stops the layer's notes and empties it under the callback lock.
        auto& layer = manager.getCurrentState().getLayer (layerIndex);
        layer.installSounds ({}, &manager.getProcessor().getCallbackLock());
        layer.setTouched (false);
        setGroupName ({}, layerIndex);
        layer.notifyTouchedChanged();
    }

    createGroupActive = active;
    setShowGroupPopupForSoundEditor (false);
    editGroupNameActive = false;

    if (notify)
        listeners.call ([this] (Listener& l) { l.createGroupActiveChanged (createGroupActive); });
}

void QVGroupManager::setEditGroupNameActive (bool active)
{
    if (active == editGroupNameActive)
        return;

    editGroupNameActive = active;
    listeners.call ([this] (Listener& l) { l.editGroupNameActiveChanged (editGroupNameActive); });
}

void QVGroupManager::setEditGroupNameActiveFlag (bool value)
{
    saveAsPending = value;
    setEditGroupNameActive (value);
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
kiln::File QVGroupManager::resolveSamplePath (juce::String path) const
{
    return resolveSamplePath (std::move (path), libraryLocation.getLocalFile());
}

kiln::File QVGroupManager::resolveSamplePath (juce::String path, const juce::File& root)
{
    if (path.isEmpty())
        return {};

    // Stored paths come from Windows as well; a backslash is a separator here too.
    path = path.replaceCharacter ('\\', '/');

    // Checked as text before the framework's path functions see it: some malformed text sends them
    // round for ever.
    if (!kiln::PathResolver::isPathText (path))
        return {};

    // A drive letter means nothing on this system, and joined below the library it would only invent a
    // folder there.
    if (path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':')
        return {};

    // An absolute path names the user's own file, wherever it lies: saved sounds keep it as it is.
    if (path.startsWithChar ('/'))
        return kiln::File (juce::File (path));

    if (root == juce::File())
        return {};

    // ".." steps are taken before the containment test, so a relative path cannot reach a file outside
    // the library.
    const auto resolved = kiln::PathResolver::resolveBelow (root, path);

    if (resolved == juce::File())
        return {};

    return kiln::File (resolved);
}

//==============================================================================
void QVGroupManager::exportGroup (const juce::File& target, std::uint8_t layer)
{
    const auto fail = [this] { showPopup ((int)QVPopupType::exportGroupFailed, {}); };

    if (layer >= numLayers)
        return fail();

    const auto name = layerGroupNames[layer];
    const auto file = getFileOfName (name);

    if (name.isEmpty() || groupNameSet.count (name) == 0 || !file.has_value() || target == juce::File() ||
        target.isDirectory())
        return fail();

    ExportJob job{ name, *file, target, libraryLocation.getLocalFile(),
                   getAudioExtensions (manager.getFormatManager()) };

    manager.getThreadPool().addJob ([job = std::move (job), weak = std::weak_ptr<QVGroupManager*> (self)]
                                    { writeGroupArchive (job, weak); });
}

void QVGroupManager::writeGroupArchive (const ExportJob& job, const std::weak_ptr<QVGroupManager*>& weak)
{
    const auto fail = [&weak] {
        post (weak,
              [] (QVGroupManager& groups) { groups.showPopup ((int)QVPopupType::exportGroupFailed, {}); });
    };

    const auto root = kiln::XmlReader::parseFile (job.groupFile);

    if (root == nullptr || !root->hasTagName (groupRootTag))
        return fail();

    // Only audio files and entries of sample archives travel: a group file names its samples by path,
    // and a path pointing at anything else must not end up in an archive that is handed on.
    const auto isPackable = [&job] (const kiln::File& location, const kiln::File& container)
    {
        if (!container.getLocalFile().existsAsFile())
            return false;

        return container.getFullPathName() != location.getFullPathName() ||
               job.audioExtensions.contains (location.getLocalFile().getFileExtension().toLowerCase());
    };

    std::vector<kiln::File> locations;
    std::unordered_map<juce::String, int> numbers; // by full path

    for (auto* sound : root->getChildIterator())
    {
        // Read and written whole: a sound may come with any number of attributes.
        auto attributes = kiln::XmlAttributes::read (*sound);
        kiln::XmlAttributes::List numbered;
        numbered.reserve (attributes.size());

        for (auto& [attribute, value] : attributes)
        {
            if (!attribute.startsWithChar ('f'))
            {
                numbered.emplace_back (std::move (attribute), std::move (value));
                continue;
            }

            const auto location = resolveSamplePath (value, job.libraryRoot);

            if (!isPackable (location, getSampleContainerLocation (location)))
                continue; // the reference leaves the archive

            const auto [found, added] = numbers.emplace (location.getFullPathName(), (int)locations.size());

            if (added)
            {
                if ((int)locations.size() >= maxArchiveSamples)
                {
                    numbers.erase (found);
                    continue;
                }

                locations.push_back (location);
            }

            numbered.emplace_back (std::move (attribute), juce::String (found->second));
        }

        kiln::XmlAttributes::replace (*sound, numbered);
    }

    kiln::ZipWriter writer;
    {
        kiln::XmlAppender samples (*root->createNewChildElement ("Samples"));

        for (size_t n = 0; n < locations.size(); ++n)
        {
            const auto& location = locations[n];
            samples.add ("S")->addTextElement (location.getFileName());

            const auto local = location.getLocalFile();
            writer.addEntry ([location] { return createSampleInputStream (location); }, 0,
                             archiveSamplePrefix + juce::String ((int)n),
                             local.existsAsFile() ? local.getLastModificationTime() : juce::Time());
        }
    }

    const auto description = root->toString();
    writer.addEntry (
        [description]
        {
            return std::make_unique<juce::MemoryInputStream> (description.toRawUTF8(),
                                                              description.getNumBytesAsUTF8(), true);
        },
        0, archiveDescriptionName, juce::Time::getCurrentTime());

    if (!replaceFile (job.target,
                      [&writer] (juce::OutputStream& out) {
                          return writer.writeToStream (out, nullptr, { 0.0, 1.0 });
                      }))
        fail();
}

//==============================================================================
void QVGroupManager::importGroup (const juce::URL& archive, std::uint8_t layer)
{
    // Started during a move of the library, it would extract into the library's old place.
    if (sampleLibrary.deferWhileMoving (
            [weak = std::weak_ptr<QVGroupManager*> (self), archive, layer]
            {
                if (const auto owner = weak.lock())
                    (*owner)->importGroup (archive, layer);
            }))
        return;

    const auto fail = [this] { showPopup ((int)QVPopupType::importGroupFailed, {}); };

    // Only archives on this machine: a remote address would be fetched from wherever the caller says.
    if (layer >= numLayers || !archive.isLocalFile())
        return fail();

    const auto file = archive.getLocalFile();
    const auto fileName = file.getFileName();

    if (!fileName.endsWithIgnoreCase (archiveExtension))
        return fail();

    const auto displayName = fileName.dropLastCharacters ((int)strlen (archiveExtension));
    const auto name = "G" + displayName;
    const auto groupFile = getFileOfName (name);
    const auto root = libraryLocation.getLocalFile();

    if (!groupFile.has_value() || root == juce::File() || !file.existsAsFile())
        return fail();

    if (groupNameSet.count (name) > 0 || groupFile->exists())
        return showPopup ((int)QVPopupType::groupNameExists, displayName);

    // A pack keeps its samples in a folder of its own, which removing or compacting it empties: a group
    // of the same name gets a folder beside it, kept from a pack import that starts while this one runs.
    auto folderName = displayName;

    for (int n = 1; !sampleLibrary.claimSampleFolder (folderName); ++n)
        folderName = displayName + "(" + juce::String (n) + ")";

    // Joined as text, as the name of a pack's folder is: "~" or "~user" is a folder of that name here, never
    // somebody's home.
    const auto importFolder =
        kiln::PathResolver::resolveBelow (root, juce::String (importFolderName) + "/" + folderName);

    if (importFolder == juce::File())
    {
        sampleLibrary.releaseSampleFolder (folderName);
        return fail();
    }

    importProgress = 0.1;
    manager.getPopupController().addPopupMessage (QVPopupType::loading, {}, {}, &importProgress);
    ++importsRunning;

    ImportJob job{ file, displayName, importFolder, folderName, root, layer };

    manager.getThreadPool().addJob ([job = std::move (job), weak = std::weak_ptr<QVGroupManager*> (self)]
                                    { readGroupArchive (job, weak); });
}

void QVGroupManager::readGroupArchive (const ImportJob& job, const std::weak_ptr<QVGroupManager*>& weak)
{
    auto result = std::make_shared<ImportResult>();
    result->layer = job.layer;
    result->displayName = job.displayName;
    result->sampleFolderName = job.sampleFolderName;

    // The manager may be gone by the time the result arrives; what the job extracted then goes too.
    const auto finish = [&weak, result]
    {
        juce::MessageManager::callAsync (
            [weak, result]
            {
                if (const auto owner = weak.lock())
                    (*owner)->finishImport (*result);
                else
                    result->rollBack();
            });
    };

    const auto setProgress = [&weak] (double progress)
    { post (weak, [progress] (QVGroupManager& groups) { groups.importProgress = progress; }); };

    const auto fail = [&] (QVPopupType type)
    {
        result->failure = (int)type;
        finish();
    };

    kiln::ZipFile zip (job.archive);
    std::unique_ptr<juce::XmlElement> root;

    // Read whole, and only when it matches its checksum.
    if (const auto bytes =
            zip.loadEntry (zip.getIndexOfFileName (archiveDescriptionName, false), maxDescriptionBytes))
        root = kiln::XmlReader::parse (bytes->getData(), bytes->getSize());

    if (root == nullptr || !root->hasTagName (groupRootTag))
        return fail (QVPopupType::importGroupFailed);

    setProgress (0.2);

    // The listed samples, each with its file name and its entry, looked at once.
    struct Sample
    {
        juce::XmlElement* element;
        juce::String name;
        int entry;
    };

    std::vector<Sample> samples;
    juce::int64 totalBytes = 0;

    if (auto* list = root->getChildByName ("Samples"))
    {
        for (auto* element : list->getChildIterator())
        {
            const auto name = lastPathComponent (element->getAllSubText().trim());
            const auto entry =
                zip.getIndexOfFileName (archiveSamplePrefix + juce::String ((int)samples.size()), false);
            samples.push_back ({ element, name, entry });

            if (name.isNotEmpty() && entry >= 0)
                totalBytes += zip.getEntrySize (entry);
        }
    }

    const auto& folder = job.importFolder;

    // What the archive says it holds must fit on the disk before anything is written.
    if (totalBytes > folder.getParentDirectory().getBytesFreeOnVolume())
        return fail (QVPopupType::importGroupFailed);

    if (!folder.isDirectory())
    {
        if (!folder.createDirectory().wasOk())
            return fail (QVPopupType::importGroupFailed);

        result->createdFolder = folder;
    }

    const auto numSamples = (int)samples.size();
    std::unordered_map<juce::String, int> lastNumbers;
    std::vector<juce::String> relativePaths ((size_t)numSamples); // of the samples installed
    auto shownProgress = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        auto& sample = samples[(size_t)i];
        juce::String path;

        if (sample.name.isNotEmpty() && sample.entry >= 0)
        {
            // Named right before it is written, so an existing sample is never replaced.
            const auto target = makeUniqueFile (folder, sample.name, lastNumbers);

            if (zip.uncompressEntryTo (sample.entry, target))
            {
                result->createdFiles.push_back (target);
                path = target.getFullPathName();
                relativePaths[(size_t)i] = target.getRelativePathFrom (job.libraryRoot);
            }
            else
            {
                target.deleteFile();
            }
        }

        // What was left out is said once the group is in.
        if (path.isEmpty())
            result->missingSamples.add (kiln::FileNames::describeName (
                sample.element->getAllSubText(), archiveSamplePrefix + juce::String (i)));

        setText (*sample.element, path);

        // The bar moves in steps it can show, not in one message per sample.
        if (const auto progress = 0.2 + 0.8 * (i + 1) / numSamples; progress >= shownProgress + 0.01)
        {
            setProgress (progress);
            shownProgress = progress;
        }
    }

    setProgress (1.0);

    // The references now point at the extracted copies, relative to the library.
    for (auto* sound : root->getChildWithTagNameIterator ("S"))
    {
        auto attributes = kiln::XmlAttributes::read (*sound);
        bool changed = false;

        for (auto& [attribute, value] : attributes)
        {
            if (!attribute.startsWithChar ('f'))
                continue;

            const auto number = value.getIntValue();
            value = juce::isPositiveAndBelow (number, numSamples) ? relativePaths[(size_t)number]
                                                                  : juce::String();
            changed = true;
        }

        if (changed)
            kiln::XmlAttributes::replace (*sound, attributes);
    }

    if (auto* list = root->getChildByName ("Samples"))
        root->removeChildElement (list, true);

    result->group = std::move (root);
    finish();
}

void QVGroupManager::finishImport (ImportResult& result)
{
    importsRunning = std::max (0, importsRunning - 1);
    sampleLibrary.releaseSampleFolder (result.sampleFolderName);

    const auto name = "G" + result.displayName;
    const auto file = getFileOfName (name);
    auto failure = result.failure;

    // The set and the folder may have changed while the job ran.
    if (failure == 0 && (!file.has_value() || groupNameSet.count (name) > 0 || file->exists()))
        failure = (int)QVPopupType::groupNameExists;

    if (failure == 0 && !writeXmlFile (*file, *result.group))
        failure = (int)QVPopupType::importGroupFailed;

    if (failure != 0)
    {
        result.rollBack();
        showPopup (failure,
                   failure == (int)QVPopupType::groupNameExists ? result.displayName : juce::String());
        importGroupFinished();
        return;
    }

    groupNameSet.insert (name);

    // The group is in; what it could not bring is said.
    if (!result.missingSamples.isEmpty())
        showPopup ((int)QVPopupType::missingSamples, kiln::FileNames::listForDetails (result.missingSamples));

    // The layer plays what its group name says: the imported group's sounds come with the name.
    auto& layer = manager.getCurrentState().getLayer (result.layer);
    installSounds (*result.group, layer);
    layerGroupNames[result.layer] = name;
    listeners.call (&Listener::groupNameChanged, name);
    layer.setTouched (false);
    layer.notifyTouchedChanged();

    importGroupFinished();
}

void QVGroupManager::importGroupFinished()
{
    manager.getPopupController().removePopupMessage (QVPopupType::loading, QVPopupController::resultNo);
    listeners.call (&Listener::soundEditorGroupPopupVisibilityChanged, false);
}
