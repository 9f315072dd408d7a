/*
 * Installs a pack archive on a pool thread and hands the outcome to the library on the message
 * thread. A remote archive is first fetched into a temporary file; its index then drives
 * install(), whose order matters. Samples come first because groups and presets turn sample
 * numbers into paths through installedSamples, and groups precede presets because a preset keeps a
 * group name only if that group is known. The steps record what they create and leave out in one
 * ImportResult, which rollBack() uses to undo a failed import. Names reserved under
 * importNamesLock keep imports that run together apart.
 */
#include "library/ImportPackJob.h"

#include <algorithm>

#include <sys/stat.h>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "groups/QVGroupManager.h"
#include "kiln/RegularFile.h"
#include "kiln/ZipFile.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackArchive.h"

namespace
{
void showPopup (QVManager& manager, QVPopupType type, const juce::String& text)
{
    manager.getPopupController().addPopupMessage (type, text, {}, nullptr);
}
} // namespace

//==============================================================================
void QVLibraryManager::ImportResult::rollBack (QVGroupManager* groups)
{
    // Files and groups go before folders because a folder can be removed only once it is empty.
    // The folders then go newest first, so a subfolder is gone before the folder that holds it is
    // tried.
    for (auto file = createdFiles.rbegin(); file != createdFiles.rend(); ++file)
        file->deleteFile();

    for (const auto& [groupName, file] : importedGroups)
    {
        // The job passes its group manager, so the groups are removed through it. The call made
        // after the library has gone passes null, and then just the group files are deleted.
        if (groups != nullptr)
            groups->removeGroup (groupName);
        else
            file.deleteFile();
    }

    // Deleting a folder as a file removes it only while it is empty: what others put there stays.
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder)
        if (folder->isDirectory())
            folder->deleteFile();

    // Clearing the lists leaves a second call nothing to undo. The reserved names and the left-out
    // lists stay, since the result still goes to the library after a failed import.
    createdFiles.clear();
    importedGroups.clear();
    createdFolders.clear();
}

void QVLibraryManager::ImportResult::reportLeftOut (QVPopupController& popups) const
{
    // Preset and group names go into the message itself, which has room for a few.
    constexpr int namesInMessage = 10;

    // Each kind of left-out item gets its own message, and an empty list gives none. Samples are
    // listed through listForDetails, without the limit of ten names that presets and groups have.
    if (!leftOutSamples.isEmpty())
        popups.addPopupMessage (QVPopupType::missingSamples, QVPackArchive::listForDetails (leftOutSamples),
                                {}, nullptr);

    if (!leftOutPresets.isEmpty())
        popups.addPopupMessage (QVPopupType::loadPresetFailed,
                                QVPackArchive::listNames (leftOutPresets, namesInMessage), {}, nullptr);

    if (!leftOutGroups.isEmpty())
        popups.addPopupMessage (QVPopupType::loadGroupFailed,
                                QVPackArchive::listNames (leftOutGroups, namesInMessage), {}, nullptr);

    if (leftOutPicture)
        popups.addPopupMessage (QVPopupType::imageLoadFailed, {}, {}, nullptr);
}

//==============================================================================
QVLibraryManager::ImportPackJob::ImportPackJob (QVLibraryManager& manager, const juce::URL& from,
                                                juce::String i, juce::String n)
    : Job (importJobNamePrefix + i, manager), source (from), id (std::move (i)), name (std::move (n)),
      download (!from.isLocalFile() && id.isNotEmpty()), progress (manager.importProgress),
      importedPresetsFolder (manager.getIndex().getImportedPresetsFolder()),
      importedSamplesFolder (manager.getImportedSamplesFolder()),
      imageCacheFolder (manager.getIndex().getImageCacheFolder()),
      libraryRoot (manager.getIndex().getLibraryPath().getLocalFile()),
      groupsFolder (manager.manager.getGroupManager().getGroupsFolder()),
      knownGroupsAtStart (manager.manager.getGroupManager().getGroupNameSet()),
      groupManager (manager.manager.getGroupManager()), weakOwner (manager.getWeakReference())
{
    progress = 0.0;
}

QVLibraryManager::ImportPackJob::~ImportPackJob() = default;

