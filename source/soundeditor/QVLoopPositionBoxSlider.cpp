/*
 * Shows a loop position in a value field under a title, as a percentage or as bar and beat. The
 * button's toggle state is the mode, and setSyncMode sets it together with the pair of functions
 * that turn the value into text and back. A click alone flips the toggle and the title's colour
 * but leaves those functions as they were, so the owner has to call setSyncMode to complete the
 * switch and also once at the start.
 */
#include "soundeditor/QVLoopPositionBoxSlider.h"

#include <cmath>

#include "controls/QVBoxSliderWithTitle.h"
#include "kiln/Percent.h"

using kiln::percentOf;

// Half steps round away from zero, so a drag to 42.5 gives 43.
double QVLoopPositionBoxSlider::QVBoxSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    return dragMode == notDragging ? attemptedValue : std::round (attemptedValue);
}

//==============================================================================
QVLoopPositionBoxSlider::QVLoopPositionBoxSlider (const juce::String& titleText)
    : juce::TextButton (titleText)
{
    valueLook.labelFontHeight = 40.0f;
    valueLook.justification = juce::Justification::centred;

    title.setColour (juce::Label::textColourId, titleColour);
    title.setJustificationType (juce::Justification::centredLeft);
    title.setText (titleText, juce::dontSendNotification);
    title.setEditable (false);
    title.setInterceptsMouseClicks (false, false); // a click on the title switches the box
    addAndMakeVisible (title);

    valueBox.setSliderStyle (juce::Slider::LinearBarVertical);
    valueBox.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // A drag moves the value from where it was, instead of jumping to the mouse.
    valueBox.setSliderSnapsToMousePosition (false);
    valueBox.setLookAndFeel (&valueLook);
    valueBox.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    addAndMakeVisible (valueBox);
    valueBox.setRange (0.0, 100.0, 1.0);

    setOpaque (true);
    setClickingTogglesState (true);
}

QVLoopPositionBoxSlider::~QVLoopPositionBoxSlider()
{
    // The slider only borrows the look, so it lets go while both still exist.
    valueBox.setLookAndFeel (nullptr);
}

juce::String QVLoopPositionBoxSlider::beatsToText (double beats, int limit)
{
    const auto r = juce::roundToInt (beats);

    if (r > limit)
        return "MAX";

    // Beats count from 0: 5 gives 5 / 4 + 1 = 2 and 5 % 4 + 1 = 2, so "2.2". With a limit of 100,
    // 100 still reads "26.1" and 101 reads "MAX".
    return juce::String (r / 4 + 1) + "." + juce::String (r % 4 + 1);
}

double QVLoopPositionBoxSlider::textToBeats (const juce::String& text, int limit)
{
    const auto trimmed = text.trim();

    if (trimmed.equalsIgnoreCase ("MAX"))
        return (double)limit + 1.0;

    // The form the box shows reads back to what it showed.
    if (trimmed.containsChar ('.'))
    {
        const auto bar = trimmed.upToFirstOccurrenceOf (".", false, false);
        const auto beat = trimmed.fromFirstOccurrenceOf (".", false, false);

        if (bar.containsOnly ("0123456789") && beat.containsOnly ("0123456789") && bar.isNotEmpty() &&
            beat.isNotEmpty())
        {
            const auto b = bar.getIntValue();
            const auto n = beat.getIntValue();

            // "2.2" gives (2 - 1) * 4 + 2 - 1 = 5. A bar of 0 or a beat outside 1 to 4 falls
            // through, so "2.5" reads as 2 beats.
            if (b >= 1 && n >= 1 && n <= 4)
                return (double)((b - 1) * 4 + n - 1);
        }
    }

    // Text that starts with no number gives 0.
    return (double)trimmed.getIntValue();
}

void QVLoopPositionBoxSlider::setSyncMode (bool beats)
{
    setToggleState (beats, juce::dontSendNotification);
    updateTitleColour();

    if (beats)
    {
        // The functions read beatLimit when they run, so a later change of the limit needs no new
        // call here.
        valueBox.valueFromTextFunction = [this] (const juce::String& typed)
        { return textToBeats (typed, beatLimit); };
        valueBox.textFromValueFunction = [this] (double value) { return beatsToText (value, beatLimit); };
    }
    else
    {
        valueBox.valueFromTextFunction = [] (const juce::String& typed) { return typed.getDoubleValue(); };
        valueBox.textFromValueFunction = [] (double value) { return juce::String (value, 2) + "%"; };
    }

    // The field keeps its old text until told, so swapping the functions alone would leave a
    // percentage showing in beat mode.
    valueBox.updateText();
    valueBox.repaint();
}

void QVLoopPositionBoxSlider::updateTitleColour()
{
    title.setColour (juce::Label::textColourId, getToggleState() ? beatTitleColour : titleColour);
}

void QVLoopPositionBoxSlider::buttonStateChanged()
{
    updateTitleColour();
}

void QVLoopPositionBoxSlider::paintButton (juce::Graphics& g, bool, bool)
{
    // The component is opaque, so the corners outside the rounded box must be painted too.
    g.fillAll (backgroundColour);
    g.setColour (boxColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), percentOf ((float)getHeight(), boxCornerRadius));
}

void QVLoopPositionBoxSlider::resized()
{
    QVBoxSliderWithTitle::layOutTitleAndValue (title, valueBox, getWidth(), getHeight(), titleTextHeight);
}
