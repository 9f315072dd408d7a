/*
 * Swaps a pack's samples between loose files and one archive, making the new copies before the old
 * ones go. runJob first gathers what is named outside the pack, then lets archiveFiles or
 * extractFiles make the copies, then rewrites the references, and last posts removeOriginals to
 * the message thread. The move fills archivedNames or expandedNames, and the rewriting looks
 * references up there, so this order must hold. A stop or failure on the way leaves the originals
 * where they are.
 */
#include "library/ArchiveSamplesJob.h"

#include <algorithm>
#include <utility>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "groups/QVGroupManager.h"
#include "kiln/PathResolver.h"
#include "kiln/RegularFile.h"
#include "kiln/ZipFile.h"
#include "kiln/ZipWriter.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackArchive.h"

namespace
{
// A file of that name in the folder, joined as text so that no name reaches another folder.
juce::File getFileIn (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + "/" + name);
}
} // namespace

//==============================================================================
QVLibraryManager::ArchiveSamplesJob::ArchiveSamplesJob (QVLibraryManager& manager, juce::File folder,
                                                        std::vector<juce::File> presets,
                                                        std::optional<juce::StringArray> installed,
                                                        std::set<juce::String> played, bool archive)
    : Job (archiveJobName, manager), sampleFolder (std::move (folder)),
      archiveFile (getFileIn (sampleFolder, sampleArchiveName)),
      libraryRoot (manager.getIndex().getLibraryPath().getLocalFile()), presetFiles (std::move (presets)),
      installedSamples (std::move (installed)), userPresetsFolder (manager.getIndex().getUserPresetsFolder()),
      importedPresetsFolder (manager.getIndex().getImportedPresetsFolder()),
      groupsFolder (manager.manager.getGroupManager().getGroupsFolder()), archived (archive),
      progress (manager.archiveProgress), groupManager (manager.manager.getGroupManager()),
      weakOwner (manager.getWeakReference()), outsideNames (std::move (played))
{
}

// After a run this does nothing, because runJob has already released the folder and the flag is
// set.
QVLibraryManager::ArchiveSamplesJob::~ArchiveSamplesJob()
{
    // Dropped before it ran.
    releaseFolder();
}

void QVLibraryManager::ArchiveSamplesJob::releaseFolder()
{
    // exchange sets the flag and hands back its old value, so the first call posts the release and
    // later ones return here.
    if (std::exchange (folderReleased, true))
        return;

    // The lambda holds copies, not the job, which may be deleted before the message is delivered.
    juce::MessageManager::callAsync (
        [weak = weakOwner, folder = sampleFolder.getFullPathName()]
        {
            if (weak != nullptr)
                weak->archiveJobFolders.erase (folder);
        });
}

juce::ThreadPoolJob::JobStatus QVLibraryManager::ArchiveSamplesJob::runJob()
{
    auto& popups = owner.manager.getPopupController();
    // progress refers to the manager's value, so the popup's pointer does not point into this job.
    popups.addPopupMessage (QVPopupType::processing, {}, {}, &progress);

    // Takes the popup down from its destructor, whichever way runJob is left.
    const struct HideProgress
    {
        QVPopupController& popups;
        ~HideProgress() { popups.removePopupMessage (QVPopupType::processing, QVPopupController::resultNo); }
    } hideProgress{ popups };

    // The outside names must be complete before anything moves, because collectMembers asks
    // isMember, which looks them up. If collecting was stopped, the && keeps the move from
    // starting.
    const auto moved = collectOutsideNames() && (archived ? archiveFiles() : extractFiles());

    // Until every reference is rewritten, some preset may still play the originals; and whatever the
    // instrument has loaded meanwhile is only known on the message thread.
    if (moved && rewriteReferences())
    {
        // The reader goes before the removal is posted, since after an expansion the archive it
        // reads is the file to delete.
        existingArchive.reset();
        // A plain copy of what the removal needs, so that the message does not touch the job.
        // Whether the archive is named outside is settled here, while outsideNames still exists.
        Originals originals{ archived, sampleFolder, archiveFile, looseFiles, isArchiveNamedOutside() };

        // Posted ahead of the release below, so the originals are dealt with before the folder is
        // given free for another request.
        juce::MessageManager::callAsync (
            [weak = weakOwner, originals]
            {
                // With the manager gone or shut down nobody can say what is played, so the
                // originals stay beside the new copies.
                if (weak != nullptr && !weak->isShutDown)
                    removeOriginals (originals, weak->getPlayedSamples());
            });
    }

    existingArchive.reset();

    // Posted while the job still counts as running, so the folder is free once the pool is idle.
    releaseFolder();
    return jobHasFinished;
}

