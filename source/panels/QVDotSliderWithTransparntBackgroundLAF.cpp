/*
 * Draws a slider as a single white dot whose size and height follow the slider's height and whose
 * x follows its value.
 */
#include "panels/QVDotSliderWithTransparntBackgroundLAF.h"

juce::Rectangle<float> QVDotSliderWithTransparntBackgroundLAF::getDot (float w, float h,
                                                                       float sliderPos) noexcept
{
    const auto diameter = juce::jmax (0.0f, 0.07f * h);
    // The centre stays 3.5 pixels from either end, so in a width of 100 a position of 99 becomes
    // 96.5. The inner jmax keeps the limits in order on a slider narrower than 7.
    const auto centreX = juce::jlimit (3.5f, juce::jmax (3.5f, w - 3.5f), sliderPos);
    const auto centreY = h / 2.0f - 0.0828f * h;
    return juce::Rectangle<float> (diameter, diameter).withCentre ({ centreX, centreY });
}

void QVDotSliderWithTransparntBackgroundLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int,
                                                               float sliderPos, float, float,
                                                               juce::Slider::SliderStyle,
                                                               juce::Slider& slider)
{
    g.setColour (juce::Colour (0xFFFFFFFF));
    g.fillEllipse (getDot ((float)slider.getWidth(), (float)slider.getHeight(), sliderPos));
}
