/*
 * Checks two compound controls on their own, without a window or a processor: a loop position box,
 * which is a toggle button around a title and a value slider, and a box with two range fields. The
 * position box works in beats or in percent, and this mode decides its title colour and how the
 * slider turns values into text and back. A test sets the mode, and for beats also the limit,
 * before it asks for a text. The range box is judged by its layout and by the pixels it paints.
 */
#include <gtest/gtest.h>

#include "soundeditor/QVLoopPositionBoxSlider.h"
#include "soundeditor/QVRangeSlidersBox.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
// The colour of the title is the visible sign of the mode, so the tests read it after each switch.
juce::Colour titleColourOf (QVLoopPositionBoxSlider& box)
{
    return box.getTitle().findColour (juce::Label::textColourId);
}
} // namespace

TEST (LoopPositionBox, ShowsBeatsAsBarAndBeatAndReadsTheShownFormBack)
{
    QVLoopPositionBoxSlider box ("END LOOP");
    box.setBounds (0, 0, 120, 24);
    EXPECT_EQ (titleColourOf (box), QVLoopPositionBoxSlider::titleColour);

    box.setSyncMode (true);
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (titleColourOf (box), QVLoopPositionBoxSlider::beatTitleColour);

    // Bars and beats count from 1, with four beats to a bar. A value of 15 is 3 whole bars and 3
    // beats, shown as "4.4". A value equal to the limit is still shown in full, and one above it
    // becomes "MAX".
    struct Shown
    {
        double beats;
        int limit;
        const char* text;
    };

    for (const auto& c : { Shown{ 0, 100, "1.1" }, Shown{ 3, 100, "1.4" }, Shown{ 4, 100, "2.1" },
                           Shown{ 15, 100, "4.4" }, Shown{ 8, 8, "3.1" }, Shown{ 9, 8, "MAX" } })
    {
        SCOPED_TRACE (c.text);
        box.beatLimit = c.limit;
        box.valueBox.setValue (c.beats, juce::dontSendNotification);
        box.valueBox.updateText();
        EXPECT_EQ (box.valueBox.getTextFromValue (c.beats), c.text);

        // What it shows reads back to what it showed.
        if (c.beats <= c.limit)
        {
            EXPECT_EQ (box.valueBox.getValueFromText (c.text), c.beats);
        }
    }

    // "3.1" is (3 - 1) * 4 + (1 - 1) = 8, and spaces around a text are ignored. "3.7" names no
    // beat of a four-beat bar, so its whole part counts as 3 beats. "MAX" reads as one more than
    // the limit of 8.
    struct Typed
    {
        const char* text;
        double beats;
    };

    // "3.1" is the ninth beat, not three; a bare number is a count of beats; no number is 0.
    for (const auto& c : { Typed{ "3.1", 8 }, Typed{ " 2.4 ", 7 }, Typed{ "5", 5 }, Typed{ "3.7", 3 },
                           Typed{ "bar", 0 }, Typed{ "MAX", 9 } })
    {
        SCOPED_TRACE (c.text);
        box.beatLimit = 8;
        EXPECT_EQ (box.valueBox.getValueFromText (c.text), c.beats);
    }

    box.setSyncMode (false);
    EXPECT_EQ (titleColourOf (box), QVLoopPositionBoxSlider::titleColour);
    // In percent mode the same slider formats with two decimals, and the sign is accepted when
    // reading back.
    EXPECT_EQ (box.valueBox.getTextFromValue (0.0), "0.00%");
    EXPECT_EQ (box.valueBox.getValueFromText ("42.50%"), 42.5);
}

TEST (LoopPositionBox, KeepsWholeValuesAndDragsInWholeSteps)
{
    QVLoopPositionBoxSlider box ("START LOOP");
    box.setSyncMode (false);
    box.valueBox.setValue (12.5, juce::dontSendNotification);
    // The slider holds whole numbers, and a half goes up: 12.5 becomes 13. The text keeps its two
    // decimals all the same.
    EXPECT_EQ (box.valueBox.getValue(), 13.0);
    EXPECT_EQ (box.valueBox.getTextFromValue (box.valueBox.getValue()), "13.00%");

    // Snapping applies to drags. Other changes pass through it untouched.
    EXPECT_EQ (box.valueBox.snapValue (12.4, juce::Slider::absoluteDrag), 12.0);
    EXPECT_EQ (box.valueBox.snapValue (12.4, juce::Slider::notDragging), 12.4);
}

TEST (LoopPositionBox, AClickBesideTheValueSwitchesTheModeAndAClickOnTheValueDoesNot)
{
    QVLoopPositionBoxSlider box ("START LOOP");
    box.setBounds (0, 0, 120, 24);
    // An invisible component is never hit, so getComponentAt would find nothing without this.
    box.setVisible (true);
    box.setSyncMode (false);
    int clicks = 0;
    box.onClick = [&clicks] { ++clicks; };

    // The title does not take the press: it reaches the box.
    EXPECT_EQ (box.getComponentAt (10, 12), &box);
    // The click is posted as a message. It switches the mode by itself, with no call to
    // setSyncMode, before the pump returns.
    box.triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (titleColourOf (box), QVLoopPositionBoxSlider::beatTitleColour);

    // The value field is the slider's.
    EXPECT_TRUE (box.valueBox.getBounds().contains (100, 12));
    EXPECT_NE (box.getComponentAt (100, 12), &box);
}

TEST (RangeSlidersBox, SplitsItsWidthBetweenTitleAndTheTwoFields)
{
    QVRangeSlidersBox box ("VELOCITY");
    box.setBounds (0, 0, 400, 24);

    // The two fields take 103 pixels each and the title the remaining 194, so the three parts meet
    // at 194 and 297 and fill all 400.
    EXPECT_EQ (box.getTitle().getBounds(), juce::Rectangle<int> (0, 0, 194, 24));
    EXPECT_EQ (box.lower.getBounds(), juce::Rectangle<int> (194, 0, 103, 24));
    EXPECT_EQ (box.upper.getBounds(), juce::Rectangle<int> (297, 0, 103, 24));

    // The dash from 288.86 to 299.96, 4 pixels high around the middle.
    const auto image = paintToImage (box);
    // Column 294 lies within the dash, and rows 11 and 12 are the two at the middle of a height of
    // 24. Row 7 is above it and column 286 is left of its start.
    EXPECT_TRUE (pixelIs (image, 294, 11, juce::Colours::white));
    EXPECT_TRUE (pixelIs (image, 294, 12, juce::Colours::white));
    EXPECT_FALSE (pixelIs (image, 294, 7, juce::Colours::white, 60));
    EXPECT_FALSE (pixelIs (image, 286, 11, juce::Colours::white, 60));
}