void QVLibraryManager::ArchiveSamplesJob::addProgress (double amount)
{
    // The cap absorbs rounding when the steps of rewriteReferences are summed: with 4 presets,
    // four steps of 0.025 take 0.9 to 1.0.
    progress = std::min (1.0, progress.load() + amount);
}

//==============================================================================
bool QVLibraryManager::ArchiveSamplesJob::archiveFiles()
{
    std::vector<Member> members;

    // The members may point into existingArchive by index, so it has to stay open from the
    // collecting to the end of the writing.
    if (collectMembers (members) && writeArchive (members))
        return true;

    // Forgetting the names and files as well means that a failed move leaves nothing for the
    // rewriting or the removal to act on.
    existingArchive.reset();
    archivedNames.clear();
    looseFiles.clear();
    return false;
}

// Lists the entries of an archive already there first, then the loose files, and returns false as
// soon as something makes the folder ambiguous. An example: the archive holds "Kick.wav" as member
// 0 and the folder holds "kick.wav". The loose file finds member 0, and if the bytes agree it is
// mapped to the entry "Kick.wav" and no second member is added.
bool QVLibraryManager::ArchiveSamplesJob::collectMembers (std::vector<Member>& members)
{
    // Each name in lower case, with its member: the sampler finds entries ignoring letter case.
    std::unordered_map<juce::String, size_t> byName;

    // An archive left beside loose files (an earlier job kept its originals) is neither an entry of the
    // new one nor lost: its entries are carried over.
    if (archiveFile.exists() || archiveFile.isSymbolicLink())
    {
        // exists() is false for a link whose target is gone, which is why the link itself is asked
        // for above. Such a path must not be replaced by the new archive.
        if (!kiln::RegularFile::isRegularFile (archiveFile))
            return false;

        existingArchive = std::make_unique<kiln::ZipFile> (archiveFile);

        if (existingArchive->getNumEntries() == 0)
            return false; // unreadable: it stays as it is, and so does everything beside it

        for (int i = 0; i < existingArchive->getNumEntries(); ++i)
        {
            const auto name = existingArchive->getEntryName (i);
            auto stream = existingArchive->createStreamForEntry (i);

            // Two entries that differ only in letter case are refused, since a lookup could not
            // tell them apart. The emplace comes last, so it runs only for a usable entry, and it
            // takes members.size() before the push below.
            if (!QVPackArchive::isBareName (name) || stream == nullptr ||
                !byName.emplace (name.toLowerCase(), members.size()).second)
                return false;

            // The length noted here is what isWrittenWhole later expects of the new entry.
            members.push_back ({ name, {}, i, stream->getTotalLength(), existingArchive->getEntryTime (i) });
        }
    }

    // The walk includes subfolders, and the entries are flat: "drums/kick.wav" becomes the entry
    // "kick.wav". Links are not followed, so the walk stays within the folder.
    for (const auto& entry : juce::RangedDirectoryIterator (sampleFolder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();

        // Files of others stay where they are, and so does a file something outside the pack plays.
        if (file == archiveFile || !isMember (file))
            continue;

        // A "\" in a name would become a folder of the entry's name, where the sampler finds nothing.
        const auto name = file.getFileName();

        if (!QVPackArchive::isBareName (name))
            return false;

        // Recorded before the duplicate test, so a second copy of the same bytes is also removed
        // as an original later.
        looseFiles.add (file);

        if (const auto found = byName.find (name.toLowerCase()); found != byName.end())
        {
            // Files of one name in two places would share one entry: only the same bytes may.
            const auto& other = members[found->second];
            auto first = openMember (other);
            juce::FileInputStream second (file);

            if (first == nullptr || !second.openedOk() || !QVPackArchive::haveSameBytes (*first, second))
                return false;

            // The duplicate takes the spelling of the member already listed, as that is the entry
            // its references will name.
            archivedNames[file.getFullPathName()] = other.name;
            continue;
        }

        byName.emplace (name.toLowerCase(), members.size());
        // An index of -1 marks a loose file; 0 is already a valid entry.
        members.push_back ({ name, file, -1, file.getSize(), file.getLastModificationTime() });
        archivedNames[file.getFullPathName()] = name;
    }

    // An empty folder gets no archive.
    return !looseFiles.isEmpty();
}

// Gives null for whatever cannot be read. In writeArchive that fails the whole write, in
// collectMembers the comparison of duplicates.
std::unique_ptr<juce::InputStream>
QVLibraryManager::ArchiveSamplesJob::openMember (const Member& member) const
{
    if (member.entryIndex >= 0)
        return existingArchive != nullptr ? existingArchive->createStreamForEntry (member.entryIndex)
                                          : nullptr;

    // A pipe named like a sample would wait for a writer for ever; a device might never end.
    if (!kiln::RegularFile::isRegularFile (member.file))
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (member.file);

    if (!stream->openedOk())
        return nullptr;

    return stream;
}

// Writes to a temporary file beside the archive, reads it back and then swaps it in. The old
// archive has to stay intact until the swap, because its entries may be the source of the new
// ones.
bool QVLibraryManager::ArchiveSamplesJob::writeArchive (const std::vector<Member>& members)
{
    // addEntry only queues. The openers refer to members and to this job, and both outlast the
    // writer, which is local.
    kiln::ZipWriter writer;
    const auto numMembers = (double)members.size();

    // A member that cannot be opened, or a stop, ends the write: the writer then reports failure.
    for (size_t i = 0; i < members.size(); ++i)
        writer.addEntry (
            [this, &members, i, numMembers]() -> std::unique_ptr<juce::InputStream>
            {
                if (shouldExit())
                    return nullptr;

                // Opening member 100 of 200 shows 0.9 * 100 / 200 = 0.45; the last tenth belongs
                // to the rewriting of references.
                progress = 0.9 * (double)i / numMembers;
                return openMember (members[i]);
            },
            0, members[i].name, members[i].time);

    // Deletes its file when it goes out of scope, so the early returns below leave nothing behind.
    juce::TemporaryFile temporary (archiveFile, juce::TemporaryFile::useHiddenFile);

    {
        // The inner block closes the stream before the file is read back and moved.
        juce::FileOutputStream output (temporary.getFile(), 32768);

        if (!output.openedOk())
            return false;

        // The writer reports to a plain double while the popup's value is atomic, so this one is
        // ignored and the openers above report instead.
        double written = 0.0;

        if (!writer.writeToStream (output, &written, { 0.0, 0.9 }))
            return false;

        // The writer does not flush, and the last buffered bytes can still fail, so the status is
        // asked after this.
        output.flush();

        if (output.getStatus().failed())
            return false;
    }

    // A write cut short is not always reported on the way: the archive is read back before it counts.
    if (!isWrittenWhole (temporary.getFile(), members))
        return false;

    // Closes the old archive, whose file is about to be replaced. Members that were its entries
    // cannot be opened after this.
    existingArchive.reset();

    if (!temporary.overwriteTargetFileWithTemporary())
        return false;

    progress = 0.9;
    return true;
}

// Compares count, order, names and sizes with the members, not the contents.
bool QVLibraryManager::ArchiveSamplesJob::isWrittenWhole (const juce::File& archive,
                                                          const std::vector<Member>& members) const
{
    kiln::ZipFile written (archive);

    if (written.getNumEntries() != (int)members.size())
        return false;

    for (size_t i = 0; i < members.size(); ++i)
    {
        const auto [offset, size] = written.getStoredEntryData ((int)i);

        // In a zip the data follows the entry's local header, so a real offset is above 0. The
        // entries are stored uncompressed, so the size must equal that of the source; a sample
        // whose length changed since it was collected fails here.
        if (written.getEntryName ((int)i) != members[i].name || offset <= 0 || size != members[i].size)
            return false;
    }

    return true;
}

//==============================================================================
bool QVLibraryManager::ArchiveSamplesJob::extractFiles()
{
    if (!kiln::RegularFile::isRegularFile (archiveFile))
        return false;

    existingArchive = std::make_unique<kiln::ZipFile> (archiveFile);
    const auto numEntries = existingArchive->getNumEntries();

    // No entries means an empty or unreadable archive, and nothing has been made yet.
    if (numEntries == 0)
        return false;

    // Every name is checked before anything is written.
    for (int i = 0; i < numEntries; ++i)
    {
        const auto name = existingArchive->getEntryName (i);

        // "Kick.wav" and "kick.wav" would be one file on a disk that ignores letter case, so such
        // an archive is not expanded.
        if (!QVPackArchive::isBareName (name) || !expandedNames.emplace (name.toLowerCase(), name).second)
        {
            expandedNames.clear();
            return false;
        }
    }

    // Undoes the expansion: createdFiles lists just the files this job made, so a file that was
    // there before is not deleted. It returns false, so callers can return its result.
    const auto fail = [this]
    {
        for (const auto& file : createdFiles)
            file.deleteFile();

        createdFiles.clear();
        expandedNames.clear();
        return false;
    };

    for (int i = 0; i < numEntries; ++i)
    {
        if (shouldExit())
            return fail();

        // Never over a file that is there: only a file this job made receives an entry.
        const auto target = getFileIn (sampleFolder, existingArchive->getEntryName (i));

        if (QVPackArchive::createNewFile (target) != QVPackArchive::Creation::made)
            return fail();

        // Listed before it is filled, so that a half-written file is also deleted by fail.
        createdFiles.add (target);

        if (!existingArchive->uncompressEntryTo (i, target))
            return fail();

        // Counts finished entries, so the last one brings it to exactly 0.9, where
        // rewriteReferences goes on.
        progress = 0.9 * (double)(i + 1) / (double)numEntries;
    }

    return true;
}

// Static and working on copies, because the job may be gone when the message arrives. The played
// samples are those at this moment, not those at the start of the job.
void QVLibraryManager::ArchiveSamplesJob::removeOriginals (const Originals& originals,
                                                           const std::set<juce::String>& played)
{
    if (!originals.archived)
    {
        // The path of an archived sample has the archive as its parent, as in
        // "samples.tlsample/kick.wav", so comparing parents finds any entry in use.
        const auto archivePlayed =
            std::any_of (played.begin(), played.end(),
                         [&] (const juce::String& path)
                         { return juce::File (path).getParentDirectory() == originals.archiveFile; });

        if (!originals.keepArchive && !archivePlayed)
            originals.archiveFile.deleteFile();

        return;
    }

    juce::Array<juce::File> folders;

    for (const auto& file : originals.looseFiles)
    {
        // Loaded while the job ran: the next state a host saves names this file.
        if (played.count (file.getFullPathName()) > 0)
            continue;

        file.deleteFile();

        // Climbs from the file's folder towards the sample folder: "drums/808/kick.wav" notes
        // "drums/808" and then "drums".
        for (auto folder = file.getParentDirectory();
             kiln::PathResolver::isInside (folder, originals.sampleFolder);
             folder = folder.getParentDirectory())
            folders.addIfNotAlreadyThere (folder);
    }

    // The folders the loose files emptied, deepest first; one holding anything else stays.
    std::sort (folders.begin(), folders.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });

    // deleteFile does not recurse, which is what keeps a folder that still holds something. A
    // parent has a shorter path than its child, so it comes later and may be empty by then.
    for (const auto& folder : folders)
        folder.deleteFile();
}

