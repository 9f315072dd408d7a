/*
 * Lays a bar slider under two arrow buttons and paints the title and the number itself. The slider
 * holds the value: drags, typed text and arrow clicks change it there, and paint() reads it back.
 * In note-name mode the slider's text functions turn the value into a name and back, and paint()
 * leaves the value out. Positions and sizes follow from percentages of the component's width or
 * height.
 */
#include "controls/QVBoxSliderWithArrows.h"

#include <cmath>

#include "core/QVMidiManager.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
void setArrowImages (QVDrawableButton& button, const juce::String& stem)
{
    auto* normal = QVImages::getDrawable (stem + "_off");
    auto* down = QVImages::getDrawable (stem + "_on");
    auto* disabled = QVImages::getDrawable (stem + "_disable");
    button.setImages (normal, normal, down, disabled);
    button.drawBody = false;
    button.imageInset = 38;
}
} // namespace

QVBoxSliderWithArrows::QVBoxSliderWithArrows (bool showNoteNames) : noteNames (showNoteNames)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    // The look takes these values once: a later change to fontHeightPercent or backgroundColour
    // reaches paint() but not the look, which is set through getLookAndFeelOfSlider().
    lookAndFeel.labelFontHeight = fontHeightPercent;
    lookAndFeel.backgroundColour = juce::Colours::transparentBlack;
    lookAndFeel.editBoxColour = backgroundColour;

    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setRange ((double)minimum, (double)maximum, 1.0);
    // 200 pixels of dragging cover the whole range: from 1 to 32, about 6.5 pixels a step.
    slider.setMouseDragSensitivity (200);
    slider.setSliderSnapsToMousePosition (false);
    slider.setMouseClickGrabsKeyboardFocus (true);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    if (noteNames)
    {
        // Both directions must name middle C's octave alike (3), or a shown name would type back
        // as another note.
        slider.textFromValueFunction = [] (double value)
        { return juce::MidiMessage::getMidiNoteName ((int)std::lround (value), true, true, 3); };
        slider.valueFromTextFunction = [] (const juce::String& text)
        { return (double)QVMidiManager::parseNoteName (text, 3); };
        slider.updateText();
    }

    // Added before the arrows, which so lie on top and get the clicks where the slider spans the
    // full width.
    addAndMakeVisible (slider);

    setArrowImages (rightArrow, "pointer_right");
    setArrowImages (leftArrow, "pointer_left");

    // A click is not a drag: the value changes by one step with no drag-start call.
    rightArrow.onClick = [this]
    {
        // The asynchronous notification reaches listeners after this click handler has returned.
        if (slider.getValue() < slider.getMaximum())
            slider.setValue (slider.getValue() + 1.0, juce::sendNotificationAsync);
    };
    leftArrow.onClick = [this]
    {
        if (slider.getValue() > slider.getMinimum())
            slider.setValue (slider.getValue() - 1.0, juce::sendNotificationAsync);
    };

    addAndMakeVisible (rightArrow);
    addAndMakeVisible (leftArrow);
}

QVBoxSliderWithArrows::~QVBoxSliderWithArrows()
{
    slider.setLookAndFeel (nullptr);
}

void QVBoxSliderWithArrows::setRange (int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
    // The slider pulls a value outside the new ends back in without telling its listeners: 32
    // becomes 16 after setRange (1, 16).
    slider.setRange ((double)minimum, (double)maximum, 1.0);
}

void QVBoxSliderWithArrows::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    if (drawBackground)
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), percentOf (H, cornerPercent));
    }

    // An empty title ends the painting here, before the number.
    if (title.isEmpty())
        return;

    const juce::Colour dimmed (0xff434153);
    g.setFont (QVFonts::getSemiBoldFont (percentOf (H, fontHeightPercent), 0.1f));
    g.setColour (isEnabled() ? juce::Colour (0xff9395aa) : dimmed);
    g.drawText (title, juce::Rectangle<float> (percentOf (W, titleXPercent), percentOf (H, 2.0f), W, H),
                juce::Justification::centredLeft, false);

    // The full-width area starts 17.2766% in, so the number is centred at about 67% of the width,
    // clear of the title.
    if (!noteNames)
    {
        g.setColour (isEnabled() ? juce::Colours::white : dimmed);
        g.drawText (juce::String ((int)std::lround (slider.getValue())),
                    juce::Rectangle<float> (percentOf (W, 17.2766f), percentOf (H, 2.88f), W, H),
                    juce::Justification::centred, false);
    }
}

void QVBoxSliderWithArrows::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    const auto h = getHeight();

    slider.setBounds (0, truncatedPercentOf (H, sliderDropPercent),
                      truncatedPercentOf (W, sliderRightPercent), h);
    leftArrow.setBounds (truncatedPercentOf (W, leftArrowXPercent), 0, h, h);

    // rightArrowXPercent places the right edge of a square arrow, but the button runs on to the
    // component's edge: for 120 x 30 at 80%, x is 66 and the width 54. The floor of 0 covers an x
    // beyond the edge.
    const auto rightX = truncatedPercentOf (W, rightArrowXPercent) - h;
    rightArrow.setBounds (rightX, 0, juce::jmax (0, getWidth() - rightX), h);
}
