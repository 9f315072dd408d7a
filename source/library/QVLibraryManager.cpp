#include "library/QVLibraryManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/DropShadow.h"
#include "kiln/PathResolver.h"
#include "kiln/ThreadPool.h"
#include "kiln/XmlAppender.h"
#include "kiln/XmlReader.h"
#include "library/QVPackArchive.h"
#include "library/QVPresetHeaderCache.h"

namespace
{
juce::File getProductFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvantis")
        .getChildFile ("Tessellon");
}

bool isMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread() ||
           juce::MessageManager::existsAndIsLockedByCurrentThread();
}

// Picks the free name for a new picture and creates it empty, in one step for the whole process, so
// two picture jobs never choose the same name.
juce::File reserveFreeFile (const juce::File& wanted)
{
    static std::mutex mutex;
    const std::scoped_lock sl (mutex);

    auto file = wanted.getNonexistentSibling();

    if (!file.create())
        return {};

    return file;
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

bool writePng (const juce::File& target, const juce::Image& image)
{
    juce::FileOutputStream out (target, 32768);

    if (!out.openedOk())
        return false;

    juce::PNGImageFormat png;

    if (!png.writeImageToStream (image, out))
        return false;

    out.flush();
    return out.getStatus().wasOk();
}

juce::String colourToText (juce::Colour colour)
{
    return juce::String::toHexString ((juce::int64)colour.getARGB());
}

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
QVLibraryManager::Pack::Pack()
{
    for (int i = 0; i < numColourDestinations; ++i)
        colours[(size_t)i] = getDefaultColour (i);
}

juce::Colour QVLibraryManager::Pack::getDefaultColour (int destination)
{
    static const std::array<juce::Colour, numColourDestinations> defaults{
        juce::Colour (255, 99, 112), juce::Colour (255, 180, 107), juce::Colour (112, 207, 151),
        juce::Colour (101, 97, 252), juce::Colour (67, 65, 83),    juce::Colour (50, 49, 62),
        juce::Colour (37, 37, 47)
    };

    if (destination < 0 || destination >= numColourDestinations)
        return juce::Colours::white;

    return defaults[(size_t)destination];
}

void QVLibraryManager::Pack::loadFromXml (const juce::XmlElement* element, const juce::File& imageFolder)
{
    if (element == nullptr)
        return;

    name = element->getStringAttribute ("name");
    author = element->getStringAttribute ("author");
    desc = element->getStringAttribute ("desc");
    sfolder = element->getStringAttribute ("sfolder", name);

    if (imageFolder.isDirectory())
    {
        // A name that is not a file of the image folder (a path, say) names no picture.
        const auto iconFile = getFileInFolder (imageFolder, element->getStringAttribute ("icon"));

        if (iconFile.has_value() && iconFile->existsAsFile())
            setIcon (*iconFile);
        else
            icon = {};

        const auto coverFile = getFileInFolder (imageFolder, element->getStringAttribute ("cover"));

        if (coverFile.has_value() && coverFile->existsAsFile())
            setCover (*coverFile);
        else
            cover = blurredCover = {};
    }

    static const char* const colourNames[numColourDestinations] = { "c0",       "c1",        "c2",
                                                                    "c3",       "c_gradtop", "c_gradbtm",
                                                                    "c_btnback" };

    for (int i = 0; i < numColourDestinations; ++i)
        colours[(size_t)i] = juce::Colour::fromString (element->getStringAttribute (colourNames[i], "0"));

    panelAlpha = (float)element->getDoubleAttribute ("panel_alpha", 0.0);
}

void QVLibraryManager::Pack::setIcon (const juce::File& file)
{
    icon.file = file.getFileName();
    icon.loader = [file] (int w, int h) { return loadPackImage (file, "icon", w, h); };
}

void QVLibraryManager::Pack::setCover (const juce::File& file)
{
    cover.file = blurredCover.file = file.getFileName();
    cover.loader = [file] (int w, int h) { return loadPackImage (file, "cover", w, h); };
    blurredCover.loader = [file] (int w, int h) { return loadBlurredPackImage (file, w, h); };
}

void QVLibraryManager::Pack::saveToXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    element->setAttribute ("name", name);
    element->setAttribute ("author", author);
    element->setAttribute ("desc", desc);
    element->setAttribute ("sfolder", sfolder);
    element->setAttribute ("icon", icon.file);
    element->setAttribute ("cover", cover.file);
    element->setAttribute ("c0", colourToText (colours[0]));
    element->setAttribute ("c1", colourToText (colours[1]));
    element->setAttribute ("c2", colourToText (colours[2]));
    element->setAttribute ("c3", colourToText (colours[3]));
    element->setAttribute ("c_gradtop", colourToText (colours[4]));
    element->setAttribute ("c_gradbtm", colourToText (colours[5]));
    element->setAttribute ("c_btnback", colourToText (colours[6]));
    element->setAttribute ("panel_alpha", (double)panelAlpha);
}

