/*
 * Paints an image button and filters its mouse events. Positions and sizes are worked out from the
 * button's current size, mostly as percentages, so the look scales with the layout. A press, drag
 * or release passes the right-button filter first and then goes to the shared handler, together
 * with the framework's own handling and the matching callback.
 */
#include "controls/QVDrawableButton.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;

QVDrawableButton::QVDrawableButton (juce::Colour background)
    : juce::DrawableButton ({}, juce::DrawableButton::ImageFitted), QVButton (background)
{
    // JUCE doesn't paint what lies behind an opaque component, so a see-through background must
    // leave this off.
    setOpaque (background.isOpaque());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QVDrawableButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Either flag removes the pressed look from everything below; the caption colour then follows
    // the toggle state alone.
    if (ignoreDownState || ignoreRightButton)
        down = false;

    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    if (drawSquareCircle)
    {
        if (auto* image = QVImages::getDrawable ("squareCircle"))
        {
            // One pixel less than the shorter edge: a 40 x 30 button gives 29. The lower limit
            // keeps an empty button from a negative side.
            const auto side = juce::jmax (0.0f, juce::jmin (w, h) - 1.0f);
            image->drawWithin (g, getLocalBounds().toFloat().withSizeKeepingCentre (side, side),
                               juce::RectanglePlacement::centred, 1.0f);
        }
    }
    else
    {
        paintBackground (*this, g, down);
    }

    // The button's drawable is a child component, so JUCE paints it after this method, above the
    // overlay and the caption.
    juce::DrawableButton::paintButton (g, false, down);

    if (highlighted && showHoverOverlay)
    {
        g.setColour (juce::Colour (67, 65, 83).withAlpha (0.5f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 7.0f);
    }

    if (text.isNotEmpty())
    {
        g.setFont (QVFonts::getSemiBoldFont (percentOf (h, fontHeight), 0.1f));
        g.setColour ((getToggleState() || down) ? textOnColour : textColour);
        const auto area = getLocalBounds().translated ((int)percentOf (w, (float)textOffsetX),
                                                       (int)percentOf (h, (float)textOffsetY));
        g.drawFittedText (text, area, juce::Justification::centred, 1, 1.0f);
    }
}

juce::Rectangle<float> QVDrawableButton::getImageBounds() const
{
    // A 160 x 100 button with the default inset of 36 gets a side of 28, left at 30 + 36 = 66 and
    // top at 36. An inset above 50 percent leaves a side of 0. The horizontal offset is a share of
    // the width, the vertical one of the height.
    const auto h = (float)getHeight();
    const auto inset = percentOf (h, (float)imageInset);
    const auto side = juce::jmax (0.0f, h - 2.0f * inset);
    const auto left =
        (float)((getWidth() - getHeight()) / 2) + inset + percentOf ((float)getWidth(), (float)imageOffsetX);
    const auto top = inset + percentOf (h, (float)imageOffsetY);
    return { left, top, side, side };
}

void QVDrawableButton::mouseDown (const juce::MouseEvent& e)
{
    if (ignoreRightButton && e.mods.isRightButtonDown())
        return;

    handleMouse (
        *this, e, [this, &e] { juce::DrawableButton::mouseDown (e); }, onMouseDown);
}

void QVDrawableButton::mouseUp (const juce::MouseEvent& e)
{
    // A release event still carries the button that was let go, so the same test works here.
    if (ignoreRightButton && e.mods.isRightButtonDown())
        return;

    handleMouse (
        *this, e, [this, &e] { juce::DrawableButton::mouseUp (e); }, onMouseUp);
}

void QVDrawableButton::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoreRightButton && e.mods.isRightButtonDown())
        return;

    handleMouse (
        *this, e, [this, &e] { juce::DrawableButton::mouseDrag (e); }, onMouseDrag);
}
