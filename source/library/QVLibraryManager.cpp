/*
 * Builds the sound library out of four parts and passes most calls on to them: stored content,
 * browsing state, the pack editor's working copy and pack pictures. Handled directly here are a
 * pack's translation to and from XML, the record of what an import installed, the background jobs
 * and the choice of the pack whose colours are in force. The constructor builds the parts, then
 * makes the folders and only then reads the content. The browsing, editing and picture parts share
 * the manager's listener list. Shutting down runs in a fixed order: refuse new jobs, end the
 * current ones, then write what is still unsaved.
 */
#include "library/QVLibraryManager.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/PathResolver.h"
#include "kiln/ThreadPool.h"
#include "kiln/XmlAppender.h"
#include "kiln/XmlReader.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackEditing.h"
#include "library/QVPackPictures.h"
#include "library/QVPresetHeaderCache.h"

namespace
{
// The Presets, Groups and Patterns folders hang below this one, while the default sample library
// lies under the user's documents. The path is only composed here; nothing is created on disk.
juce::File getProductFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvantis")
        .getChildFile ("Tessellon");
}

juce::String colourToText (juce::Colour colour)
{
    // The widening keeps the unsigned ARGB value positive. Opaque (255, 99, 112) becomes
    // "ffff6370", alpha first, which Colour::fromString reads back in loadFromXml.
    return juce::String::toHexString ((juce::int64)colour.getARGB());
}
} // namespace

//==============================================================================
QVLibraryManager::Pack::Pack()
{
    // A pack made from scratch starts with the default look. One read from XML has all of these
    // replaced, even where an attribute is missing.
    for (int i = 0; i < numColourDestinations; ++i)
        colours[(size_t)i] = getDefaultColour (i);
}

juce::Colour QVLibraryManager::Pack::getDefaultColour (int destination)
{
    // The position is the destination number, in the same order as colourNames in loadFromXml and
    // the colour attributes in saveToXml. Reordering one list alone would swap colours in packs
    // already stored.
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
    // Without an element the pack keeps everything it had.
    if (element == nullptr)
        return;

    name = element->getStringAttribute ("name");
    author = element->getStringAttribute ("author");
    desc = element->getStringAttribute ("desc");
    // The pack name stands in only when the attribute is absent; one that is present but empty
    // stays empty.
    sfolder = element->getStringAttribute ("sfolder", name);

    if (imageFolder.isDirectory())
    {
        // A name that is not a file of the image folder (a path, say) names no picture.
        const auto iconFile = getFileInFolder (imageFolder, element->getStringAttribute ("icon"));

        // A picture whose file is gone loses both its name and its loader, so the next saveToXml
        // writes an empty icon attribute.
        if (iconFile.has_value() && iconFile->existsAsFile())
            setIcon (*iconFile);
        else
            icon = {};

        const auto coverFile = getFileInFolder (imageFolder, element->getStringAttribute ("cover"));

        // The cover and its blurred form come from one file, so they are set or cleared together.
        if (coverFile.has_value() && coverFile->existsAsFile())
            setCover (*coverFile);
        else
            cover = blurredCover = {};
    }

    static const char* const colourNames[numColourDestinations] = { "c0",       "c1",        "c2",
                                                                    "c3",       "c_gradtop", "c_gradbtm",
                                                                    "c_btnback" };

    // A missing colour reads as "0", which is transparent black, not the default colour of that
    // destination.
    for (int i = 0; i < numColourDestinations; ++i)
        colours[(size_t)i] = juce::Colour::fromString (element->getStringAttribute (colourNames[i], "0"));

    // A missing attribute gives 0, replacing the value the member was initialised with.
    panelAlpha = (float)element->getDoubleAttribute ("panel_alpha", 0.0);
}

void QVLibraryManager::Pack::setIcon (const juce::File& file)
{
    icon.file = file.getFileName();
    // The lambda holds its own copy of the file, so it does not depend on the pack's lifetime. No
    // image is read until the loader is called with a size.
    icon.loader = [file] (int w, int h) { return loadPackImage (file, "icon", w, h); };
}

