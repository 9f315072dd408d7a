#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVStepRamp.h"

// An on/off switch drawn as a pill with a round thumb, with the state texts beside it or, when the
// button has a text, that title and the current state text. Clicking toggles it; the owner then
// starts the timer at 120 Hz and the thumb glides to the other end in ten steps.
class QVSwitchButton : public juce::Button, public juce::Timer
{
public:
    static constexpr int animationHz = 120;

    QVSwitchButton();

    // Where the thumb's box starts now, and where it heads for the present state.
    float getThumbX() const noexcept { return thumb.getCurrent(); }
    float getThumbTargetX() const noexcept;

    juce::String onText{ "ON" };
    juce::String offText{ "OFF" };
    juce::Colour onThumbColour{ 0xFFFFFFFF };
    juce::Colour offThumbColour{ 0xFFFFFFFF };
    juce::Colour activeTextColour{ 0xFFFFFFFF };
    juce::Colour inactiveTextColour{ 0xFF9395AA };
    float pillWidthPercent = 28.1f;
    float onTextXPercent = 36.98f;
    float offTextXPercent = 11.79f;
    float fontHeightPercent = 30.2f;

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void timerCallback() override;

private:
    juce::Rectangle<float> getPill() const noexcept;

    QVStepRamp<float> thumb{ 10 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSwitchButton)
};
