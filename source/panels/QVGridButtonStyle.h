#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVButton.h"

// The square radio buttons of the modulation page's shape and motion grids: they switch on when pressed,
// fill their whole cell and look the same held as on.
inline void styleGridButton (juce::Button& button, QVButton& style, int radioGroup, juce::Colour onColour)
{
    button.setClickingTogglesState (true);
    button.setTriggeredOnMouseDown (true);
    button.setRadioGroupId (radioGroup);
    style.bodyColour = juce::Colour (0xFF25252F);
    style.bodyOnColour = onColour;
    style.bodyDownColour = onColour;
    style.insetX = style.insetY = 0.0f;
    style.cornerSize = 0.0f;
    style.ignoreDownState = true;
}
