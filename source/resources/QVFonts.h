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

private:
    static juce::Font scaled (const juce::Font& face, float height, float extraKerningFactor);
};
