#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"

class QVState;

// The six shapes of a modulation engine as a 2 x 3 grid of radio buttons: sine, triangle, square on top,
// saw, inverted saw, sequence below. The page sets onShapeSelected once.
class QVModulationShapeSelector : public juce::Component
{
public:
    static constexpr int numShapes = 6;
    static constexpr int radioGroup = 18;

    QVModulationShapeSelector();

    // Stores the state. The buttons' actions are installed once and act only while bound.
    void bind (QVState& newState) noexcept { state = &newState; }
    void unbind() noexcept { state = nullptr; }
    QVState* getBoundState() const noexcept { return state; }

    void setShape (int shape);
    QVDrawableButton& getButton (int shape) noexcept { return *buttons[(size_t)shape]; }

    // Runs with the shape whose button the user switched on.
    std::function<void (int)> onShapeSelected;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    QVState* state = nullptr;
    std::array<std::unique_ptr<QVDrawableButton>, numShapes> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVModulationShapeSelector)
};
