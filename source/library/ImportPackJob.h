#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library/QVLibraryManager.h"

class QVGroupManager;

namespace kiln
{
class ZipFile;
}

// What one import made on disk and the pack it built, handed to the message thread at its end. A
// failure, or an instrument gone before the pack could join its library, removes exactly what is listed
// here: files and groups this import created, and folders it created once they are empty.
struct QVLibraryManager::ImportResult
{
    bool success = false;
    bool download = false;
    juce::String id;
    std::unique_ptr<Pack> pack;

    std::vector<juce::File> createdFiles;
    std::vector<std::pair<juce::String, juce::File>> importedGroups; // names with their files
    std::vector<juce::File> createdFolders;                          // each after the folder it lies in

    // Names kept from other imports while this one runs.
    juce::String reservedPackName;
    juce::StringArray reservedGroupNames;
    juce::String reservedSampleFolder;

    // Groups leave through the group manager when there still is one, else only their files go.
    void rollBack (QVGroupManager* groups);
};

// Installs one pack archive into the library on the pool: samples into the pack's folder of "Imported
// Samples", presets into its folder of imported presets, pictures into the image cache and groups
// through the group manager, under names that nothing else uses. Every name and number in the archive
// is checked before it names a file; a reference to anything the archive did not bring becomes empty.
class QVLibraryManager::ImportPackJob : public Job
{
public:
    // On the message thread: takes what the job needs of the manager and the group manager now.
    ImportPackJob (QVLibraryManager& manager, const juce::URL& source, juce::String id, juce::String name);
    ~ImportPackJob() override;

    JobStatus runJob() override;

    // Remote archives are downloaded to a temporary file, never larger than this.
    static constexpr juce::int64 maxDownloadBytes = (juce::int64)8 << 30;

private:
    enum class Outcome
    {
        installed,
        failed,       // with message 3
        failedQuietly // stopped, or a message of its own already raised
    };

    Outcome install (ImportResult& result);

    // Makes the folder with any missing folders above it, each listed as made by this import.
    static bool createFolder (const juce::File& folder, ImportResult& result);
    Outcome openArchive();
    Outcome fetch (juce::TemporaryFile& file);
    Outcome reserveNames (const juce::XmlElement& groups, ImportResult& result);

    // A sample folder of this install's own: made new, never one that exists or that a pack names.
    bool createSampleFolder (ImportResult& result);
    Outcome installPicture (const juce::String& entryName, ImportResult& result, bool isCover, Pack& pack);
    Outcome installSamples (const juce::XmlElement& sounds, ImportResult& result);
    Outcome installGroups (juce::XmlElement& groups, ImportResult& result);
    Outcome installPresets (const juce::XmlElement& presets, ImportResult& result, Pack& pack);

    // A sample reference of the archive as a path below the library: the file this import installed
    // for that sample number, or empty for any other value.
    juce::String resolveReference (const juce::String& value) const;

    bool isGroupKnown (const juce::String& groupName) const;
    bool isGroupNameTaken (const juce::String& groupName) const;
    int findEntry (const juce::String& entryName) const;
    void addProgress (double amount);

    const juce::URL source;
    const juce::String id;
    juce::String name; // the pack's own once its description is read; the text of messages 3 and 5
    const bool download;
    std::atomic<double>& progress;

    const juce::File importedPresetsFolder;
    const juce::File importedSamplesFolder;
    const juce::File imageCacheFolder;
    const juce::File libraryRoot;
    const juce::File groupsFolder;
    const IdSet knownGroupsAtStart;
    QVGroupManager& groupManager;
    const juce::WeakReference<QVLibraryManager> weakOwner;

    std::unique_ptr<juce::TemporaryFile> downloaded;
    std::unique_ptr<kiln::ZipFile> archive;
    std::unordered_map<juce::String, int> entries; // name to index, the first of a name
    std::vector<juce::File> installedSamples;      // by sample number; empty where none was installed
    IdSet installedGroups;
    juce::File presetFolder;
    juce::File sampleFolder;
};
