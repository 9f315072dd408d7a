#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "library/QVLibraryManager.h"

class QVGroupManager;

namespace kiln
{
class ZipFile;
}

// Compacts a pack's sample folder into the archive "samples.tlsample" (entries stored, so the sampler
// streams them in place), or expands the archive into loose files again, on the pool under message 34;
// then rewrites the sample references of the pack's presets and of the groups they use.
//
// The originals go last: the loose files only once the archive has been read back with every entry whole
// and every reference has been rewritten, the archive only once each of its entries is a loose file and
// every reference has been rewritten. A failure removes what the job made and nothing else, and a
// folder whose files cannot all be told apart by name (letter case ignored, as the sampler finds
// entries) is left alone.
//
// Only the pack's own samples move: those its import recorded (every file of the folder for a pack
// without a record). Presets and groups outside the pack, and the instrument's loaded sounds, are not
// rewritten; a loose file one of them names is not compacted, and an archive one of them names outlives
// its expansion, so that they, and the next state a host saves, still find every sample.
class QVLibraryManager::ArchiveSamplesJob : public Job
{
public:
    // On the message thread: the folder, the pack's preset files, its record and the samples the
    // instrument plays are taken now, so the job does not depend on the pack list while it runs.
    ArchiveSamplesJob (QVLibraryManager& manager, juce::File sampleFolder,
                       std::vector<juce::File> presetFiles, std::optional<juce::StringArray> installedSamples,
                       std::set<juce::String> playedSamples, bool archived);
    ~ArchiveSamplesJob() override;

    JobStatus runJob() override;

    // The file moves; false leaves the folder as it was.
    bool archiveFiles();
    bool extractFiles();

    // A stored reference after the move: to a file that went into the archive, the entry of the archive;
    // to an entry that came out, the loose file. Any other reference stays as it is.
    juce::String getArchivedPath (const juce::String& reference) const;
    juce::String getExpandedPath (const juce::String& reference) const;

private:
    // One entry of the archive to write: a loose file, or an entry of the archive already there.
    struct Member
    {
        juce::String name;
        juce::File file;     // the loose file, if it is one
        int entryIndex = -1; // else its entry in the archive already there
        juce::int64 size = 0;
        juce::Time time;
    };

    bool collectMembers (std::vector<Member>& members);
    std::unique_ptr<juce::InputStream> openMember (const Member& member) const;
    bool writeArchive (const std::vector<Member>& members);
    bool isWrittenWhole (const juce::File& archive, const std::vector<Member>& members) const;

    // Full paths of the samples that presets and groups outside the pack name; false when stopped.
    bool collectOutsideNames();
    bool isNamedOutside (const juce::File& file) const;
    bool isArchiveNamedOutside() const;
    bool isMember (const juce::File& looseFile) const;

    // Whether every preset and group that needed a change was written.
    bool rewriteReferences();
    bool rewriteSound (juce::XmlElement& sound) const;
    bool rewriteGroup (const juce::String& groupName) const;

    // On the message thread, once the references are rewritten: the originals nothing plays any more.
    struct Originals
    {
        bool archived = false;
        juce::File sampleFolder;
        juce::File archiveFile;
        juce::Array<juce::File> looseFiles;
        bool keepArchive = false;
    };

    static void removeOriginals (const Originals& originals, const std::set<juce::String>& playedSamples);
    void addProgress (double amount);

    // Lets the manager take requests for the folder again; once.
    void releaseFolder();

    const juce::File sampleFolder;
    const juce::File archiveFile;
    const juce::File libraryRoot;
    const std::vector<juce::File> presetFiles;
    const std::optional<juce::StringArray> installedSamples;
    const juce::File userPresetsFolder;
    const juce::File importedPresetsFolder;
    const juce::File groupsFolder;
    const bool archived;
    std::atomic<double>& progress;
    const QVGroupManager& groupManager;
    const juce::WeakReference<QVLibraryManager> weakOwner;

    std::unique_ptr<kiln::ZipFile> existingArchive;
    bool folderReleased = false;

    // Samples named outside the pack, by full path: the played ones at the start, then what is on disk.
    std::set<juce::String> outsideNames;

    // Compacting: full path of each loose file that is now in the archive, with its entry's name.
    std::unordered_map<juce::String, juce::String> archivedNames;
    juce::Array<juce::File> looseFiles;

    // Expanding: each entry name in lower case, with the name of the file it became.
    std::unordered_map<juce::String, juce::String> expandedNames;
    juce::Array<juce::File> createdFiles;
};
