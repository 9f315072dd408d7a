/*
 * Checks the embedded fonts, images, noise recordings, phrases and patterns by fetching their
 * bytes and decoding them with JUCE. Font sizes and pattern headers are compared with tables
 * written out here, so exchanging such a resource means updating its row as well. Images and
 * recordings are instead walked through their resource lists and must meet general limits on
 * format, size and content. The phrase and pattern tests share the two text helpers, which convert
 * the bytes and check the line ends before the content is examined.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "resources/QVBinaryResources.h"

namespace
{
juce::String resourceText (const char* data, int size)
{
    // The byte count bounds the conversion, so it does not rely on a terminating zero after the
    // data.
    return juce::String::fromUTF8 (data, size);
}

// Fails on a lone line feed as well as on a lone carriage return: "a\r\nb" passes, "a\nb" and
// "a\rb" do not. Empty data passes.
bool hasOnlyCrLfLineEnds (const char* data, int size)
{
    for (int i = 0; i < size; ++i)
    {
        // The index test comes first, so the byte before the data is never read; a line feed at
        // index 0 has no partner and fails.
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            return false;
        // Likewise at the other end: a carriage return as the last byte fails without reading past
        // the data.
        if (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n'))
            return false;
    }
    return true;
}
} // namespace

TEST (ResourceContent, FontsAreTheMontserratFacesOfTheTable)
{
    using namespace QVBinaryResources::Fonts;
    // Sizes are exact byte counts, so even a different build of the same face shows up.
    const std::pair<const char*, int> expected[] = { { "MontserratBold_ttf", 335788 },
                                                     { "MontserratLight_ttf", 330888 },
                                                     { "MontserratMedium_ttf", 330872 },
                                                     { "MontserratRegular_ttf", 330948 },
                                                     { "MontserratSemiBold_ttf", 333988 } };
    for (auto [id, bytes] : expected)
    {
        int size = 0;
        const auto* data = QVBinaryResources::getFont (id, size);
        ASSERT_NE (data, nullptr) << id;
        EXPECT_EQ (size, bytes) << id;

        // Creating a typeface from the bytes shows that they parse as a font, which the size alone
        // cannot.
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
        ASSERT_NE (typeface, nullptr) << id;
        EXPECT_TRUE (typeface->getName().startsWith ("Montserrat")) << id;
    }
}

TEST (ResourceContent, EveryImageDecodesAndDrawsSomething)
{
    using namespace QVBinaryResources::Images;
    for (int i = 0; i < namedResourceListSize; ++i)
    {
        const juce::String id (namedResourceList[i]);
        SCOPED_TRACE (id);
        int size = 0;
        const auto* data = QVBinaryResources::getImage (namedResourceList[i], size);
        ASSERT_NE (data, nullptr);

        if (id.endsWith ("_png"))
        {
            // The first byte of a PNG signature is not a letter, so the readable part starts at
            // index 1.
            EXPECT_EQ (std::string (data + 1, 3), "PNG");
            auto image = juce::ImageFileFormat::loadFrom (data, (size_t)size);
            ASSERT_TRUE (image.isValid());
            EXPECT_LE (size, 64 * 1024) << "pictures are kept small";
            // Bitmaps are done once decoded; only the vector images go on to the drawing check.
            continue;
        }

        auto drawable = juce::Drawable::createFromImageData (data, (size_t)size);
        ASSERT_NE (drawable, nullptr);
        const auto bounds = drawable->getDrawableBounds();
        // Stops here on empty bounds, since there would be no size to scale to the canvas.
        ASSERT_FALSE (bounds.isEmpty());

        // Rendered at 48 x 48, an icon must cover some pixels.
        juce::Image canvas (juce::Image::ARGB, 48, 48, true);
        {
            juce::Graphics g (canvas);
            drawable->drawWithin (g, canvas.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        // Counts pixels that are more than half opaque, so faint edges do not help. Over 20 of the
        // 2304 are needed, which even a thin icon can reach.
        int covered = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                covered += canvas.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT (covered, 20);
    }
}

TEST (ResourceContent, NoiseRecordingsAreStereoAndLoopWithoutAClick)
{
    juce::FlacAudioFormat flac;
    using namespace QVBinaryResources::NoiseSamples;

    for (int i = 0; i < namedResourceListSize; ++i)
    {
        SCOPED_TRACE (namedResourceList[i]);
        int size = 0;
        const auto* data = QVBinaryResources::getNoiseSample (namedResourceList[i], size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (std::string (data, 4), "fLaC");
        EXPECT_LT (size, 2 * 1024 * 1024);

        // The stream reads the resource in place (false: no copy) and is deleted if no reader can
        // be made (true). Otherwise the reader owns it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (data, (size_t)size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        // At 48000 frames per second this is a third of a second. It also rules out an empty
        // recording before the first and last samples are used.
        ASSERT_GT (reader->lengthInSamples, 16000);

        const auto length = (int)reader->lengthInSamples;
        juce::AudioBuffer<float> buffer (2, length);
        ASSERT_TRUE (reader->read (&buffer, 0, length, 0, true, true));

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* s = buffer.getReadPointer (ch);
            float largestStep = 0.0f;
            double energy = 0.0;
            // Starts at 1 because each step needs the sample before it.
            for (int n = 1; n < length; ++n)
            {
                largestStep = std::max (largestStep, std::abs (s[n] - s[n - 1]));
                energy += (double)s[n] * s[n];
            }
            // The jump from the last sample back to the first is what a loop plays at its seam. It
            // may be no larger than the largest step within the recording: with a largest step of
            // 0.2, a seam of 0.15 blends in while 0.3 would stand out.
            const auto wrapStep = std::abs (s[0] - s[length - 1]);
            EXPECT_LE (wrapStep, largestStep) << "channel " << ch;
            // This is the root mean square level; 0.005 is about -46 dB relative to full scale.
            EXPECT_GT (std::sqrt (energy / length), 0.005) << "channel " << ch << " is nearly silent";
            EXPECT_LE (buffer.getMagnitude (ch, 0, length), 1.0f);
        }
    }
}

TEST (ResourceContent, PhraseListIsFiveThousandShortPhrases)
{
    using namespace QVBinaryResources::Phrases;
    const auto* data = _5000_random_phrases_txt;
    const auto size = _5000_random_phrases_txtSize;
    // 4999 line ends take 9998 of these bytes, leaving 62699 for the phrases, about 12.5
    // characters each.
    EXPECT_EQ (size, 72697);
    EXPECT_TRUE (hasOnlyCrLfLineEnds (data, size));
    // A line end after the last phrase would add an empty 5001st token to the split below.
    EXPECT_NE (data[size - 1], '\n');

    juce::StringArray lines;
    // Splits at line feeds only and keeps empty tokens, so a blank line is noticed. The carriage
    // return left on each line is trimmed in the loop.
    lines.addTokens (resourceText (data, size), "\n", "");
    ASSERT_EQ (lines.size(), 5000);

    std::set<juce::String> distinct;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trimCharactersAtEnd ("\r");
        SCOPED_TRACE (line);
        EXPECT_TRUE (line.isNotEmpty());
        EXPECT_LE (line.length(), 25);
        EXPECT_TRUE (line.containsOnly ("abcdefghijklmnopqrstuvwxyz "));
        // The character set above allows spaces, so this is what rejects them at either end.
        EXPECT_EQ (line.trim(), line);
        distinct.insert (line);
    }
    // The set drops repeats, so a smaller count means that a phrase occurs twice.
    EXPECT_EQ (distinct.size(), 5000u);
}

TEST (ResourceContent, FactoryPatternsHaveTheHeadersOfTheTable)
{
    struct Expected
    {
        const char* id;
        int length, mode, stepLength;
        // The distinct density values found over all 32 steps: { 0 } means that every step has 0,
        // while { 0, 3, 4 } requires each of the three to occur.
        std::set<int> densities;
    };
    const Expected table[] = {
        { "Analog_Clock_tlpat", 16, 4, 13, { 0 } },
        { "Analog_Ladder_tlpat", 8, 4, 13, { 0 } },
        { "Binary_Blossom_tlpat", 8, 4, 10, { 0, 1, 2, 3 } },
        { "Chromatic_Drift_tlpat", 4, 4, 10, { 0 } },
        { "Floating_Glass_tlpat", 8, 4, 13, { 0 } },
        { "Grid_Runner_tlpat", 16, 4, 13, { 0 } },
        { "Horizon_Move_tlpat", 32, 4, 13, { 0 } },
        { "Neon_Cascade_tlpat", 16, 4, 10, { 0 } },
        { "Pixel_Bounce_tlpat", 8, 4, 13, { 0 } },
        { "Polysix_Bounce_tlpat", 16, 4, 13, { 0 } },
        { "Pulse_Runner_tlpat", 16, 4, 10, { 0, 3, 4 } },
        { "Razor_Stabs_tlpat", 4, 4, 13, { 0 } },
        { "Retro_Sequencer_tlpat", 8, 4, 13, { 0 } },
        { "Skywave_Spiral_tlpat", 4, 4, 10, { 0 } },
        { "Starlit_Sequencer_tlpat", 16, 4, 10, { 0, 3, 4 } },
        { "Synthwave_Glide_tlpat", 8, 4, 13, { 0 } },
        { "Trigger_Bounce_tlpat", 16, 4, 13, { 0 } },
        { "Triplet_Drive_tlpat", 24, 2, 13, { 0 } },
        { "Turbo_Runner_tlpat", 4, 4, 13, { 0 } },
        { "Voltage_Jump_tlpat", 4, 4, 13, { 0 } },
    };

    // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ (QVBinaryResources::ArpPatterns::namedResourceListSize, (int)std::size (table));
    for (int i = 0; i < (int)std::size (table); ++i)
    {
        const auto& expected = table[i];
        SCOPED_TRACE (expected.id);
        EXPECT_STREQ (QVBinaryResources::ArpPatterns::namedResourceList[i], expected.id) << "table order";

        int size = 0;
        const auto* data = QVBinaryResources::getArpPattern (expected.id, size);
        ASSERT_NE (data, nullptr);
        EXPECT_TRUE (hasOnlyCrLfLineEnds (data, size));

        const auto text = resourceText (data, size);
        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "Corvantis.Tessellon_Pattern");
        EXPECT_EQ (xml->getStringAttribute ("v"), "1");
        EXPECT_EQ (xml->getStringAttribute ("pv"), "1.1.1");
        EXPECT_EQ (xml->getStringAttribute ("sequencerActive"), "1");
        // Compared as text, so "0.0" would fail although it is the same number.
        EXPECT_EQ (xml->getStringAttribute ("swing"), "0");
        EXPECT_EQ (xml->getIntAttribute ("sequencerLength"), expected.length);
        EXPECT_EQ (xml->getIntAttribute ("mode"), expected.mode);
        EXPECT_EQ (xml->getIntAttribute ("stepLength"), expected.stepLength);
        EXPECT_FALSE (xml->hasAttribute ("active"));

        // One sequencerSteps element plus 32 steps. The steps are its siblings, not its children,
        // and all 32 are there even when sequencerLength is 4.
        ASSERT_EQ (xml->getNumChildElements(), 33);
        auto* steps = xml->getChildElement (0);
        EXPECT_EQ (steps->getTagName(), "sequencerSteps");
        EXPECT_EQ (steps->getNumChildElements(), 0);

        std::set<int> densities;
        for (int s = 0; s < 32; ++s)
        {
            // Child 0 is sequencerSteps, so step0 is child 1 and step31 is child 32.
            auto* step = xml->getChildElement (s + 1);
            ASSERT_EQ (step->getTagName(), "step" + juce::String (s));
            EXPECT_EQ (step->getStringAttribute ("pan"), "0.0");
            // The fallbacks here and below (-1, 99, -1) lie outside the accepted values, so a
            // missing attribute fails instead of passing as a default.
            const auto volume = step->getDoubleAttribute ("volume", -1.0);
            EXPECT_GE (volume, 0.0);
            EXPECT_LE (volume, 1.0);
            const auto octave = step->getIntAttribute ("octaveIndex", 99);
            EXPECT_GE (octave, -2);
            EXPECT_LE (octave, 2);
            densities.insert (step->getIntAttribute ("density", -1));
        }
        EXPECT_EQ (densities, expected.densities);

        // The files are laid out exactly as the pattern writer lays out a saved pattern.
        juce::MemoryOutputStream rewritten;
        xml->writeTo (rewritten);
        // Compares the whole text, so a hand edit that changes only attribute order, indentation
        // or line ends fails even though it parses to the same values.
        EXPECT_EQ (rewritten.toString(), text);
    }
}