//==============================================================================
void QVLibraryManager::Installed::saveToXml (juce::XmlElement& pack) const
{
    // A pack of many thousands of samples: the record is built in one pass.
    kiln::XmlAppender record (*pack.createNewChildElement (tag));

    for (const auto& sample : samples)
        record.add ("Sample")->setAttribute ("name", sample);

    for (const auto& group : groups)
        record.add ("Group")->setAttribute ("name", group);

    for (const auto& preset : presets)
        record.add ("Preset")->setAttribute ("name", preset);
}

std::optional<QVLibraryManager::Installed>
QVLibraryManager::Installed::loadFromXml (const juce::XmlElement& pack)
{
    const auto* record = pack.getChildByName (tag);

    if (record == nullptr)
        return std::nullopt;

    Installed installed;
    std::unordered_set<juce::String> samplesSeen; // looking through the list for each would take the square

    for (const auto* entry : record->getChildIterator())
    {
        const auto name = entry->getStringAttribute ("name");

        if (name.isEmpty())
            continue;

        if (entry->hasTagName ("Sample"))
        {
            if (samplesSeen.insert (name).second)
                installed.samples.add (name);
        }
        else if (entry->hasTagName ("Group"))
            installed.groups.insert (name);
        else if (entry->hasTagName ("Preset"))
            installed.presets.insert (name);
    }

    return installed;
}

//==============================================================================
juce::Image loadPackImage (const juce::File& file, const char* key, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    const auto hash = (file.getFileName() + key).hashCode64();
    const auto cached = juce::ImageCache::getFromHashCode (hash);

    if (cached.isValid())
    {
        const auto ratio = (double)cached.getWidth() / (double)width;

        if (ratio >= 0.5 && ratio <= 2.0)
            return cached;
    }

    // A few kilobytes of picture can state a size that would take gigabytes to decode.
    if (!QVPackArchive::isAcceptablePicture (file))
        return {};

    const auto loaded = juce::ImageFileFormat::loadFrom (file);

    if (!loaded.isValid())
        return {};

    auto scaled = loaded.rescaled (width, height, juce::Graphics::mediumResamplingQuality);
    juce::ImageCache::addImageToCache (scaled, hash);
    return scaled;
}

juce::Image loadBlurredPackImage (const juce::File& file, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    const auto hash = (file.getFileName() + "blurred").hashCode64();
    const auto cached = juce::ImageCache::getFromHashCode (hash);

    if (cached.isValid())
    {
        const auto ratio = (double)cached.getWidth() / (double)width;

        if (ratio >= 0.5 && ratio <= 2.0)
            return cached;
    }

    const auto cover = loadPackImage (file, "cover", width, height);

    if (!cover.isValid())
        return {};

    auto blurred = cover.createCopy();
    kiln::DropShadow::blur (blurred, 20);
    juce::ImageCache::addImageToCache (blurred, hash);
    return blurred;
}

//==============================================================================
// Writes one snapshot of the index. It owns its text, so what it writes cannot change under it.
class QVLibraryManager::SaveContentJob : public Job
{
public:
    SaveContentJob (QVLibraryManager& manager, juce::String textToWrite, std::uint64_t number)
        : Job (saveJobName, manager), file (manager.libraryFile), text (std::move (textToWrite)),
          snapshotNumber (number)
    {
    }

