#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of a page's plain captions: Montserrat SemiBold at a share of the label's height, no outline.
class QVLabelLAF : public juce::LookAndFeel_V4
{
public:
    QVLabelLAF();

    juce::Font getLabelFont (juce::Label& label) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    float fontHeightPercent = 40.0f;
    juce::Colour textColour{ 0xFFFFFFFF };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLabelLAF)
};
