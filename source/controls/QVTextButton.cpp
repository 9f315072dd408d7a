/*
 * Paints a text button from back to front and routes its mouse events through the shared button
 * base. The hover highlight and the "on" bar come first, then the body, the image and the text, so
 * each later layer covers the earlier ones where they overlap. Toggle state and press state are
 * mostly treated alike: either one selects the "on" image and text colour, but only the toggle
 * state brings up the bar and the alternative text.
 */
#include "controls/QVTextButton.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

QVTextButton::QVTextButton (juce::Colour background) : QVButton (background)
{
    // JUCE skips painting what lies behind an opaque component, so a translucent background must
    // leave the flag off.
    setOpaque (background.isOpaque());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QVTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Ignoring the press affects only the look; a toggled button still shows as on.
    const auto effectiveDown = down && !ignoreDownState;
    const auto on = getToggleState();

    if (highlighted && showHoverHighlight)
    {
        const auto x = percentOf (w, 3.2f);
        g.setColour (juce::Colour (55, 54, 69));
        g.fillRoundedRectangle (x, 1.5f, juce::jmax (0.0f, w - percentOf (w, 6.4f)),
                                juce::jmax (0.0f, h - 3.0f), 4.2f);
    }

    if (on && showOnBar)
    {
        const auto side = (int)percentOf (w, 3.8f);
        g.setColour (juce::Colours::white);
        g.fillRect (juce::Rectangle<float> ((float)side, 0.0f, juce::jmax (0.0f, w - 2.0f * (float)side),
                                            juce::jmin (h, percentOf (h, 3.4f))));
    }

    paintBackground (*this, g, effectiveDown);

    if (showImage)
    {
        if (auto* image = (effectiveDown || on) ? onImage : offImage)
        {
            // The image area is a square sized from the height: at height 100, an inset of 32.3
            // leaves a side of 35.4. The picture is stretched to fill it, whatever its own
            // proportions.
            const auto inset = percentOf (h, imageInset);
            const juce::Rectangle<float> area (percentOf (w, imageX), percentOf (h, imageY) + inset,
                                               juce::jmax (0.0f, h - 2.0f * inset),
                                               juce::jmax (0.0f, h - 2.0f * inset));
            // A picture larger than the body (the library's keyboard) shows through the body only;
            // cut at the component's edge instead it would stand out of it in bars.
            const juce::Graphics::ScopedSaveState keep (g);
            if (drawBody)
                g.reduceClipRegion (getBodyShape (*this));
            image->drawWithin (g, area, juce::RectanglePlacement::fillDestination, 1.0f);
        }
    }

    g.setFont (QVFonts::getMediumFont (percentOf (h, fontHeight), 0.1f));
    g.setColour (!isEnabled() ? textDisabledColour : (on || effectiveDown) ? textOnColour : textColour);

    // The text offset moves the area without narrowing it, so a large offset can push text past
    // the right margin.
    const auto left = percentOf (h, insetX) + percentOf (w, 2.0f) + percentOf (w, textOffsetX);
    const auto width = juce::jmax (0.0f, w - 2.0f * percentOf (h, insetX) - 2.0f * percentOf (w, 2.0f));
    const juce::Rectangle<int> area ((int)left, (int)percentOf (h, textOffsetY), (int)width, getHeight());
    const auto shown = (on && onText.isNotEmpty()) ? onText : getButtonText();
    // One line only: long text is squeezed to as little as half its width before it is shortened.
    g.drawFittedText (shown, area, justification, 1, 0.5f);
}

void QVTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (ignoreRightButton && e.mods.isRightButtonDown())
        return;

    handleMouse (
        *this, e, [this, &e] { juce::TextButton::mouseDown (e); }, onMouseDown);
}

void QVTextButton::mouseUp (const juce::MouseEvent& e)
{
    // In JUCE a release event still carries the button that was down, so this test matches the one
    // in mouseDown and a skipped press also has its release skipped.
    if (ignoreRightButton && e.mods.isRightButtonDown())
        return;

    handleMouse (
        *this, e, [this, &e] { juce::TextButton::mouseUp (e); }, onMouseUp);
}

void QVTextButton::mouseDrag (const juce::MouseEvent& e)
{
    // Right-button drags belong to the control menu, whatever ignoreRightButton says.
    if (e.mods.isRightButtonDown())
        return;

    handleMouse (
        *this, e, [this, &e] { juce::TextButton::mouseDrag (e); }, onMouseDrag);
}
