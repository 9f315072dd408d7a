/*
 * Draws a slider as a thumb on the shared track, optionally with a bar between the track's middle
 * and the thumb. The value text is settled first, because the inherited drawTrack() prints
 * valueText; the bar and the thumb follow inside the clip that call leaves behind.
 */
#include "controls/QVHorizontalWithCentredThumbSliderLAF.h"

#include <charconv>
#include <cmath>

#include "kiln/Percent.h"

using kiln::percentOf;

juce::String QVHorizontalWithCentredThumbSliderLAF::formatGeneral (double value)
{
    // As printf's %g in the C locale, whatever locale the host runs in: a decimal point, never a comma.
    // A negative zero shows as 0.
    char text[32];
    // Six digits need far fewer than 32 characters even with a sign and an exponent, so the
    // conversion cannot run out of room. 1234567 gives "1.23457e+06".
    const auto result =
        std::to_chars (text, text + sizeof (text), value + 0.0, std::chars_format::general, 6);
    // to_chars writes no terminating null, so the length has to be passed along.
    return juce::String (text, (size_t)(result.ptr - text));
}

juce::String QVHorizontalWithCentredThumbSliderLAF::formatPan (double value)
{
    const auto n = (long long)std::nearbyint (value * 50.0);

    // Testing the rounded number keeps "R0" and "L0" from appearing: 0.008 becomes 0.4, rounds to
    // 0 and reads "C", while 0.5 becomes 25 and reads "R25".
    if (n == 0)
        return "C";

    return (value > 0.0 ? "R" : "L") + juce::String (std::llabs (n));
}

void QVHorizontalWithCentredThumbSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int,
                                                              float sliderPos, float, float,
                                                              juce::Slider::SliderStyle, juce::Slider& slider)
{
    readUnitType (slider);
    const auto value = slider.getValue();

    // panText wins over the unit type. Without it, units other than 0, 2 and 3 show a bare number
    // with no suffix.
    if (panText)
        valueText = formatPan (value);
    else if (unitType == 0 || unitType == 2 || unitType == 3)
        valueText = formatValue (unitType, value, slider.getMinimum(), slider.getMaximum());
    else
        valueText = formatGeneral (value);

    const auto w = (float)slider.getWidth();
    const juce::Graphics::ScopedSaveState saved (g);
    const auto track = getTrack (slider, percentOf (w, sideInsetPercent));
    drawTrack (g, slider, track, drawTexts);

    const auto corner = track.getHeight() / 2.0f;

    if (fillFromCentre)
    {
        // This is the middle of the track, not the position of the value zero. For a track from 5
        // to 195 it is 100, so a position of 70 fills 70 to 100.
        const auto centre = track.getX() + track.getWidth() / 2.0f;
        g.setColour (juce::Colour (0xFF26272F));

        if (sliderPos > centre)
            g.fillRoundedRectangle ({ centre, track.getY(), sliderPos - centre, track.getHeight() }, corner);
        else if (sliderPos < centre)
            g.fillRoundedRectangle ({ sliderPos, track.getY(), centre - sliderPos, track.getHeight() },
                                    corner);
    }

    // At either end the thumb lies wholly on the track.
    const auto thumbWidth = juce::jmax (0.0f, percentOf (w, thumbWidthPercent));
    auto left = sliderPos - thumbWidth / 2.0f;

    // The minimum is tested first, so a range of no length puts the thumb at the left. Just short
    // of an end, the thumb is still centred on the position and the clip trims any overhang.
    if (value == slider.getMinimum())
        left = track.getX();
    else if (value == slider.getMaximum())
        left = track.getRight() - thumbWidth;

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle ({ left, track.getY(), thumbWidth, track.getHeight() }, corner);
}
