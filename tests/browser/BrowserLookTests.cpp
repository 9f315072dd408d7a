// The browser's scroll bars and its percentage slider box.

#include "BrowserTestFixture.h"
#include "browser/QVSliderBoxLAF.h"
#include "controls/QVScrollBarLAF.h"

using namespace tessellon::test;

namespace
{
// Calls the look directly, so the scroll bar object is only an argument and the thumb sits exactly
// where the numbers put it. The image is at least 1 px wide, which lets a bar of width 0 be drawn
// and checked too.
juce::Image drawScrollBar (QVScrollBarLAF& look, int width, int thumbStart, int thumbSize)
{
    juce::ScrollBar bar (true);
    bar.setBounds (0, 0, width, 100);
    return drawToImage (
        juce::jmax (1, width), 100,
        [&] (juce::Graphics& g)
        { look.drawScrollbar (g, bar, 0, 0, width, 100, true, thumbStart, thumbSize, false, false); });
}
} // namespace

TEST (BrowserLook, ScrollBarsDrawATrackAndAThumbOfTheirSettings)
{
    struct Case
    {
        float barWidth, barOffset;
        int thumbSize;
        // trackRight is one past the last column: 75 % of 20 px covers columns 0 to 14, and 35 %
        // from 65 % covers 13 to 19.
        int trackLeft, trackRight; // the columns the track covers fully
        bool thumbShown;
    };

    // A 20 px bar: 75 % wide from the left; the page's thin bar 35 % wide from 65 %.
    for (const auto& c : { Case{ 75.0f, 0.0f, 30, 0, 15, true }, Case{ 35.0f, 65.0f, 30, 13, 20, true },
                           Case{ 75.0f, 0.0f, 0, 0, 15, false }, Case{ 75.0f, 0.0f, -4, 0, 15, false } })
    {
        SCOPED_TRACE (juce::String (c.barWidth) + " " + juce::String (c.barOffset) + " " +
                      juce::String (c.thumbSize));
        QVScrollBarLAF look;
        look.barWidth = c.barWidth;
        look.barOffset = c.barOffset;
        const auto image = drawScrollBar (look, 20, 40, c.thumbSize);
        const auto mid = (c.trackLeft + c.trackRight) / 2;

        // Row 20 lies above the thumb, which starts at 40, so the track must show here in every
        // case.
        EXPECT_TRUE (pixelIs (image, mid, 20, look.trackColour));
        // Row 55 is the middle of a thumb from 40 to 70. With a size of 0 or -4 no thumb may be
        // drawn, and the track shows through instead.
        EXPECT_TRUE (pixelIs (image, mid, 55, c.thumbShown ? look.thumbColour : look.trackColour));
        EXPECT_FALSE (containsColour (image, look.thumbColour, { 0, 0, 20, 40 }))
            << "the thumb starts where told";

        // Nothing beside the bar.
        if (c.trackLeft > 0)
        {
            EXPECT_EQ (image.getPixelAt (c.trackLeft - 1, 50).getAlpha(), 0);
        }
        if (c.trackRight < 20)
        {
            EXPECT_EQ (image.getPixelAt (c.trackRight, 50).getAlpha(), 0);
        }
    }

    QVScrollBarLAF look;
    // The bar has no width but the image has one column, so a track drawn with a minimum width
    // would be caught.
    EXPECT_FALSE (containsColour (drawScrollBar (look, 0, 40, 30), look.trackColour)) << "a bar of no width";
}

// The percentage is the value's distance from the start over the length of the range: 125 in 50 to
// 150 is 75 / 100, shown as 75%.
TEST (BrowserLook, TheSliderBoxShowsItsValueAsAPercentOfAnyRange)
{
    struct Case
    {
        double start, end, value;
        const char* shown;
    };

    for (const auto& c : { Case{ 0.0, 100.0, 45.0, "45%" }, Case{ 0.0, 100.0, 0.0, "0%" },
                           Case{ 50.0, 150.0, 50.0, "0%" }, Case{ 50.0, 150.0, 150.0, "100%" },
                           Case{ 50.0, 150.0, 125.0, "75%" }, Case{ 0.0, 1.0, 0.5, "50%" } })
    {
        juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
        slider.setRange (c.start, c.end);
        // Set after the range, because a slider limits a new value to the range it has at that
        // moment.
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setSize (100, 30);

        QVSliderBoxLAF look;
        EXPECT_EQ (drawnText (100, 30,
                              [&] (juce::Graphics& g) {
                                  // The three slider positions are passed as 0, so the text can
                                  // only be right if it is worked out from the slider's own value
                                  // and range.
                                  look.drawLinearSlider (g, 0, 0, 100, 30, 0, 0, 0, slider.getSliderStyle(),
                                                         slider);
                              }),
                   c.shown);
    }

    // The box in its colour, the text white whatever the box.
    juce::Slider slider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox);
    slider.setSize (100, 30);
    QVSliderBoxLAF look;
    look.boxColour = juce::Colour (37, 37, 47);
    const auto image =
        drawToImage (100, 30,
                     [&] (juce::Graphics& g)
                     { look.drawLinearSlider (g, 0, 0, 100, 30, 0, 0, 0, slider.getSliderStyle(), slider); });
    EXPECT_TRUE (pixelIs (image, 10, 15, look.boxColour));
    // The text is looked for in columns 50 to 92, well away from the pixel at column 10 that
    // checks the box colour.
    EXPECT_TRUE (containsColour (image, juce::Colours::white, { 50, 0, 43, 30 }));
}
