#pragma once

#include <cstdint>
#include <memory>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "kiln/ListenerList.h"
#include "library/QVLibraryManager.h"

// The pack editor's working copy of a pack and the colour picker that changes its colours: made from a
// library pack or as a new default pack, changed by the pack box, and applied to the library or dropped.
// While it exists it gives the instrument its look. Message thread.
class QVPackEditing
{
public:
    using Pack = QVLibraryManager::Pack;
    using Listener = QVLibraryManager::Listener;

    QVPackEditing (QVLibraryManager& library, kiln::ListenerList<Listener>& listeners);
    ~QVPackEditing();

    // The working copy of pack `index` (a new default pack for a negative index), replacing any earlier
    // one; valid until the next call.
    Pack* createCachedPack (short index);
    Pack* getCachedPack() const noexcept { return cachedPack.get(); }
    void cachedPackUpdated();

    // Counts the working copies made, so a cover made on the pool finds the copy it was meant for.
    std::uint64_t getCopyNumber() const noexcept { return cachedPacksMade; }

    // A new cover written for copy `copyNumber`: only that copy takes it; for any other the file goes.
    void applyCachedPackCover (std::uint64_t copyNumber, const juce::File& file);

    // Applies the working copy to pack `index`, or appends it as a new pack (selected) when index is the
    // number of packs, and saves the index; a negative index drops it, deleting its cover file with it
    // when deleteCoverOnDrop is set and no pack shows that picture. A cover replaced by the edit goes
    // when no other pack shows it. Listeners hear of any of it only once the working copy is gone.
    void releaseCachedPack (bool deleteCoverOnDrop, short index);

    //==============================================================================
    // The colour picker of the browser: the destination being picked and its colour when it opened.
    std::uint8_t colourPickerDestination = 0;
    juce::Colour colourPickerOriginalColour;

    void closeColourPicker (bool revert);

private:
    QVLibraryManager& library;
    kiln::ListenerList<Listener>& listeners;

    std::unique_ptr<Pack> cachedPack;
    std::uint64_t cachedPacksMade = 0;

    JUCE_DECLARE_NON_COPYABLE (QVPackEditing)
};
