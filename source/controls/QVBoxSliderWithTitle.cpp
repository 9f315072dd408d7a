/*
 * Puts a label and a slider side by side on a painted rounded box. The nested slider handles left
 * presses itself, passes right presses to the box, and rounds values while they are dragged.
 * paint() takes its colours from the slider's public members, and resized() goes through the
 * static layout, which needs nothing but the two components and a size.
 */
#include "controls/QVBoxSliderWithTitle.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

void QVBoxSliderWithTitle::QVBoxSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The slider's own handler is skipped, and the event is moved into the parent's
        // coordinates so that positions read correctly there.
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));
        return;
    }

    juce::Slider::mouseDown (e);
}

double QVBoxSliderWithTitle::QVBoxSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Matters when an owner sets a finer range: with steps of 0.1, dragging to 41.6 gives 42,
    // while a typed 41.6 stays.
    return dragMode == notDragging ? attemptedValue : std::round (attemptedValue);
}

QVBoxSliderWithTitle::QVBoxSliderWithTitle (const juce::String& titleText)
{
    setOpaque (true);

    title.setColour (juce::Label::textColourId, juce::Colour (147, 149, 170));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setText (titleText, juce::dontSendNotification);
    // Presses on the title fall through to the box behind it.
    title.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (title);

    lookAndFeel.labelFontHeight = 40.0f;
    lookAndFeel.justification = juce::Justification::centred;

    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setSliderSnapsToMousePosition (false);
    slider.setMouseClickGrabsKeyboardFocus (true);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setRange (0.0, 100.0, 1.0);
    addAndMakeVisible (slider);
}

QVBoxSliderWithTitle::~QVBoxSliderWithTitle()
{
    slider.setLookAndFeel (nullptr);
}

void QVBoxSliderWithTitle::paint (juce::Graphics& g)
{
    // The component is declared opaque, so the corners outside the rounded box must be filled too.
    g.fillAll (slider.backgroundColour);
    g.setColour (slider.boxColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), percentOf ((float)getHeight(), cornerSize));
}

void QVBoxSliderWithTitle::layOutTitleAndValue (juce::Label& titleLabel, juce::Component& value, int width,
                                                int height, float titleFontHeightPercent)
{
    const auto W = (float)width;
    const auto H = (float)height;

    titleLabel.setBounds (truncatedPercentOf (H, 20.6262f), 0, truncatedPercentOf (W, 55.0f), height);
    titleLabel.setFont (QVFonts::getSemiBoldFont (percentOf (H, titleFontHeightPercent), 0.1f));

    // At 200 x 40 the title spans 8 to 118 and the value 92 to 192. Both side margins come from
    // the height, so they don't grow with a wider box.
    const auto valueWidth = juce::jmin (width, truncatedPercentOf (W, 50.0f));
    value.setBounds (width - truncatedPercentOf (H, 20.5f) - valueWidth, 0, valueWidth, height);
}

void QVBoxSliderWithTitle::resized()
{
    layOutTitleAndValue (title, slider, getWidth(), getHeight(), titleFontHeight);
}
