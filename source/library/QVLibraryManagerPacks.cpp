// The packs of the library manager: the current pack's look, removal, and the start and end of pack
// archive export and import.

#include <algorithm>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "groups/QVGroupManager.h"
#include "kiln/PathResolver.h"
#include "kiln/RegularFile.h"
#include "kiln/ZipFile.h"
#include "library/ExportPackJob.h"
#include "library/ImportPackJob.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "library/QVPackArchive.h"
#include "library/QVPackPictures.h"
#include "library/QVPresetHeaderCache.h"
#include "resources/QVImages.h"

namespace
{
// A direct child of the folder of that name, joined as text so that no name reaches another folder.
std::optional<juce::File> getChildOf (const juce::File& folder, const juce::String& name)
{
    if (!QVPackArchive::isBareName (name))
        return std::nullopt;

    return juce::File (folder.getFullPathName() + "/" + name);
}
} // namespace

//==============================================================================
bool QVLibraryManager::deletePresetOfRemovedPack (const juce::String& presetId)
{
    const auto file = libraryIndex->getPresetFile (presetId);

    // An id that leads out of its folder names no file: nothing is deleted for it.
    if (!file.has_value() || (file->existsAsFile() && !file->deleteFile()))
        return false;

    // A pack of the same name imported later must not be filtered by what this one held.
    QVPresetHeaderCache::forget (presetId);

    libraryIndex->erasePresetEntries (presetId, true);
    return true;
}

std::array<juce::String, 4> QVLibraryManager::readPresetGroupNames (const juce::File& file, bool headerOnly)
{
    const auto root =
        headerOnly ? QVPackArchive::parseDocumentHeader (file) : QVPackArchive::parseDocument (file);

    std::array<juce::String, 4> names;

    if (root != nullptr && root->hasTagName (presetRootTag))
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = root->getStringAttribute ("g" + juce::String ((int)i));

    return names;
}

std::array<juce::String, 4> QVLibraryManager::getPresetGroupNames (const juce::String& presetId) const
{
    if (const auto file = libraryIndex->getPresetFile (presetId))
        return readPresetGroupNames (*file, false);

    return {};
}

void QVLibraryManager::removePack (short index, bool removeUserContent)
{
    auto& content = *libraryIndex;

    if (index < 0 || index >= (short)content.getNumPacks())
        return;

    const juce::ScopedLock sl (content.getLock());
    const auto* pack = content.getPack (index);

    // Only groups its import installed: a preset may name a group the user had before the pack came.
    // A pack without a record of its install keeps every group.
    auto candidateGroups = pack->installed.has_value() ? pack->installed->groups : IdSet();
    juce::Array<juce::File> presetFolders;

    for (const auto& id : IdSet (pack->presets))
    {
        const auto imported = !id.startsWith ("U");

        if (!imported && !removeUserContent)
            continue;

        if (const auto file = content.getPresetFile (id); imported && file.has_value())
            presetFolders.addIfNotAlreadyThere (file->getParentDirectory());

        deletePresetOfRemovedPack (id);
    }

    const auto& importedPresetsFolder = content.getImportedPresetsFolder();

    if (const auto folder = getChildOf (importedPresetsFolder, pack->name))
        presetFolders.addIfNotAlreadyThere (*folder);

    // A pack's folder of imported presets goes once it is empty: a file it did not install stays.
    for (const auto& folder : presetFolders)
        if (folder.getParentDirectory() == importedPresetsFolder && folder.isDirectory())
            folder.deleteFile();

    if (removeUserContent)
        removeInstalledSamples (*pack);

    for (const auto& picture : { pack->icon.file, pack->cover.file })
        packPictures->deletePictureUnlessShown (pack, picture);

    content.erasePack (index);

    // A group stays while any preset left on disk names it, a user preset outside every pack included.
    if (!candidateGroups.empty())
    {
        const auto keepUsed = [&] (const juce::String& id)
        {
            if (const auto file = content.getPresetFile (id))
                for (const auto& group : readPresetGroupNames (*file, true))
                    candidateGroups.erase (group);
        };

        for (const auto& other : content.getPacks())
            for (const auto& id : other->presets)
                keepUsed (id);

        for (const auto& id : content.getUserPresets())
            keepUsed (id);

        for (const auto& group : candidateGroups)
            manager.getGroupManager().removeGroup (group);
    }

    browsingState->packRemoved (index);
    listeners.call (&Listener::packsUpdated);
    content.saveContent();
}