    JobStatus runJob() override
    {
        writeIndexFile (file, text);
        owner.savesWritten.store (snapshotNumber);
        return jobHasFinished;
    }

private:
    const juce::File file;
    const juce::String text;
    const std::uint64_t snapshotNumber;
};

//==============================================================================
QVLibraryManager::QVLibraryManager (QVManager& m)
    : libraryPath (getStandardFolders()[0]), manager (m),
      userPresetsFolder (getStandardFolders()[1].getChildFile ("User")),
      importedPresetsFolder (getStandardFolders()[1].getChildFile ("Imported")),
      imageCacheFolder (getStandardFolders()[1].getChildFile ("ImageCache")),
      libraryFile (getStandardFolders()[1].getChildFile ("library.qvx")), pool (kiln::ThreadPool::getShared())
{
    weakSelf = this;

    for (const auto* folder : { &userPresetsFolder, &importedPresetsFolder, &imageCacheFolder })
    {
        if (!folder->createDirectory())
        {
            startupFailed = true;
            return;
        }
    }

    loadContent();

    // The import and the library move report their own failures to make it.
    if (const auto importedSamples = getImportedSamplesFolder(); !importedSamples.isDirectory())
        importedSamples.createDirectory();
}

QVLibraryManager::~QVLibraryManager()
{
    shutDown();
}

const std::array<juce::File, 4>& QVLibraryManager::getStandardFolders()
{
    static const std::array<juce::File, 4> folders{
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile ("Corvantis")
            .getChildFile ("Tessellon"),
        getProductFolder().getChildFile ("Presets"),
        getProductFolder().getChildFile ("Groups"),
        getProductFolder().getChildFile ("Patterns"),
    };

    return folders;
}

void QVLibraryManager::showStartupFailure()
{
    if (startupFailed)
        manager.getPopupController().addPopupMessage (QVPopupType::presetSystemFailed, {}, {}, nullptr);
}

//==============================================================================
void QVLibraryManager::removeJobsWhere (const std::function<bool (const Job&)>& selector)
{
    struct Selector : juce::ThreadPool::JobSelector
    {
        Selector (const QVLibraryManager& m, const std::function<bool (const Job&)>& s)
            : owner (m), select (s)
        {
        }

        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            const auto* ours = dynamic_cast<const Job*> (job);
            return ours != nullptr && &ours->getOwner() == &owner && select (*ours);
        }

        const QVLibraryManager& owner;
        const std::function<bool (const Job&)>& select;
    };

    Selector chosen (*this, selector);

    while (!pool->removeAllJobs (true, 1000, &chosen))
    {
    }
}

void QVLibraryManager::shutDown()
{
    if (isShutDown)
        return;

    isShutDown = true;
    afterLibraryMove.clear();
    removeJobsWhere ([] (const Job&) { return true; });
    flushPendingSave();
}

void QVLibraryManager::addJob (std::unique_ptr<Job> job)
{
    jassert (job != nullptr && &job->getOwner() == this);

    if (job != nullptr && !isShutDown)
        pool->addJob (job.release(), true);
}

void QVLibraryManager::removeJobs (const juce::String& jobName)
{
    removeJobsWhere ([&jobName] (const Job& job) { return job.getJobName() == jobName; });
}

void QVLibraryManager::flushPendingSave()
{
    removeJobs (saveJobName);

    // A write that was dropped before it ran happens here instead.
    if (savesWritten.load() < savesQueued)
    {
        writeIndexFile (libraryFile, lastSavedText);
        savesWritten.store (savesQueued);
    }
}

//==============================================================================
juce::File QVLibraryManager::getImportedSamplesFolder() const
{
    return libraryPath.getLocalFile().getChildFile ("Imported Samples");
}

