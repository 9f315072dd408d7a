#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"

// The modulation page's RETRIGGER toggle: it shows itself on only while it can act (enabled).
struct QVRetriggerButton : public QVTextButton
{
    QVRetriggerButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
