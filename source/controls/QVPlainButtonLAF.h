#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Buttons drawn as a flat rounded plate with centred text, two colour pairs: one while held down or
// toggled on, one otherwise. The pop-up messages use it with no plate at all; the colour picker
// changes the colours after construction.
struct QVPlainButtonLAF : public juce::LookAndFeel_V4
{
    juce::Colour backgroundDownColour{ 0x00000000 };
    juce::Colour backgroundColour{ 0x00000000 };
    juce::Colour textDownColour{ 0xffffffff };
    juce::Colour textColour{ 0xff515e6f };
    int fontHeightPercent = 36;
    int cornerPercent = 5;

    ~QVPlainButtonLAF() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void drawPlate (juce::Graphics& g, juce::Button& button, bool isDown) const;
};