void QVLibraryManager::loadContent()
{
    // The file on disk must not be older than what is in memory.
    flushPendingSave();

    const juce::ScopedLock sl (lock);

    // Preset files may have changed under other programs since they were last read.
    QVPresetHeaderCache::forgetAll();

    userPresets.clear();

    for (const auto& file : userPresetsFolder.findChildFiles (juce::File::findFiles, false,
                                                              juce::String ("*") + presetExtension))
        userPresets.insert ("U" + file.getFileNameWithoutExtension());

    const auto root = kiln::XmlReader::parseFile (libraryFile);

    if (root == nullptr || !root->hasTagName (libraryRootTag))
        return;

    // A path that cannot be a location stands for the default one.
    const auto path = root->getStringAttribute ("path");
    libraryPath = kiln::File (isUsableLibraryLocation (path) ? juce::File (path) : getStandardFolders()[0]);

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
            pack->installed = Installed::loadFromXml (*element);

            for (const auto* entry : element->getChildIterator())
            {
                if (entry->hasTagName (Installed::tag))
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

std::unique_ptr<juce::XmlElement> QVLibraryManager::createIndexDocument() const
{
    const juce::ScopedLock sl (lock);

    auto root = std::make_unique<juce::XmlElement> (juce::String ("Corvantis.Tessellon") + "_PresetLibrary");
    root->setAttribute ("v", QVManager::formatVersion);
    root->setAttribute ("pv", QVManager::productVersion);

    if (libraryPath.getLocalFile() != getStandardFolders()[0])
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

bool QVLibraryManager::writeIndexFile (const juce::File& file, const juce::String& text)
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

void QVLibraryManager::saveContent()
{
    if (!isMessageThread())
    {
        juce::MessageManager::callAsync (
            [weak = weakSelf]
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
    if (isShutDown)
    {
        flushPendingSave();
        return;
    }

    // One write waits at most, and writes never overlap.
    if (pool->getNumJobs() > 0)
        removeJobs (saveJobName);

    addJob (std::make_unique<SaveContentJob> (*this, lastSavedText, number));
}

//==============================================================================
std::optional<juce::File> QVLibraryManager::getPresetFile (const juce::String& presetId) const
{
    if (presetId.isEmpty())
        return std::nullopt;

    const auto& folder = presetId.startsWith ("U") ? userPresetsFolder : importedPresetsFolder;
    const auto relative = presetId.substring (1) + presetExtension;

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

juce::String QVLibraryManager::getPresetDisplayName (const juce::String& presetId)
{
    if (presetId.startsWith ("I"))
        return presetId.containsChar ('/') ? presetId.fromLastOccurrenceOf ("/", false, false) : presetId;

    return presetId.substring (1);
}

short QVLibraryManager::findPackIndexOfPreset (const juce::String& presetId) const
{
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i]->presets.count (presetId) > 0)
            return (short)i;

    return -1;
}

QVLibraryManager::Tags QVLibraryManager::readTags (const juce::XmlElement& root)
{
    Tags tags{};

    for (int i = 0; i < 3; ++i)
        tags[(size_t)i] = (std::uint8_t) (root.getIntAttribute ("t" + juce::String (i), 0) & 0xff);

    return tags;
}

void QVLibraryManager::loadPreset (const juce::String& presetId)
{
    const auto root = readPresetOrReport (presetId);

    if (root == nullptr)
        return;

    // A preset of a newer format is refused by the state reader, which says so; the preset loaded
    // before stays the loaded one.
    if (!manager.loadState (root.get(), QVManager::presetMode))
        return;

    loadedPreset = presetId;
    loadedPresetTags = readTags (*root);
    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });

    const auto packIndex = selectedPackIndex >= 0 ? selectedPackIndex : findPackIndexOfPreset (presetId);

    if (packIndex != loadedPresetPackIndex)
    {
        loadedPresetPackIndex = packIndex;
        listeners.call (&Listener::currentPackChanged);
    }
}

void QVLibraryManager::setLoadedPreset (const juce::String& presetId)
{
    if (presetId == loadedPreset)
        return;

    std::unique_ptr<juce::XmlElement> header;

    if (const auto file = getPresetFile (presetId))
        header = kiln::XmlReader::parseFile (*file);

    if (header != nullptr && header->hasTagName (presetRootTag))
    {
        loadedPresetTags = readTags (*header);
        loadedPresetPackIndex = findPackIndexOfPreset (presetId);
    }
    else
    {
        loadedPresetTags = {};
        loadedPresetPackIndex = -1;
    }

    loadedPreset = presetId;
    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });
    listeners.call (&Listener::currentPackChanged);
}

