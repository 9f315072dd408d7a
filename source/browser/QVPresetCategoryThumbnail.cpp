#include "browser/QVPresetCategoryThumbnail.h"

#include "browser/QVSoundTags.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

QVPresetCategoryThumbnail::QVPresetCategoryThumbnail (kiln::ViewportDragScroller* scroller,
                                                      juce::Image* shadow, std::uint8_t category)
    : QVLibraryThumbnail (scroller, shadow), categoryIndex (category)
{
    // Tiles crop pictures to their square, which only bitmaps allow; any other drawable shows none.
    imageSource = [category] (int, int)
    {
        if (const auto* picture =
                dynamic_cast<juce::DrawableImage*> (QVSoundTags::getCategoryImage (category)))
            return picture->getImage();

        return juce::Image();
    };
}

void QVPresetCategoryThumbnail::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    QVLibraryThumbnail::paintButton (g, highlighted, down);

    const auto H = (float)getHeight();
    g.setFont (QVFonts::getSemiBoldFont (percentOf (H, isTall ? fontHeightPercent : fontHeightPercent * 1.2f),
                                         0.1f));
    g.setColour (getToggleState() ? selectedTextColour : juce::Colour (147, 149, 170));

    const auto area = juce::Rectangle<int>::leftTopRightBottom (
        juce::roundToInt (textArea.getX()), juce::roundToInt (textArea.getY()),
        juce::roundToInt (textArea.getRight()), juce::roundToInt (textArea.getBottom()));
    g.drawFittedText (QVSoundTags::getLabel (QVSoundTags::categoryTag (categoryIndex)).toUpperCase(), area,
                      juce::Justification::centred, 2, 1.0f);
}