// The status is jobHasFinished whether or not the import worked; success or failure travels in the
// result. An import that failed or was stopped is rolled back here, on the job's thread, before
// the library hears of it.
juce::ThreadPoolJob::JobStatus QVLibraryManager::ImportPackJob::runJob()
{
    // Shared because the message posted below can run after this job has been deleted. For the
    // same reason its lambda captures the weak reference and the result, but not the job.
    auto result = std::make_shared<ImportResult>();
    result->id = id;
    result->download = download;

    const auto outcome = install (*result);

    if (outcome != Outcome::installed)
    {
        // A quiet failure gets no message here: either the job was asked to stop, or the step that
        // failed has already shown a more exact one.
        if (outcome == Outcome::failed)
            showPopup (owner.manager, QVPopupType::importPackFailed, name);

        result->rollBack (&groupManager);
        result->pack.reset();
    }

    result->success = outcome == Outcome::installed;

    // The archive is closed before the library sees the result.
    archive.reset();
    // Destroying the temporary file object deletes the download, so the archive that reads from it
    // has to be released first.
    downloaded.reset();

    juce::MessageManager::callAsync (
        [weak = weakOwner, result]
        {
            // The weak reference is tested on the message thread, when the lambda runs. If the
            // library is gone, a failed import needs nothing more, as it was rolled back above; a
            // successful one is undone now.
            if (weak != nullptr)
                weak->importPackFinished (result);
            else if (result->success)
                result->rollBack (nullptr); // nobody will list this pack
        });

    return jobHasFinished;
}

void QVLibraryManager::ImportPackJob::addProgress (double amount)
{
    // For an import that is not a download the shares add up to 1: 0.1 at the start, 0.5 for
    // samples, 0.2 for groups and 0.2 for presets. A download adds at most 0.1 for each of the
    // three. Items skipped early may add nothing, so the sum can end lower.
    progress.store (progress.load() + amount);
}

int QVLibraryManager::ImportPackJob::findEntry (const juce::String& entryName) const
{
    // Callers take a negative index to mean that the archive has no such entry.
    return archive->getIndexOfFileName (entryName, true);
}

std::unique_ptr<juce::XmlElement>
QVLibraryManager::ImportPackJob::readDocument (const juce::String& entryName) const
{
    // An entry that cannot be loaded within the document limit and one that does not parse both
    // end as null. The caller decides what that means: fatal for the index, one preset left out
    // for a preset.
    if (const auto bytes = archive->loadEntry (findEntry (entryName), QVPackArchive::maxDocumentBytes))
        return QVPackArchive::parseDocument (*bytes);

    return nullptr;
}

// Adds up the sizes the archive states for its entries, before anything is unpacked. Items that
// are left out later are counted too, so the need may be put too high.
bool QVLibraryManager::ImportPackJob::fitsOnDisks (const juce::XmlElement& root) const
{
    // The library's disk takes the samples, the application data's the pictures and presets.
    juce::int64 samples = 0, other = 0;

    for (const auto* attribute : { "icon", "cover" })
        if (const auto entry = findEntry (root.getStringAttribute (attribute)); entry >= 0)
            other += std::min (archive->getEntrySize (entry), QVPackArchive::maxPictureBytes);

    const auto addEntries = [this] (const juce::XmlElement* list, auto entryName, juce::int64& total)
    {
        // Entries are found by position in the list, just as the installing steps find them, so an
        // entry that no list position leads to is not counted. A missing list counts as empty.
        for (int i = 0, n = list != nullptr ? list->getNumChildElements() : 0; i < n; ++i)
            if (const auto entry = findEntry (entryName (i)); entry >= 0)
                total += archive->getEntrySize (entry);
    };

    addEntries (root.getChildByName ("Sounds"), &QVPackArchive::getSampleEntryName, samples);
    addEntries (root.getChildByName ("Presets"), &QVPackArchive::getPresetEntryName, other);

    // The nearest folder that exists tells the disk: its free space, and which disk it is.
    const auto disk = [] (const juce::File& folder)
    {
        auto existing = folder;

        // The root folder is its own parent, which ends the walk even if no folder on the way
        // exists.
        while (!existing.isDirectory() && existing != existing.getParentDirectory())
            existing = existing.getParentDirectory();

        struct stat info = {};
        // A failed stat gives -1. If it fails for both folders they compare as one disk, and the
        // two needs are added together.
        const auto device =
            ::stat (existing.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::int64)info.st_dev : -1;
        return std::make_pair (device, existing.getBytesFreeOnVolume());
    };

    const auto [sampleDisk, sampleSpace] = disk (importedSamplesFolder);
    const auto [otherDisk, otherSpace] = disk (importedPresetsFolder);

    // On one disk both needs draw on the same free space. With 700 MB of samples, 400 MB of other
    // files and 1000 MB free, each would fit alone, but the sum of 1100 MB does not.
    if (sampleDisk == otherDisk)
        return samples + other <= sampleSpace;

    return samples <= sampleSpace && other <= otherSpace;
}

