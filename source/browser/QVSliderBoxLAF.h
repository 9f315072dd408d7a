#pragma once

#include "controls/QVStepperSliderLAF.h"

// A slider drawn as a rounded box with its value as a percentage of its range, right-aligned; no bar.
class QVSliderBoxLAF : public QVStepperSliderLAF
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    // The value as the box shows it: 0 to 100 over the slider's range, whatever the range is.
    static juce::String getPercentText (const juce::Slider& slider);

    juce::Colour boxColour{ 28, 29, 36 };
};
