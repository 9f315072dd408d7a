/*
 * Hands the slider's presses, drags, releases and double-clicks to the gesture object in place of
 * the base class handlers. While ignoreRightButton is set, an event with the right button down is
 * dropped before it gets there.
 */
#include "controls/QVSlider.h"

QVSlider::QVSlider (const juce::String& title, bool horizontalStyle)
    : juce::Slider (horizontalStyle ? LinearHorizontal : LinearBar, NoTextBox)
{
    setColour (textBoxOutlineColourId, juce::Colour (0x00000000));
    setTitle (title);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QVSlider::mouseDown (const juce::MouseEvent& e)
{
    if (!ignores (e))
        gesture.mouseDown (e);
}

void QVSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (!ignores (e))
        gesture.mouseDrag (e);
}

void QVSlider::mouseUp (const juce::MouseEvent& e)
{
    if (!ignores (e))
        gesture.mouseUp (e);
}

void QVSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!ignores (e))
        gesture.mouseDoubleClick (e);
}
