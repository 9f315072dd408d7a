// The library manager's sample files: a pack's samples compacted into one archive and expanded again,
// and the whole sample library moved to another folder.

#include <filesystem>
#include <utility>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVGroupManager.h"
#include "kiln/PathResolver.h"
#include "kiln/RegularFile.h"
#include "kiln/XmlReader.h"
#include "library/ArchiveSamplesJob.h"
#include "library/LibraryTransferJob.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "library/QVPackArchive.h"

namespace
{
// The folder as the file system finds it, through every link on its way; as it stands when that fails.
juce::File getRealFolder (const juce::File& folder)
{
    std::error_code error;
    const auto real = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), error);
    return error ? folder : juce::File (juce::String::fromUTF8 (real.c_str()));
}
} // namespace

//==============================================================================
std::optional<juce::File> QVLibraryManager::getOwnSampleFolder (short packIndex) const
{
    const juce::ScopedLock sl (libraryIndex->getLock());
    const auto* pack = libraryIndex->getPack (packIndex);

    // A pack made in the editor has no folder of its own: an empty name would be "Imported Samples"
    // itself, with every other pack's samples in it.
    if (pack == nullptr || !QVPackArchive::isBareName (pack->sfolder))
        return std::nullopt;

    const juce::File folder (getImportedSamplesFolder().getFullPathName() + "/" + pack->sfolder);

    if (!folder.isDirectory() || folder.isSymbolicLink())
        return std::nullopt;

    // Another pack's presets would keep pointing at files that leave.
    for (const auto& other : libraryIndex->getPacks())
        if (other.get() != pack && other->sfolder.equalsIgnoreCase (pack->sfolder))
            return std::nullopt;

    return folder;
}

bool QVLibraryManager::isPackUsingArchivedSamples (short packIndex) const
{
    const auto folder = getOwnSampleFolder (packIndex);

    if (!folder.has_value())
        return false;

    // Files others put beside the pack's own do not count: archived once none of its own is loose.
    if (const auto& installed = libraryIndex->getPack (packIndex)->installed)
    {
        if (!kiln::RegularFile::isRegularFile (folder->getChildFile (sampleArchiveName)))
            return false;

        return std::none_of (installed->samples.begin(), installed->samples.end(),
                             [&] (const juce::String& path)
                             { return kiln::PathResolver::resolveBelow (*folder, path).existsAsFile(); });
    }

    const auto files =
        folder->findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    return files.size() == 1 && files.getReference (0).getFileName() == sampleArchiveName;
}

void QVLibraryManager::setPackUsingArchivedSamples (short packIndex, bool archived)
{
    if (archived == isPackUsingArchivedSamples (packIndex))
        return;

    const auto folder = getOwnSampleFolder (packIndex);

    // One job per folder at a time, and none while the library moves: the move lists the files once.
    if (!folder.has_value() || isShutDown || transferRunning ||
        archiveJobFolders.count (folder->getFullPathName()) > 0)
        return;

    std::vector<juce::File> presetFiles;
    std::optional<juce::StringArray> installedSamples;

    {
        const juce::ScopedLock sl (libraryIndex->getLock());
        const auto& pack = *libraryIndex->getPack (packIndex);

        for (const auto& id : pack.presets)
            if (const auto file = libraryIndex->getPresetFile (id))
                presetFiles.push_back (*file);

        if (pack.installed.has_value())
            installedSamples = pack.installed->samples;
    }

    archiveJobFolders.insert (folder->getFullPathName());
    archiveProgress = 0.0;
    addJob (std::make_unique<ArchiveSamplesJob> (*this, *folder, std::move (presetFiles),
                                                 std::move (installedSamples), getPlayedSamples(), archived));
}

