/*
 * Turns a destination name from an old document into a modulation destination descriptor.
 * convertLegacyDestination takes the numbers from the end of the text and the meaning from the
 * first table entry whose name occurs in it, trying the layer table before the effect table.
 * Numbers count from 1 in the text and from 0 in the result, where layer -1 stands for the master
 * effects. The parse functions test only the characters of a number, so the range check is left to
 * convertLegacyDestination.
 */
#include "modulation/QVLegacyDestinations.h"

#include <array>
#include <vector>

#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectType.h"

namespace
{
using Dest = QVModulationDestDescriptor;

// Valid indices run from 0 to 3. The digits in isAcceptedNumber are the same range counted from 1,
// so the two must change together.
constexpr int numIndices = 4; // layers and slots alike

// Last token first, so that the numbers sit at fixed positions however many words precede them:
// "DELAY FEEDBACK (2) (3)" gives "3", "2", "FEEDBACK", "DELAY". Blanks are not merged: two in a
// row leave an empty token between them. An empty text gives no tokens.
juce::StringArray reversedTokens (const juce::String& name)
{
    juce::StringArray tokens;
    tokens.addTokens (name.removeCharacters ("()"), " \n\r\t", "\"");

    juce::StringArray reversed;
    for (int i = tokens.size(); --i >= 0;)
        reversed.add (tokens[i]);
    return reversed;
}

// Tests the characters, not the value: "12" passes and becomes index 11, and an empty token
// passes, reads as 0 and becomes -1.
bool isAcceptedNumber (const juce::String& token)
{
    return token.containsOnly ("1234");
}

struct LayerName
{
    const char* name;
    Dest (*make) (int layer);
};

// Gives each destination type in the table a function of the same signature, so that one array can
// hold pointers to them.
template <typename T>
Dest makeLayerDestination (int layer)
{
    return Dest (T{ layer });
}

// The word LAYER in each name keeps effect names out: "NOISE VOLUME (1) (2)" does not contain
// "VOLUME LAYER".
const std::array<LayerName, 9> layerNames{ {
    { "VOLUME LAYER", &makeLayerDestination<Dest::LayerVolume> },
    { "PAN LAYER", &makeLayerDestination<Dest::LayerPan> },
    { "TRANSPOSE LAYER", &makeLayerDestination<Dest::LayerTranspose> },
    { "FINE LAYER", &makeLayerDestination<Dest::LayerFineTune> },
    { "OCTAVE LAYER", &makeLayerDestination<Dest::LayerOctave> },
    { "ATTACK LAYER", &makeLayerDestination<Dest::LayerAttack> },
    { "DECAY LAYER", &makeLayerDestination<Dest::LayerDecay> },
    { "SUSTAIN LAYER", &makeLayerDestination<Dest::LayerSustain> },
    { "RELEASE LAYER", &makeLayerDestination<Dest::LayerRelease> },
} };

struct EffectName
{
    juce::String name; // old effect name, a space, old key
    QVEffectType type;
    // The text hashed for the descriptor, which need not resemble the old key: "PHASER FREQUENCY"
    // leads to "centre_freq", "EQ HIGH_GAIN" to "gain_1".
    const char* identifier;
};

// Joined on the first call and kept, so later conversions build no strings for the table.
const std::vector<EffectName>& getEffectNames()
{
    static const std::vector<EffectName> names = []
    {
        struct Row
        {
            const char* effect;
            const char* key;
            QVEffectType type;
            const char* identifier;
        };

        // Test order matters: the first name contained in the old text wins.
        const Row rows[] = {
            { "REVERB", "DRY_WET", QVEffectType::Reverb, "dry_wet" },
            { "DELAY", "TIME_LEFT", QVEffectType::Delay, "delay_time_left" },
            { "DELAY", "RATE_LEFT", QVEffectType::Delay, "delay_rate_left" },
            { "DELAY", "TIME_RIGHT", QVEffectType::Delay, "delay_time_right" },
            { "DELAY", "RATE_RIGHT", QVEffectType::Delay, "delay_rate_right" },
            { "DELAY", "FEEDBACK", QVEffectType::Delay, "feedback" },
            { "DELAY", "SPREAD", QVEffectType::Delay, "spread" },
            { "DELAY", "SYNC", QVEffectType::Delay, "sync" },
            { "DELAY", "DRY_WET", QVEffectType::Delay, "dry_wet" },
            { "FILTER", "FREQUENCY", QVEffectType::Filter, "frequency" },
            { "FILTER", "RESONANCE", QVEffectType::Filter, "resonance" },
            { "FILTER", "TYPE", QVEffectType::Filter, "type" },
            { "DISTORTION", "DRIVE", QVEffectType::Distortion, "drive" },
            { "DISTORTION", "DRY_WET", QVEffectType::Distortion, "dry_wet" },
            { "CHORUS", "RATE", QVEffectType::Chorus, "rate" },
            { "CHORUS", "DEPTH", QVEffectType::Chorus, "depth" },
            { "CHORUS", "DRY_WET", QVEffectType::Chorus, "dry_wet" },
            { "PHASER", "RATE", QVEffectType::Phaser, "rate" },
            { "PHASER", "DEPTH", QVEffectType::Phaser, "depth" },
            { "PHASER", "FREQUENCY", QVEffectType::Phaser, "centre_freq" },
            { "PHASER", "FEEDBACK", QVEffectType::Phaser, "feedback" },
            { "PHASER", "DRY_WET", QVEffectType::Phaser, "dry_wet" },
            { "LOFI", "NOISE", QVEffectType::LoFi, "noise_amount" },
            { "LOFI", "BIT", QVEffectType::LoFi, "bit" },
            { "LOFI", "RATE", QVEffectType::LoFi, "rate" },
            { "LOFI", "DRY_WET", QVEffectType::LoFi, "dry_wet" },
            { "COMPRESSOR", "THRESHOLD", QVEffectType::Compressor, "threshold" },
            { "COMPRESSOR", "RATIO", QVEffectType::Compressor, "ratio" },
            { "COMPRESSOR", "ATTACK", QVEffectType::Compressor, "attack" },
            { "COMPRESSOR", "RELEASE", QVEffectType::Compressor, "release" },
            { "COMPRESSOR", "DRY_WET", QVEffectType::Compressor, "dry_wet" },
            { "LIMITER", "THRESHOLD", QVEffectType::Limiter, "threshold" },
            { "LIMITER", "RELEASE", QVEffectType::Limiter, "release" },
            { "LIMITER", "COMPENSATE_GAIN", QVEffectType::Limiter, "compensate_gain" },
            { "LIMITER", "DRY_WET", QVEffectType::Limiter, "dry_wet" },
            { "NOISE", "VOLUME", QVEffectType::Noise, "volume" },
            { "NOISE", "TUNE", QVEffectType::Noise, "tune" },
            { "NOISE", "ATTACK", QVEffectType::Noise, "attack" },
            { "NOISE", "DECAY", QVEffectType::Noise, "decay" },
            { "NOISE", "SUSTAIN", QVEffectType::Noise, "sustain" },
            { "NOISE", "RELEASE", QVEffectType::Noise, "release" },
            { "NOISE", "NOISE", QVEffectType::Noise, "type" },
            { "EQ", "HIGH_GAIN", QVEffectType::Equaliser, "gain_1" },
            { "EQ", "MID_GAIN", QVEffectType::Equaliser, "gain_2" },
            { "EQ", "LOW_GAIN", QVEffectType::Equaliser, "gain_3" },
            { "EQ", "FREQUENCY_1", QVEffectType::Equaliser, "freq_1" },
            { "EQ", "FREQUENCY_2", QVEffectType::Equaliser, "freq_2" },
            { "EQ", "FREQUENCY_3", QVEffectType::Equaliser, "freq_3" },
        };

        std::vector<EffectName> built;
        for (const auto& row : rows)
            built.push_back ({ juce::String (row.effect) + " " + row.key, row.type, row.identifier });
        return built;
    }();

    return names;
}
} // namespace

