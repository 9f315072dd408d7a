/*
 * Checks the two horizontal slider looks, first through their static formatting functions and then
 * by painting real sliders and reading the text and pixels back. The fixture pairs each look with
 * one slider of 400 x 100, and what varies per slider, such as its unit and its modulation, is set
 * on the slider itself. A look also carries state from one drawing to the next, so the order in
 * which sliders are drawn matters in the text test.
 */
#include <gtest/gtest.h>

#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVHorizontalWithCentredThumbSliderLAF.h"
#include "controls/QVSlider.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
const juce::Colour fill (200, 0, 0);
const juce::Colour track (0xFF25252F);

// A 400 x 100 slider: the bar look's track is (4, 47.3, 392, 5.4), the thumb look's (10, 47.3, 380, 5.4).
struct SliderLook : ::testing::Test
{
    SliderLook()
    {
        for (auto* slider : { &bar, &thumb })
        {
            slider->setBounds (0, 0, 400, 100);
            slider->setColour (juce::Slider::thumbColourId, fill);
        }

        bar.setLookAndFeel (&barLook);
        bar.setRange (0.0, 1.0, 0.001);
        thumb.setLookAndFeel (&thumbLook);
        thumb.setRange (-1.0, 1.0, 0.001);
    }

    // Sliders do not own their look, so both are detached while everything still exists. The looks
    // are also declared ahead of the sliders and therefore outlive them.
    ~SliderLook() override
    {
        bar.setLookAndFeel (nullptr);
        thumb.setLookAndFeel (nullptr);
    }

    QVHorizontalSliderLAF barLook;
    QVHorizontalWithCentredThumbSliderLAF thumbLook;
    QVSlider bar{ "ATTACK", false };
    QVSlider thumb{ "PAN", true };
};
} // namespace