//==============================================================================
bool QVLibraryManager::ArchiveSamplesJob::collectOutsideNames()
{
    std::set<juce::String> packPresets;
    IdSet packGroups;

    // The groups the pack's presets play are rewritten with them; every other group is outside.
    for (const auto& file : presetFiles)
    {
        packPresets.insert (file.getFullPathName());
        // The root tag is checked so that a document of another kind does not add groups to the
        // pack.
        const auto root = file.existsAsFile() ? QVPackArchive::parseDocument (file) : nullptr;

        if (root != nullptr && root->hasTagName (presetRootTag))
            for (const auto& group : QVPackArchive::getLayerGroupNames (*root))
                packGroups.insert (group);
    }

    juce::Array<juce::File> documents;
    documents.addArray (userPresetsFolder.findChildFiles (juce::File::findFiles, false,
                                                          juce::String ("*") + presetExtension));
    documents.addArray (importedPresetsFolder.findChildFiles (juce::File::findFiles, true,
                                                              juce::String ("*") + presetExtension));

    // A group's name is "G" followed by its file name without the extension, so a file named 12 is
    // the group "G12".
    for (const auto& file : groupsFolder.findChildFiles (juce::File::findFiles, false,
                                                         juce::String ("*") + QVGroupManager::groupExtension))
        if (packGroups.count ("G" + file.getFileNameWithoutExtension()) == 0)
            documents.add (file);

    for (const auto& file : documents)
    {
        // An incomplete list would let a sample move that something else still names, so a stop
        // gives false and the job moves nothing.
        if (shouldExit())
            return false;

        // The folders searched can hold the pack's own presets too. Their references are
        // rewritten, so they must not hold samples back.
        if (packPresets.count (file.getFullPathName()) > 0)
            continue;

        if (const auto root = QVPackArchive::parseDocument (file))
            QVPackArchive::forEachSampleReference (
                *root,
                [this] (const juce::String& reference)
                {
                    // Resolved to a full path, because isNamedOutside compares full paths as text.
                    const auto sample =
                        QVGroupManager::resolveSamplePath (reference, libraryRoot).getLocalFile();

                    if (sample != juce::File())
                        outsideNames.insert (sample.getFullPathName());
                });
    }

    return true;
}