//==============================================================================
void QVLibraryManager::setBrowserFolder (FolderId folder)
{
    if (folder == browserFolder)
        return;

    browserFolder = folder;
    listeners.call (&Listener::browserFolderChanged);
}

void QVLibraryManager::setSelectedPackIndex (std::int16_t index)
{
    if (index == selectedPackIndex)
        return;

    selectedPackIndex = index;
    listeners.call (&Listener::selectedPackChanged);
}

void QVLibraryManager::readHeadersForFilter()
{
    if (presetFilterCategory == 0 && presetFilterTags == Tags{})
        return;

    std::vector<std::pair<juce::String, juce::File>> presets;

    {
        const juce::ScopedLock sl (lock);

        const auto add = [&] (const IdSet& ids)
        {
            for (const auto& id : ids)
                if (presetFilterWildcard.isEmpty() || id.containsIgnoreCase (presetFilterWildcard))
                    if (const auto file = getPresetFile (id))
                        presets.emplace_back (id, *file);
        };

        add (userPresets);

        for (const auto& pack : packs)
            add (pack->presets);
    }

    QVPresetHeaderCache::readAll (std::move (presets));
}

void QVLibraryManager::setPresetFilterCategory (std::uint8_t category)
{
    if (category == presetFilterCategory)
        return;

    presetFilterCategory = category;
    readHeadersForFilter();
    listeners.call (&Listener::presetFilterChanged);
}

void QVLibraryManager::setPresetFilterTags (const Tags& tags)
{
    if (tags == presetFilterTags)
        return;

    presetFilterTags = tags;
    readHeadersForFilter();
    listeners.call (&Listener::presetFilterChanged);
}

void QVLibraryManager::setPresetFilterWildcard (const juce::String& text)
{
    if (text == presetFilterWildcard)
        return;

    presetFilterWildcard = text;
    readHeadersForFilter();
    listeners.call (&Listener::presetFilterChanged);
}

void QVLibraryManager::setFavorite (const juce::String& presetId, bool favorite)
{
    if (isFavorite (presetId) == favorite)
        return;

    {
        const juce::ScopedLock sl (lock);

        if (favorite)
            favorites.insert (presetId);
        else
            favorites.erase (presetId);
    }

    listeners.call (&Listener::favoritesChanged);
    saveContent();
}

bool QVLibraryManager::isFavorite (const juce::String& presetId) const
{
    return favorites.count (presetId) > 0;
}

void QVLibraryManager::closeColourPicker (bool revert)
{
    listeners.call ([this, revert] (Listener& l) { l.colourPickerClosed (revert, colourPickerDestination); });
}

//==============================================================================
const QVLibraryManager::Pack* QVLibraryManager::getPack (int index) const
{
    return index >= 0 && index < (int)packs.size() ? packs[(size_t)index].get() : nullptr;
}

bool QVLibraryManager::isSelectedPackCurrent() const
{
    return selectedPackIndex >= 0 && (loadedPreset.isEmpty() || manager.getEditorState().isLibraryVisible());
}

const QVLibraryManager::Pack* QVLibraryManager::getCurrentPack() const
{
    if (cachedPack != nullptr)
        return cachedPack.get();

    return getPack (isSelectedPackCurrent() ? selectedPackIndex : loadedPresetPackIndex);
}

juce::Colour QVLibraryManager::getColour (int destination) const
{
    if (destination < 0 || destination >= numColourDestinations)
        return juce::Colours::white;

    if (const auto* pack = getCurrentPack())
        return pack->colours[(size_t)destination];

    return Pack::getDefaultColour (destination);
}

