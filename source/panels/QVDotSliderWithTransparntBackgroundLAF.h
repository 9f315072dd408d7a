#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The top bar's master volume: only a white dot over the master meter, at the slider's position.
class QVDotSliderWithTransparntBackgroundLAF : public juce::LookAndFeel_V4
{
public:
    // The dot's bounds in a slider of that size at that position.
    static juce::Rectangle<float> getDot (float width, float height, float sliderPos) noexcept;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
};
