#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVStepRamp.h"

// A layer's on/off switch: a pill with a sliding round knob, the word ON on its right and on its left
// the layer icon (or the word OFF), and the button's text (the layer number) as a label. Clicking
// toggles it; whoever changes the state starts the timer at 100 Hz and the knob slides in eight steps.
class QVLayerSwitchButton : public juce::Button, public juce::Timer
{
public:
    static constexpr int animationHz = 100;

    QVLayerSwitchButton();

    juce::Rectangle<float> getTrack() const noexcept { return track; }
    float getKnobX() const noexcept { return knob.getCurrent(); }
    float getKnobTargetX() const noexcept;

    juce::String onText{ "ON" };
    juce::Colour trackColour{ 0xFF25252F };
    juce::Colour knobOnColour{ 0xFFFF6370 };
    juce::Colour knobOffColour{ 0xFF41434E };
    juce::Colour darkTextColour{ 0xFF25252F };
    juce::Colour lightTextColour{ 0xFFFFFFFF };
    bool showIcon = true;
    float fontHeightPercent = 25.246f;
    float paddingPercent = 0.0f;
    float onTextXPercent = 53.5f;

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void timerCallback() override;

private:
    juce::Rectangle<float> track;
    QVStepRamp<float> knob{ 8 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLayerSwitchButton)
};
