/*
 * Turns effect and layer destination names in the old text form into QVModulationDestDescriptor
 * values and compares them with descriptors built by hand. A table of names goes through
 * convertLegacyDestination, and a second test calls the number parsers and the descriptor builder
 * behind that text form directly. Layers and slots count from 1 in the text but from 0 in the
 * descriptors, and std::nullopt stands for a name that must not translate.
 */
#include <optional>

#include <gtest/gtest.h>

#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectType.h"
#include "modulation/QVLegacyDestinations.h"

namespace
{
using Dest = QVModulationDestDescriptor;

// Hashes the lower-cased name here instead of calling hashParameterName, so the expected values in
// the table do not depend on that function.
juce::uint64 id (const char* name)
{
    return (juce::uint64)juce::String (name).toLowerCase().hashCode64();
}

// Takes indices that already count from 0, so "(2) (3)" in a name is written as layer 1, slot 2
// here.
Dest layerEffect (int layer, int slot, QVEffectType type, const char* identifier)
{
    return Dest::LayerEffectParameter{ layer, slot, (std::uint8_t)type, id (identifier) };
}

TEST (LegacyDestinations, OldNamesTranslateThroughTheTables)
{
    struct Case
    {
        const char* name;
        std::optional<Dest> expected;
    };

    // The last word of an effect name is not always the parameter's identifier: HIGH_GAIN becomes
    // "gain_1", and NOISE becomes "noise_amount" for LoFi but "type" for Noise. Expected
    // identifiers therefore have to be spelled out and cannot be derived from the text.
    const Case cases[] = {
        { "VOLUME LAYER (1)", Dest (Dest::LayerVolume{ 0 }) },
        { "PAN LAYER 4", Dest (Dest::LayerPan{ 3 }) },
        { "FINE LAYER (2)", Dest (Dest::LayerFineTune{ 1 }) },
        { "OCTAVE LAYER (2)", Dest (Dest::LayerOctave{ 1 }) },
        { "TRANSPOSE LAYER (3)", Dest (Dest::LayerTranspose{ 2 }) },
        { "ATTACK LAYER (1)", Dest (Dest::LayerAttack{ 0 }) },
        { "DECAY LAYER (1)", Dest (Dest::LayerDecay{ 0 }) },
        { "SUSTAIN LAYER (1)", Dest (Dest::LayerSustain{ 0 }) },
        { "RELEASE LAYER (4)", Dest (Dest::LayerRelease{ 3 }) },
        { "DELAY FEEDBACK (2) (3)", layerEffect (1, 2, QVEffectType::Delay, "feedback") },
        { "DELAY TIME_LEFT (1) (1)", layerEffect (0, 0, QVEffectType::Delay, "delay_time_left") },
        { "REVERB DRY_WET (master) (1)",
          Dest (Dest::MasterEffectParameter{ 0, (std::uint8_t)QVEffectType::Reverb, id ("dry_wet") }) },
        { "REVERB DRY_WET (MASTER) (1)",
          Dest (Dest::MasterEffectParameter{ 0, (std::uint8_t)QVEffectType::Reverb, id ("dry_wet") }) },
        { "REVERB DRY_WET (Master) (4)",
          Dest (Dest::MasterEffectParameter{ 3, (std::uint8_t)QVEffectType::Reverb, id ("dry_wet") }) },
        { "LOFI NOISE (1) (1)", layerEffect (0, 0, QVEffectType::LoFi, "noise_amount") },
        { "NOISE NOISE (1) (1)", layerEffect (0, 0, QVEffectType::Noise, "type") },
        { "EQ HIGH_GAIN (1) (2)", layerEffect (0, 1, QVEffectType::Equaliser, "gain_1") },
        { "PHASER FREQUENCY (4) (4)", layerEffect (3, 3, QVEffectType::Phaser, "centre_freq") },
        { "LIMITER COMPENSATE_GAIN (2) (1)", layerEffect (1, 0, QVEffectType::Limiter, "compensate_gain") },
        // A substring test: a table name inside longer text still matches, first row first.
        { "my VOLUME LAYER thing (2)", Dest (Dest::LayerVolume{ 1 }) },
        { "DELAY DRY_WET and DELAY FEEDBACK (1) (1)", layerEffect (0, 0, QVEffectType::Delay, "feedback") },

        // Matched case-sensitively; only "master" in any case.
        { "volume layer (1)", std::nullopt },
        { "VOLUME LAYER (5)", std::nullopt },
        { "VOLUME LAYER (0)", std::nullopt },
        { "VOLUME LAYER", std::nullopt },
        { "DELAY FEEDBACK (1)", std::nullopt },
        { "FILTER DRY_WET (1) (1)", std::nullopt },
        { "PHASER MIX (1) (1)", std::nullopt },
        { "VOLUME MASTER", std::nullopt },
        { "MODULATION WHEEL", std::nullopt },
        { "ARP RATE LAYER (1)", std::nullopt },
        { "", std::nullopt },

        // Numbers the digit test lets through but that name no layer or slot: "12" would be layer 11,
        // a trailing blank an empty token (index -1).
        { "VOLUME LAYER (12)", std::nullopt },
        { "VOLUME LAYER (1) ", std::nullopt },
        { "VOLUME LAYER (1)\t", std::nullopt },
        { "DELAY FEEDBACK (41) (1)", std::nullopt },
        { "DELAY FEEDBACK (1) (1234)", std::nullopt },
        { "DELAY FEEDBACK (1)  (1)", std::nullopt },
        { "REVERB DRY_WET (master) (22)", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto result = QVEffects::convertLegacyDestination (c.name);
        // The quotes in the message make a trailing blank or tab visible when such a row fails.
        EXPECT_EQ (result, c.expected) << "\"" << c.name << "\"";
    }
}

TEST (LegacyDestinations, NumberParsersReadTheLastTokens)
{
    EXPECT_EQ (QVEffects::parseLegacyLayerIndex ("X (3)"), std::optional<int> (2));
    // The parser only subtracts 1 and accepts 11 as it stands. The limit of four layers is applied
    // by convertLegacyDestination, which refuses "VOLUME LAYER (12)" in the table above.
    EXPECT_EQ (QVEffects::parseLegacyLayerIndex ("X (12)"), std::optional<int> (11));
    EXPECT_EQ (QVEffects::parseLegacyLayerIndex ("X 5"), std::nullopt);
    EXPECT_EQ (QVEffects::parseLegacyLayerIndex (""), std::nullopt);

    using Pair = std::pair<int, int>;
    EXPECT_EQ (QVEffects::parseLegacyLayerAndSlot ("X (2) (3)"), std::optional<Pair> (Pair (1, 2)));
    // The master section is reported as layer -1, while its slot still counts from 0.
    EXPECT_EQ (QVEffects::parseLegacyLayerAndSlot ("X (mAsTeR) (1)"), std::optional<Pair> (Pair (-1, 0)));
    EXPECT_EQ (QVEffects::parseLegacyLayerAndSlot ("X (layer) (1)"), std::nullopt);
    EXPECT_EQ (QVEffects::parseLegacyLayerAndSlot ("(1)"), std::nullopt);

    // A negative layer selects the master descriptor, which has no layer field; 0 and above give a
    // layer effect. "DEPTH" and "depth" must hash alike, because the name is lower-cased first.
    EXPECT_EQ (QVEffects::makeLegacyEffectDestination (-1, 2, 7, "DEPTH"),
               Dest (Dest::MasterEffectParameter{ 2, 7, QVEffects::hashParameterName ("depth") }));
    EXPECT_EQ (QVEffects::makeLegacyEffectDestination (3, 0, 7, "depth"),
               Dest (Dest::LayerEffectParameter{ 3, 0, 7, QVEffects::hashParameterName ("depth") }));
}
} // namespace