//==============================================================================
QVLibraryManager::ImportPackJob::Outcome QVLibraryManager::ImportPackJob::install (ImportResult& result)
{
    // A remote archive without an id does not count as a download, so like a local file it gets
    // its own progress message and starts at 0.1.
    if (!download)
    {
        progress = 0.1;
        owner.manager.getPopupController().addPopupMessage (QVPopupType::loading, {}, {}, &progress);
    }

    if (const auto opened = openArchive(); opened != Outcome::installed)
        return opened;

    const auto root = readDocument (QVPackArchive::indexName);

    if (root == nullptr || !root->hasTagName (QVPackArchive::rootTag))
        return Outcome::failed;

    auto pack = std::make_unique<Pack>();
    pack->loadFromXml (root.get(), {});
    // From here on, messages show the name in the archive; a failure before this point is reported
    // under the name the job was given.
    name = pack->name;

    // The name becomes two folder names and part of every preset id.
    if (!QVPackArchive::isBareName (name))
        return Outcome::failed;

    auto* sounds = root->getChildByName ("Sounds");
    auto* groups = root->getChildByName ("Groups");
    auto* presets = root->getChildByName ("Presets");

    // All three lists must be present, though each may be empty, because the steps below take them
    // by reference.
    if (sounds == nullptr || groups == nullptr || presets == nullptr)
        return Outcome::failed;

    // Refused before anything is written.
    if (const auto reserved = reserveNames (*groups, result); reserved != Outcome::installed)
        return reserved;

    if (!fitsOnDisks (*root))
        return Outcome::failed;

    presetFolder = juce::File (importedPresetsFolder.getFullPathName() + "/" + name);

    if (!createFolder (presetFolder, result) || !createFolder (importedSamplesFolder, result) ||
        !createSampleFolder (result))
        return Outcome::failed;

    for (const auto isCover : { false, true })
        if (const auto done = installPicture (root->getStringAttribute (isCover ? "cover" : "icon"), result,
                                              isCover, *pack);
            done != Outcome::installed)
            return done;

    if (const auto done = installSamples (*sounds, result); done != Outcome::installed)
        return done;

    if (const auto done = installGroups (*groups, result); done != Outcome::installed)
        return done;

    if (const auto done = installPresets (*presets, result, *pack); done != Outcome::installed)
        return done;

    // Taken from the folder that was really made, since that may not carry the plain pack name.
    pack->sfolder = sampleFolder.getFileName();

    Installed installed;
    installed.groups = installedGroups;
    installed.presets = pack->presets;

    // Slots of left-out samples are empty and are skipped. These paths are relative to the pack's
    // sample folder, whereas the references written into groups and presets are relative to the
    // library root.
    for (const auto& file : installedSamples)
        if (file != juce::File())
            installed.samples.add (file.getRelativePathFrom (sampleFolder));

    pack->installed = std::move (installed);
    // The pack enters the result as the last step, so a result that holds one describes a finished
    // installation.
    result.pack = std::move (pack);
    return Outcome::installed;
}

bool QVLibraryManager::ImportPackJob::createSampleFolder (ImportResult& result)
{
    // Held from the choice of the folder until its name is in sampleFoldersImporting, so two
    // imports cannot settle on the same one. The callback below therefore runs with the lock held.
    const juce::ScopedLock sl (owner.importNamesLock);

    sampleFolder = QVPackArchive::createNewFolder (importedSamplesFolder, name,
                                                   [this] (const juce::String& folderName)
                                                   { return owner.isSampleFolderClaimed (folderName); });

    if (sampleFolder == juce::File())
        return false;

    // The parent folder was dealt with before this one, so the reverse order in rollBack() removes
    // this folder first.
    result.createdFolders.push_back (sampleFolder);
    result.reservedSampleFolder = sampleFolder.getFileName();
    owner.sampleFoldersImporting.insert (result.reservedSampleFolder);
    return true;
}