namespace QVEffects
{
// "PAN LAYER (3)" gives 2. An effect name passes too, but yields its slot, since only the last
// token is looked at.
std::optional<int> parseLegacyLayerIndex (const juce::String& oldName)
{
    const auto tokens = reversedTokens (oldName);

    if (tokens.isEmpty() || !isAcceptedNumber (tokens[0]))
        return std::nullopt;

    return tokens[0].getIntValue() - 1;
}

// "DELAY FEEDBACK (2) (3)" gives (1, 2) and "REVERB DRY_WET master (1)" gives (-1, 0). An empty
// second to last token also ends as -1, so that value alone does not prove a master effect.
std::optional<std::pair<int, int>> parseLegacyLayerAndSlot (const juce::String& oldName)
{
    const auto tokens = reversedTokens (oldName);

    if (tokens.size() < 2 || !isAcceptedNumber (tokens[0]))
        return std::nullopt;

    const auto isMaster = tokens[1].equalsIgnoreCase ("master");
    if (!isMaster && !isAcceptedNumber (tokens[1]))
        return std::nullopt;

    const auto layer = isMaster ? -1 : tokens[1].getIntValue() - 1;
    return std::make_pair (layer, tokens[0].getIntValue() - 1);
}

// The sign of the layer alone picks the kind, and neither number is range-checked here: a -1 that
// did not come from "master" would silently become a master effect.
QVModulationDestDescriptor makeLegacyEffectDestination (int layer, int slot, std::uint8_t effectType,
                                                        const juce::String& parameterIdentifier)
{
    const auto identifier = makeParameterIdentifier (parameterIdentifier);

    if (layer < 0)
        return Dest (Dest::MasterEffectParameter{ slot, effectType, identifier });

    return Dest (Dest::LayerEffectParameter{ layer, slot, effectType, identifier });
}

std::optional<QVModulationDestDescriptor> convertLegacyDestination (const juce::String& oldName)
{
    // The number test lets through runs such as "12" and an empty last token (a name ending in a blank),
    // which would name layers and slots that do not exist.
    const auto isIndex = [] (int i) { return i >= 0 && i < numIndices; };

    // Both forms of name end in a number, so this turns away everything else early. For an effect
    // name the value is the slot and is not used further.
    const auto layer = parseLegacyLayerIndex (oldName);
    if (!layer)
        return std::nullopt;

    for (const auto& entry : layerNames)
    {
        if (oldName.contains (entry.name))
        {
            // A matched name with a bad number ends the search: "VOLUME LAYER (12)" gives index 11
            // and no destination.
            if (!isIndex (*layer))
                return std::nullopt;
            return entry.make (*layer);
        }
    }

    const auto layerAndSlot = parseLegacyLayerAndSlot (oldName);
    if (!layerAndSlot)
        return std::nullopt;

    // Layer -1 must come from the word master, not from an empty token between two blanks.
    const auto [effectLayer, slot] = *layerAndSlot;
    // Token 1 exists, because the parse above succeeds only with two tokens or more.
    const auto isMaster = effectLayer == -1 && reversedTokens (oldName)[1].equalsIgnoreCase ("master");
    if (!isIndex (slot) || !(isMaster || isIndex (effectLayer)))
        return std::nullopt;

    // Letter case counts here, unlike for "master". Digits inside a key do no harm, as tokens
    // split only at white space: "EQ FREQUENCY_2 (1) (3)" gives layer 0, slot 2 and "freq_2".
    for (const auto& entry : getEffectNames())
        if (oldName.contains (entry.name))
            return makeLegacyEffectDestination (effectLayer, slot, (std::uint8_t)entry.type,
                                                entry.identifier);

    return std::nullopt;
}
} // namespace QVEffects
