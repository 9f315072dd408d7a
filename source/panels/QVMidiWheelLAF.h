#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the keyboard area's wheels: a thin dark track and a white bar for the value, from the
// centre for the pitch wheel (bipolar), from the value down to the bottom for the modulation wheel.
class QVMidiWheelLAF : public juce::LookAndFeel_V4
{
public:
    // The white value bar of a wheel of that size whose value sits at sliderPos.
    juce::Rectangle<float> getValueBar (float width, float height, float top, float sliderPos,
                                        bool aboveCentre) const noexcept;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    bool bipolar = false;
    float trackXPercent = 25.0f;
    juce::Colour trackColour{ 0xFF25252F };
};