//==============================================================================
std::optional<juce::File> QVLibraryManager::getFileInFolder (const juce::File& folder,
                                                             const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsAnyOf ("/\\"))
        return std::nullopt;

    const auto file = folder.getChildFile (fileName);

    if (file.getParentDirectory() != folder)
        return std::nullopt;

    return file;
}

std::optional<juce::File> QVLibraryManager::getImageCacheFile (const juce::String& fileName) const
{
    return getFileInFolder (imageCacheFolder, fileName);
}

bool QVLibraryManager::isPictureUsedByOtherPack (const Pack* except, const juce::String& fileName) const
{
    const auto uses = [&] (const Pack* pack)
    {
        return pack != nullptr && pack != except &&
               (pack->icon.file == fileName || pack->cover.file == fileName);
    };

    return uses (cachedPack.get()) ||
           std::any_of (packs.begin(), packs.end(), [&] (const auto& p) { return uses (p.get()); });
}

//==============================================================================
// Scales a picture to fit the icon square and writes it as PNG into the image cache.
class QVLibraryManager::PackIconJob : public Job
{
public:
    PackIconJob (QVLibraryManager& manager, const Pack* forPack, juce::String forName, juce::File source,
                 juce::Image picture)
        : Job (iconJobName, manager), pack (forPack), packName (std::move (forName)),
          file (std::move (source)), image (std::move (picture)), folder (manager.imageCacheFolder),
          weakOwner (manager.getWeakReference())
    {
    }

    JobStatus runJob() override
    {
        const auto picture = image.isValid() ? image : juce::ImageFileFormat::loadFrom (file);
        const auto written = picture.isValid() ? write (picture) : juce::File();

        if (shouldExit())
        {
            // Stopped by the manager on its way out: nobody will show this icon.
            written.deleteFile();
            return jobHasFinished;
        }

        juce::MessageManager::callAsync (
            [weak = weakOwner, p = pack, name = packName, written]
            {
                if (weak == nullptr)
                    written.deleteFile();
                else if (written == juce::File())
                    weak->manager.getPopupController().addPopupMessage (QVPopupType::imageLoadFailed, {}, {},
                                                                        nullptr);
                else
                    weak->applyPackIcon (p, name, written);
            });

        return jobHasFinished;
    }

private:
    juce::File write (const juce::Image& picture) const
    {
        const auto scale =
            std::min (packIconSize / (float)picture.getHeight(), packIconSize / (float)picture.getWidth());
        const auto baseName = file.getFileNameWithoutExtension();
        const auto target =
            reserveFreeFile (folder.getChildFile (baseName.isEmpty() ? "img.png" : baseName + ".png"));

        if (target == juce::File())
            return {};

        const auto scaled =
            picture.rescaled (std::max (1, juce::roundToInt ((float)picture.getWidth() * scale)),
                              std::max (1, juce::roundToInt ((float)picture.getHeight() * scale)),
                              juce::Graphics::mediumResamplingQuality);

        // A file that could not be written stays behind, empty or cut short, like any failed save.
        return writePng (target, scaled) ? target : juce::File();
    }

    const Pack* const pack;
    const juce::String packName;
    const juce::File file;
    const juce::Image image;
    const juce::File folder;
    const juce::WeakReference<QVLibraryManager> weakOwner;
};

// Puts a new cover into the image cache: the chosen file copied as it is, or the image as PNG.
class QVLibraryManager::PackCoverJob : public Job
{
public:
    PackCoverJob (QVLibraryManager& manager, std::uint64_t forCopy, juce::File source, juce::Image picture)
        : Job ({}, manager), copyNumber (forCopy), file (std::move (source)), image (std::move (picture)),
          folder (manager.imageCacheFolder), weakOwner (manager.getWeakReference())
    {
    }

