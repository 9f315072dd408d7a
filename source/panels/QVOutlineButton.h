#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"

// A flat text button of the modulation page: filled with its on colour while on or held, edged with two
// dark lines along its top and left (only while on when linesOnlyWhenOn is set).
struct QVOutlineButton : public QVTextButton
{
    QVOutlineButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool linesOnlyWhenOn = false;

    // The text of a button, its alternative on-text while on when there is one.
    static juce::String displayedText (const QVTextButton& button);

    // Medium text fitted into the whole bounds, centred on one line.
    static void drawFittedText (juce::Graphics& g, const QVTextButton& button, juce::Colour colour);
};
