/*
 * Draws a rounded track, a band between the slider's two values and a row of dots beneath it. The
 * dot positions are asked for on each paint, so they move only when the slider is repainted.
 */
#include "panels/QVModulationRangeSliderLAF.h"

void QVModulationRangeSliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle, juce::Slider& slider)
{
    if (slider.isOpaque())
    {
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (x, y, width, height);
    }

    const auto h = (float)height;
    const auto inset = h * trackInsetPercent / 100.0f;
    const auto top = (float)y + inset;
    const auto thickness = juce::jmax (0.0f, h - 2.0f * inset);
    const auto radius = thickness / 2.0f;

    g.setColour (trackColour);
    g.fillRoundedRectangle ((float)x, top, (float)width, thickness, radius);

    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    g.setColour (thumb);
    g.fillRoundedRectangle (juce::jmin (minSliderPos, maxSliderPos), top,
                            juce::jmax (0.0f, maxSliderPos - minSliderPos), thickness, radius);

    if (!valuesProvider)
        return;

    // Just under the band, not on it.
    const auto drop = (float)((int)inset / 2);

    // A value from 0 to 1 places the dot's left edge, and taking its thickness off the width keeps
    // it within the track: width 200, thickness 10 and value 0.5 give 95.
    for (const auto value : valuesProvider())
        g.fillEllipse ((float)x + ((float)width - thickness) * value, top + drop, thickness, thickness);
}
