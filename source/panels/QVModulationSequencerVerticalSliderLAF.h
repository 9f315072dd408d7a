#pragma once

#include "controls/QVHorizontalSliderLAF.h"

// The look of a step of the modulation sequence: a white bar from the middle of the step up or down to
// its value, over a thin white centre line. A value of exactly one half shows the centre line alone.
struct QVModulationSequencerVerticalSliderLAF : public QVHorizontalSliderLAF
{
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
};
