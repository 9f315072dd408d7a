/*
 * Makes one tile for each sound category and ties its toggle state to the library's category
 * filter. Tile i stands for QVSoundTags::categoryTag (i), both when a click sets the filter and
 * when the constructor reads it.
 */
#include "browser/QVPresetCategoryBox.h"

#include "browser/QVPresetCategoryThumbnail.h"
#include "browser/QVSoundTags.h"
#include "library/QVBrowsingState.h"

QVPresetCategoryBox::QVPresetCategoryBox (QVLibraryManager& library, kiln::ViewportDragScroller* scroller)
    : QVLibraryThumbnailBox (library, scroller)
{
    for (int i = 0; i < QVSoundTags::numCategories; ++i)
    {
        auto tile = std::make_unique<QVPresetCategoryThumbnail> (dragScroller, &shadowImage, (std::uint8_t)i);
        auto* t = tile.get();
        tiles.push_back (std::move (tile));

        // The filter is library state, not the instrument's: no undo.
        t->onClick = [this, t, i]
        {
            // Tag 0 means no category filter, so switching the active tile off shows presets of
            // all categories.
            libraryManager.setPresetFilterCategory (t->getToggleState() ? QVSoundTags::categoryTag (i) : 0);
            setSelectedIndex (false, (short)i);
        };

        // Set silently, or onClick would write the filter back while the grid is being built.
        t->setToggleState (libraryManager.getBrowsing().getPresetFilterCategory() ==
                               QVSoundTags::categoryTag (i),
                           juce::dontSendNotification);
        addAndMakeVisible (*t);
    }
}

QVPresetCategoryBox::~QVPresetCategoryBox() = default;