bool QVLibraryManager::ImportPackJob::createFolder (const juce::File& folder, ImportResult& result)
{
    return QVPackArchive::createFolders (folder, result.createdFolders);
}

// Success here means just that there is an archive object to read. Whether it holds a usable pack
// shows when install() reads the index from it.
QVLibraryManager::ImportPackJob::Outcome QVLibraryManager::ImportPackJob::openArchive()
{
    if (source.isLocalFile())
    {
        // A folder, a device or a pipe is no archive, and reading one might never end.
        if (!kiln::RegularFile::isRegularFile (source.getLocalFile()))
            return Outcome::failed;

        archive = std::make_unique<kiln::ZipFile> (source.getLocalFile());
    }
    else
    {
        // An archive needs positioning, which a network stream does not give.
        downloaded = std::make_unique<juce::TemporaryFile> (QVPackArchive::extension);

        if (const auto fetched = fetch (*downloaded); fetched != Outcome::installed)
            return fetched;

        archive = std::make_unique<kiln::ZipFile> (downloaded->getFile());
    }

    return Outcome::installed;
}

QVLibraryManager::ImportPackJob::Outcome QVLibraryManager::ImportPackJob::fetch (juce::TemporaryFile& file)
{
    const auto scheme = source.getScheme().toLowerCase();

    // Any other scheme is refused before a connection is tried.
    if (scheme != "http" && scheme != "https")
        return Outcome::failed;

    int status = 0;
    auto stream =
        source.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                      .withConnectionTimeoutMs (1000)
                                      .withStatusCode (&status));

    // Only a status from 200 to 299 is accepted. Otherwise the page a server sends with a 404, for
    // example, would be stored as if it were the archive.
    if (stream == nullptr || status < 200 || status >= 300)
        return Outcome::failed;

    // The file is made before the stream opens it. JUCE's file output stream starts at the end of
    // an existing file, so the data lands at the beginning only because the file is new and empty.
    if (QVPackArchive::createNewFile (file.getFile()) != QVPackArchive::Creation::made)
        return Outcome::failed;

    juce::FileOutputStream out (file.getFile());

    if (!out.openedOk())
        return Outcome::failed;

    juce::HeapBlock<char> buffer (65536);
    juce::int64 total = 0;

    for (;;)
    {
        // Asked before each block of at most 65536 bytes, so a request to stop waits for no more
        // than the read and write in progress.
        if (shouldExit())
            return Outcome::failedQuietly;

        const auto got = stream->read (buffer.get(), 65536);

        if (got < 0)
            return Outcome::failed;

        if (got == 0)
            break;

        // Counted before writing, so the block that would pass the limit is not written.
        total += got;

        if (total > maxDownloadBytes || !out.write (buffer.get(), (size_t)got))
            return Outcome::failed;
    }

    // Buffered bytes may fail to reach the disk only now, so the status below is meaningful only
    // after the flush.
    out.flush();

    // A connection that ended early leaves fewer bytes than it announced.
    const auto announced = stream->getTotalLength();

    // A negative length means the server announced none, and then any non-empty download passes.
    // If 1000 bytes were announced and 800 came, the download fails.
    if (!out.getStatus().wasOk() || total == 0 || (announced >= 0 && total != announced))
        return Outcome::failed;

    return Outcome::installed;
}

//==============================================================================
bool QVLibraryManager::ImportPackJob::isGroupKnown (const juce::String& groupName) const
{
    // installedGroups holds just the groups that were really written, so a preset naming a group
    // this import left out finds it unknown unless the library already had it.
    return knownGroupsAtStart.count (groupName) > 0 || installedGroups.count (groupName) > 0;
}

bool QVLibraryManager::ImportPackJob::isGroupNameTaken (
    const juce::String& groupName, const std::unordered_set<juce::String>& groupFiles) const
{
    // A group file the set does not list yet counts too, in any letter case (the set ignores case, the
    // disk does not).
    return knownGroupsAtStart.count (groupName) > 0 ||
           groupFiles.count ((groupName.substring (1) + QVGroupManager::groupExtension).toLowerCase()) > 0;
}