void QVLibraryManager::Pack::setCover (const juce::File& file)
{
    // Both pictures carry the same name, so saveToXml stores just the cover's and loading derives
    // the blurred one again.
    cover.file = blurredCover.file = file.getFileName();
    cover.loader = [file] (int w, int h) { return loadPackImage (file, "cover", w, h); };
    blurredCover.loader = [file] (int w, int h) { return loadBlurredPackImage (file, w, h); };
}

// Writes the pack's own attributes only. The preset set and the installed record are not included,
// so a caller that needs them has to add them itself.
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

    // The record element exists by now even if all three lists are empty, so loadFromXml returns
    // an empty record then, not none. The order of the entries does not matter to it, as it sorts
    // them by tag.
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

    // No record is different from an empty one: it means nothing is known about what was
    // installed.
    if (record == nullptr)
        return std::nullopt;

    Installed installed;
    std::unordered_set<juce::String> samplesSeen; // looking through the list for each would take the square

    for (const auto* entry : record->getChildIterator())
    {
        const auto name = entry->getStringAttribute ("name");

        // An entry without a name identifies nothing and is dropped.
        if (name.isEmpty())
            continue;

        if (entry->hasTagName ("Sample"))
        {
            // insert reports true just for the first occurrence, so "a", "b", "a" gives the list
            // "a", "b" in stored order. The comparison is exact: "Kick.wav" and "kick.wav" both
            // stay. Groups and presets need no such check because their sets refuse duplicates,
            // ignoring letter case.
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
QVLibraryManager::QVLibraryManager (QVManager& m)
    : manager (m), pool (kiln::ThreadPool::getShared()),
      libraryIndex (std::make_unique<QVLibraryIndex> (*this, m, *pool)),
      browsingState (std::make_unique<QVBrowsingState> (*this, m, listeners)),
      packEditing (std::make_unique<QVPackEditing> (*this, listeners)),
      packPictures (std::make_unique<QVPackPictures> (*this, m, listeners))
{
    // Set before the folder loop can return early, so the reference is usable after a failed start
    // too. The constructors of the parts have already run by now and could not use it.
    weakSelf = this;

    for (const auto* folder :
         { &libraryIndex->getUserPresetsFolder(), &libraryIndex->getImportedPresetsFolder(),
           &libraryIndex->getImageCacheFolder() })
    {
        // A folder that already exists counts as success. The first failure ends the loop, so the
        // folders after it are not attempted.
        if (!folder->createDirectory())
        {
            // Returning normally, not throwing, leaves a complete object: its destructor runs, and
            // the failure can be reported later.
            startupFailed = true;
            return;
        }
    }

    // The index holds the sample library location, so it is read before the folder for imported
    // samples is looked up below.
    loadContent();

    // The import and the library move report their own failures to make it.
    if (const auto importedSamples = getImportedSamplesFolder(); !importedSamples.isDirectory())
        importedSamples.createDirectory();
}

QVLibraryManager::~QVLibraryManager()
{
    // Done in the destructor's body, while the parts still exist: running jobs may use them, and
    // the final write needs the index.
    shutDown();
}

const std::array<juce::File, 4>& QVLibraryManager::getStandardFolders()
{
    // Built on the first call and shared afterwards. Callers pick folders by position, as
    // getDefaultLibraryPath does with 0 and getPresetsFolder with 1, so the order has to stay.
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
            // The pool serves the whole process. The cast leaves out jobs of other kinds and the
            // owner test leaves out those of another manager, so one instrument closing does not
            // stop another's work.
            const auto* ours = dynamic_cast<const Job*> (job);
            return ours != nullptr && &ours->getOwner() == &owner && select (*ours);
        }

        // References are enough here, as the selector lives no longer than the call that creates
        // it.
        const QVLibraryManager& owner;
        const std::function<bool (const Job&)>& select;
    };

    Selector chosen (*this, selector);

    // removeAllJobs returns false when a chosen job is still running after 1000 ms; one that needs
    // 2.5 seconds to stop is gone in the third round. There is no upper limit, so jobs should
    // check for the exit signal. Calling this from a job that the selector matches would wait for
    // itself for ever.
    while (!pool->removeAllJobs (true, 1000, &chosen))
    {
    }
}