void QVLibraryManager::removeInstalledSamples (const Pack& pack)
{
    // Without a record nothing in the folder is known to be the pack's: an earlier install, a group
    // archive or the user may have put files there that presets still play.
    if (!pack.installed.has_value())
        return;

    // Another pack keeping its samples in the same folder may list files of the same names.
    const auto& packs = libraryIndex->getPacks();
    const auto shared =
        std::any_of (packs.begin(), packs.end(),
                     [&] (const auto& other)
                     { return other.get() != &pack && other->sfolder.equalsIgnoreCase (pack.sfolder); });

    const auto folder = getChildOf (getImportedSamplesFolder(), pack.sfolder);

    if (shared || !folder.has_value() || !folder->isDirectory() || folder->isSymbolicLink())
        return;

    std::set<juce::String> names; // in lower case, as the sampler finds entries
    juce::Array<juce::File> folders;

    for (const auto& path : pack.installed->samples)
    {
        const auto file = kiln::PathResolver::resolveBelow (*folder, path);

        if (file == juce::File())
            continue;

        names.insert (file.getFileName().toLowerCase());

        if (file.existsAsFile() || file.isSymbolicLink())
            file.deleteFile();

        for (auto f = file.getParentDirectory(); f != *folder && kiln::PathResolver::isInside (f, *folder);
             f = f.getParentDirectory())
            folders.addIfNotAlreadyThere (f);
    }

    // The archive its samples were compacted into goes with them, unless it holds anything else.
    const auto archive = folder->getChildFile (sampleArchiveName);

    if (kiln::RegularFile::isRegularFile (archive))
    {
        auto own = false;

        {
            kiln::ZipFile zip (archive);
            own = zip.getNumEntries() > 0;

            for (int i = 0; own && i < zip.getNumEntries(); ++i)
                own = names.count (zip.getEntryName (i).toLowerCase()) > 0;
        }

        if (own)
            archive.deleteFile();
    }

    // Folders go only once empty: deepest first, the pack's own last.
    std::sort (folders.begin(), folders.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().length() > b.getFullPathName().length(); });
    folders.add (*folder);

    for (const auto& f : folders)
        f.deleteFile();
}

//==============================================================================
juce::Image QVLibraryManager::getCurrentPackCover (int width, int height) const
{
    if (const auto* pack = getCurrentPack(); pack != nullptr && pack->cover.loader)
        return pack->cover.loader (width, height);

    if (const auto* drawable = dynamic_cast<juce::DrawableImage*> (QVImages::getDrawable ("Tessellon_INIT")))
        return drawable->getImage();

    return {};
}

juce::Image QVLibraryManager::getCurrentPackBlurredCover (int width, int height) const
{
    if (const auto* pack = getCurrentPack(); pack != nullptr && pack->blurredCover.loader)
        return pack->blurredCover.loader (width, height);

    return {};
}

float QVLibraryManager::getCurrentPackPanelAlpha() const
{
    if (const auto* pack = getCurrentPack())
        return pack->panelAlpha;

    return 1.0f;
}

//==============================================================================
void QVLibraryManager::exportPack (short packIndex, const juce::File& target,
                                   std::function<void()> onFinished, bool asFlac)
{
    const auto* pack = getPack (packIndex);

    // The old archive is left alone here: the job replaces it only with a complete one.
    if (pack == nullptr || target == juce::File() || target.isDirectory() ||
        !target.getParentDirectory().createDirectory().wasOk())
    {
        manager.getPopupController().addPopupMessage (QVPopupType::exportPackFailed, {}, {}, nullptr);
        return;
    }

    addJob (std::make_unique<ExportPackJob> (*this, *pack, target, std::move (onFinished), asFlac));
}

