#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "library/QVLibraryManager.h"

// What one move of the sample library made, shared by its jobs and the message thread. The move job
// lists each copy the moment the copy exists, so that whoever ends the move can remove exactly those.
struct QVLibraryManager::TransferOutcome
{
    struct Copy
    {
        juce::File source;
        juce::File copy;
    };

    // Every listed file has its complete copy.
    bool isComplete() const;

    // A file could not be copied, and the copies made before it are gone again.
    bool hasFailed() const;

    // What message 18 tells the user when the move failed: the file or folder it stopped at.
    juce::String getFailure() const;

    // Deletes the copies and then the folders made for them, once those are empty; what was at the
    // target before the move stays. Any thread.
    void removeCopies();

    // Deletes the source of every copy (and of every file the target already held identically) that is
    // still there whole; a link goes as a link, never what it leads to. Any thread.
    void removeSources();

    mutable std::mutex mutex;
    std::vector<Copy> copies;
    std::vector<Copy> matches;              // the target held the same file already
    std::vector<juce::File> createdFolders; // each after the folder it lies in
    bool complete = false;
    bool failed = false;
    juce::String failure;
};

// Copies every sample file of the library (audio files of the registered formats, whatever the letter
// case of their extension, and sample archives) to the same relative place in the target. Links are
// never followed: a link to a folder, or one named like a sample, is made again at the target as a link
// to the same place (re-based when that lies in the library), so nothing it leads to is ever copied or
// deleted. A file the target already holds with the same bytes counts as copied. Nothing at the target
// is ever replaced and nothing in the library is deleted here: a file that cannot be copied, or a stop,
// removes the copies made so far; a complete copy closes message 31 with Yes, and the message thread
// decides whether the library moves.
class QVLibraryManager::LibraryTransferJob : public Job
{
public:
    class Cleanup;

    // On the message thread: the library's location and the extensions to move are taken now.
    LibraryTransferJob (QVLibraryManager& manager, juce::File target,
                        std::shared_ptr<TransferOutcome> outcome);

    JobStatus runJob() override;

    // The sample files below the folder at any depth, in the order the walk finds them, with the links
    // that move as links; never anything behind a link.
    static juce::Array<juce::File> listSampleFiles (const juce::File& folder,
                                                    const juce::StringArray& extensions);

    // Texts of message 18: what went wrong, then the path.
    static juce::String describeFailure (const juce::String& what, const juce::File& file);

    // The extensions (lower case, with the dot) of every registered format and of sample archives.
    static juce::StringArray getSampleExtensions (juce::AudioFormatManager& formats);

private:
    enum class Copied
    {
        done,
        failed,
        stopped
    };

    Copied copyFile (const juce::File& from, const juce::File& to);
    Copied copyLink (const juce::File& from, const juce::File& to);
    bool createFolder (const juce::File& folder);
    JobStatus fail (const juce::String& failure);

    const juce::File source;
    const juce::File target;
    const std::shared_ptr<TransferOutcome> outcome;
    std::atomic<double>& progress;
    const juce::StringArray extensions;
    juce::String failureText; // why the last copy failed
};

// What a move leaves behind, deleted on the pool: the library's old files once the index records the
// new location, or the copies of a move that did not become the location.
class QVLibraryManager::LibraryTransferJob::Cleanup : public Job
{
public:
    Cleanup (QVLibraryManager& manager, std::shared_ptr<TransferOutcome> outcome, bool removeSources);

    JobStatus runJob() override;

private:
    const std::shared_ptr<TransferOutcome> outcome;
    const bool removeSources;
};