// Checks every name first and reserves in a second pass, all under one lock. A refusal therefore
// leaves no name of this import reserved, and no other import can take a name in between.
QVLibraryManager::ImportPackJob::Outcome
QVLibraryManager::ImportPackJob::reserveNames (const juce::XmlElement& groups, ImportResult& result)
{
    const juce::ScopedLock sl (owner.importNamesLock);

    if (owner.packNamesImporting.count (name) > 0 || owner.isPackNameTaken (name))
    {
        showPopup (owner.manager, QVPopupType::packNameExists, name);
        return Outcome::failedQuietly;
    }

    // The groups folder is listed once, however many groups the archive brings.
    std::unordered_set<juce::String> groupFiles;

    for (const auto& file : groupsFolder.findChildFiles (juce::File::findFiles, false))
        groupFiles.insert (file.getFileName().toLowerCase());

    // A group of the archive never replaces one of the user's, nor one another import is installing.
    for (const auto* group : groups.getChildIterator())
    {
        const auto groupName = group->getStringAttribute ("name");

        // An invalid name cannot clash, as installGroups() will not install it; that step also
        // lists it as left out.
        if (!QVGroupManager::isValidGroupName (groupName))
            continue;

        if (owner.groupNamesImporting.count (groupName) > 0 || isGroupNameTaken (groupName, groupFiles))
        {
            showPopup (owner.manager, QVPopupType::groupNameExists, groupName.substring (1));
            return Outcome::failedQuietly;
        }
    }

    owner.packNamesImporting.insert (name);
    result.reservedPackName = name;

    for (const auto* group : groups.getChildIterator())
    {
        const auto groupName = group->getStringAttribute ("name");

        // The insertion reports false for a name the archive gives twice, so the result lists each
        // reserved name once. Such a repeat does not refuse the import either, because the first
        // pass ran before any of these names went in.
        if (QVGroupManager::isValidGroupName (groupName) &&
            owner.groupNamesImporting.insert (groupName).second)
            result.reservedGroupNames.add (groupName);
    }

    return Outcome::installed;
}

// Every path returns installed, because a missing or bad picture does not stop the import. The
// index document is excluded by name, so it cannot be unpacked as a picture.
QVLibraryManager::ImportPackJob::Outcome
QVLibraryManager::ImportPackJob::installPicture (const juce::String& entryName, ImportResult& result,
                                                 bool isCover, Pack& pack)
{
    // Only a picture the archive brings: a name it does not hold names nothing, here or later.
    const auto entry = QVPackArchive::isBareName (entryName) && entryName != QVPackArchive::indexName
                           ? findEntry (entryName)
                           : -1;

    if (entry < 0)
        return Outcome::installed;

    // A picture that cannot be had, or that is larger than any picture can be, is left out; the pack goes
    // on without it.
    if (archive->getEntrySize (entry) > QVPackArchive::maxPictureBytes)
    {
        result.leftOutPicture = true;
        return Outcome::installed;
    }

    std::unordered_set<juce::String> given;
    std::unordered_map<juce::String, int> lastNumbers;
    const auto target = QVPackArchive::createUniqueFile (imageCacheFolder, entryName, given, lastNumbers, 2);

    if (target == juce::File())
        return Outcome::installed;

    // Recorded before unpacking, so that rollBack() also knows a file that was only partly
    // written. Should it be deleted below, deleting it again later does no harm.
    result.createdFiles.push_back (target);

    if (!archive->uncompressEntryTo (entry, target) || !QVPackArchive::isAcceptablePicture (target))
    {
        target.deleteFile();
        result.leftOutPicture = true;
        return Outcome::installed;
    }

    if (isCover)
        pack.setCover (target);
    else
        pack.setIcon (target);

    return Outcome::installed;
}

