#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVBoxSliderWithArrows.h"
#include "controls/QVDrawableButton.h"

// The infinity toggle of a step sequence with the number of passes between two re-randomisations.
class QVInfinityComponent : public juce::Component
{
public:
    QVInfinityComponent();

    // White count text while the sequence can use it, a dimmed grey otherwise.
    void setCountActive (bool active);

    QVDrawableButton& getButton() noexcept { return button; }
    QVBoxSliderWithArrows& getCountBox() noexcept { return countBox; }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    QVDrawableButton button{ juce::Colours::transparentBlack };
    QVBoxSliderWithArrows countBox{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVInfinityComponent)
};
