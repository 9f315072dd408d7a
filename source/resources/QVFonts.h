#pragma once

#include <juce_graphics/juce_graphics.h>

// The embedded Montserrat faces at a height scaled by the user's font-size setting
// (height x (1 + extraFontHeight / 100)). Each face's typeface is made once, on first use.
class QVFonts
{
public:
    static juce::Font getSemiBoldFont (float height, float extraKerningFactor);
    static juce::Font getLightFont (float height, float extraKerningFactor);
    static juce::Font getMediumFont (float height, float extraKerningFactor);
    static juce::Font getRegularFont (float height, float extraKerningFactor);

    // The text when it fits the width in that font, else its longest start that fits with ".." after it
    // (nothing when not even ".." does): the editor's way of shortening a name to the space it has.
    static juce::String shortenToWidth (const juce::String& text, const juce::Font& font, float width);

private:
    static juce::Font scaled (const juce::Font& face, float height, float extraKerningFactor);
};
