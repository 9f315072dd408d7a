/*
 * Draws a wheel as a track with a value bar over it: drawLinearSlider picks the side of the
 * centre, and getValueBar turns the value's position into a rectangle.
 */
#include "panels/QVMidiWheelLAF.h"

juce::Rectangle<float> QVMidiWheelLAF::getValueBar (float w, float h, float top, float p,
                                                    bool aboveCentre) const noexcept
{
    const auto x = w * trackXPercent / 100.0f;
    const auto width = juce::jmax (0.0f, 0.06f * w);
    float start = 0.0f, length = 0.0f, extension = 0.0f;

    if (bipolar)
    {
        const auto centre = 0.5f * h;
        extension = 0.07f * h;

        if (aboveCentre)
        {
            // With h 100 and p 20 the start is 23 and the length 27; the extension of 7 at both
            // ends makes the bar run from 16 to 57.
            start = p + 0.03f * h;
            length = centre - start;
        }
        else
        {
            start = juce::jmin (p, centre);
            length = p - centre;
        }
    }
    else
    {
        extension = 0.08f * h;
        // Capped at 94% of the height, so some bar is left at the bottom: with h 100, top 0 and p
        // 100 it starts at 94 and is 6 long before the extension.
        start = juce::jmin (juce::jmax (0.04f * h + p, 0.0f), 0.94f * h) + top;
        length = top + h - start;
    }

    length = juce::jmax (0.0f, length);
    return { x, start - extension, width, length + 2.0f * extension };
}

void QVMidiWheelLAF::drawLinearSlider (juce::Graphics& g, int, int y, int width, int height, float sliderPos,
                                       float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = (float)width;
    const auto h = (float)height;
    const auto trackWidth = juce::jmax (0.0f, 0.06f * w);
    const auto corner = trackWidth / 2.0f;

    g.setColour (trackColour);
    g.fillRoundedRectangle (w * trackXPercent / 100.0f, (float)y, trackWidth, h, corner);

    // The added 1 puts the centre of a range of 0 to 16383 at 8192, and that value itself does not
    // count as above it.
    const auto centreValue = (slider.getMinimum() + slider.getMaximum() + 1.0) / 2.0;
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.fillRoundedRectangle (getValueBar (w, h, (float)y, sliderPos, slider.getValue() > centreValue), corner);
}
