#pragma once

#include "panels/QVButtonRowSelector.h"

// The voice mode of a layer: MONO, LEGATO and POLY as one radio row whose highlight slides to the
// chosen mode in eight steps once its owner starts the timer.
class QVVoiceModeSelector : public QVButtonRowSelector
{
public:
    static constexpr int numModes = 3;
    static constexpr int radioGroup = 17;

    QVVoiceModeSelector();

    // The first mode whose button is on, 0 when none is.
    int selectedIndex() const noexcept;

    void setHighlightColour (juce::Colour colour) noexcept { highlightColour = colour; }
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }

private:
    int getChosenButton() const noexcept override { return selectedIndex(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVVoiceModeSelector)
};
