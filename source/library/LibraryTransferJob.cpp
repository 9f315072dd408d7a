#include "library/LibraryTransferJob.h"

#include <algorithm>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/PathResolver.h"
#include "kiln/RegularFile.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackArchive.h"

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

juce::String QVLibraryManager::TransferOutcome::getFailure() const
{
    const std::scoped_lock sl (mutex);
    return failure;
}

void QVLibraryManager::TransferOutcome::removeSources()
{
    const std::scoped_lock sl (mutex);

    // A copy that has gone or changed since it was made leaves its source where it is. Deleting a link
    // removes the link itself.
    for (const auto* list : { &copies, &matches })
        for (const auto& c : *list)
            if (c.source.isSymbolicLink() ? c.copy.isSymbolicLink()
                                          : (c.copy.existsAsFile() && !c.copy.isSymbolicLink() &&
                                             c.copy.getSize() == c.source.getSize()))
                c.source.deleteFile();

    copies.clear();
    matches.clear();
}

//==============================================================================
QVLibraryManager::LibraryTransferJob::LibraryTransferJob (QVLibraryManager& manager, juce::File targetFolder,
                                                          std::shared_ptr<TransferOutcome> result)
    : Job (transferJobName, manager), source (manager.getIndex().getLibraryPath().getLocalFile()),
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

    // Extensions are compared ignoring case: "KICK.WAV" is a sample as much as "kick.wav" is. A link is
    // never walked through: what it leads to may lie outside the library, and must not be deleted with
    // the library's old files.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        const auto isSample = extensions.contains (file.getFileExtension().toLowerCase());

        if (file.isSymbolicLink() ? (entry.isDirectory() || isSample) : (!entry.isDirectory() && isSample))
            files.add (file);
    }

    return files;
}

juce::String QVLibraryManager::LibraryTransferJob::describeFailure (const juce::String& what,
                                                                    const juce::File& file)
{
    return "Failed to move the library. " + what + ":\r\n\r\n" + file.getFullPathName();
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

        if (destination == juce::File())
            return fail (describeFailure ("This file could not be copied", file));

        if (!createFolder (destination.getParentDirectory()))
            return fail (
                describeFailure ("This folder could not be created", destination.getParentDirectory()));

        switch (file.isSymbolicLink() ? copyLink (file, destination) : copyFile (file, destination))
        {
            case Copied::done:
                break;
            case Copied::failed:
                return fail (failureText);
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

juce::ThreadPoolJob::JobStatus QVLibraryManager::LibraryTransferJob::fail (const juce::String& failure)
{
    // A move with a file left behind would break every reference to that file: nothing moves.
    outcome->removeCopies();

    {
        const std::scoped_lock sl (outcome->mutex);
        outcome->failed = true;
        outcome->failure = failure;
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
    failureText = describeFailure ("This file could not be copied", from);

    if (!kiln::RegularFile::isRegularFile (from))
        return Copied::failed;

    juce::FileInputStream input (from);

    if (!input.openedOk())
        return Copied::failed;

    // Never over a file that was there: the copy is a new file or none. One with the same bytes is the
    // copy already (an earlier move, or the user's own copy), and stays whatever becomes of the move.
    switch (QVPackArchive::createNewFile (to))
    {
        case QVPackArchive::Creation::made:
            break;
        case QVPackArchive::Creation::taken:
        {
            if (!to.isSymbolicLink() && kiln::RegularFile::isRegularFile (to))
            {
                juce::FileInputStream existing (to);

                if (existing.openedOk() && QVPackArchive::haveSameBytes (input, existing))
                {
                    const std::scoped_lock sl (outcome->mutex);
                    outcome->matches.push_back ({ from, to });
                    return Copied::done;
                }
            }

            failureText = describeFailure ("A different file is already at", to);
            return Copied::failed;
        }
        case QVPackArchive::Creation::failed:
            return Copied::failed;
    }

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

QVLibraryManager::LibraryTransferJob::Copied
QVLibraryManager::LibraryTransferJob::copyLink (const juce::File& from, const juce::File& to)
{
    failureText = describeFailure ("This link could not be copied", from);

    // Where it leads, as the new link is to lead: the same place outside the library, the same place in
    // the moved library inside it. A relative link within the library moves with what it names.
    const auto text = from.getNativeLinkedTarget();

    if (!kiln::PathResolver::isPathText (text))
        return Copied::failed;

    const auto absolute = juce::File::isAbsolutePath (text);
    const auto reached = absolute ? juce::File (text) : from.getParentDirectory().getChildFile (text);
    const auto inside = reached == source || kiln::PathResolver::isInside (reached, source);
    auto newText = text;

    if (inside && absolute)
        newText = reached == source
                      ? target.getFullPathName()
                      : target.getChildFile (reached.getRelativePathFrom (source)).getFullPathName();
    else if (!inside)
        newText = reached.getFullPathName();

    if (to.isSymbolicLink() || to.exists())
    {
        if (to.isSymbolicLink() && to.getNativeLinkedTarget() == newText)
        {
            const std::scoped_lock sl (outcome->mutex);
            outcome->matches.push_back ({ from, to });
            return Copied::done;
        }

        failureText = describeFailure ("A different file is already at", to);
        return Copied::failed;
    }

    if (!juce::File::createSymbolicLink (to, newText, false))
        return Copied::failed;

    const std::scoped_lock sl (outcome->mutex);
    outcome->copies.push_back ({ from, to });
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