bool QVLibraryManager::ArchiveSamplesJob::isNamedOutside (const juce::File& file) const
{
    return outsideNames.count (file.getFullPathName()) > 0;
}

bool QVLibraryManager::ArchiveSamplesJob::isArchiveNamedOutside() const
{
    return std::any_of (outsideNames.begin(), outsideNames.end(),
                        [this] (const juce::String& path)
                        { return juce::File (path).getParentDirectory() == archiveFile; });
}

// Without a record every file not named outside counts. A record that is present but empty lets no
// file in.
bool QVLibraryManager::ArchiveSamplesJob::isMember (const juce::File& looseFile) const
{
    if (isNamedOutside (looseFile))
        return false;

    // The record is matched by path relative to the sample folder, so equal file names in
    // different subfolders are kept apart.
    return !installedSamples.has_value() ||
           installedSamples->contains (looseFile.getRelativePathFrom (sampleFolder));
}

//==============================================================================
juce::String QVLibraryManager::ArchiveSamplesJob::getArchivedPath (const juce::String& reference) const
{
    const auto file = QVGroupManager::resolveSamplePath (reference, libraryRoot).getLocalFile();

    if (file == juce::File())
        return reference;

    const auto found = archivedNames.find (file.getFullPathName());

    if (found == archivedNames.end())
        return reference;

    // The archive is treated as a folder to build the path. With the library at "/Lib" and the
    // samples in "/Lib/Keys", "/Lib/Keys/drums/kick.wav" stored as "kick.wav" becomes
    // "Keys/samples.tlsample/kick.wav".
    return getFileIn (archiveFile, found->second).getRelativePathFrom (libraryRoot);
}

