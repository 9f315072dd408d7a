#include "library/QVLibraryIndex.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/PathResolver.h"
#include "kiln/ThreadPool.h"
#include "kiln/XmlAppender.h"
#include "kiln/XmlReader.h"
#include "library/QVPresetFile.h"
#include "library/QVPresetHeaderCache.h"

namespace
{
bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread() ||
           juce::MessageManager::existsAndIsLockedByCurrentThread();
}

// Answers "is this a file?" for many files of a few folders: each folder is listed once, which costs far
// less than asking the file system about every file (the index of a large library names thousands).
class FileExistenceCache
{
public:
    bool existsAsFile (const juce::File& file)
    {
        const auto folder = file.getParentDirectory().getFullPathName();
        auto listed = folders.find (folder);

        if (listed == folders.end())
            listed = folders.emplace (folder, list (folder)).first;

        return listed->second.count (file.getFileName()) > 0;
    }

private:
    static std::unordered_set<juce::String> list (const juce::String& folder)
    {
        std::unordered_set<juce::String> names;
        std::error_code error;

        for (std::filesystem::directory_iterator it (folder.toStdString(), error), end; !error && it != end;
             it.increment (error))
            if (it->is_regular_file (error))
                names.insert (juce::String::fromUTF8 (it->path().filename().c_str()));

        return names;
    }

    std::unordered_map<juce::String, std::unordered_set<juce::String>> folders;
};

// Whether the index's "path" can be the sample library location: a plain absolute path that is neither the
// root of the file system nor a file.
bool isUsableLibraryLocation (const juce::String& path)
{
    // Only a path as the index writes it, absolute and plain: the framework reads "~", "." and ".." steps
    // against a home or the working folder, and a path climbing above the root becomes a relative one.
    if (!path.startsWithChar ('/') || !kiln::PathResolver::isPathText (path))
        return false;

    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
        if (step == "." || step == "..")
            return false;

    const juce::File location (path);

    // A file is no folder of samples, and the root of the file system is nobody's: start-up would make
    // "/Imported Samples". A folder that does not exist yet (a drive not mounted) stays the location.
    if (location.isRoot() || (location.exists() && !location.isDirectory()))
        return false;

    if (!location.isDirectory())
        return true;

    // A link to the root.
    char* real = realpath (location.getFullPathName().toRawUTF8(), nullptr);

    if (real == nullptr)
        return false;

    const auto isRoot = std::strcmp (real, "/") == 0;
    std::free (real);
    return !isRoot;
}
} // namespace

//==============================================================================
// Writes one snapshot of the index. It owns its text, so what it writes cannot change under it.
class QVLibraryIndex::SaveContentJob : public QVLibraryManager::Job
{
public:
    SaveContentJob (QVLibraryIndex& index, juce::String textToWrite, std::uint64_t number)
        : Job (QVLibraryManager::saveJobName, index.library), file (index.libraryFile),
          text (std::move (textToWrite)), snapshotNumber (number), written (index.savesWritten)
    {
    }

    JobStatus runJob() override
    {
        writeIndexFile (file, text);
        written.store (snapshotNumber);
        return jobHasFinished;
    }

private:
    const juce::File file;
    const juce::String text;
    const std::uint64_t snapshotNumber;
    std::atomic<std::uint64_t>& written;
};

//==============================================================================
QVLibraryIndex::QVLibraryIndex (QVLibraryManager& l, QVManager& m, kiln::ThreadPool& p)
    : library (l), manager (m), pool (p), libraryPath (QVLibraryManager::getStandardFolders()[0]),
      userPresetsFolder (QVLibraryManager::getStandardFolders()[1].getChildFile ("User")),
      importedPresetsFolder (QVLibraryManager::getStandardFolders()[1].getChildFile ("Imported")),
      imageCacheFolder (QVLibraryManager::getStandardFolders()[1].getChildFile ("ImageCache")),
      libraryFile (QVLibraryManager::getStandardFolders()[1].getChildFile ("library.qvx"))
{
}

QVLibraryIndex::~QVLibraryIndex() = default;

void QVLibraryIndex::flushPendingSave()
{
    library.removeJobs (QVLibraryManager::saveJobName);

    // A write that was dropped before it ran happens here instead.
    if (savesWritten.load() < savesQueued)
    {
        writeIndexFile (libraryFile, lastSavedText);
        savesWritten.store (savesQueued);
    }
}

