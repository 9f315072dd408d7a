#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVStepperSliderLAF.h"

// A titled box showing a range as two value fields with a dash between them. The owner sets the two
// sliders' ranges and values and wires their callbacks.
class QVRangeSlidersBox : public juce::Component
{
public:
    explicit QVRangeSlidersBox (const juce::String& title);
    ~QVRangeSlidersBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label& getTitle() noexcept { return title; }

private:
    // Declared before the sliders, which use it and go first.
    QVStepperSliderLAF valueLook;

public:
    juce::Slider lower;
    juce::Slider upper;

private:
    juce::Label title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVRangeSlidersBox)
};