juce::String QVLibraryManager::ArchiveSamplesJob::getExpandedPath (const juce::String& reference) const
{
    // A plain text test first, which spares resolving references that cannot concern an archive.
    if (!reference.contains (sampleArchiveName))
        return reference;

    const auto file = QVGroupManager::resolveSamplePath (reference, libraryRoot).getLocalFile();

    // Archives share one file name, so the full path decides whether the reference is into this
    // one.
    if (file == juce::File() || file.getParentDirectory() != archiveFile)
        return reference;

    // The reference may differ from the entry in letter case; the new path takes the entry's
    // spelling, which is the name of the file on disk.
    const auto found = expandedNames.find (file.getFileName().toLowerCase());

    if (found == expandedNames.end())
        return reference;

    return getFileIn (sampleFolder, found->second).getRelativePathFrom (libraryRoot);
}

bool QVLibraryManager::ArchiveSamplesJob::rewriteSound (juce::XmlElement& sound) const
{
    auto changed = false;

    QVPackArchive::rewriteSampleReferences (sound,
                                            [this, &changed] (const juce::String& value)
                                            {
                                                auto rewritten = archived ? getArchivedPath (value)
                                                                          : getExpandedPath (value);
                                                // One sound can hold several references, so a change
                                                // found earlier must survive an unchanged one.
                                                changed = changed || rewritten != value;
                                                return std::optional (rewritten);
                                            });

    return changed;
}