std::set<juce::String> QVLibraryManager::getPlayedSamples() const
{
    std::set<juce::String> played;
    auto& state = manager.getCurrentState();

    for (int i = 0; i < QVState::numLayers; ++i)
        state.getLayer (i).forEachSound (
            [&played] (const QVSamplerSound* sound)
            {
                for (int s = 0; s < sound->getNumSamples(); ++s)
                    played.insert (sound->getSample (s).location.getFullPathName());
            });

    // An undo brings a state back as it was stored, and a paste the copied layer: with the paths they
    // named then.
    const auto root = libraryIndex->getLibraryPath().getLocalFile();
    const auto addStored = [&] (const juce::XmlElement& document)
    {
        QVPackArchive::forEachSampleReference (
            document,
            [&] (const juce::String& reference)
            {
                if (const auto file = QVGroupManager::resolveSamplePath (reference, root).getLocalFile();
                    file != juce::File())
                    played.insert (file.getFullPathName());
            });
    };

    manager.getUndoHistory().forEachSnapshot (addStored);

    if (const auto* copied = manager.getLayerClipboard())
        if (const auto* sounds = copied->getChildByName ("Sounds"))
            addStored (*sounds);

    return played;
}

//==============================================================================
void QVLibraryManager::setLibraryPath (kiln::File location)
{
    const auto target = location.getLocalFile();
    const auto current = libraryIndex->getLibraryPath().getLocalFile();

    if (target == current || !target.exists() || transferRunning || !archiveJobFolders.empty())
        return;

    const auto realTarget = getRealFolder (target);
    const auto realCurrent = getRealFolder (current);

    if (realTarget == realCurrent)
        return;

    // Copies inside the library would be listed and moved again; a library inside the new location
    // would end up inside itself.
    if (kiln::PathResolver::isInside (realTarget, realCurrent) ||
        kiln::PathResolver::isInside (realCurrent, realTarget))
    {
        showLocationFailure (LibraryTransferJob::describeFailure (
            "It cannot move into a folder inside it, nor into a folder it lies in", target));
        return;
    }

    // An import writes where the library was when it started.
    if (isImporting())
    {
        manager.getPopupController().addPopupMessage (QVPopupType::waitForDownloads, {}, {}, nullptr);
        return;
    }

    const auto text = "Old sample library location:\r\n" + libraryIndex->getLibraryPath().getFullPathName() +
                      "\r\n\r\nNew sample library location:\r\n" + target.getFullPathName();

    manager.getPopupController().addPopupMessage (
        QVPopupType::transferLibrary, text,
        [weak = weakSelf, target] (int result)
        {
            if (weak != nullptr && result != QVPopupController::resultNo)
                weak->startLibraryTransfer (target);
        },
        nullptr);
}

bool QVLibraryManager::deferWhileMoving (std::function<void()> call)
{
    if (!transferRunning)
        return false;

    afterLibraryMove.push_back (std::move (call));
    return true;
}

bool QVLibraryManager::isImporting() const
{
    return packImportsRunning > 0 || manager.getGroupManager().isImporting();
}

void QVLibraryManager::showLocationFailure (const juce::String& text)
{
    manager.getPopupController().addPopupMessage (QVPopupType::libraryLocationFailed, text, {}, nullptr);
}

void QVLibraryManager::startLibraryTransfer (const juce::File& target)
{
    if (isShutDown || transferRunning)
        return;

    // Started while the question was open.
    if (isImporting())
    {
        manager.getPopupController().addPopupMessage (QVPopupType::waitForDownloads, {}, {}, nullptr);
        return;
    }

    // The imports go there after the move; without that folder the library cannot work there.
    const auto importedSamples = target.getChildFile ("Imported Samples");

    if (!importedSamples.isDirectory() && !importedSamples.createDirectory())
    {
        showLocationFailure (
            LibraryTransferJob::describeFailure ("This folder could not be created", importedSamples));
        return;
    }

    auto outcome = std::make_shared<TransferOutcome>();
    transferRunning = true;
    transferProgress = 0.0;
    addJob (std::make_unique<LibraryTransferJob> (*this, target, outcome));

    // Shown now, on this thread, so the job's closing request always finds it.
    manager.getPopupController().addPopupMessage (
        QVPopupType::transferringLibrary, {},
        [weak = weakSelf, target, outcome] (int result)
        {
            if (weak != nullptr)
                weak->finishLibraryTransfer (result, target, outcome);
        },
        &transferProgress);
}

