/*
 * Sets up five radio buttons and keeps the chosen index for the sliding highlight. A mouse press
 * only reports through onChange; selectedIndex moves when the owner calls setSelected, so the
 * model stays in charge.
 */
#include "panels/QVPentaSelector.h"

QVPentaSelector::QVPentaSelector (int layerIndex, int selected, const juce::StringArray& labels)
    : QVButtonRowSelector (numButtons, 10, juce::Colour (0xFF434153)),
      selectedIndex (juce::jlimit (0, numButtons - 1, selected))
{
    for (int i = 0; i < numButtons; ++i)
    {
        auto& button = getButton (i);
        button.fontHeight = 36.4f;
        button.textColour = juce::Colour (0xFF9395AA);
        button.setButtonText (labels[i]);
        button.setRadioGroupId (radioGroup);
        button.ignoreDownState = true;
        button.ignoreRightButton = true;
        button.setComponentID ("OCTAVE LAYER " + juce::String (layerIndex + 1));

        // The radio group also "clicks" the button it turns off: only the pressed one speaks.
        button.onClick = [this, i]
        {
            if (onChange && getButton (i).isDown())
                onChange (i);
        };
    }
}

void QVPentaSelector::setSelected (int index)
{
    // Out-of-range indices go to the nearest button, 7 to 4 for example. The toggle is silent, so
    // selecting from the model does not run onClick, and the index is stored before the timer
    // starts.
    selectedIndex = juce::jlimit (0, numButtons - 1, index);
    getButton (selectedIndex).setToggleState (true, juce::dontSendNotification);
    startTimerHz (animationHz);
}

void QVPentaSelector::setColour (juce::Colour colour)
{
    highlightColour = colour;

    for (auto& button : buttons)
        button->textOnColour = colour;

    repaint();
}