// True also when there is nothing to do: a group that is missing, unreadable or unchanged does not
// hold back the removal of the originals.
bool QVLibraryManager::ArchiveSamplesJob::rewriteGroup (const juce::String& groupName) const
{
    const auto file = groupManager.getFileOfName (groupName);

    if (!file.has_value() || !file->existsAsFile())
        return true;

    const auto root = QVPackArchive::parseDocument (*file);

    if (root == nullptr)
        return true;

    auto changed = false;

    // rewriteSound stands left of the ||, so it runs for each sound even after a change was found.
    for (auto* sound : root->getChildIterator())
        changed = rewriteSound (*sound) || changed;

    return !changed || QVLibraryIndex::writeIndexFile (*file, root->toString());
}

bool QVLibraryManager::ArchiveSamplesJob::rewriteReferences()
{
    IdSet groupsDone;
    auto allWritten = true;
    // The remaining tenth is shared among the presets: 10 presets give steps of 0.01. The lower
    // bound of 1 avoids dividing by zero.
    const auto step = 0.1 / (double)std::max<size_t> (presetFiles.size(), 1);

    for (const auto& file : presetFiles)
    {
        // Presets already rewritten name the new copies and the others the originals. Since false
        // keeps the originals, both kinds still find their files.
        if (shouldExit())
            return false;

        addProgress (step);

        // A preset that is missing or cannot be read has nothing to rewrite.
        const auto root = file.existsAsFile() ? QVPackArchive::parseDocument (file) : nullptr;
        auto* layers =
            root != nullptr && root->hasTagName (presetRootTag) ? root->getChildByName ("Layers") : nullptr;

        if (layers == nullptr)
            continue;

        auto changed = false;

        // However many layer elements the document has, only the instrument's four are read.
        for (int position = 0; position < QVGroupManager::numLayers; ++position)
        {
            auto* layer = layers->getChildElement (position);

            if (layer == nullptr)
                break;

            // Sounds in the layer itself take precedence; the group named by the attribute is
            // looked at only without them.
            if (auto* sounds = layer->getChildByName ("Sounds"))
            {
                for (auto* sound : sounds->getChildWithTagNameIterator ("S"))
                    changed = rewriteSound (*sound) || changed;
            }
            else if (const auto group = root->getStringAttribute ("g" + juce::String (position));
                     group.isNotEmpty() && groupsDone.insert (group).second)
            {
                // Presets can share a group, and groupsDone lets it be rewritten once. The call
                // stands left of the &&, so an earlier failure does not skip it.
                allWritten = rewriteGroup (group) && allWritten;
            }
        }

        // A failed write is remembered and the loop goes on; the result then keeps the originals.
        if (changed && !QVLibraryIndex::writeIndexFile (file, root->toString()))
            allWritten = false;
    }

    return allWritten;
}