void QVLibraryManager::finishLibraryTransfer (int result, const juce::File& target,
                                              const std::shared_ptr<TransferOutcome>& outcome)
{
    // Closed by the user (Ok, Cancel) or by the job itself: either way the job ends before its work is
    // judged, and one stopped part way has already removed its copies.
    removeJobs (transferJobName);
    transferRunning = false;

    concludeLibraryTransfer (result, target, outcome);

    // Imports asked for meanwhile start now, wherever the library ended up.
    for (auto& call : std::exchange (afterLibraryMove, {}))
        call();
}

void QVLibraryManager::concludeLibraryTransfer (int result, const juce::File& target,
                                                const std::shared_ptr<TransferOutcome>& outcome)
{
    if (outcome->hasFailed())
    {
        showLocationFailure (outcome->getFailure());
        return;
    }

    if (!outcome->isComplete())
        return;

    if (result != QVPopupController::resultYes)
    {
        // Cancelled after the last copy was made: the library stays, its copies go.
        addJob (std::make_unique<LibraryTransferJob::Cleanup> (*this, outcome, false));
        return;
    }

    auto& content = *libraryIndex;
    const auto previous = content.getLibraryPath();
    const auto playedSounds = storeSoundsPlayedFrom (previous.getLocalFile());
    content.replaceLibraryPath (kiln::File (target));
    content.saveContent();
    content.flushPendingSave();

    // The old files go only once the index on disk names the new location: otherwise the next start
    // would look for the samples where they no longer are.
    const auto index = kiln::XmlReader::parseFile (content.getLibraryFile());
    const auto recorded = index != nullptr && index->hasTagName (libraryRootTag)
                              ? index->getStringAttribute ("path")
                              : juce::String ("-");
    const auto expected = target == getDefaultLibraryPath() ? juce::String() : target.getFullPathName();

    if (recorded != expected)
    {
        content.replaceLibraryPath (previous);
        content.saveContent();
        addJob (std::make_unique<LibraryTransferJob::Cleanup> (*this, outcome, false));
        showLocationFailure (LibraryTransferJob::describeFailure ("Its new location could not be saved in",
                                                                  content.getLibraryFile()));
        return;
    }

    // Before the old files go: the loaded sounds still name them.
    reloadSounds (playedSounds);
    addJob (std::make_unique<LibraryTransferJob::Cleanup> (*this, outcome, true));

    if (onLibraryPathChanged)
        onLibraryPathChanged();
}

QVLibraryManager::StoredSounds QVLibraryManager::storeSoundsPlayedFrom (const juce::File& folder) const
{
    StoredSounds stored;
    auto& state = manager.getCurrentState();

    for (int i = 0; i < QVState::numLayers; ++i)
    {
        const auto& layer = state.getLayer (i);
        auto inside = false;

        layer.forEachSound (
            [&] (const QVSamplerSound* sound)
            {
                for (int s = 0; s < sound->getNumSamples() && !inside; ++s)
                    inside = kiln::PathResolver::isInside (sound->getSample (s).file, folder);
            });

        if (!inside)
            continue;

        auto sounds = std::make_unique<juce::XmlElement> ("Sounds");
        layer.saveSounds (*sounds);
        stored.emplace_back (i, std::move (sounds));
    }

    return stored;
}

void QVLibraryManager::reloadSounds (const StoredSounds& sounds)
{
    auto& state = manager.getCurrentState();

    for (const auto& [index, element] : sounds)
    {
        auto& layer = state.getLayer (index);
        layer.installSounds (layer.buildSounds (*element), &manager.getProcessor().getCallbackLock());
    }
}
