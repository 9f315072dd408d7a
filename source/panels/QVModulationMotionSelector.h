/*
 * Keeps three toggle buttons that setMotion and getButton both address by one index from 0 to 2.
 */
#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"

// LOOP, PING-PONG and REVERSE side by side as radio buttons.
class QVModulationMotionSelector : public juce::Component
{
public:
    static constexpr int numMotions = 3;
    // JUCE applies a radio group among sibling components, so two selectors in one window stay
    // independent.
    static constexpr int radioGroup = 23;

    QVModulationMotionSelector();

    void setMotion (int motion);
    // The array is indexed directly, so the caller must pass 0, 1 or 2.
    QVTextButton& getButton (int motion) noexcept { return *buttons[(size_t)motion]; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    std::array<std::unique_ptr<QVTextButton>, numMotions> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVModulationMotionSelector)
};