QVLibraryManager::ImportPackJob::Outcome
QVLibraryManager::ImportPackJob::installSamples (const juce::XmlElement& sounds, ImportResult& result)
{
    const auto numSamples = sounds.getNumChildElements();

    if (numSamples > QVPackArchive::maxSamples)
        return Outcome::failed;

    // One slot for each listed sound, at the index that equals its sample number. A slot stays
    // empty when its sample is left out, and resolveReference() relies on that.
    installedSamples.assign ((size_t)numSamples, {});
    std::unordered_set<juce::String> given;
    std::unordered_map<juce::String, int> lastNumbers;
    // The maximum avoids dividing by zero for an empty list. With 200 samples in a local archive
    // each step is 0.5 / 200 = 0.0025.
    const auto step = (download ? 0.1 : 0.5) / std::max (numSamples, 1);
    int i = 0;

    for (const auto* sound : sounds.getChildIterator())
    {
        if (shouldExit())
            return Outcome::failedQuietly;

        // The number advances before anything can skip the sound. If sound 1 is left out, sound 2
        // still reads entry 2 and fills slot 2, and references keep pointing at the right sample.
        const auto number = i++;
        const auto fileName = sound->getAllSubText().trim();
        const auto entry = findEntry (QVPackArchive::getSampleEntryName (number));

        // A sample without its entry, with a name that is no plain file name, or whose data is damaged or
        // would unfold beyond what it states is not installed; the references to it become empty.
        if (entry < 0 || !QVPackArchive::isBareName (fileName))
        {
            result.leftOutSamples.add (
                QVPackArchive::describeName (fileName, QVPackArchive::getSampleEntryName (number)));
            continue;
        }

        // Never a file that was there before: a taken name gets a number.
        const auto target = QVPackArchive::createUniqueFile (sampleFolder, fileName, given, lastNumbers, 1);

        // Failing to create a file in the import's own folder ends the import, unlike one bad
        // sample, which is merely listed.
        if (target == juce::File())
            return Outcome::failed;

        result.createdFiles.push_back (target);

        if (!archive->uncompressEntryTo (entry, target))
        {
            target.deleteFile();
            result.leftOutSamples.add (fileName);
            continue;
        }

        // Set only after the data has been unpacked, so a filled slot stands for a complete file.
        installedSamples[(size_t)number] = target;
        addProgress (step);
    }

    return Outcome::installed;
}

juce::String QVLibraryManager::ImportPackJob::resolveReference (const juce::String& value) const
{
    // With three samples, numbers 0 to 2 can resolve; 3, a negative number or the number of a
    // left-out sample gives an empty string. The result is relative to the library root.
    const auto number = QVPackArchive::parseSampleNumber (value);

    if (number < 0 || number >= (int)installedSamples.size())
        return {};

    const auto& file = installedSamples[(size_t)number];
    return file != juce::File() ? file.getRelativePathFrom (libraryRoot) : juce::String();
}

QVLibraryManager::ImportPackJob::Outcome
QVLibraryManager::ImportPackJob::installGroups (juce::XmlElement& groups, ImportResult& result)
{
    const auto numGroups = groups.getNumChildElements();
    const auto step = (download ? 0.1 : 0.2) / std::max (numGroups, 1);

    for (auto* group : groups.getChildIterator())
    {
        if (shouldExit())
            return Outcome::failedQuietly;

        const auto groupName = group->getStringAttribute ("name");

        if (!QVGroupManager::isValidGroupName (groupName))
        {
            // The first character of a group name is not part of what is shown to the user or of
            // the file name, so it is dropped.
            result.leftOutGroups.add (QVPackArchive::describeName (groupName.substring (1), "?"));
        }
        else if (installedGroups.count (groupName) == 0)
        {
            // Counts the references that led to an installed sample. A group with four references
            // of which one resolves is installed with the other three empty; with none resolved it
            // is left out.
            int rewritten = 0;

            for (auto* sound : group->getChildIterator())
                QVPackArchive::rewriteSampleReferences (*sound,
                                                        [&] (const juce::String& value)
                                                        {
                                                            auto path = resolveReference (value);
                                                            rewritten += path.isNotEmpty() ? 1 : 0;
                                                            return std::optional (path);
                                                        });

            // A group that plays nothing of the archive is not installed.
            if (rewritten > 0)
            {
                // Made empty first, so the group manager only ever replaces a file of this import.
                const auto file = groupManager.getFileOfName (groupName);

                if (!file.has_value() || !createFolder (groupsFolder, result))
                    return Outcome::failed;

                switch (QVPackArchive::createNewFile (*file))
                {
                    case QVPackArchive::Creation::made:
                        break;
                    // The name was free when it was reserved, but a file may have appeared since.
                    // It is not recorded for rollBack(), so it survives the failed import.
                    case QVPackArchive::Creation::taken:
                        showPopup (owner.manager, QVPopupType::groupNameExists, groupName.substring (1));
                        return Outcome::failedQuietly;
                    case QVPackArchive::Creation::failed:
                        return Outcome::failed;
                }

                // Recorded once the empty file is ours and before the manager fills it, so that a
                // failure in between still removes it.
                result.importedGroups.emplace_back (groupName, *file);
                groupManager.addGroupFromXml (group);

                // The file was created empty, so a size of zero after the call shows that the
                // group was not written.
                if (file->getSize() == 0)
                    return Outcome::failed;

                // Must happen before installPresets() runs, or presets would lose their references
                // to this group.
                installedGroups.insert (groupName);
            }
            else
            {
                result.leftOutGroups.add (groupName.substring (1));
            }
        }

        addProgress (step);
    }

    return Outcome::installed;
}