void QVLibraryManager::shutDown()
{
    // A second call, such as the destructor's after an explicit shutDown, ends here.
    if (isShutDown)
        return;

    // Raised before the waiting starts, so that addJob accepts nothing while the old jobs are
    // being cleared.
    isShutDown = true;
    // Calls kept until a library move has ended are dropped, since the move itself is stopped
    // next.
    afterLibraryMove.clear();
    removeJobsWhere ([] (const Job&) { return true; });
    // Comes last because the step before may have dropped a queued index write; with no job left,
    // the content is written here instead.
    libraryIndex->flushPendingSave();
}

void QVLibraryManager::addJob (std::unique_ptr<Job> job)
{
    jassert (job != nullptr && &job->getOwner() == this);

    // release hands the job to the pool, and true makes the pool delete it. When the job is
    // refused, the unique_ptr still owns it and deletes it on return.
    if (job != nullptr && !isShutDown)
        pool->addJob (job.release(), true);
}

void QVLibraryManager::removeJobs (const juce::String& jobName)
{
    // The whole name has to match, so importJobNamePrefix alone does not find an import whose name
    // continues after it.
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

// This refers to the index's own member, so it shows the new location after a move. Copy it to
// keep the old one.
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

// The index owns the pack, so the pointer is good only while the pack remains there. Packs are
// listed by position, so an index kept across a removal may name a different pack.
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
    // This and the following preset and filter calls go through the browsing part, which holds the
    // loaded preset and the shared listener list; return values are passed on unchanged.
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

// Null when no pack is being edited, which is what getCurrentPack relies on to fall back to the
// library's packs.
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
    // The working copy comes first, so edits show at once, before they reach the library's pack.
    if (const auto* copy = packEditing->getCachedPack())
        return copy;

    const auto& browsing = *browsingState;
    // With pack 5 selected and a loaded preset from pack 2, the result is pack 5 while the
    // selection counts as current and pack 2 otherwise. It can be null, so callers need a
    // fallback.
    return getPack (browsing.isSelectedPackCurrent() ? browsing.getSelectedPackIndex()
                                                     : browsing.getLoadedPresetPackIndex());
}

juce::Colour QVLibraryManager::getColour (int destination) const
{
    // Checked before the pack is asked, because the number indexes its colour array directly; -1
    // would become a huge position.
    if (destination < 0 || destination >= numColourDestinations)
        return juce::Colours::white;

    if (const auto* pack = getCurrentPack())
        return pack->colours[(size_t)destination];

    // With no pack in force the built-in look applies: destination 0 gives (255, 99, 112).
    return Pack::getDefaultColour (destination);
}

//==============================================================================
void QVLibraryManager::setPackIconImage (short packIndex, const juce::File& file, const juce::Image& image)
{
    packPictures->setPackIconImage (packIndex, file, image);
}

void QVLibraryManager::setCachedPackCoverImage (const juce::File& file, const juce::Image& image)
{
    packPictures->setCachedPackCoverImage (file, image);
}

std::optional<juce::File> QVLibraryManager::getImageCacheFile (const juce::String& fileName) const
{
    return packPictures->getImageCacheFile (fileName);
}

// Static because Pack::loadFromXml calls it without a manager, for whichever image folder it was
// given. Callers treat an empty result like a missing file.
std::optional<juce::File> QVLibraryManager::getFileInFolder (const juce::File& folder,
                                                             const juce::String& fileName)
{
    return QVPackPictures::getFileInFolder (folder, fileName);
}
