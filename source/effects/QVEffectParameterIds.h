#pragma once

#include <array>
#include <span>
#include <string_view>

#include <juce_core/juce_core.h>

#include "effects/QVEffectType.h"

namespace QVEffects
{
// A parameter's identifier: juce::String::hashCode64 of the lower-cased name (h = h * 101 + code point,
// wrapping). Saved modulation data stores these numbers, so the arithmetic must never change. This form
// covers the ASCII names below and lets the tables be built by the compiler.
constexpr juce::uint64 hashParameterName (std::string_view name) noexcept
{
    juce::uint64 h = 0;

    for (auto c : name)
    {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');

        h = h * 101u + (juce::uint64) (unsigned char)c;
    }

    return h;
}

// The same identifier for any name, non-ASCII included.
inline juce::uint64 makeParameterIdentifier (const juce::String& name)
{
    return (juce::uint64)name.toLowerCase().hashCode64();
}

struct ParameterId
{
    std::string_view name;
    juce::uint64 identifier;
};

template <typename... Names>
constexpr auto makeParameterGroup (Names... names)
{
    return std::array<ParameterId, sizeof...(Names)>{ ParameterId{ names, hashParameterName (names) }... };
}

// One group per type, in registration order: a State registers entry i under group entry i.
inline constexpr std::array<ParameterId, 0> emptyParameterIds{};
inline constexpr auto reverbParameterIds = makeParameterGroup ("preset", "dry_wet");
inline constexpr auto delayParameterIds =
    makeParameterGroup ("delay_time_left", "delay_rate_left", "delay_time_right", "delay_rate_right",
                        "feedback", "spread", "sync", "dry_wet");
inline constexpr auto equaliserParameterIds =
    makeParameterGroup ("gain_1", "freq_1", "gain_2", "freq_2", "gain_3", "freq_3");
inline constexpr auto filterParameterIds = makeParameterGroup ("frequency", "resonance", "type");
inline constexpr auto distortionParameterIds = makeParameterGroup ("drive", "dry_wet");
inline constexpr auto chorusParameterIds = makeParameterGroup ("rate", "depth", "dry_wet");
inline constexpr auto phaserParameterIds =
    makeParameterGroup ("rate", "depth", "centre_freq", "feedback", "dry_wet");
inline constexpr auto loFiParameterIds = makeParameterGroup ("noise_amount", "bit", "rate", "dry_wet");
inline constexpr auto compressorParameterIds =
    makeParameterGroup ("threshold", "ratio", "attack", "release", "dry_wet");
inline constexpr auto limiterParameterIds =
    makeParameterGroup ("threshold", "release", "compensate_gain", "dry_wet");
inline constexpr auto noiseParameterIds =
    makeParameterGroup ("type", "tune", "volume", "attack", "decay", "sustain", "release");
inline constexpr auto volumePanParameterIds = makeParameterGroup ("volume", "pan");

// The group of a slot type; empty for the empty effect and for numbers that name no type.
constexpr std::span<const ParameterId> getParameterIds (int typeId) noexcept
{
    switch (typeId)
    {
        case (int)QVEffectType::Reverb:
            return reverbParameterIds;
        case (int)QVEffectType::Delay:
            return delayParameterIds;
        case (int)QVEffectType::Equaliser:
            return equaliserParameterIds;
        case (int)QVEffectType::Filter:
            return filterParameterIds;
        case (int)QVEffectType::Distortion:
            return distortionParameterIds;
        case (int)QVEffectType::Chorus:
            return chorusParameterIds;
        case (int)QVEffectType::Phaser:
            return phaserParameterIds;
        case (int)QVEffectType::LoFi:
            return loFiParameterIds;
        case (int)QVEffectType::Compressor:
            return compressorParameterIds;
        case (int)QVEffectType::Limiter:
            return limiterParameterIds;
        case (int)QVEffectType::Noise:
            return noiseParameterIds;
        default:
            return emptyParameterIds;
    }
}
} // namespace QVEffects
