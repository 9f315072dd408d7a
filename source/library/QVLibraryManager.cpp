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
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackEditing.h"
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
QVLibraryManager::QVLibraryManager (QVManager& m)
    : manager (m), pool (kiln::ThreadPool::getShared()),
      libraryIndex (std::make_unique<QVLibraryIndex> (*this, m, *pool)),
      browsingState (std::make_unique<QVBrowsingState> (*this, m, listeners)),
      packEditing (std::make_unique<QVPackEditing> (*this, listeners))
{
    weakSelf = this;

    for (const auto* folder :
         { &libraryIndex->getUserPresetsFolder(), &libraryIndex->getImportedPresetsFolder(),
           &libraryIndex->getImageCacheFolder() })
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
    libraryIndex->flushPendingSave();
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

//==============================================================================
void QVLibraryManager::loadContent()
{
    libraryIndex->loadContent();
}

void QVLibraryManager::saveContent()
{
    libraryIndex->saveContent();
}

const kiln::File& QVLibraryManager::getLibraryPath() const noexcept
{
    return libraryIndex->getLibraryPath();
}

juce::File QVLibraryManager::getImportedSamplesFolder() const
{
    return libraryIndex->getImportedSamplesFolder();
}

int QVLibraryManager::getNumPacks() const noexcept
{
    return libraryIndex->getNumPacks();
}

const QVLibraryManager::Pack* QVLibraryManager::getPack (int index) const
{
    return libraryIndex->getPack (index);
}

short QVLibraryManager::findPackIndexOfPreset (const juce::String& presetId) const
{
    return libraryIndex->findPackIndexOfPreset (presetId);
}

juce::String QVLibraryManager::getPresetDisplayName (const juce::String& presetId)
{
    return QVLibraryIndex::getPresetDisplayName (presetId);
}

juce::String QVLibraryManager::findImportedPreset (const juce::String& name) const
{
    return libraryIndex->findImportedPreset (name);
}

void QVLibraryManager::deletePreset (const juce::String& presetId, bool keepPackEntry, bool save)
{
    libraryIndex->deletePreset (presetId, keepPackEntry, save);
}

void QVLibraryManager::removePresetFromPack (const juce::String& presetId, short packIndex)
{
    libraryIndex->removePresetFromPack (presetId, packIndex);
}

//==============================================================================
void QVLibraryManager::loadPreset (const juce::String& presetId)
{
    browsingState->loadPreset (presetId);
}

void QVLibraryManager::setLoadedPreset (const juce::String& presetId)
{
    browsingState->setLoadedPreset (presetId);
}

bool QVLibraryManager::savePreset (const juce::String& presetId, const Tags& tags, short packIndex)
{
    return browsingState->savePreset (presetId, tags, packIndex);
}

bool QVLibraryManager::renamePreset (const juce::String& oldId, const juce::String& newId)
{
    return browsingState->renamePreset (oldId, newId);
}

bool QVLibraryManager::setTagsForPreset (const juce::String& presetId, const Tags& tags)
{
    return browsingState->setTagsForPreset (presetId, tags);
}

void QVLibraryManager::addPresetToPack (const juce::String& presetId, short packIndex)
{
    browsingState->addPresetToPack (presetId, packIndex);
}

bool QVLibraryManager::presetPassesFilter (const juce::String& presetId) const
{
    return browsingState->presetPassesFilter (presetId);
}

void QVLibraryManager::preloadPreset (const juce::String& presetId)
{
    browsingState->preloadPreset (presetId);
}

void QVLibraryManager::previewPreset (const juce::String& presetId, int layer)
{
    browsingState->previewPreset (presetId, layer);
}

void QVLibraryManager::randomizeLayers (std::uint8_t layerSelector)
{
    browsingState->randomizeLayers (layerSelector);
}

void QVLibraryManager::setBrowserFolder (FolderId folder)
{
    browsingState->setBrowserFolder (folder);
}

void QVLibraryManager::setSelectedPackIndex (std::int16_t index)
{
    browsingState->setSelectedPackIndex (index);
}

void QVLibraryManager::setPresetFilterCategory (std::uint8_t category)
{
    browsingState->setPresetFilterCategory (category);
}

void QVLibraryManager::setPresetFilterTags (const Tags& tags)
{
    browsingState->setPresetFilterTags (tags);
}

void QVLibraryManager::setPresetFilterWildcard (const juce::String& text)
{
    browsingState->setPresetFilterWildcard (text);
}

void QVLibraryManager::setFavorite (const juce::String& presetId, bool favorite)
{
    browsingState->setFavorite (presetId, favorite);
}

bool QVLibraryManager::isFavorite (const juce::String& presetId) const
{
    return browsingState->isFavorite (presetId);
}

//==============================================================================
QVLibraryManager::Pack* QVLibraryManager::createCachedPack (short index)
{
    return packEditing->createCachedPack (index);
}

QVLibraryManager::Pack* QVLibraryManager::getCachedPack() const noexcept
{
    return packEditing->getCachedPack();
}

void QVLibraryManager::cachedPackUpdated()
{
    packEditing->cachedPackUpdated();
}

void QVLibraryManager::releaseCachedPack (bool deleteCoverOnDrop, short index)
{
    packEditing->releaseCachedPack (deleteCoverOnDrop, index);
}

void QVLibraryManager::closeColourPicker (bool revert)
{
    packEditing->closeColourPicker (revert);
}

//==============================================================================
const QVLibraryManager::Pack* QVLibraryManager::getCurrentPack() const
{
    if (const auto* copy = packEditing->getCachedPack())
        return copy;

    const auto& browsing = *browsingState;
    return getPack (browsing.isSelectedPackCurrent() ? browsing.getSelectedPackIndex()
                                                     : browsing.getLoadedPresetPackIndex());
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
    return getFileInFolder (libraryIndex->getImageCacheFolder(), fileName);
}

bool QVLibraryManager::isPictureUsedByOtherPack (const Pack* except, const juce::String& fileName) const
{
    const auto uses = [&] (const Pack* pack)
    {
        return pack != nullptr && pack != except &&
               (pack->icon.file == fileName || pack->cover.file == fileName);
    };

    const auto& packs = libraryIndex->getPacks();

    return uses (packEditing->getCachedPack()) ||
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
          file (std::move (source)), image (std::move (picture)),
          folder (manager.libraryIndex->getImageCacheFolder()), weakOwner (manager.getWeakReference())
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
          folder (manager.libraryIndex->getImageCacheFolder()), weakOwner (manager.getWeakReference())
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
                    weak->getPackEditing().applyCachedPackCover (number, target);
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
    const auto* pack = libraryIndex->getPack (packIndex);

    if (pack == nullptr)
        return;

    if (file.existsAsFile() || image.isValid())
    {
        addJob (std::make_unique<PackIconJob> (*this, pack, pack->name, file, image));
        return;
    }

    if (const auto old = getImageCacheFile (pack->icon.file);
        old.has_value() && old->existsAsFile() && !isPictureUsedByOtherPack (pack, pack->icon.file))
        old->deleteFile();

    libraryIndex->clearPackIcon (packIndex);
    listeners.call (&Listener::packIconChanged, packIndex);
    saveContent();
}

void QVLibraryManager::applyPackIcon (const Pack* pack, const juce::String& name, const juce::File& written)
{
    // The pack is found again by its place in memory and its name: a list read anew may reuse the place.
    const auto& packs = libraryIndex->getPacks();
    const auto found = std::find_if (packs.begin(), packs.end(),
                                     [&] (const auto& p) { return p.get() == pack && p->name == name; });

    // The pack went while its icon was made.
    if (found == packs.end())
    {
        written.deleteFile();
        return;
    }

    const auto& target = **found;
    const auto packIndex = (short)(found - packs.begin());

    // Packs made as copies of one another share their pictures: the old file goes only with its last user.
    if (const auto old = getImageCacheFile (target.icon.file);
        old.has_value() && old->existsAsFile() && *old != written &&
        !isPictureUsedByOtherPack (&target, target.icon.file))
        old->deleteFile();

    libraryIndex->setPackIcon (packIndex, written);
    listeners.call (&Listener::packIconChanged, packIndex);
    saveContent();
}

void QVLibraryManager::setCachedPackCoverImage (const juce::File& file, const juce::Image& image)
{
    auto* copy = packEditing->getCachedPack();

    if (copy == nullptr)
        return;

    if (file.existsAsFile() || image.isValid())
    {
        addJob (std::make_unique<PackCoverJob> (*this, packEditing->getCopyNumber(), file, image));
        return;
    }

    copy->cover = copy->blurredCover = {};
    packEditing->cachedPackUpdated();
}
