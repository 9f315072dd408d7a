#include "library/QVPackEditing.h"

#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackPictures.h"

QVPackEditing::QVPackEditing (QVLibraryManager& l, kiln::ListenerList<Listener>& list)
    : library (l), listeners (list)
{
}

QVPackEditing::~QVPackEditing() = default;

QVPackEditing::Pack* QVPackEditing::createCachedPack (short index)
{
    if (const auto* pack = library.getIndex().getPack (index))
        cachedPack = std::make_unique<Pack> (*pack);
    else
        cachedPack = std::make_unique<Pack>();

    ++cachedPacksMade;
    listeners.call (&Listener::currentPackChanged);
    return cachedPack.get();
}

void QVPackEditing::cachedPackUpdated()
{
    if (cachedPack != nullptr)
        listeners.call (&Listener::currentPackChanged);
}

void QVPackEditing::applyCachedPackCover (std::uint64_t copyNumber, const juce::File& file)
{
    // Only the copy that asked for it takes it; a copy dropped meanwhile leaves nothing behind.
    if (cachedPack == nullptr || copyNumber != cachedPacksMade)
    {
        file.deleteFile();
        return;
    }

    cachedPack->setCover (file);
    cachedPackUpdated();
}

void QVPackEditing::releaseCachedPack (bool deleteCoverOnDrop, short index)
{
    if (cachedPack == nullptr)
        return;

    auto& content = library.getIndex();
    juce::String fileToDelete;
    const auto apply = index >= 0;
    auto appended = false;

    if (!apply)
    {
        // The picture goes only when nothing else shows it, the pack it was copied from included.
        if (deleteCoverOnDrop && cachedPack->cover.file.isNotEmpty() &&
            !library.getPictures().isPictureUsedByOtherPack (cachedPack.get(), cachedPack->cover.file))
            fileToDelete = cachedPack->cover.file;
    }
    else
    {
        {
            const juce::ScopedLock sl (content.getLock());

            if (const auto* pack = content.getPack (index))
            {
                if (pack->cover.file.isNotEmpty() && pack->cover.file != cachedPack->cover.file)
                    fileToDelete = pack->cover.file;

                content.replacePack (index, *cachedPack);
            }
            else
            {
                index = content.appendPack (std::move (cachedPack));
                library.getBrowsing().setLoadedPresetPackIndex (index);
                appended = true;
            }
        }

        // Replaced by this edit, yet another pack (a copy of this one) may still show it.
        if (fileToDelete.isNotEmpty() &&
            library.getPictures().isPictureUsedByOtherPack (cachedPack.get(), fileToDelete))
            fileToDelete = {};
    }

    if (const auto file = library.getImageCacheFile (fileToDelete); file.has_value() && file->existsAsFile())
        file->deleteFile();

    cachedPack.reset();

    // Listeners hear of it only now that the working copy is gone: one that answers by ending the edit
    // (the page does, when the new pack is selected) finds nothing left to drop, and so cannot delete
    // the cover the new pack now shows.
    if (apply)
    {
        if (appended)
        {
            listeners.call (&Listener::currentPackChanged);
            library.getBrowsing().setSelectedPackIndex (index);
        }

        content.saveContent();
        listeners.call (&Listener::packsUpdated);
    }

    listeners.call (&Listener::currentPackChanged);
}

//==============================================================================
void QVPackEditing::closeColourPicker (bool revert)
{
    listeners.call ([this, revert] (Listener& l) { l.colourPickerClosed (revert, colourPickerDestination); });
}
