#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDoubleClickGesture.h"

// The slider of every page: a linear slider without a text box whose title the slider looks print.
// The right button never moves it: a right-button hold opens the editor's learn and modulation menu.
// A double-click (or Alt-click) that resets it is one edit, whose first press never moves the value.
class QVSlider : public juce::Slider
{
public:
    // Linear horizontal with horizontalStyle, else a linear bar.
    QVSlider (const juce::String& title, bool horizontalStyle);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool ignoreRightButton = true;

private:
    bool ignores (const juce::MouseEvent& e) const { return ignoreRightButton && e.mods.isRightButtonDown(); }

    QVDoubleClickGesture gesture{ QVDoubleClickGesture::ofSlider (*this) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSlider)
};
