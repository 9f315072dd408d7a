#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVStepRamp.h"

// A two-way selector: two labels on a dark pill with a highlight under the chosen one (label 0 while
// off, label 1 while on). Its owner sets the toggle state without notification and starts the timer
// at 100 Hz; the highlight then slides across in ten steps.
class QVSelectorTwo : public juce::Button, public juce::Timer
{
public:
    static constexpr int animationHz = 100;

    explicit QVSelectorTwo (juce::StringArray labels);

    void setHighlightColour (juce::Colour colour);
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }

    // The left edge of the highlight now and where it is heading.
    float getHighlightX() const noexcept { return highlight.getCurrent(); }
    float getHighlightTargetX() const noexcept { return highlight.getTarget(); }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    void timerCallback() override;

private:
    float targetForState() const noexcept;

    juce::StringArray labels;
    juce::Colour highlightColour{ 0xFF434153 };
    QVStepRamp<float> highlight{ 10 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSelectorTwo)
};
