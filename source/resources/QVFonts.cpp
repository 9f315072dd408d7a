#include "resources/QVFonts.h"

#include "core/QVSettings.h"
#include "resources/QVBinaryResources.h"

#include <algorithm>
#include <vector>

namespace
{
int readU16 (const std::vector<char>& d, size_t at)
{
    return ((int)(juce::uint8)d[at] << 8) | (int)(juce::uint8)d[at + 1];
}

void writeI16 (std::vector<char>& d, size_t at, int value)
{
    d[at] = (char)((value >> 8) & 0xff);
    d[at + 1] = (char)(value & 0xff);
}

// The editor's boxes were laid out for Montserrat as Windows measures it: a font's height spans the OS/2
// "win" ascent and descent (1109 + 453 units), not the typographic ones FreeType reads from "hhea"
// (968 + 251) or "hhea", which would draw every text about 28 % larger than its box allows. The face's
// vertical metrics are copied over before the typeface is made, so a height means the same glyph size here.
std::vector<char> withWindowsVerticalMetrics (const char* data, int size)
{
    std::vector<char> font (data, data + std::max (0, size));

    if (font.size() < 12)
        return font;

    const auto numTables = (size_t)readU16 (font, 4);
    size_t hhea = 0, os2 = 0;

    for (size_t i = 0; i < numTables && 12 + 16 * (i + 1) <= font.size(); ++i)
    {
        const auto entry = 12 + 16 * i;
        const auto offset = ((size_t)readU16 (font, entry + 8) << 16) | (size_t)readU16 (font, entry + 10);
        const juce::String tag (font.data() + entry, 4);

        if (tag == "hhea")
            hhea = offset;
        else if (tag == "OS/2")
            os2 = offset;
    }

    if (hhea == 0 || os2 == 0 || hhea + 10 > font.size() || os2 + 78 > font.size())
        return font;

    const auto winAscent = readU16 (font, os2 + 74);
    const auto winDescent = readU16 (font, os2 + 76);

    if (winAscent + winDescent > 0)
    {
        // FreeType takes the typographic values instead when the font asks for them (USE_TYPO_METRICS).
        for (const auto at : { hhea + 4, os2 + 68 })
        {
            writeI16 (font, at, winAscent);
            writeI16 (font, at + 2, -winDescent);
            writeI16 (font, at + 4, 0);
        }
    }

    return font;
}

juce::Font makeFace (const char* data, int size)
{
    const auto font = withWindowsVerticalMetrics (data, size);
    return juce::Font (juce::Typeface::createSystemTypefaceFor (font.data(), font.size()));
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

juce::String QVFonts::shortenToWidth (const juce::String& text, const juce::Font& font, float width)
{
    const auto fits = [&font, width] (const juce::String& t)
    { return font.getStringWidthFloat (t) <= width; };

    if (fits (text))
        return text;

    // The widths grow with the length, so the longest start that fits is found by halving.
    int low = 0, high = text.length() - 1;
    const auto withDots = [&text] (int length) { return text.substring (0, length).trimEnd() + ".."; };

    if (!fits (withDots (0)))
        return {};

    while (low < high)
    {
        const auto middle = (low + high + 1) / 2;
        if (fits (withDots (middle)))
            low = middle;
        else
            high = middle - 1;
    }

    return withDots (low);
}
