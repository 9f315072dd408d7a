/*
 * Pins down how modulation sources and destinations are written to text, read back, named and
 * checked. Each identifier becomes a type-code byte followed by its fields, low byte first, and
 * that block is turned into JUCE's base64 text. The encoding tests compare the bytes and the text
 * from toString, then feed the text to fromString and expect an equal value back. The others cover
 * malformed text, display names, layer and slot rewrites, and validity against the live state of a
 * fixture.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectType.h"
#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationSourceId.h"
#include "modulation/ModulationFixture.h"

namespace
{
using Source = QVModulationSourceId;
using Dest = QVModulationDestDescriptor;

// Decodes with JUCE directly instead of the code under test, so matching mistakes in toString and
// fromString cannot cancel out. JUCE's text is a decimal byte count, a dot, then the characters,
// and not standard base64. A text that fails to decode is reported but does not end the test.
std::vector<std::uint8_t> bytesOf (const juce::String& text)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (text)) << text;
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

juce::String textOf (const std::vector<std::uint8_t>& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
}

// Shifts the value instead of copying its memory, so the expected order is the same on any
// machine: 0x0102030405060708 gives 08 first and 01 last.
std::vector<std::uint8_t> littleEndian64 (std::uint64_t value)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    return bytes;
}

TEST (ModulationIdentifiers, SourcesHaveTheirStoredBytesAndText)
{
    struct Case
    {
        Source source;
        std::vector<std::uint8_t> bytes;
        const char* text; // where the exact text is known
    };

    // Integer fields take four bytes, low byte first: in the last case -1 becomes FF FF FF FF and
    // 300, which is 0x12C, becomes 2C 01 00 00. Such out-of-range numbers must survive the round
    // trip unclamped. The controller number comes before the channel.
    const Case cases[] = {
        { Source::ModulationEngine{ 0 }, { 0x1E, 0, 0, 0, 0 }, "5.d......" },
        { Source::MPEBend{}, { 0x2A }, "1.p." },
        { Source::MidiController{ 1, 1 }, { 0x14, 1, 0, 0, 0, 1, 0, 0, 0 }, nullptr },
        { Source::MPEStrike{}, { 40 }, nullptr },
        { Source::MPETimbre{}, { 44 }, nullptr },
        { Source::MacroKnob{ 2 }, { 50, 2, 0, 0, 0 }, nullptr },
        { Source::MidiController{ -1, 300 }, { 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0 }, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto text = c.source.toString();
        EXPECT_EQ (bytesOf (text), c.bytes) << c.source.getName();
        EXPECT_EQ (text, textOf (c.bytes));
        if (c.text != nullptr)
        {
            EXPECT_EQ (text, juce::String (c.text));
        }

        const auto back = Source::fromString (text);
        ASSERT_TRUE (back.has_value()) << text;
        EXPECT_EQ (*back, c.source);
    }
}

TEST (ModulationIdentifiers, DestinationsHaveTheirStoredBytesAndText)
{
    const auto feedback = QVEffects::hashParameterName ("feedback");

    // One code byte, two four-byte integers for layer and slot, one effect type byte and eight
    // hash bytes: 1 + 4 + 4 + 1 + 8 = 18.
    std::vector<std::uint8_t> layerEffect{ 0x50, 1, 0, 0, 0, 0, 0, 0, 0, 2 };
    for (auto b : littleEndian64 (feedback))
        layerEffect.push_back (b);

    // The master form has no layer, so it is four bytes shorter: 1 + 4 + 1 + 8 = 14.
    std::vector<std::uint8_t> masterEffect{ 100, 3, 0, 0, 0, 1 };
    for (auto b : littleEndian64 (0x0102030405060708ull))
        masterEffect.push_back (b);

    struct Case
    {
        Dest destination;
        std::vector<std::uint8_t> bytes;
        const char* text;
    };

    const Case cases[] = {
        { Dest::MasterVolume{}, { 0xC8 }, "1.HC" },
        { Dest::LayerRelease{ 3 }, { 0x24, 3, 0, 0, 0 }, nullptr },
        { Dest::LayerVolume{ 0 }, { 0, 0, 0, 0, 0 }, nullptr },
        { Dest::LayerPan{ 2 }, { 1, 2, 0, 0, 0 }, nullptr },
        { Dest::LayerFineTune{ 1 }, { 32, 1, 0, 0, 0 }, nullptr },
        { Dest::LayerEffectParameter{ 1, 0, 2, feedback }, layerEffect, nullptr },
        { Dest::MasterEffectParameter{ 3, 1, 0x0102030405060708ull }, masterEffect, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto text = c.destination.toString();
        EXPECT_EQ (bytesOf (text), c.bytes) << c.destination.getName();
        EXPECT_EQ (text, textOf (c.bytes));
        if (c.text != nullptr)
        {
            EXPECT_EQ (text, juce::String (c.text));
        }

        const auto back = Dest::fromString (text);
        ASSERT_TRUE (back.has_value()) << text;
        EXPECT_EQ (*back, c.destination);
    }

    EXPECT_EQ (layerEffect.size(), 18u);
    EXPECT_EQ (masterEffect.size(), 14u);
}

TEST (ModulationIdentifiers, TextsThatDoNotDecodeGiveNothing)
{
    // Stops one byte before the end of the hash, 17 bytes where 18 are needed. A partly read hash
    // must not be accepted as a smaller number.
    std::vector<std::uint8_t> shortEffect{ 0x50, 1, 0, 0, 0, 0, 0, 0, 0, 2 };
    for (int i = 0; i < 7; ++i)
        shortEffect.push_back (0xAB);
    ASSERT_EQ (shortEffect.size(), 17u);

    // Both parsers must refuse each of these: text without a dot, a zero, oversized or negative
    // count, codes that neither side accepts, and fields cut short. The layer release entry has
    // three of the four bytes its layer number needs.
    const juce::String texts[] = { "",
                                   "abc",
                                   "0.",
                                   textOf ({ 2 }),
                                   textOf ({ 99 }),
                                   textOf (shortEffect),
                                   textOf ({ 0x24, 3, 0, 0 }),
                                   "99999999999999999999999.",
                                   "-5.AAAA" };

    for (const auto& text : texts)
    {
        EXPECT_FALSE (Source::fromString (text).has_value()) << text;
        EXPECT_FALSE (Dest::fromString (text).has_value()) << text;
    }

    // Sources: only their own codes; a controller without its channel is cut short.
    EXPECT_FALSE (Source::fromString (textOf ({ 0xC8 })).has_value());
    EXPECT_FALSE (Source::fromString (textOf ({ 20, 1, 0, 0, 0, 1 })).has_value());

    // Bytes after the last field are not read.
    const auto padded = Dest::fromString (textOf ({ 0x24, 3, 0, 0, 0, 0xEE, 0xFF }));
    ASSERT_TRUE (padded.has_value());
    EXPECT_EQ (*padded, Dest (Dest::LayerRelease{ 3 }));
}

// Stored indices start at 0, so engine 0 reads as 1 and slot 3 as FX 4, while macro knob 2 keeps
// its number. A controller's name leaves out its channel, so the same controller on two channels
// cannot be told apart by name.
TEST (ModulationIdentifiers, DisplayNamesCountFromOneExceptMacroKnobs)
{
    const std::pair<Source, const char*> sources[] = {
        { Source::ModulationEngine{ 0 }, "Modulation Engine 1" },
        { Source::MacroKnob{ 2 }, "Macro Knob 2" },
        { Source::MidiController{ 74, 3 }, "CC 74" },
        { Source::MPEStrike{}, "MPE Strike" },
        { Source::MPELift{}, "MPE Lift" },
        { Source::MPEBend{}, "MPE Bend" },
        { Source::MPEPressure{}, "MPE Pressure" },
        { Source::MPETimbre{}, "MPE Timbre" },
    };
    for (const auto& [source, name] : sources)
        EXPECT_EQ (source.getName(), juce::String (name));

    const std::pair<Dest, const char*> destinations[] = {
        { Dest::LayerEffectParameter{ 0, 3, 2, 1 }, "Layer 1 FX 4 Parameter" },
        { Dest::MasterEffectParameter{ 1, 2, 1 }, "Master FX 2 Parameter" },
        { Dest::MasterVolume{}, "Master Volume" },
        { Dest::LayerVolume{ 0 }, "Layer 1 Volume" },
        { Dest::LayerFineTune{ 3 }, "Layer 4 Fine Tune" },
        { Dest::LayerOctave{ 1 }, "Layer 2 Octave" },
        { Dest::LayerRelease{ 2 }, "Layer 3 Release" },
    };
    for (const auto& [destination, name] : destinations)
        EXPECT_EQ (destination.getName(), juce::String (name));

    EXPECT_TRUE (Source (Source::MPEPressure{}).isMPE());
    EXPECT_FALSE (Source (Source::MacroKnob{ 1 }).isMPE());
    EXPECT_TRUE (Source (Source::MidiController{ 1, 1 }).hasTypeCode (20));
}

// withLayer returns a changed copy and gives master destinations back as they are. The remap calls
// edit the object in place and report whether the slot to move from matched.
TEST (ModulationIdentifiers, DestinationPredicatesAndRewrites)
{
    const Dest effect = Dest::LayerEffectParameter{ 0, 1, 2, 77 };
    const Dest masterEffect = Dest::MasterEffectParameter{ 1, 2, 77 };
    const Dest masterVolume = Dest::MasterVolume{};

    EXPECT_EQ (masterEffect.withLayer (2), masterEffect);
    EXPECT_EQ (masterVolume.withLayer (2), masterVolume);
    EXPECT_EQ (effect.withLayer (2), Dest (Dest::LayerEffectParameter{ 2, 1, 2, 77 }));
    EXPECT_EQ (Dest (Dest::LayerDecay{ 0 }).withLayer (3), Dest (Dest::LayerDecay{ 3 }));

    for (int layer = -1; layer < 5; ++layer)
    {
        EXPECT_FALSE (masterEffect.belongsToLayer (layer));
        EXPECT_FALSE (masterVolume.belongsToLayer (layer));
    }
    EXPECT_TRUE (effect.isLayerDestination());
    EXPECT_TRUE (effect.belongsToLayer (0));
    EXPECT_FALSE (masterEffect.isLayerDestination());

    Dest moving = Dest::LayerEffectParameter{ 0, 2, 2, 77 };
    EXPECT_TRUE (moving.remapLayerEffectSlot (0, 2, 1));
    EXPECT_EQ (moving, Dest (Dest::LayerEffectParameter{ 0, 1, 2, 77 }));

    Dest otherLayer = Dest::LayerEffectParameter{ 1, 2, 2, 77 };
    EXPECT_FALSE (otherLayer.remapLayerEffectSlot (0, 2, 1));
    EXPECT_EQ (otherLayer, Dest (Dest::LayerEffectParameter{ 1, 2, 2, 77 }));

    Dest master = masterEffect;
    EXPECT_TRUE (master.remapMasterEffectSlot (1, 3));
    EXPECT_TRUE (master.isMasterEffectSlot (3));
    // The first call moved it from slot 1 to 3, so slot 1 no longer matches and a second remap is
    // refused.
    EXPECT_FALSE (master.remapMasterEffectSlot (1, 0));

    // Equality covers every field and the alternative itself.
    EXPECT_NE (effect, Dest (Dest::LayerEffectParameter{ 0, 1, 2, 78 }));
    EXPECT_NE (effect, Dest (Dest::LayerEffectParameter{ 0, 1, 3, 77 }));
    EXPECT_NE (Dest (Dest::LayerVolume{ 1 }), Dest (Dest::LayerPan{ 1 }));
    EXPECT_EQ (Dest (Dest::MasterVolume{}), Dest (Dest::MasterVolume{}));
}

TEST (ModulationIdentifiers, ValidityFollowsTheSlotsEffectTypeAndRefusesMissingLayersAndSlots)
{
    tessellon::test::ModulationFixture host;
    auto& stack = host.getLayer (1).getEffectsStack();
    const auto delay = (std::uint8_t)QVEffectType::Delay;
    const auto chorus = (std::uint8_t)QVEffectType::Chorus;
    const auto feedback = QVEffects::hashParameterName ("feedback");

    // Layers and slots outside the four that exist (stored numbers are not limited).
    const Dest outside[] = {
        Dest::LayerVolume{ 4 },
        Dest::LayerRelease{ -1 },
        Dest::LayerEffectParameter{ 7, 0, 0, 0 },
        Dest::LayerEffectParameter{ 0, -1, 0, 0 },
        Dest::LayerEffectParameter{ 0, 4, 0, 0 },
        Dest::MasterEffectParameter{ 4, 0, 0 },
        Dest::MasterEffectParameter{ -2, 0, 0 },
    };
    // Must answer false without asking the host for the layer: the fixture throws for a bad layer
    // index, and an exception would fail the test.
    for (const auto& d : outside)
        EXPECT_FALSE (d.isValid (host)) << d.toString();

    EXPECT_TRUE (Dest (Dest::LayerTranspose{ 3 }).isValid (host));
    EXPECT_TRUE (Dest (Dest::MasterVolume{}).isValid (host));
    EXPECT_TRUE (Dest (Dest::LayerEffectParameter{ 1, 2, 0, 5 }).isValid (host)); // an empty slot is type 0

    stack.setSlotEffectType (2, delay);
    // Checks that the slot really took the type, since the later checks mean nothing otherwise.
    // The skip returns from the test at once, but the range checks above have already run.
    if (stack.getSlotType (2) != delay)
        GTEST_SKIP() << "the effect factory does not build delays yet";

    // Validity is worked out from the slot's present type: the same descriptor turns invalid when
    // the slot becomes a chorus and valid again when the delay returns.
    const Dest onDelay = Dest::LayerEffectParameter{ 1, 2, delay, feedback };
    EXPECT_TRUE (onDelay.isValid (host));

    stack.setSlotEffectType (2, chorus);
    EXPECT_FALSE (onDelay.isValid (host));

    stack.setSlotEffectType (2, delay);
    EXPECT_TRUE (onDelay.isValid (host));

    host.getMasterEffects().setSlotEffectType (0, chorus);
    EXPECT_TRUE (Dest (Dest::MasterEffectParameter{ 0, chorus, 1 }).isValid (host));
    EXPECT_FALSE (Dest (Dest::MasterEffectParameter{ 0, delay, 1 }).isValid (host));
}
} // namespace