void QVLibraryManager::showExportProgress()
{
    manager.getPopupController().addPopupMessage (QVPopupType::exporting, {}, {}, &exportProgress);
}

void QVLibraryManager::hideExportProgress()
{
    manager.getPopupController().removePopupMessage (QVPopupType::exporting, QVPopupController::resultNo);
}

//==============================================================================
bool QVLibraryManager::isPackNameTaken (const juce::String& name) const
{
    const juce::ScopedLock sl (libraryIndex->getLock());
    const auto& packs = libraryIndex->getPacks();
    const auto presetPrefix = "I" + name + "/";

    return std::any_of (packs.begin(), packs.end(),
                        [&] (const auto& pack)
                        {
                            return pack->name.equalsIgnoreCase (name) ||
                                   pack->sfolder.equalsIgnoreCase (name) ||
                                   std::any_of (pack->presets.begin(), pack->presets.end(),
                                                [&] (const juce::String& id)
                                                { return id.startsWithIgnoreCase (presetPrefix); });
                        });
}

bool QVLibraryManager::isSampleFolderClaimed (const juce::String& folderName) const
{
    {
        const juce::ScopedLock sl (importNamesLock);

        if (sampleFoldersImporting.count (folderName) > 0)
            return true;
    }

    const juce::ScopedLock sl (libraryIndex->getLock());
    const auto& packs = libraryIndex->getPacks();
    return std::any_of (packs.begin(), packs.end(),
                        [&] (const auto& pack) { return pack->sfolder.equalsIgnoreCase (folderName); });
}

bool QVLibraryManager::claimSampleFolder (const juce::String& folderName)
{
    const juce::ScopedLock sl (importNamesLock);
    return !isSampleFolderClaimed (folderName) && sampleFoldersImporting.insert (folderName).second;
}

void QVLibraryManager::releaseSampleFolder (const juce::String& folderName)
{
    const juce::ScopedLock sl (importNamesLock);
    sampleFoldersImporting.erase (folderName);
}

bool QVLibraryManager::importPack (const juce::URL& source, juce::String id, juce::String name)
{
    // Started during a move, it would install into the library's old place.
    if (deferWhileMoving ([this, source, id, name] { importPack (source, id, name); }))
        return true;

    releaseCachedPack (true, -1);

    if (!isShutDown)
        ++packImportsRunning;

    addJob (std::make_unique<ImportPackJob> (*this, source, std::move (id), std::move (name)));
    return true;
}

void QVLibraryManager::importPackFinished (const std::shared_ptr<ImportResult>& result)
{
    packImportsRunning = std::max (0, packImportsRunning - 1);

    {
        const juce::ScopedLock sl (importNamesLock);
        packNamesImporting.erase (result->reservedPackName);
        sampleFoldersImporting.erase (result->reservedSampleFolder);

        for (const auto& group : result->reservedGroupNames)
            groupNamesImporting.erase (group);
    }

    if (result->success)
    {
        // A pack of that name made in the pack editor while the archive was read.
        if (isPackNameTaken (result->pack->name))
        {
            result->rollBack (&manager.getGroupManager());
            manager.getPopupController().addPopupMessage (QVPopupType::packNameExists, result->pack->name, {},
                                                          nullptr);
        }
        else
        {
            libraryIndex->appendPack (std::move (result->pack));
            listeners.call (&Listener::packsUpdated);

            if (!result->download)
            {
                browsingState->setBrowserFolder (Sounds);
                browsingState->setSelectedPackIndex ((short)(libraryIndex->getNumPacks() - 1));
            }

            libraryIndex->saveContent();

            // Installed as far as it was sound: what it left out is said.
            result->reportLeftOut (manager.getPopupController());
        }
    }

    // A quiet import never showed the loading message, so it closes none.
    if (!result->download)
        manager.getPopupController().removePopupMessage (QVPopupType::loading, QVPopupController::resultNo);
}