    JobStatus runJob() override
    {
        const auto picture = image.isValid() ? image : juce::ImageFileFormat::loadFrom (file);

        if (!picture.isValid())
            return jobHasFinished;

        const auto fromFile = file.existsAsFile();
        const auto target = reserveFreeFile (folder.getChildFile (fromFile ? file.getFileName() : "img.png"));

        if (target == juce::File())
            return jobHasFinished;

        const auto written = (fromFile && copy (target)) || writePng (target, picture);

        if (shouldExit() || !written)
        {
            target.deleteFile();
            return jobHasFinished;
        }

        juce::MessageManager::callAsync (
            [weak = weakOwner, number = copyNumber, target]
            {
                if (weak != nullptr)
                    weak->applyCachedPackCover (number, target);
                else
                    target.deleteFile();
            });

        return jobHasFinished;
    }

private:
    bool copy (const juce::File& target) const
    {
        juce::FileInputStream in (file);
        juce::FileOutputStream out (target, 32768);

        if (!in.openedOk() || !out.openedOk())
            return false;

        const auto size = in.getTotalLength();

        if (out.writeFromInputStream (in, -1) != size)
            return false;

        out.flush();
        return out.getStatus().wasOk();
    }

    const std::uint64_t copyNumber;
    const juce::File file;
    const juce::Image image;
    const juce::File folder;
    const juce::WeakReference<QVLibraryManager> weakOwner;
};

void QVLibraryManager::setPackIconImage (short packIndex, const juce::File& file, const juce::Image& image)
{
    if (packIndex < 0 || packIndex >= (int)packs.size())
        return;

    auto* pack = packs[(size_t)packIndex].get();

    if (file.existsAsFile() || image.isValid())
    {
        addJob (std::make_unique<PackIconJob> (*this, pack, pack->name, file, image));
        return;
    }

    if (const auto old = getImageCacheFile (pack->icon.file);
        old.has_value() && old->existsAsFile() && !isPictureUsedByOtherPack (pack, pack->icon.file))
        old->deleteFile();

    {
        const juce::ScopedLock sl (lock);
        pack->icon = {};
    }

    listeners.call (&Listener::packIconChanged, packIndex);
    saveContent();
}

void QVLibraryManager::applyPackIcon (const Pack* pack, const juce::String& name, const juce::File& written)
{
    // The pack is found again by its place in memory and its name: a list read anew may reuse the place.
    const auto found = std::find_if (packs.begin(), packs.end(),
                                     [&] (const auto& p) { return p.get() == pack && p->name == name; });

    // The pack went while its icon was made.
    if (found == packs.end())
    {
        written.deleteFile();
        return;
    }

    auto& target = **found;

    // Packs made as copies of one another share their pictures: the old file goes only with its last user.
    if (const auto old = getImageCacheFile (target.icon.file);
        old.has_value() && old->existsAsFile() && *old != written &&
        !isPictureUsedByOtherPack (&target, target.icon.file))
        old->deleteFile();

    {
        const juce::ScopedLock sl (lock);
        target.setIcon (written);
    }

    listeners.call (&Listener::packIconChanged, (short)(found - packs.begin()));
    saveContent();
}

QVLibraryManager::Pack* QVLibraryManager::createCachedPack (short index)
{
    if (index >= 0 && index < (int)packs.size())
        cachedPack = std::make_unique<Pack> (*packs[(size_t)index]);
    else
        cachedPack = std::make_unique<Pack>();

    ++cachedPacksMade;
    listeners.call (&Listener::currentPackChanged);
    return cachedPack.get();
}

void QVLibraryManager::cachedPackUpdated()
{
    if (cachedPack != nullptr)
        listeners.call (&Listener::currentPackChanged);
}

void QVLibraryManager::setCachedPackCoverImage (const juce::File& file, const juce::Image& image)
{
    if (cachedPack == nullptr)
        return;

    if (file.existsAsFile() || image.isValid())
    {
        addJob (std::make_unique<PackCoverJob> (*this, cachedPacksMade, file, image));
        return;
    }

    cachedPack->cover = cachedPack->blurredCover = {};
    cachedPackUpdated();
}

void QVLibraryManager::applyCachedPackCover (std::uint64_t copyNumber, const juce::File& file)
{
    // Only the copy that asked for it takes it; a copy dropped meanwhile leaves nothing behind.
    if (cachedPack == nullptr || copyNumber != cachedPacksMade)
    {
        file.deleteFile();
        return;
    }

    cachedPack->setCover (file);
    cachedPackUpdated();
}
