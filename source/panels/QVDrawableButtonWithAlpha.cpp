/*
 * Draws one image in a square, with the opacity showing whether the button is down or on; without
 * an image it paints nothing.
 */
#include "panels/QVDrawableButtonWithAlpha.h"

QVDrawableButtonWithAlpha::QVDrawableButtonWithAlpha (juce::Drawable* drawable)
    : juce::Button ({}), image (drawable)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> QVDrawableButtonWithAlpha::getImageBounds() const noexcept
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // The inset is a percentage of the height, the offset one of the width. A 100 by 40 button
    // with an inset of 10 and no offset gives p = 4, a side of 32 and x = 30 + 4 = 34, which is
    // centred.
    const auto p = h * (float)imageInsetPercent / 100.0f;
    const auto side = juce::jmax (0.0f, h - 2.0f * p);
    return { (w - h) / 2.0f + p + w * (float)imageOffsetXPercent / 100.0f, p, side, side };
}

void QVDrawableButtonWithAlpha::paintButton (juce::Graphics& g, bool, bool down)
{
    if (image == nullptr)
        return;

    image->drawWithin (g, getImageBounds(), juce::RectanglePlacement::stretchToFit,
                       (down || getToggleState()) ? highlightAlpha : alpha);
}
