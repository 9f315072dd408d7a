/*
 * Draws a step as a bar between the middle of the slider and its current value, filling upwards or
 * downwards.
 */
#include "panels/QVModulationSequencerVerticalSliderLAF.h"

void QVModulationSequencerVerticalSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int,
                                                               float sliderPos, float, float,
                                                               juce::Slider::SliderStyle,
                                                               juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    if (slider.isOpaque())
    {
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (bounds);
    }

    const auto inset = h * 0.34f / 100.0f;
    const auto innerX = bounds.getX() + inset;
    const auto innerWidth = juce::jmax (0.0f, w - 2.0f * inset);
    g.setColour (juce::Colours::white);

    const auto line = h * 0.3f / 100.0f;
    g.fillRect (innerX, bounds.getY() + (h - line) / 2.0f, innerWidth, line);

    const auto middle = bounds.getY() + h / 2.0f;

    // Positions grow downwards, so a larger value has a smaller sliderPos. At a height of 200 the
    // middle is 100: a high value at 40 fills 40 to 100, and a low one at 160 fills 100 to 160.
    // Comparing with half the maximum takes the range to start at zero.
    if (slider.getValue() > slider.getMaximum() / 2.0)
        g.fillRect (innerX, sliderPos, innerWidth, juce::jmax (0.0f, middle - sliderPos));
    else
        g.fillRect (innerX, juce::jmin (sliderPos, middle), innerWidth,
                    juce::jmax (0.0f, sliderPos - middle));
}
