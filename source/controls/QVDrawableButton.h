#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVButton.h"

// The editor's image button: the framework's drawable button (images fitted into a centred square)
// over the shared body, with an optional caption and hover overlay.
class QVDrawableButton : public juce::DrawableButton, public QVButton
{
public:
    // An opaque background makes the button opaque.
    explicit QVDrawableButton (juce::Colour background);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    juce::Rectangle<float> getImageBounds() const override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    int imageInset = 36;
    int imageOffsetX = 0;
    int imageOffsetY = 0;
    float fontHeight = 35.0f;
    int textOffsetY = 0;
    int textOffsetX = 0;
    juce::Colour textColour{ 147, 149, 170 };
    juce::Colour textOnColour{ 255, 255, 255 };
    bool showHoverOverlay = false;
    bool drawSquareCircle = false;
    juce::String text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVDrawableButton)
};
