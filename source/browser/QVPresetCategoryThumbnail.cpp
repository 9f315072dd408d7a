/*
 * Gives a category tile its picture through imageSource and draws the category's label over what
 * the base class paints.
 */
#include "browser/QVPresetCategoryThumbnail.h"

#include "browser/QVSoundTags.h"

QVPresetCategoryThumbnail::QVPresetCategoryThumbnail (kiln::ViewportDragScroller* scroller,
                                                      juce::Image* shadow, std::uint8_t category)
    : QVLibraryThumbnail (scroller, shadow), categoryIndex (category)
{
    // Tiles crop pictures to their square, which only bitmaps allow; any other drawable shows none.
    imageSource = [category] (int, int)
    {
        // The cast also gives null for a missing picture, so both cases end in the empty image
        // below.
        if (const auto* picture =
                dynamic_cast<juce::DrawableImage*> (QVSoundTags::getCategoryImage (category)))
            return picture->getImage();

        return juce::Image();
    };
}

void QVPresetCategoryThumbnail::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The base class paints first; in the other order it could cover the label.
    QVLibraryThumbnail::paintButton (g, highlighted, down);

    drawLabel (g, QVSoundTags::getLabel (QVSoundTags::categoryTag (categoryIndex)).toUpperCase());
}
