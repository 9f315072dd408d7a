// The numeric box with arrows: one step per arrow click within the range, drags relative to where they
// began, and note names in and out.

#include <gtest/gtest.h>

#include "controls/QVBoxSliderWithArrows.h"
#include "resources/QVImages.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
// A box over the range 0 to 127 that counts value changes and drag starts separately, so a test
// can tell an arrow click from a drag.
struct ArrowBox : ::testing::Test
{
    ArrowBox()
    {
        box.setRange (0, 127);
        box.setBounds (0, 0, 200, 40);
        box.getSlider().onValueChange = [this] { ++valueChanges; };
        box.getSlider().onDragStart = [this] { ++dragStarts; };
    }

    std::shared_ptr<QVImages> images = QVImages::getShared();
    // The flag turns on note names; the box made with false below shows 60 as "60".
    QVBoxSliderWithArrows box{ true };
    int valueChanges = 0;
    int dragStarts = 0;
};
} // namespace

TEST_F (ArrowBox, ArrowsStepByOneInsideTheRangeWithoutADragStart)
{
    struct Case
    {
        double start;
        bool right;
        double expected;
        int changes;
    };

    // The last two rows start at the ends of the range, where a click must neither move the value
    // nor report a change.
    for (const auto& c : { Case{ 60.0, true, 61.0, 1 }, Case{ 60.0, false, 59.0, 1 },
                           Case{ 127.0, true, 127.0, 0 }, Case{ 0.0, false, 0.0, 0 } })
    {
        box.getSlider().setValue (c.start, juce::dontSendNotification);
        valueChanges = 0;
        (c.right ? box.getRightArrow() : box.getLeftArrow()).triggerClick();
        // triggerClick() only posts the click, so the queue has to run before the value is read.
        pumpMessages();
        EXPECT_EQ (box.getSlider().getValue(), c.expected) << c.start << (c.right ? " right" : " left");
        EXPECT_EQ (valueChanges, c.changes) << c.start;
    }

    // Arrow clicks must not look like drags to code that listens for a drag start.
    EXPECT_EQ (dragStarts, 0);
}

TEST_F (ArrowBox, ADragOf200PixelsCrossesTheWholeRangeFromWhereItBegan)
{
    auto& slider = box.getSlider();
    slider.setValue (0.0, juce::dontSendNotification);
    const juce::Point<float> start (20.0f, 30.0f);

    slider.mouseDown (mouseEvent (slider, start));
    slider.mouseDrag (mouseEvent (slider, start - juce::Point<float> (0.0f, 100.0f), leftButton, start));
    // 200 pixels stand for 127 steps, so 100 give 63.5. The tolerance of 1 leaves the rounding
    // open.
    EXPECT_NEAR (slider.getValue(), 64.0, 1.0) << "half the way, not the pointer's position";
    slider.mouseDrag (mouseEvent (slider, start - juce::Point<float> (0.0f, 200.0f), leftButton, start));
    slider.mouseUp (mouseEvent (slider, start - juce::Point<float> (0.0f, 200.0f), leftButton, start));
    EXPECT_EQ (slider.getValue(), 127.0);
    // Two moves within one press are still a single drag.
    EXPECT_EQ (dragStarts, 1);
}

TEST_F (ArrowBox, NoteNamesShowAndReadWithMiddleCAsC3)
{
    auto& slider = box.getSlider();

    struct Case
    {
        double value;
        const char* text;
    };

    // Twelve notes make an octave and the octave number is the quotient minus 2. So 60 / 12 = 5
    // gives C3, and 127 = 10 * 12 + 7 gives G in octave 8.
    for (const auto& c : { Case{ 60.0, "C3" }, Case{ 0.0, "C-2" }, Case{ 61.0, "C#3" }, Case{ 127.0, "G8" } })
    {
        EXPECT_EQ (slider.getTextFromValue (c.value), c.text);
        // Reading the text back must give the same number, or typing a displayed name would change
        // the value.
        EXPECT_EQ (slider.getValueFromText (c.text), c.value) << c.text;
    }

    EXPECT_EQ (slider.getValueFromText ("72"), 72.0) << "a plain number still reads";
    EXPECT_EQ (QVBoxSliderWithArrows (false).getSlider().getTextFromValue (60.0), "60");
}

TEST_F (ArrowBox, TheBoxDrawsItsTitleAndBackgroundOnlyWhenGiven)
{
    // The slider and arrows are taken out of the picture, so whatever is still painted comes from
    // the box itself.
    box.getSlider().setAlpha (0.0f);
    box.getLeftArrow().setVisible (false);
    box.getRightArrow().setVisible (false);
    EXPECT_FALSE (containsColour (paintToImage (box), juce::Colour (0xff9395aa)))
        << "no title, nothing drawn";

    box.title = "ROOT NOTE";
    box.drawBackground = true;
    // The background is probed near the top edge, at y = 2.
    const auto image = paintToImage (box);
    EXPECT_TRUE (pixelIs (image, 100, 2, box.backgroundColour));
    EXPECT_EQ (drawnText (box), "ROOTNOTE");

    box.setEnabled (false);
    EXPECT_TRUE (containsColour (paintToImage (box), juce::Colour (0xff434153), {}, 10));
    // The enabled title colour must be gone, which shows that the disabled colour replaces it
    // instead of being added.
    EXPECT_FALSE (containsColour (paintToImage (box), juce::Colour (0xff9395aa)));
}