juce::File QVLibraryIndex::getImportedSamplesFolder() const
{
    return libraryPath.getLocalFile().getChildFile ("Imported Samples");
}

void QVLibraryIndex::loadContent()
{
    // The file on disk must not be older than what is in memory.
    flushPendingSave();

    const juce::ScopedLock sl (lock);

    // Preset files may have changed under other programs since they were last read.
    QVPresetHeaderCache::forgetAll();

    userPresets.clear();

    for (const auto& file : userPresetsFolder.findChildFiles (
             juce::File::findFiles, false, juce::String ("*") + QVLibraryManager::presetExtension))
        userPresets.insert ("U" + file.getFileNameWithoutExtension());

    const auto root = kiln::XmlReader::parseFile (libraryFile);

    if (root == nullptr || !root->hasTagName (QVLibraryManager::libraryRootTag))
        return;

    // A path that cannot be a location stands for the default one.
    const auto path = root->getStringAttribute ("path");
    libraryPath = kiln::File (isUsableLibraryLocation (path) ? juce::File (path)
                                                             : QVLibraryManager::getStandardFolders()[0]);

    favorites.clear();

    // The index lists every set in its own order, so each id goes straight to the end.
    if (const auto* favoriteList = root->getChildByName ("Favorite"))
        for (const auto* favorite : favoriteList->getChildIterator())
            favorites.insert (favorites.end(), favorite->getAllSubText());

    packs.clear();

    if (const auto* packList = root->getChildByName ("Packs"))
    {
        FileExistenceCache presetFiles;

        for (const auto* element : packList->getChildIterator())
        {
            auto pack = std::make_unique<Pack>();
            pack->loadFromXml (element, imageCacheFolder);
            pack->installed = QVLibraryManager::Installed::loadFromXml (*element);

            for (const auto* entry : element->getChildIterator())
            {
                if (entry->hasTagName (QVLibraryManager::Installed::tag))
                    continue;

                const auto id = entry->getAllSubText();

                if (const auto file = getPresetFile (id);
                    file.has_value() && presetFiles.existsAsFile (*file))
                    pack->presets.insert (pack->presets.end(), id);
            }

            packs.push_back (std::move (pack));
        }
    }
}

std::unique_ptr<juce::XmlElement> QVLibraryIndex::createIndexDocument() const
{
    const juce::ScopedLock sl (lock);

    auto root = std::make_unique<juce::XmlElement> (juce::String ("Corvantis.Tessellon") + "_PresetLibrary");
    root->setAttribute ("v", QVManager::formatVersion);
    root->setAttribute ("pv", QVManager::productVersion);

    if (libraryPath.getLocalFile() != QVLibraryManager::getStandardFolders()[0])
        root->setAttribute ("path", libraryPath.getFullPathName());

    // Lists of many thousands: each built in one pass.
    {
        kiln::XmlAppender favoriteList (*root->createNewChildElement ("Favorite"));

        for (const auto& favorite : favorites)
            favoriteList.add ("F")->addTextElement (favorite);
    }

    {
        kiln::XmlAppender packList (*root->createNewChildElement ("Packs"));

        for (const auto& pack : packs)
        {
            auto* element = packList.add ("Pack");
            pack->saveToXml (element);

            {
                kiln::XmlAppender presetList (*element);

                for (const auto& id : pack->presets)
                    presetList.add ("P")->addTextElement (id);
            }

            if (pack->installed.has_value())
                pack->installed->saveToXml (*element);
        }
    }

    return root;
}