QVLibraryManager::ImportPackJob::Outcome
QVLibraryManager::ImportPackJob::installPresets (const juce::XmlElement& presets, ImportResult& result,
                                                 Pack& pack)
{
    const auto numPresets = presets.getNumChildElements();
    const auto step = (download ? 0.1 : 0.2) / std::max (numPresets, 1);
    int i = 0;

    for (const auto* element : presets.getChildIterator())
    {
        if (shouldExit())
            return Outcome::failedQuietly;

        const auto number = i++;
        const auto presetName = element->getStringAttribute ("name");
        const auto fileName = presetName + presetExtension;
        // A preset "Bar" of a pack "Foo" gets the id "IFoo/Bar".
        const auto presetId = "I" + name + "/" + presetName;
        const auto entryName = QVPackArchive::getPresetEntryName (number);
        const auto leaveOut = [&]
        { result.leftOutPresets.add (QVPackArchive::describeName (presetName, entryName)); };

        // A name that is no plain file name, or one the pack already has in another letter case, is left
        // out like a preset without its entry.
        if (findEntry (entryName) < 0 || !QVPackArchive::isBareName (presetName) ||
            !QVPackArchive::isBareName (fileName) || pack.presets.count (presetId) > 0)
        {
            leaveOut();
            continue;
        }

        const auto root = readDocument (entryName);

        if (root == nullptr || !root->hasTagName (presetRootTag))
        {
            leaveOut(); // damaged, larger than any preset, or no preset
            addProgress (step);
            continue;
        }

        // Every layer's own sounds, however many layers the document has.
        if (auto* layers = root->getChildByName ("Layers"))
            for (auto* layer : layers->getChildIterator())
                if (auto* soundList = layer->getChildByName ("Sounds"))
                    for (auto* sound : soundList->getChildIterator())
                        QVPackArchive::rewriteSampleReferences (
                            *sound, [this] (const juce::String& value)
                            { return std::optional (resolveReference (value)); });

        // A layer names a group the library has, or none.
        for (int layer = 0; layer < QVGroupManager::numLayers; ++layer)
        {
            // The attributes are g0, g1 and so on, one for each layer. An unknown group name is
            // replaced by an empty one, and the preset is still installed.
            const auto attribute = "g" + juce::String (layer);

            if (const auto group = root->getStringAttribute (attribute);
                group.isNotEmpty() && !isGroupKnown (group))
                root->setAttribute (attribute, juce::String());
        }

        const juce::File file (presetFolder.getFullPathName() + "/" + fileName);

        switch (QVPackArchive::createNewFile (file))
        {
            case QVPackArchive::Creation::made:
                // Recorded only when this import made the file, so rollBack() cannot delete a
                // preset that was there before.
                result.createdFiles.push_back (file);

                // A failed write ends the whole import, whereas bad content in one preset leaves
                // out just that preset.
                if (!QVPackArchive::writeNewFile (file, root->toString()))
                    return Outcome::failed;

                // Added after the write, so the pack gains only presets that are on disk;
                // install() copies this set into the record of what was installed.
                pack.presets.insert (presetId);
                break;
            case QVPackArchive::Creation::taken:
                leaveOut(); // a preset that was there before stays as it was
                break;
            case QVPackArchive::Creation::failed:
                return Outcome::failed;
        }

        addProgress (step);
    }

    return Outcome::installed;
}
