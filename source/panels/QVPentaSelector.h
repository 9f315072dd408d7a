#pragma once

#include <functional>

#include "panels/QVButtonRowSelector.h"

// Five text buttons that act as one five-way selector, with a translucent highlight that slides to the
// chosen one in ten steps at 100 Hz. A press on a button reports its index; the owner then writes the
// model and, when the model changes, selects the index here.
class QVPentaSelector : public QVButtonRowSelector
{
public:
    static constexpr int numButtons = 5;
    static constexpr int radioGroup = 20;

    QVPentaSelector (int layerIndex, int selectedIndex, const juce::StringArray& labels);

    // Called with the index of the button the mouse presses, never for a change made by program.
    std::function<void (int)> onChange;

    // Turns the button on without notification and slides the highlight there.
    void setSelected (int index);
    int getSelected() const noexcept { return selectedIndex; }

    // The highlight's colour and the on text colour of the buttons.
    void setColour (juce::Colour colour);
    juce::Colour getColour() const noexcept { return highlightColour; }

private:
    int getChosenButton() const noexcept override { return selectedIndex; }

    int selectedIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPentaSelector)
};