bool QVLibraryIndex::writeIndexFile (const juce::File& file, const juce::String& text)
{
    if (!file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (file);
    const auto bytes = text.getNumBytesAsUTF8();

    {
        juce::FileOutputStream out (temporary.getFile());

        if (!out.openedOk() || !out.write (text.toRawUTF8(), bytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A write cut short (a full disk) is not always reported by the stream; the size tells.
    if (temporary.getFile().getSize() != (juce::int64)bytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

void QVLibraryIndex::saveContent()
{
    if (!isMessageThread())
    {
        juce::MessageManager::callAsync (
            [weak = library.getWeakReference()]
            {
                if (weak != nullptr)
                    weak->saveContent();
            });
        return;
    }

    // The snapshot is taken here, so the job never reads lists that are changing.
    lastSavedText = createIndexDocument()->toString();
    const auto number = ++savesQueued;

    // Too late for the pool: the change is written at once.
    if (library.hasShutDown())
    {
        flushPendingSave();
        return;
    }

    // One write waits at most, and writes never overlap.
    if (pool.getNumJobs() > 0)
        library.removeJobs (QVLibraryManager::saveJobName);

    library.addJob (std::make_unique<SaveContentJob> (*this, lastSavedText, number));
}

//==============================================================================
std::optional<juce::File> QVLibraryIndex::getPresetFile (const juce::String& presetId) const
{
    if (presetId.isEmpty())
        return std::nullopt;

    const auto& folder = presetId.startsWith ("U") ? userPresetsFolder : importedPresetsFolder;
    const auto relative = presetId.substring (1) + QVLibraryManager::presetExtension;

    // Identifiers come with packs and host states: one that would lead out of its folder names nothing.
    if (juce::File::isAbsolutePath (relative) || relative.startsWith ("~"))
        return std::nullopt;

    // Runs for every preset of the index at start-up: the costly checks only where a ".." may hide.
    if (relative.contains (".."))
        for (const auto& element : juce::StringArray::fromTokens (relative, "/\\", {}))
            if (element == "..")
                return std::nullopt;

    const auto file = folder.getChildFile (relative);

    if (!kiln::PathResolver::isInside (file, folder))
        return std::nullopt;

    return file;
}

juce::String QVLibraryIndex::getPresetDisplayName (const juce::String& presetId)
{
    if (presetId.startsWith ("I"))
        return presetId.containsChar ('/') ? presetId.fromLastOccurrenceOf ("/", false, false) : presetId;

    return presetId.substring (1);
}

short QVLibraryIndex::findPackIndexOfPreset (const juce::String& presetId) const
{
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i]->presets.count (presetId) > 0)
            return (short)i;

    return -1;
}

const QVLibraryIndex::Pack* QVLibraryIndex::getPack (int index) const
{
    return index >= 0 && index < (int)packs.size() ? packs[(size_t)index].get() : nullptr;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> QVLibraryIndex::readPreset (const juce::String& presetId) const
{
    const auto file = getPresetFile (presetId);
    auto root = file.has_value() ? QVPresetFile::parse (*file) : nullptr;

    if (root == nullptr || !root->hasTagName (QVLibraryManager::presetRootTag))
        return nullptr;

    return root;
}

std::unique_ptr<juce::XmlElement> QVLibraryIndex::readPresetOrReport (const juce::String& presetId) const
{
    auto root = readPreset (presetId);

    if (root == nullptr)
        manager.getPopupController().addPopupMessage (QVPopupType::loadPresetFailed,
                                                      getPresetDisplayName (presetId), {}, nullptr);

    return root;
}

juce::String QVLibraryIndex::findStoredSpelling (const juce::String& presetId) const
{
    if (presetId.startsWith ("U"))
        if (const auto found = userPresets.find (presetId); found != userPresets.end())
            return *found;

    for (const auto& pack : packs)
        if (const auto found = pack->presets.find (presetId); found != pack->presets.end())
            return *found;

    // A file of the folder that no set names yet, under another spelling, is still the same preset.
    if (const auto file = getPresetFile (presetId))
    {
        const auto name = file->getFileName();
        const auto stored = QVPresetFile::findAnyCase (file->getParentDirectory(), name);

        if (stored.has_value() && stored->getFileName() != name &&
            stored->getFileName().endsWith (QVLibraryManager::presetExtension))
            return presetId.dropLastCharacters (file->getFileNameWithoutExtension().length()) +
                   stored->getFileNameWithoutExtension();
    }

    return presetId;
}

bool QVLibraryIndex::isPresetNameTaken (const juce::String& presetId) const
{
    if (userPresets.count (presetId) > 0)
        return true;

    for (const auto& pack : packs)
        if (pack->presets.count (presetId) > 0)
            return true;

    if (const auto file = getPresetFile (presetId))
        return QVPresetFile::findAnyCase (file->getParentDirectory(), file->getFileName()).has_value();

    return false;
}

juce::String QVLibraryIndex::findImportedPreset (const juce::String& name) const
{
    for (const auto& pack : packs)
        for (const auto& id : pack->presets)
            if (id.startsWith ("I") && getPresetDisplayName (id) == name)
                return id;

    return {};
}

void QVLibraryIndex::deletePreset (const juce::String& requestedId, bool keepPackEntry, bool save)
{
    const auto presetId = findStoredSpelling (requestedId);
    const auto file = getPresetFile (presetId);

    if (!file.has_value() || file->isDirectory())
        return;

    if (file->existsAsFile() && !file->deleteFile())
        return;

    QVPresetHeaderCache::forget (presetId);

    if (erasePresetEntries (presetId, keepPackEntry) && save)
        saveContent();
}

void QVLibraryIndex::removePresetFromPack (const juce::String& presetId, short packIndex)
{
    if (packIndex < 0 || packIndex >= (short)packs.size())
        return;

    const juce::ScopedLock sl (lock);
    packs[(size_t)packIndex]->presets.erase (presetId);
}

//==============================================================================
bool QVLibraryIndex::addUserPreset (const juce::String& presetId, short packIndex)
{
    const juce::ScopedLock sl (lock);
    userPresets.insert (presetId);

    if (packIndex < 0 || packIndex >= (short)packs.size())
        return false;

    if (const auto current = findPackIndexOfPreset (presetId); current >= 0)
        packs[(size_t)current]->presets.erase (presetId);

    packs[(size_t)packIndex]->presets.insert (presetId);
    return true;
}

bool QVLibraryIndex::renamePresetEntries (const juce::String& oldId, const juce::String& newId)
{
    const juce::ScopedLock sl (lock);
    bool changed = false;

    if (oldId.startsWith ("U"))
    {
        userPresets.erase (oldId);
        userPresets.insert (newId);
    }

    if (const auto packIndex = findPackIndexOfPreset (oldId); packIndex >= 0)
    {
        auto& presets = packs[(size_t)packIndex]->presets;
        presets.erase (oldId);
        presets.insert (newId);
        changed = true;
    }

    if (favorites.erase (oldId) > 0)
    {
        favorites.insert (newId);
        changed = true;
    }

    return changed;
}

bool QVLibraryIndex::erasePresetEntries (const juce::String& presetId, bool keepPackEntry)
{
    const juce::ScopedLock sl (lock);

    if (presetId.startsWith ("U"))
        userPresets.erase (presetId);

    auto changed = favorites.erase (presetId) > 0;

    if (!keepPackEntry)
        if (const auto packIndex = findPackIndexOfPreset (presetId); packIndex >= 0)
            changed = packs[(size_t)packIndex]->presets.erase (presetId) > 0 || changed;

    return changed;
}

bool QVLibraryIndex::movePresetToPack (const juce::String& presetId, short packIndex, short watchedPack)
{
    const juce::ScopedLock sl (lock);
    bool watchedLost = false;

    for (size_t i = 0; i < packs.size(); ++i)
        if ((short)i != packIndex && packs[i]->presets.erase (presetId) > 0 && (short)i == watchedPack)
            watchedLost = true;

    packs[(size_t)packIndex]->presets.insert (presetId);
    return watchedLost;
}

void QVLibraryIndex::setFavoriteEntry (const juce::String& presetId, bool favorite)
{
    const juce::ScopedLock sl (lock);

    if (favorite)
        favorites.insert (presetId);
    else
        favorites.erase (presetId);
}

short QVLibraryIndex::appendPack (std::unique_ptr<Pack> pack)
{
    const juce::ScopedLock sl (lock);
    packs.push_back (std::move (pack));
    return (short)(packs.size() - 1);
}

void QVLibraryIndex::replacePack (short index, const Pack& edited)
{
    const juce::ScopedLock sl (lock);
    auto& pack = *packs[(size_t)index];

    // The icon is never edited in the working copy: one made meanwhile for the library pack stays, and
    // the copy's older one (already deleted) does not come back.
    auto icon = pack.icon;
    pack = edited;
    pack.icon = std::move (icon);
}

void QVLibraryIndex::erasePack (short index)
{
    const juce::ScopedLock sl (lock);
    packs.erase (packs.begin() + index);
}

void QVLibraryIndex::setPackIcon (short index, const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    packs[(size_t)index]->setIcon (file);
}

void QVLibraryIndex::clearPackIcon (short index)
{
    const juce::ScopedLock sl (lock);
    packs[(size_t)index]->icon = {};
}

void QVLibraryIndex::replaceLibraryPath (kiln::File location)
{
    libraryPath = std::move (location);
}
