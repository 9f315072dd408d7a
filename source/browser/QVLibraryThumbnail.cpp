/*
 * Draws one selectable tile of a library grid and handles presses on it. resized() works out the
 * card, image and text areas, stacked for a tall tile and side by side for a wide one;
 * paintButton() then draws card and image, and drawLabel() writes into the text area. The toggle
 * state means selected and picks the colours. Touches are also passed to a drag scroller, so that
 * the grid can be scrolled from its tiles.
 */
#include "browser/QVLibraryThumbnail.h"

#include "browser/QVTouchInput.h"
#include "kiln/Percent.h"
#include "kiln/ViewportDragScroller.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

// Either pointer may be null: without a scroller a touch is handled like a mouse press, and
// without a shadow an unselected tile shows plain background around its image.
QVLibraryThumbnail::QVLibraryThumbnail (kiln::ViewportDragScroller* scroller, juce::Image* shadow)
    : juce::Button ({}), dragScroller (scroller), sharedShadow (shadow)
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The click therefore runs inside mouseDown(), which is why that method has to be careful
    // about what it uses afterwards.
    setTriggeredOnMouseDown (true);
    setClickingTogglesState (true);
}

void QVLibraryThumbnail::setImageSource (std::function<juce::Image (int, int)> source)
{
    // The function is kept and called again on painting, so it must stay callable for as long as
    // the tile may be drawn.
    imageSource = std::move (source);
    repaint();
}

void QVLibraryThumbnail::mouseDown (const juce::MouseEvent& e)
{
    // The click runs here, and its handler may rebuild the grid that owns this tile: nothing of the
    // tile is read afterwards.
    auto* scroller = dragScroller;
    juce::Button::mouseDown (e);

    if (scroller != nullptr && QVTouchInput::isTouch (e))
        scroller->beginDrag();
}

void QVLibraryThumbnail::mouseUp (const juce::MouseEvent& e)
{
    // A touch that scrolled the grid is no press of the tile.
    if (dragScroller != nullptr && QVTouchInput::isTouch (e) && dragScroller->hasDragged)
        return;

    juce::Button::mouseUp (e);
}

void QVLibraryThumbnail::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    const auto bounds = getLocalBounds().toFloat();

    // At a height of 100 a width of 149 is tall and 150 is wide.
    isTall = getWidth() < juce::roundToInt (1.5f * H);

    if (isTall)
    {
        cardArea = bounds.reduced (percentOf (H, sideMarginPercent), percentOf (H, edgeMarginPercent));

        // Measured from the tile's top: with a height of 100, a card 70 wide puts the text at 70,
        // and one 90 wide stops at 80.
        const auto textTop = juce::jmin (0.8f * H, cardArea.getWidth());
        const auto textPart = cardArea.getBottom() - textTop;
        // The clamp keeps the trim between nothing and the whole card, so the region can't grow
        // past the card or turn inside out.
        auto imageRegion =
            cardArea.withTrimmedBottom (juce::jmax (0.0f, juce::jmin (textPart, cardArea.getHeight())));
        imageRegion = imageRegion.reduced (percentOf (cardArea.getWidth(), imagePaddingPercent));

        const auto side = juce::jmin (imageRegion.getWidth(), imageRegion.getHeight());
        // The square is moved up by 3 percent of the height, 6 pixels at 200, and the text area
        // below starts at its new bottom edge.
        imageArea = imageRegion.withSizeKeepingCentre (side, side).translated (0.0f, -percentOf (H, 3.0f));
        textArea = juce::Rectangle<float>::leftTopRightBottom (
            cardArea.getX(), imageArea.getBottom(), cardArea.getRight(),
            juce::jmax (imageArea.getBottom(), cardArea.getBottom()));
    }
    else
    {
        // The margins swap axes here and are taken from the width instead of the height.
        cardArea = bounds.reduced (percentOf (W, edgeMarginPercent), percentOf (W, sideMarginPercent));

        const auto p = percentOf (cardArea.getHeight(), imagePaddingPercent);
        const auto inner = cardArea.reduced (p);
        // On a very small card the padding can exceed the space, so the side stops at zero.
        const auto side = juce::jmax (0.0f, juce::jmin (inner.getWidth(), inner.getHeight()));
        const auto square = inner.withSizeKeepingCentre (side, side);
        // Only x changes, so the square stays centred vertically. With a card of 200 by 100 and a
        // padding of 10, the image spans 10 to 90 from the card's left and the text gets 90 to
        // 200.
        imageArea = square.withX (cardArea.getX() + p);
        textArea = juce::Rectangle<float>::leftTopRightBottom (
            imageArea.getRight(), cardArea.getY(), juce::jmax (imageArea.getRight(), cardArea.getRight()),
            cardArea.getBottom());
    }
}

void QVLibraryThumbnail::paintButton (juce::Graphics& g, bool, bool)
{
    const auto H = (float)getHeight();
    const auto on = getToggleState();

    // Covers the whole tile, as an opaque component must, before anything else is drawn.
    g.fillAll (juce::Colour (28, 28, 35));

    if (!on && !dragOver)
    {
        if (sharedShadow != nullptr && sharedShadow->isValid())
        {
            g.setOpacity (getAlpha());
            g.drawImage (*sharedShadow, getLocalBounds().toFloat());
        }
    }
    else
    {
        const auto corner = percentOf (H, 5.0f);
        // A drag over the tile overrides the selected fill, but a selected tile keeps its outline
        // below.
        g.setColour (on && !dragOver ? selectedFillColour : juce::Colour (61, 60, 76));
        g.fillRoundedRectangle (cardArea, corner);

        if (on)
        {
            g.setColour (juce::Colour (67, 65, 83));
            g.drawRoundedRectangle (cardArea, corner, 1.0f);
        }
    }

    if (imageSource)
    {
        // Asked for on each paint at the current size in whole pixels; an invalid image leaves the
        // area empty.
        cachedImage =
            imageSource (juce::roundToInt (imageArea.getWidth()), juce::roundToInt (imageArea.getHeight()));

        if (cachedImage.isValid())
        {
            // Restores the clip afterwards, so that later drawing such as the label isn't cut to
            // the image.
            const juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (imageArea, percentOf (imageArea.getHeight(), 10.0f));
            g.reduceClipRegion (clip);
            g.setOpacity (getAlpha());
            // The picture keeps its proportions and covers the area completely; what sticks out is
            // cut off by the rounded clip.
            g.drawImage (cachedImage, imageArea, juce::RectanglePlacement::fillDestination);
        }
    }
}

void QVLibraryThumbnail::drawLabel (juce::Graphics& g, const juce::String& label) const
{
    const auto H = (float)getHeight();
    // Wide tiles get type 1.2 times the size for the same height.
    g.setFont (QVFonts::getSemiBoldFont (percentOf (H, isTall ? fontHeightPercent : fontHeightPercent * 1.2f),
                                         0.1f));
    g.setColour (getToggleState() ? selectedTextColour : juce::Colour (147, 149, 170));

    const auto area = juce::Rectangle<int>::leftTopRightBottom (
        juce::roundToInt (textArea.getX()), juce::roundToInt (textArea.getY()),
        juce::roundToInt (textArea.getRight()), juce::roundToInt (textArea.getBottom()));
    // At most two lines, and the scale of 1.0 forbids squeezing, so a longer label is cut short.
    g.drawFittedText (label, area, juce::Justification::centred, 2, 1.0f);
}
