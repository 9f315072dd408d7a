/*
 * Exercises the image store, the font getters and the random phrase picker against the resources
 * built into the program. The image tests keep the pointer from getShared in a local while they
 * look names up, because the store lives only as long as somebody holds it. The font getters
 * depend on the process-wide extra height, so a test that changes it has to put it back before
 * other code asks for a font. Ink and outlines are measured besides names, since a name alone does
 * not prove that the right glyphs are drawn.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/QVSettings.h"
#include "resources/QVBinaryResources.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "resources/QVResources.h"

namespace
{
// Restores the font-size setting of the process-wide settings when a test ends.
struct ExtraFontHeight
{
    explicit ExtraFontHeight (int percent) { QVSettings::getInstance().setExtraFontHeight (percent); }
    // Writes 0 rather than a remembered value, so 0 counts as the resting state and two of these
    // must not be nested: the inner one would end the outer one's percentage.
    ~ExtraFontHeight() { QVSettings::getInstance().setExtraFontHeight (0); }
};
} // namespace

TEST (Images, StoreServesEveryImageByNameWithoutItsEnding)
{
    auto images = QVImages::getShared();
    ASSERT_NE (images, nullptr);

    // An unknown name gives a drawable and not null, so a null check cannot reveal a failed
    // lookup. This one is kept for comparison with each result in the loop.
    auto* missing = QVImages::getDrawable ("no such image");
    ASSERT_NE (missing, nullptr);

    std::set<juce::Drawable*> seen;
    using namespace QVBinaryResources::Images;
    for (int i = 0; i < namedResourceListSize; ++i)
    {
        // The ending is four characters with its underscore: "A_Off_svg" is looked up as "A_Off".
        const auto name = juce::String (namedResourceList[i]).dropLastCharacters (4);
        SCOPED_TRACE (name);
        auto* drawable = QVImages::getDrawable (name);
        ASSERT_NE (drawable, nullptr);
        EXPECT_NE (drawable, missing);
        // insert reports false for a pointer already in the set, which catches two names that lead
        // to the same drawable.
        EXPECT_TRUE (seen.insert (drawable).second);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
    }

    // The concrete type shows how a resource was decoded: a bitmap becomes a DrawableImage, vector
    // art a DrawableComposite.
    auto* picture = dynamic_cast<juce::DrawableImage*> (QVImages::getDrawable ("Sounds_Menu_BASS"));
    ASSERT_NE (picture, nullptr);
    EXPECT_TRUE (picture->getImage().isValid());
    EXPECT_NE (dynamic_cast<juce::DrawableImage*> (QVImages::getDrawable ("Tessellon_INIT")), nullptr);
    EXPECT_NE (dynamic_cast<juce::DrawableComposite*> (QVImages::getDrawable ("A_Off")), nullptr);
}

TEST (Images, UnknownNamesGiveAnEmptyDrawableInsteadOfThrowing)
{
    auto images = QVImages::getShared();
    // Near misses of real names: the full identifier, a file name, nothing at all and the wrong
    // case. The lookup has to be exact and case-sensitive.
    for (auto name : { "A_Off_svg", "A_Off.svg", "", "a_off", "Sounds_Menu_BASS_png" })
    {
        SCOPED_TRACE (name);
        juce::Drawable* drawable = nullptr;
        EXPECT_NO_THROW (drawable = QVImages::getDrawable (name));
        ASSERT_NE (drawable, nullptr);
        EXPECT_TRUE (drawable->getDrawableBounds().isEmpty());
        EXPECT_EQ (dynamic_cast<juce::DrawableImage*> (drawable), nullptr);

        // Callers copy and paint what they get; that must be harmless too.
        auto copy = drawable->createCopy();
        juce::Image canvas (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (canvas);
        copy->drawWithin (g, { 0.0f, 0.0f, 8.0f, 8.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
}

TEST (Images, StoreIsSharedWhileHeldAndRebuiltAfterwards)
{
    // Weak on purpose: it watches the store without keeping it alive, so it can show that the last
    // owner leaving the block below destroys it.
    std::weak_ptr<QVImages> first;
    {
        auto a = QVImages::getShared();
        auto b = QVImages::getShared();
        EXPECT_EQ (a, b);
        first = a;
        EXPECT_NE (QVImages::getDrawable ("close"), nullptr);
    }
    EXPECT_TRUE (first.expired());

    // Without a living store there is nothing to look in.
    EXPECT_EQ (QVImages::getDrawable ("close"), nullptr);

    auto again = QVImages::getShared();
    EXPECT_NE (QVImages::getDrawable ("close"), nullptr);
    // The holder has to refer to the store weakly too, or the expiry checked above could not
    // happen.
    EXPECT_EQ (QVImages::getSharedHolder().images.lock(), again);
}

TEST (Fonts, HeightScalesWithTheExtraFontHeightSetting)
{
    // Expected is height * (100 + extra) / 100. The 35 case tells scaling from adding a fixed
    // amount: 20 percent adds 2 to a height of 10 but 7 to 35.
    struct Case
    {
        int extra;
        float height, expected;
    };
    for (auto [extra, height, expected] : { Case{ 0, 10.0f, 10.0f }, Case{ 10, 10.0f, 11.0f },
                                            Case{ 20, 10.0f, 12.0f }, Case{ 20, 35.0f, 42.0f } })
    {
        // Set before the getters run and reset at the end of each pass, so no case builds on the
        // one before.
        const ExtraFontHeight setting (extra);
        SCOPED_TRACE (extra);
        for (auto font : { QVFonts::getSemiBoldFont (height, 0.1f), QVFonts::getLightFont (height, 0.1f),
                           QVFonts::getMediumFont (height, 0.1f), QVFonts::getRegularFont (height, 0.1f) })
        {
            EXPECT_FLOAT_EQ (font.getHeight(), expected);
            // Kerning is a factor relative to the height, so it must come through unscaled.
            EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
        }
    }
}

TEST (Fonts, EachGetterServesItsOwnFace)
{
    // Joins family and style so that the weight word is found in whichever of the two carries it.
    // A font without a typeface gives an empty string, which fails the checks below.
    const auto faceOf = [] (const juce::Font& font)
    {
        auto typeface = font.getTypefacePtr();
        return typeface == nullptr ? juce::String() : typeface->getName() + " " + typeface->getStyle();
    };

    const auto semiBold = faceOf (QVFonts::getSemiBoldFont (12.0f, 0.0f));
    const auto light = faceOf (QVFonts::getLightFont (12.0f, 0.0f));
    const auto medium = faceOf (QVFonts::getMediumFont (12.0f, 0.0f));
    const auto regular = faceOf (QVFonts::getRegularFont (12.0f, 0.0f));

    EXPECT_TRUE (semiBold.contains ("SemiBold")) << semiBold;
    EXPECT_TRUE (light.contains ("Light")) << light;
    EXPECT_TRUE (medium.contains ("Medium")) << medium;
    EXPECT_TRUE (regular.startsWith ("Montserrat")) << regular;
    EXPECT_EQ (std::set<juce::String> ({ semiBold, light, medium, regular }).size(), 4u);

    // The face draws real glyphs: a bolder face covers more of the same text.
    const auto inkOf = [] (const juce::Font& font)
    {
        juce::Image canvas (juce::Image::SingleChannel, 200, 40, true);
        {
            // The inner block ends the Graphics object before the pixels are read, so that its
            // drawing is complete.
            juce::Graphics g (canvas);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("Tessellon", canvas.getBounds(), juce::Justification::centred);
        }
        // Sums coverage from 0 to 255 over 8000 pixels, so half-covered edge pixels count in
        // proportion.
        int64_t ink = 0;
        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                ink += canvas.getPixelAt (x, y).getAlpha();
        return ink;
    };
    const auto lightInk = inkOf (QVFonts::getLightFont (24.0f, 0.0f));
    EXPECT_GT (lightInk, 0);
    EXPECT_GT (inkOf (QVFonts::getSemiBoldFont (24.0f, 0.0f)), lightInk);
}

TEST (Phrases, RandomPhrasesAreLinesOfTheList)
{
    using namespace QVBinaryResources::Phrases;
    juce::StringArray lines;
    lines.addTokens (juce::String::fromUTF8 (_5000_random_phrases_txt, _5000_random_phrases_txtSize), "\r\n",
                     "");
    // Each break character separates on its own, so every CR LF pair leaves an empty token between
    // two phrases.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 5000);
    const std::set<juce::String> known (lines.begin(), lines.end());

    std::set<juce::String> drawn;
    for (int i = 0; i < 2000; ++i)
    {
        const auto phrase = QVResources::getRandomPhrase();
        // The match is exact, so a phrase that kept its carriage return would fail here.
        ASSERT_EQ (known.count (phrase), 1u) << "'" << phrase << "'";
        drawn.insert (phrase);
    }
    // 2000 draws from 5000 lines give about 1640 distinct ones; a picker stuck on a few lines does not.
    EXPECT_GT (drawn.size(), 1400u);
}

// Heights mean what they mean on Windows, where the editor's boxes were laid out: the font's height spans
// Montserrat's "win" ascent and descent (1109 + 453 units of 1000 per em). Measured by the ink of a capital,
// whose cap height is 700 units: 44.8 px at height 100, where the typographic metrics would give 57.4.
TEST (Fonts, AHeightMeansTheGlyphSizeItHasOnWindows)
{
    for (auto font : { QVFonts::getSemiBoldFont (100.0f, 0.0f), QVFonts::getRegularFont (100.0f, 0.0f) })
    {
        juce::GlyphArrangement glyphs;
        // An H is flat at top and bottom, so the height of its outline is the cap height without
        // any overshoot.
        glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);

        EXPECT_NEAR (outline.getBounds().getHeight(), 100.0f * 700.0f / 1562.0f, 1.0f);
        EXPECT_NEAR (font.getAscent(), 100.0f * 1109.0f / 1562.0f, 0.5f);
    }
}
