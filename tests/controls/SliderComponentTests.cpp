/*
 * Drives a slider component inside a 400 x 100 parent with made-up mouse events, then checks its
 * value, its painted pixels, its drawn text and the areas it asks to repaint. The fixture gives
 * the inner slider a range of 0 to 1 and counts its drag starts, while the gestures themselves go
 * to the outer component, which has to pass them on. Control and modulation values lie over the
 * slider's own value, and the tests check that they change what is shown and not what is held.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVSliderComponent.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
const juce::Colour fill (200, 0, 0);
const juce::Colour track (37, 37, 47);

// Records what the slider component hands up to its parent.
struct Parent : juce::Component
{
    // The base class would pass the wheel on to its own parent. This override ends its way here,
    // so the count is the number of times it arrived.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

struct SliderComponentTest : ::testing::Test
{
    SliderComponentTest()
    {
        // 400 x 100: the bar is (4, 47.3, 392, 5.4).
        parent.setBounds (0, 0, 400, 100);
        parent.addAndMakeVisible (component);
        component.setBounds (0, 0, 400, 100);
        component.setColour (juce::Slider::thumbColourId, fill);
        slider().setRange (0.0, 1.0, 0.001);
        slider().onDragStart = [this] { ++dragStarts; };
    }

    juce::Slider& slider() { return component.getSlider(); }

    // The x of the fill's end for a value, as the inner slider places it.
    float endFor (double value)
    {
        // The slider gives the position in its own coordinates. Adding its x turns that into the
        // component's coordinates, in which the painted image is read.
        return (float)slider().getPositionOfValue (value) + (float)slider().getX();
    }

    void press (float x, juce::ModifierKeys mods = leftButton)
    {
        // Half the height lies inside the bar, which spans y 47.3 to 52.7. No release is sent, so
        // a test that wants the gesture ended must call mouseUp itself.
        component.mouseDown (mouseEvent (component, { x, 50 }, mods));
    }

    // The look comes first because the component is constructed with it. Members are destroyed in
    // reverse order, so the component goes before both its parent and its look.
    QVHorizontalSliderLAF laf;
    Parent parent;
    QVSliderComponent component{ "VOLUME", laf };
    int dragStarts = 0;
};
} // namespace

TEST_F (SliderComponentTest, ShowsTheSkewedPositionAsAWholePercentage)
{
    // The skew becomes log 0.5 / log 0.3, about 0.576. The value 0.75 then lies at 0.75 ^ 0.576,
    // about 0.847, and shows as 85, where an unskewed reading would give 75.
    slider().setSkewFactorFromMidPoint (0.3);

    struct Case
    {
        double value;
        int percent;
    };

    for (const auto& c : { Case{ 0.0, 0 }, Case{ 0.3, 50 }, Case{ 0.75, 85 }, Case{ 1.0, 100 } })
    {
        component.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (component.getShownPercent(), c.percent) << c.value;
        EXPECT_EQ (drawnText (component), "VOLUME" + juce::String (c.percent) + "%");
    }
}

TEST_F (SliderComponentTest, BarFillsToTheValueAndAtLeastTwoAndAHalfBarHeights)
{
    const auto y = 50;

    component.setValue (0.0, juce::dontSendNotification);
    auto image = paintToImage (component);
    EXPECT_TRUE (pixelIs (image, 10, y, fill)); // 2.5 x 5.4 = 13.5 from the left edge
    // The 13.5 counts from the component's edge and not from the bar's start at 4. Counted from
    // there the fill would end at 17.5 and x 16 would be filled.
    EXPECT_TRUE (pixelIs (image, 16, y, track));
    EXPECT_TRUE (pixelIs (image, 2, y, juce::Colours::transparentBlack));

    component.setValue (0.5, juce::dontSendNotification);
    image = paintToImage (component);
    // Sampling three pixels to either side keeps clear of the rounding to a whole pixel and of a
    // blended edge.
    const auto end = (int)endFor (0.5);
    EXPECT_TRUE (pixelIs (image, end - 3, y, fill));
    EXPECT_TRUE (pixelIs (image, end + 3, y, track));

    component.setValue (1.0, juce::dontSendNotification);
    image = paintToImage (component);
    EXPECT_TRUE (pixelIs (image, 388, y, fill));
    EXPECT_TRUE (pixelIs (image, 398, y, juce::Colours::transparentBlack));  // never past the bar's end
    EXPECT_TRUE (pixelIs (image, 200, 45, juce::Colours::transparentBlack)); // the bar is 5.4 % high
}

TEST_F (SliderComponentTest, AControlValueIsShownInsteadOfTheSlidersOwn)
{
    component.setValue (0.1, juce::dontSendNotification);

    component.setCanDrawControl (true); // no value yet: reads as 0.5
    EXPECT_EQ (component.getShownPercent(), 50);
    auto image = paintToImage (component);
    // The end is the one for 0.5, although the slider holds 0.1. Were the slider's own value
    // painted, this pixel would be track.
    EXPECT_TRUE (pixelIs (image, (int)endFor (0.5) - 3, 50, fill));

    component.setControlValue (0.8f);
    EXPECT_EQ (component.getShownPercent(), 80);

    // Without the control the slider's own 0.1 shows again, because the control value never
    // replaced it.
    component.setCanDrawControl (false);
    EXPECT_EQ (component.getShownPercent(), 10);
    EXPECT_DOUBLE_EQ (component.getValue(), 0.1);
}

TEST_F (SliderComponentTest, MouseMovesTheValueWithinTheBarAndRightPressesMoveNothing)
{
    component.setValue (0.5, juce::dontSendNotification);

    // A left press at this place brings the value below 0.3, as the next part shows, so an
    // unchanged 0.5 means that the button made the difference.
    press (100.0f, rightButton);
    component.mouseDrag (mouseEvent (component, { 300, 50 }, rightButton, { 100, 50 }));
    EXPECT_DOUBLE_EQ (component.getValue(), 0.5);
    EXPECT_EQ (dragStarts, 0);

    press (100.0f);
    // x 100 is about a quarter along the bar, (100 - 4) / 392 = 0.245. The bound leaves room for
    // the exact place of the inner slider's track.
    EXPECT_LT (component.getValue(), 0.3);
    EXPECT_EQ (dragStarts, 1);

    // Dragging past either end holds the value there.
    component.mouseDrag (mouseEvent (component, { 5000, -300 }, leftButton, { 100, 50 }));
    EXPECT_DOUBLE_EQ (component.getValue(), 1.0);
    component.mouseDrag (mouseEvent (component, { -5000, 900 }, leftButton, { 100, 50 }));
    EXPECT_DOUBLE_EQ (component.getValue(), 0.0);
    component.mouseUp (mouseEvent (component, { -5000, 900 }, leftButton, { 100, 50 }));
    // The press, both drags and the release are one gesture, so the count stays at 1.
    EXPECT_EQ (dragStarts, 1);
}

TEST_F (SliderComponentTest, PressWheelAndDoubleClickEachStartOneDrag)
{
    slider().setDoubleClickReturnValue (true, 0.75);
    component.setValue (0.2, juce::dontSendNotification);

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    component.mouseWheelMove (mouseEvent (component, { 200, 50 }, noButton), wheel);
    EXPECT_EQ (dragStarts, 1);
    EXPECT_GT (component.getValue(), 0.2);

    component.mouseDoubleClick (mouseEvent (component, { 200, 50 }, leftButton, { 200, 50 }, 2));
    EXPECT_EQ (dragStarts, 2);
    EXPECT_DOUBLE_EQ (component.getValue(), 0.75);

    // A press on a slider that resets waits to know it begins no double-click.
    const ShortDoubleClickTime quick;
    press (200.0f);
    // Still 2, since the press is held back. It counts as the third start once the double-click
    // time has run out without a second press.
    EXPECT_EQ (dragStarts, 2);
    waitPastDoubleClickTime();
    EXPECT_EQ (dragStarts, 3);
    // The slider used the wheel itself, so nothing was passed up.
    EXPECT_EQ (parent.wheels, 0);
}

TEST_F (SliderComponentTest, AWheelTheSliderDoesNotTakeGoesToTheParent)
{
    // A disabled slider hands the wheel back up; it must go on to the parent, not round again.
    component.setEnabled (false);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.5f;
    component.mouseWheelMove (mouseEvent (component, { 200, 50 }, noButton), wheel);
    component.mouseMagnify (mouseEvent (component, { 200, 50 }, noButton), 1.5f);

    // Exactly one arrival. The parent counts wheels alone, so the magnify gesture adds nothing
    // here and only has to return.
    EXPECT_EQ (parent.wheels, 1);
    EXPECT_EQ (dragStarts, 0);
}

TEST_F (SliderComponentTest, ModulationDotsSitAlongTheBarAndOutOfRangeValuesAtItsEnds)
{
    const auto white = juce::Colours::white;
    const auto dotCentreY = 15; // top 12.7 % of 100, diameter 5.4

    // The outer values are held to 0 and 1, so the dots start at x 0, 196 and 392. Each is 5.4
    // wide, which puts the samples at 2, 198 and 394 close to their centres.
    component.setModulationValues ({ -0.5f, 0.5f, 1.5f });
    auto image = paintToImage (component);
    EXPECT_TRUE (pixelIs (image, 2, dotCentreY, white));   // left edge at 0 (not at the bar's inset)
    EXPECT_TRUE (pixelIs (image, 198, dotCentreY, white)); // 392 x 0.5 = 196
    EXPECT_TRUE (pixelIs (image, 394, dotCentreY, white)); // left edge at the bar width
    EXPECT_TRUE (pixelIs (image, 100, dotCentreY, juce::Colours::transparentBlack));

    laf.modulationOffsetPercent = 10.0f; // shifted by 10 % of the bar width
    image = paintToImage (component);
    // 10 % of 392 is 39.2, so the first dot now covers x 39.2 to 44.6.
    EXPECT_TRUE (pixelIs (image, 41, dotCentreY, white));
    EXPECT_TRUE (pixelIs (image, 2, dotCentreY, juce::Colours::transparentBlack));
    // The places sampled by noDots fit an offset of zero. With the shift left in, it would report
    // no dots even while they are drawn.
    laf.modulationOffsetPercent = 0.0f;

    const auto noDots = [&]
    {
        const auto shown = paintToImage (component);
        for (const auto x : { 2, 198, 394 })
            if (sameColour (shown.getPixelAt (x, dotCentreY), white))
                return false;
        return true;
    };

    component.setCanDrawModulation (false);
    EXPECT_TRUE (noDots());
    component.setCanDrawModulation (true);
    // The dots return without being set again: the flag hides the values but keeps them.
    EXPECT_FALSE (noDots());
    component.setModulationValues ({});
    EXPECT_TRUE (noDots());
}

TEST_F (SliderComponentTest, RepaintsOnlyWhatChanged)
{
    // This state is set before the counter is attached, so its own repaints are not recorded and
    // the first four cases are true repeats.
    component.setCanDrawControl (true);
    component.setControlValue (0.4f);
    component.setModulationValues ({ 0.2f });
    component.setCanDrawModulation (true);
    component.setValue (0.5, juce::dontSendNotification);

    RepaintCounter repaints (component);
    // The dots' row runs from 12.7 to 18.1, which widened to whole pixels gives y 12 and a height
    // of 7.
    const auto strip = juce::Rectangle<int> (4, 12, 392, 7);
    const auto whole = component.getLocalBounds();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::vector<juce::Rectangle<int>> areas;
    };

    // The cases share one component and run in this order, each leaving its change behind for the
    // next: "control off" starts from a control at 0.6. A case moved or put in between can alter
    // what later ones repaint.
    const Case cases[] = {
        { "same control flag", [&] { component.setCanDrawControl (true); }, {} },
        { "same control value", [&] { component.setControlValue (0.4f); }, {} },
        { "same modulation", [&] { component.setModulationValues ({ 0.2f }); }, {} },
        { "same modulation flag", [&] { component.setCanDrawModulation (true); }, {} },
        { "new control value", [&] { component.setControlValue (0.6f); }, { whole } },
        { "control off", [&] { component.setCanDrawControl (false); }, { whole } },
        { "new modulation", [&] { component.setModulationValues ({ 0.3f }); }, { strip } },
        { "modulation hidden", [&] { component.setCanDrawModulation (false); }, { strip } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        repaints.reset();
        c.change();
        // The whole list is compared, so an extra, missing or split repaint fails as well as a
        // wrong area.
        EXPECT_EQ (repaints.areas, c.areas);
    }

    // A new whole percentage repaints its text; the inner slider repaints the bar itself.
    repaints.reset();
    // This needs the control switched off by the cases above. With it on, the percentage would
    // follow the control value and stay as it is.
    component.setValue (0.7, juce::dontSendNotification);
    // An assertion that leaves the test, because front() must not be called on an empty list.
    ASSERT_FALSE (repaints.areas.empty());
    EXPECT_TRUE (repaints.areas.front().intersects (juce::Rectangle<int> (356, 16, 40, 23)));
}
