#include "library/LibraryTransferJob.h"

#include <algorithm>

#include "core/QVManager.h"
#include "kiln/PathResolver.h"
#include "kiln/RegularFile.h"
#include "library/QVPackArchive.h"
#include "library/QVPopupController.h"

//==============================================================================
bool QVLibraryManager::TransferOutcome::isComplete() const
{
    const std::scoped_lock sl (mutex);
    return complete;
}

bool QVLibraryManager::TransferOutcome::hasFailed() const
{
    const std::scoped_lock sl (mutex);
    return failed;
}

void QVLibraryManager::TransferOutcome::removeCopies()
{
    const std::scoped_lock sl (mutex);

    for (auto c = copies.rbegin(); c != copies.rend(); ++c)
        c->copy.deleteFile();

    // Deleting a folder as a file removes it only while it is empty: what others put there stays.
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder)
        if (folder->isDirectory())
            folder->deleteFile();

    copies.clear();
    createdFolders.clear();
    complete = false;
}

void QVLibraryManager::TransferOutcome::removeSources()
{
    const std::scoped_lock sl (mutex);

    // A copy that has gone or changed since it was made leaves its source where it is.
    for (const auto& c : copies)
        if (c.copy.existsAsFile() && c.copy.getSize() == c.source.getSize())
            c.source.deleteFile();

    copies.clear();
}

//==============================================================================
QVLibraryManager::LibraryTransferJob::LibraryTransferJob (QVLibraryManager& manager, juce::File targetFolder,
                                                          std::shared_ptr<TransferOutcome> result)
    : Job (transferJobName, manager), source (manager.libraryPath.getLocalFile()),
      target (std::move (targetFolder)), outcome (std::move (result)), progress (manager.transferProgress),
      extensions (getSampleExtensions (manager.manager.getFormatManager()))
{
}

juce::StringArray
QVLibraryManager::LibraryTransferJob::getSampleExtensions (juce::AudioFormatManager& formats)
{
    juce::StringArray found;

    for (const auto& pattern : juce::StringArray::fromTokens (formats.getWildcardForAllFormats(), ";", {}))
        if (pattern.startsWith ("*."))
            found.addIfNotAlreadyThere (pattern.substring (1).toLowerCase());

    found.addIfNotAlreadyThere (".tlsample");
    return found;
}

juce::Array<juce::File>
QVLibraryManager::LibraryTransferJob::listSampleFiles (const juce::File& folder,
                                                       const juce::StringArray& extensions)
{
    juce::Array<juce::File> files;

    // Extensions are compared ignoring case: "KICK.WAV" is a sample as much as "kick.wav" is.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        if (extensions.contains (entry.getFile().getFileExtension().toLowerCase()))
            files.add (entry.getFile());

    return files;
}

juce::ThreadPoolJob::JobStatus QVLibraryManager::LibraryTransferJob::runJob()
{
    progress = 0.0;

    const auto files = listSampleFiles (source, extensions);

    for (int i = 0; i < files.size(); ++i)
    {
        if (shouldExit())
        {
            outcome->removeCopies();
            return jobHasFinished;
        }

        const auto& file = files.getReference (i);
        const auto destination = kiln::PathResolver::resolveBelow (target, file.getRelativePathFrom (source));

        if (destination == juce::File() || !createFolder (destination.getParentDirectory()))
            return fail();

        switch (copyFile (file, destination))
        {
            case Copied::done:
                break;
            case Copied::failed:
                return fail();
            case Copied::stopped:
                outcome->removeCopies();
                return jobHasFinished;
        }

        progress = (double)(i + 1) / (double)files.size();
    }

    progress = 1.0;

    {
        const std::scoped_lock sl (outcome->mutex);
        outcome->complete = true;
    }

    owner.manager.getPopupController().removePopupMessage (QVPopupType::transferringLibrary,
                                                           QVPopupController::resultYes);
    return jobHasFinished;
}

juce::ThreadPoolJob::JobStatus QVLibraryManager::LibraryTransferJob::fail()
{
    // A move with a file left behind would break every reference to that file: nothing moves.
    outcome->removeCopies();

    {
        const std::scoped_lock sl (outcome->mutex);
        outcome->failed = true;
    }

    owner.manager.getPopupController().removePopupMessage (QVPopupType::transferringLibrary,
                                                           QVPopupController::resultNo);
    return jobHasFinished;
}

bool QVLibraryManager::LibraryTransferJob::createFolder (const juce::File& folder)
{
    const std::scoped_lock sl (outcome->mutex);
    return QVPackArchive::createFolders (folder, outcome->createdFolders);
}

QVLibraryManager::LibraryTransferJob::Copied
QVLibraryManager::LibraryTransferJob::copyFile (const juce::File& from, const juce::File& to)
{
    if (!kiln::RegularFile::isRegularFile (from))
        return Copied::failed;

    juce::FileInputStream input (from);

    // Never over a file that was there: the copy is a new file or none.
    if (!input.openedOk() || QVPackArchive::createNewFile (to) != QVPackArchive::Creation::made)
        return Copied::failed;

    {
        const std::scoped_lock sl (outcome->mutex);
        outcome->copies.push_back ({ from, to });
    }

    constexpr int chunkSize = 65536;
    juce::HeapBlock<char> buffer (chunkSize);
    juce::int64 copied = 0;

    {
        juce::FileOutputStream output (to, 0);

        if (output.failedToOpen())
            return Copied::failed;

        // Checked between pieces, so that a cancel does not wait for a large file.
        for (;;)
        {
            if (shouldExit())
                return Copied::stopped;

            const auto got = input.read (buffer.get(), chunkSize);

            if (got <= 0)
                break;

            if (!output.write (buffer.get(), (size_t)got))
                return Copied::failed;

            copied += got;
        }

        // On the disk before any source may go.
        output.flush();

        if (output.getStatus().failed() || input.getStatus().failed())
            return Copied::failed;
    }

    // A write cut short (a full disk) is not always reported by the stream; the sizes tell.
    if (copied != input.getTotalLength() || to.getSize() != copied)
        return Copied::failed;

    to.setLastModificationTime (from.getLastModificationTime());
    return Copied::done;
}

//==============================================================================
QVLibraryManager::LibraryTransferJob::Cleanup::Cleanup (QVLibraryManager& manager,
                                                        std::shared_ptr<TransferOutcome> result, bool sources)
    : Job (transferCleanupJobName, manager), outcome (std::move (result)), removeSources (sources)
{
}

juce::ThreadPoolJob::JobStatus QVLibraryManager::LibraryTransferJob::Cleanup::runJob()
{
    if (removeSources)
        outcome->removeSources();
    else
        outcome->removeCopies();

    return jobHasFinished;
}