TEST (SliderValueText, EachUnitFormatsItsValue)
{
    struct Case
    {
        int unit;
        double value, minimum, maximum;
        const char* text;
    };

    // Rounding depends on the unit: 5 goes to the even neighbour, so 16.5 gives 16 and 17.5 gives
    // 18, while 3 cuts 440.7 to 440. Unit 4 chooses its decimals before it rounds, so 0.999 keeps
    // two and prints 1.00, 9.96 keeps one and prints 10.0, and 10.9 has none and is cut to 10.
    // Unit 7 still gives a name for -3 and 25, outside its range.
    const Case cases[] = {
        { 0, 0.0, -1.0, 1.0, "50%" },         { 0, 0.755, 0.0, 1.0, "76%" },
        { 1, 250.4, 0.0, 1000.0, "250ms" },   { 2, 0.0, 0.0, 1.0, "-100.0db" },
        { 2, 1.0, 0.0, 1.0, "0.0db" },        { 2, 0.5, 0.0, 1.0, "-6.0db" },
        { 3, 440.7, 20.0, 20000.0, "440hz" }, { 4, 0.999, 0.0, 20.0, "1.00hz" },
        { 4, 0.25, 0.0, 20.0, "0.25hz" },     { 4, 9.96, 0.0, 20.0, "10.0hz" },
        { 4, 10.9, 0.0, 20.0, "10hz" },       { 5, 16.5, 0.0, 100.0, "16" },
        { 5, 17.5, 0.0, 100.0, "18" },        { 7, 13.0, 0.0, 20.0, "1/16" },
        { 7, 25.0, 0.0, 20.0, "1/64T" },      { 7, -3.0, 0.0, 20.0, "1/1D" },
        { 8, 4.0, 1.0, 20.0, "4:1" },         { 9, 32.0, 1.0, 33.0, "32" },
        { 9, 33.0, 1.0, 33.0, "OFF" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QVHorizontalSliderLAF::formatValue (c.unit, c.value, c.minimum, c.maximum), c.text)
            << "unit " << c.unit << " value " << c.value;

    struct PanCase
    {
        double value;
        const char* text;
    };

    // The value is scaled by 50 and cut: 0.25 gives 12.5 and prints R12, while 0.004 gives 0.2,
    // which counts as the centre.
    for (const auto& c : { PanCase{ 0.004, "C" }, PanCase{ -0.5, "L25" }, PanCase{ 1.0, "R50" },
                           PanCase{ -1.0, "L50" }, PanCase{ 0.25, "R12" } })
        EXPECT_EQ (QVHorizontalWithCentredThumbSliderLAF::formatPan (c.value), c.text) << c.value;

    // Units without their own form on the centred look (TRANSPOSE, FINE TUNE), in every locale.
    for (const auto& c : { PanCase{ -7.0, "-7" }, PanCase{ 0.5, "0.5" }, PanCase{ 25.0, "25" },
                           PanCase{ 1234567.0, "1.23457e+06" }, PanCase{ 0.00001, "1e-05" },
                           PanCase{ -0.0, "0" }, PanCase{ 100.0, "100" } })
        EXPECT_EQ (QVHorizontalWithCentredThumbSliderLAF::formatGeneral (c.value), c.text) << c.value;
}

TEST_F (SliderLook, PrintsTheTitleAndTheValueItsUnitAsksFor)
{
    bar.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (drawnText (bar), "ATTACK50%");

    thumb.setValue (-0.5, juce::dontSendNotification);
    EXPECT_EQ (drawnText (thumb), "PANL25");

    // A slider whose maximum means off.
    setUnitType (bar, 9);
    bar.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (drawnText (bar), "ATTACKOFF");
    // With its unit 9 still set, the bar would not fall back to the look's last unit in the next
    // part.
    bar.getProperties().remove ("unitType");

    // A slider without a unit takes the one its look drew last.
    QVSlider timed ("TIME", false);
    timed.setBounds (0, 0, 400, 100);
    timed.setLookAndFeel (&barLook);
    timed.setRange (0.0, 1000.0, 1.0);
    timed.setValue (250.0, juce::dontSendNotification);
    setUnitType (timed, 1);
    // This drawing is what leaves unit 1 in the shared look, so it has to come before the bar is
    // drawn again.
    EXPECT_EQ (drawnText (timed), "TIME250ms");
    bar.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (drawnText (bar), "ATTACK0ms"); // 0.5 ms, to the even whole number
    // The fixture's destructor detaches only its own two sliders, so this local one is detached by
    // hand.
    timed.setLookAndFeel (nullptr);
}

TEST_F (SliderLook, TheBarNeverEndsShortOfTwoAndAHalfTrackHeightsNorPastTheTrack)
{
    bar.setValue (0.0, juce::dontSendNotification);
    auto image = paintToImage (bar);
    // Even at value 0 the fill reaches 2.5 x 5.4 = 13.5 from the slider's left edge, between the
    // samples at 10 and 16.
    EXPECT_TRUE (pixelIs (image, 10, 50, fill));
    EXPECT_TRUE (pixelIs (image, 16, 50, track));
    EXPECT_TRUE (pixelIs (image, 2, 50, juce::Colours::transparentBlack));

    bar.setValue (1.0, juce::dontSendNotification);
    image = paintToImage (bar);
    EXPECT_TRUE (pixelIs (image, 390, 50, fill));
    EXPECT_TRUE (pixelIs (image, 398, 50, juce::Colours::transparentBlack));
    EXPECT_TRUE (pixelIs (image, 200, 44, juce::Colours::transparentBlack)) << "the track is 5.4 % high";
}

TEST_F (SliderLook, TheThumbStaysOnTheTrackAtBothEnds)
{
    struct Case
    {
        double value;
        int inside, outside;
    };

    // The track runs from x 10 to 390. A thumb centred on its end at 10 and wide enough to cover
    // 15 would cover 6 too, so the pair shows that the thumb is moved inwards to fit.
    for (const auto& c : { Case{ -1.0, 15, 6 }, Case{ 1.0, 385, 394 }, Case{ 0.0, 200, 220 } })
    {
        thumb.setValue (c.value, juce::dontSendNotification);
        const auto image = paintToImage (thumb);
        EXPECT_TRUE (pixelIs (image, c.inside, 50, fill)) << c.value;
        // Only the fill colour is ruled out, because the outer sample lies beyond the track at the
        // ends but on it for the middle value.
        EXPECT_FALSE (pixelIs (image, c.outside, 50, fill)) << c.value;
    }
}

TEST_F (SliderLook, ModulationDotsShowUnlessTurnedOff)
{
    // GoogleTest builds a new fixture for each test, so this change to the look does not reach the
    // others.
    barLook.modulationTopPercent = 66.0f;
    setModulationValues (bar, { 0.5f });
    const auto dotCentre = juce::Point<int> (198, 69); // 392 x 0.5 + half the track height; 66 + 2.7

    // No flag has been set up to here, so this painting shows the default.
    EXPECT_TRUE (pixelIs (paintToImage (bar), dotCentre.x, dotCentre.y, juce::Colours::white));

    setCanDrawModulation (bar, 0.0f);
    EXPECT_TRUE (pixelIs (paintToImage (bar), dotCentre.x, dotCentre.y, juce::Colours::transparentBlack));
}

TEST_F (SliderLook, TheRightButtonNeverMovesASlider)
{
    thumb.setValue (0.0, juce::dontSendNotification);
    int dragStarts = 0;
    thumb.onDragStart = [&dragStarts] { ++dragStarts; };

    thumb.mouseDown (mouseEvent (thumb, { 50.0f, 50.0f }, rightButton));
    thumb.mouseDrag (mouseEvent (thumb, { 350.0f, 50.0f }, rightButton, { 50.0f, 50.0f }));
    thumb.mouseUp (mouseEvent (thumb, { 350.0f, 50.0f }, rightButton, { 50.0f, 50.0f }));
    EXPECT_EQ (thumb.getValue(), 0.0);
    EXPECT_EQ (dragStarts, 0);

    // The same place with the left button shows that a press there can move the thumb. x 50 is (50
    // - 10) / 380 = 0.105 along the track, about -0.79 on the range of -1 to 1.
    thumb.mouseDown (mouseEvent (thumb, { 50.0f, 50.0f }));
    thumb.mouseUp (mouseEvent (thumb, { 50.0f, 50.0f }));
    EXPECT_LT (thumb.getValue(), -0.5);
    EXPECT_EQ (dragStarts, 1);
}
