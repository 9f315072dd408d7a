#include "resources/QVFonts.h"

#include "core/QVSettings.h"
#include "resources/QVBinaryResources.h"

namespace
{
juce::Font makeFace (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, (size_t)size));
}
} // namespace

juce::Font QVFonts::scaled (const juce::Font& face, float height, float extraKerningFactor)
{
    return face.withHeight (height * QVSettings::getInstance().getFontScale())
        .withExtraKerningFactor (extraKerningFactor);
}

juce::Font QVFonts::getSemiBoldFont (float height, float extraKerningFactor)
{
    using namespace QVBinaryResources::Fonts;
    static const juce::Font face = makeFace (MontserratSemiBold_ttf, MontserratSemiBold_ttfSize);
    return scaled (face, height, extraKerningFactor);
}

juce::Font QVFonts::getLightFont (float height, float extraKerningFactor)
{
    using namespace QVBinaryResources::Fonts;
    static const juce::Font face = makeFace (MontserratLight_ttf, MontserratLight_ttfSize);
    return scaled (face, height, extraKerningFactor);
}

juce::Font QVFonts::getMediumFont (float height, float extraKerningFactor)
{
    using namespace QVBinaryResources::Fonts;
    static const juce::Font face = makeFace (MontserratMedium_ttf, MontserratMedium_ttfSize);
    return scaled (face, height, extraKerningFactor);
}

juce::Font QVFonts::getRegularFont (float height, float extraKerningFactor)
{
    using namespace QVBinaryResources::Fonts;
    static const juce::Font face = makeFace (MontserratRegular_ttf, MontserratRegular_ttfSize);
    return scaled (face, height, extraKerningFactor);
}
