#pragma once

#include <functional>
#include <vector>

#include "controls/QVHorizontalSliderLAF.h"

// The RANGE slider of a modulation link: a thin track, the range between the two values in the thumb
// colour, and below it a dot for each current modulation position of the link.
struct QVModulationRangeSliderLAF : public QVHorizontalSliderLAF
{
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    std::function<std::vector<float>()> valuesProvider;
};
