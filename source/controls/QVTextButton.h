#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVButton.h"

// The editor's text button: a rounded body, Montserrat Medium text, optional images and hover
// highlight. Owners change the public members after construction.
class QVTextButton : public juce::TextButton, public QVButton
{
public:
    // An opaque background makes the button opaque.
    explicit QVTextButton (juce::Colour background);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    float fontHeight = 37.0f;
    juce::String onText;
    juce::Colour textColour{ 147, 149, 170 };
    juce::Colour textOnColour{ 255, 255, 255 };
    juce::Colour textDisabledColour{ 76, 76, 76 };
    juce::Justification justification = juce::Justification::centred;
    float textOffsetX = 0.0f;
    float textOffsetY = 0.0f;
    juce::Drawable* onImage = nullptr;
    juce::Drawable* offImage = nullptr;
    bool showImage = false;
    float imageInset = 32.3f;
    bool showHoverHighlight = false;
    float imageX = 12.8f;
    float imageY = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVTextButton)
};
