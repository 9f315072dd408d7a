/*
 * Checks that packed blocks, a count, a dot and encoded characters, cope with damaged text and
 * that the writer and the reader agree. One table holds the damaged texts, another the places that
 * accept such a text, described by functions to load it, reset the holder and read its settings
 * back. The first test runs every text through every place and expects the settings that a
 * well-formed block with the same bytes would give, while it watches how much memory the load asks
 * for at once. The second writes several field types and reads them back in the same order.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "InstrumentFixture.h"
#include "core/QVLayer.h"
#include "core/QVPackedBlock.h"
#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationEngine.h"
#include "modulation/QVModulationManager.h"
#include "modulation/QVModulationSourceId.h"
#include "sampler/QVSamplerSound.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

using tessellon::test::AllocationCounter;
using tessellon::test::InstrumentFixture;

namespace
{
// Texts a damaged or crafted document may hold where a packed block belongs.
const char* const hostileTexts[] = {
    "40000000.AAAA",                      // a count far beyond what the characters carry
    "-1.AAAA",                            // a negative count
    "-2147483648.AAAA",                   //
    "4294967297.AAAA",                    // wraps to 1 in 32 bits
    "99999999999999999999999999999.AAAA", // overflows any integer
    "87.",                                // a full count, no characters
    "87.!!!!\"\"\"\"$$$$",                // only characters outside the alphabet
    "87.AAAA",                            // cut short
    "87.A",                               // not even one whole byte
    "AAAAAAAA",                           // no count at all
    "",                                   //
    " 87 . AA AA",                        // spaces inside
    "0x57.AAAA",                          // a count that is not decimal
    "+87.AAAA",                           //
    "87.\xc3\xa9\xc3\xa9\xc3\xa9",        // characters beyond ASCII
};

// One kind of packed block: how a document delivers the text, how the holder gets its defaults back, and
// the settings the block sets.
struct BlockKind
{
    const char* name;
    // Also called with the well-formed counterpart of a text, so checks made inside a load
    // function have to hold for both.
    std::function<void (const juce::String& text)> load;
    // Run before each load, since a holder is shared by all the texts and a leftover setting could
    // pass for one that the block had set.
    std::function<void()> reset;
    // Returned as text, so that kinds with very different data can be compared by the same loop.
    std::function<juce::String()> settings;
};

// Joins the names and values of all attributes, so a change in one the test does not name is
// noticed too. Child elements are not included.
juce::String attributesOf (const juce::XmlElement& element)
{
    juce::String text;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        text << element.getAttributeName (i) << "=" << element.getAttributeValue (i) << " ";
    return text;
}

// The first nineteen fields of a sound's settings block: those a block cut short must leave alone.
juce::String leadingSoundSettings (const QVSamplerSound::soundDescription& d)
{
    juce::String text;
    text << d.baseKey << " " << d.rootNote << " " << (int)d.loopActive << (int)d.pingPong << " " << d.start
         << " " << d.end << " " << d.loopStart << " " << d.loopEnd << " " << d.fadeIn << " " << d.fadeOut
         << " " << d.loopCrossfade << " " << d.keyRange.first << "-" << d.keyRange.second << " "
         << (int)d.reverse << " " << d.zoomLeft << " " << d.zoomRight << " " << d.volume << " " << d.pan
         << " " << d.tune << " " << d.velocityMin << "-" << d.velocityMax;
    return text;
}
} // namespace

TEST (PackedBlocks, HostileTextsNeitherThrowNorAllocateNorChangeSettings)
{
    InstrumentFixture instance;
    auto& state = instance.state();
    auto& layer = state.getLayer (0);
    auto& engine = state.getModulationEngine (0);
    auto& modulations = state.getModulationManager();

    const auto folder = tessellon::test::makeTempDir();
    // A real file is needed, because the group test expects its sound to load whatever the block
    // beside it says.
    const auto sample = tessellon::test::writeSine (folder.getChildFile ("s.wav"), 440.0, 4800);
    QVSamplerSound::soundDescription description;

    // Reads the settings from what the sound itself would save. Fields that cannot be read keep
    // the defaults of the fresh description.
    const auto layerSound = [&]
    {
        juce::String text;
        layer.forEachSound ([&] (QVSamplerSound* s) { text = s->toBase64(); });
        QVSamplerSound::soundDescription read;
        QVSamplerSound::readSettingsFromBase64 (text, read);
        return leadingSoundSettings (read);
    };

    // Taken before any damaged text has been loaded, so that the reset functions have untouched
    // settings to load back.
    juce::XmlElement defaultLayer ("L");
    layer.saveToXml (defaultLayer, QVDocumentMode::hostState);
    // Nested elements are removed, so a reset loads the attributes of the layer alone.
    defaultLayer.deleteAllChildElements();
    juce::XmlElement defaultEngine ("E");
    engine.saveToXml (&defaultEngine, QVDocumentMode::hostState);
    const auto clearModulations = [&] { modulations.removeAllModulations(); };

    const BlockKind kinds[] = {
        { "sound settings",
          [&] (const juce::String& text)
          {
              // The reader changes just the fields it finds in the block, so the description must
              // start from its defaults for the result to depend on the text alone.
              description = {};
              QVSamplerSound::readSettingsFromBase64 (text, description);
          },
          [&] { description = {}; }, [&] { return leadingSoundSettings (description); } },
        { "sound of a group",
          [&] (const juce::String& text)
          {
              juce::XmlElement sounds ("Sounds");
              auto* s = sounds.createNewChildElement ("S");
              s->setAttribute ("f0", sample.getFullPathName());
              s->addTextElement (text);
              // An unreadable block may cost the sound its settings but not its place in the
              // layer. The count stays at one after repeated loads, which shows that the sounds
              // are replaced, and so this kind needs no reset.
              layer.loadSounds (sounds);
              EXPECT_EQ (layer.getNumSounds(), 1);
          },
          [] {}, layerSound },
        { "layer state",
          [&] (const juce::String& text)
          {
              // The text and its counterpart both arrive in an element with this single attribute,
              // so the missing ones have the same effect on both sides of the comparison.
              juce::XmlElement element ("L");
              element.setAttribute ("state", text);
              layer.loadFromXml (element, {}, QVDocumentMode::hostState);
          },
          [&] { layer.loadFromXml (defaultLayer, {}, QVDocumentMode::hostState); },
          [&]
          {
              juce::XmlElement saved ("L");
              layer.saveToXml (saved, QVDocumentMode::hostState);
              return saved.getStringAttribute ("state");
          } },
        { "layer settings",
          [&] (const juce::String& text)
          {
              juce::XmlElement element ("L");
              element.setAttribute ("settings", text);
              layer.loadFromXml (element, {}, QVDocumentMode::hostState);
          },
          [&] { layer.loadFromXml (defaultLayer, {}, QVDocumentMode::hostState); },
          [&]
          {
              juce::XmlElement saved ("L");
              layer.saveToXml (saved, QVDocumentMode::hostState);
              return saved.getStringAttribute ("settings");
          } },
        { "modulation engine",
          [&] (const juce::String& text)
          {
              juce::XmlElement element ("E");
              // One text goes into both attributes, so a single load exercises the reading of
              // each, and the comparison of all saved attributes covers both.
              element.setAttribute ("state", text);
              element.setAttribute ("sequence", text);
              engine.loadFromXml (&element, QVDocumentMode::hostState);
          },
          [&] { engine.loadFromXml (&defaultEngine, QVDocumentMode::hostState); },
          [&]
          {
              juce::XmlElement saved ("E");
              engine.saveToXml (&saved, QVDocumentMode::hostState);
              return attributesOf (saved);
          } },
        { "modulation source and destination",
          [&] (const juce::String& text)
          {
              juce::XmlElement parent ("State");
              auto* m = parent.createNewChildElement ("Modulations")->createNewChildElement ("M");
              m->setAttribute ("source", text);
              m->setAttribute ("dest", text);
              modulations.loadState (&parent, QVDocumentMode::hostState);
              // Neither parser may find a meaning in the text, so the number of rows is enough to
              // show that no modulation was made from it.
              EXPECT_FALSE (QVModulationSourceId::fromString (text).has_value());
              EXPECT_FALSE (QVModulationDestDescriptor::fromString (text).has_value());
          },
          clearModulations, [&] { return juce::String (modulations.getNumRows()); } },
        { "old engine assignment",
          [&] (const juce::String& text)
          {
              juce::XmlElement parent ("Preset");
              auto* a = parent.createNewChildElement ("Engines")
                            ->createNewChildElement ("E")
                            ->createNewChildElement ("Assignment");
              // The name is the same for every text, so differences in the outcome come from the
              // state attribute.
              a->setAttribute ("name", "VOLUME LAYER (1)");
              a->setAttribute ("state", text);
              modulations.loadState (&parent, QVDocumentMode::preset);
          },
          clearModulations, [&] { return juce::String (modulations.getNumRows()); } },
    };

    for (const auto& kind : kinds)
    {
        for (const auto* hostile : hostileTexts)
        {
            const auto text = juce::String::fromUTF8 (hostile);
            SCOPED_TRACE (juce::String (kind.name) + ": \"" + text + "\"");

            // What the characters really carry, written honestly; nothing where they are not a block.
            const auto carried = QVPackedBlock::fromText (text);
            // The expected settings are made first, from the bytes the text does carry under a
            // count that matches them. In "87.AAAA" four characters of six bits hold 3 bytes, so
            // its counterpart is a block of 3 bytes and not of 87.
            kind.reset();
            kind.load (carried ? carried->toBase64Encoding() : juce::String());
            const auto expected = kind.settings();

            // Without this second reset a text that changes nothing would pass on the settings
            // left by its counterpart.
            kind.reset();
            {
                const AllocationCounter::Scope counting;
                EXPECT_NO_THROW (kind.load (text));
            }

            // The size of the largest allocation is limited and not their number, since building
            // XML elements and strings allocates anyway. A block sized from the count 40000000
            // would go far beyond 4096 bytes.
            if (AllocationCounter::available())
                EXPECT_LE (AllocationCounter::largest(), (size_t)4096)
                    << "a block is never sized from its count alone";

            EXPECT_EQ (kind.settings(), expected);
        }
    }

    // A sound whose block is cut before its first whole field keeps every setting it had.
    description = {};
    const auto defaults = leadingSoundSettings (description);
    // The description is not reset between the texts, so a field changed by one of them would make
    // the later comparisons fail as well.
    for (const auto* hostile : hostileTexts)
    {
        QVSamplerSound::readSettingsFromBase64 (juce::String::fromUTF8 (hostile), description);
        EXPECT_EQ (leadingSoundSettings (description), defaults) << hostile;
    }
}

// Every kind of block written by the one writer reads back through the one reader.
TEST (PackedBlocks, WriterAndReaderAgreeOnEveryFieldType)
{
    QVPackedBlock::Writer w;
    w.writeByte (0xab);
    w.writeBool (true);
    w.writeBool (false);
    w.writeInt32 (-123456789);
    w.writeUInt64 (0x0123456789abcdefULL);
    // -0.15625 is -5/32 and exact in binary, so it can be compared without a tolerance. 3.0e-300
    // is far below the range of a float and would come back as zero if a double were narrowed on
    // the way.
    w.writeFloat (-0.15625f);
    w.writeDouble (3.0e-300);

    // Little-endian, no padding: 1 + 1 + 1 + 4 + 8 + 4 + 8 bytes.
    ASSERT_EQ (w.getBlock().getSize(), 27u);
    // -123456789 is 0xf8a432eb, and its lowest byte comes first, at offset 3 behind the byte and
    // the two bools. The 64-bit value follows at 3 + 4 = 7 and starts with 0xef.
    EXPECT_EQ ((std::uint8_t)w.getBlock()[3], 0xeb);
    EXPECT_EQ ((std::uint8_t)w.getBlock()[7], 0xef);

    const auto block = QVPackedBlock::fromText (w.toText());
    ASSERT_TRUE (block.has_value());
    // The 27 bytes are filled by the values and hold no type marks, so the reads must follow the
    // order and the types of the writes.
    QVPackedBlock::Reader r (*block);
    EXPECT_EQ (r.readByte(), std::optional<std::uint8_t> (0xab));
    EXPECT_EQ (r.readBool(), std::optional<bool> (true));
    EXPECT_EQ (r.readBool(), std::optional<bool> (false));
    EXPECT_EQ (r.readInt32(), std::optional<std::int32_t> (-123456789));
    EXPECT_EQ (r.readUInt64(), std::optional<std::uint64_t> (0x0123456789abcdefULL));
    EXPECT_EQ (r.readFloat(), std::optional<float> (-0.15625f));
    EXPECT_EQ (r.readDouble(), std::optional<double> (3.0e-300));
    // Past the last byte a read returns an empty optional, which lets a caller tell the end of the
    // block from a stored zero.
    EXPECT_FALSE (r.readByte().has_value());
}
