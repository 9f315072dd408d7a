/*
 * Sets up three buttons as one radio group and reads the choice back from their toggle states, so
 * no separate index can disagree with them.
 */
#include "panels/QVVoiceModeSelector.h"

QVVoiceModeSelector::QVVoiceModeSelector() : QVButtonRowSelector (numModes, 8, juce::Colour (0xFFFFFFFF))
{
    static const char* const names[numModes] = { "MONO", "LEGATO", "POLY" };

    for (int i = 0; i < numModes; ++i)
    {
        auto& button = getButton (i);
        button.setButtonText (names[i]);
        button.fontHeight = 37.0f;
        button.ignoreDownState = true;
        button.setRadioGroupId (radioGroup);
    }

    // POLY is the starting mode, set silently so that construction reports no choice.
    getButton (2).setToggleState (true, juce::dontSendNotification);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int QVVoiceModeSelector::selectedIndex() const noexcept
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->getToggleState())
            return (int)i;

    return 0;
}
