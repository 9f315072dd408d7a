#pragma once

#include <juce_core/juce_core.h>

// The numbers are stored in saved states and in modulation destinations: never renumber.
enum class QVEffectType : juce::uint8
{
    Empty = 0,
    Reverb = 1,
    Delay = 2,
    Equaliser = 3,
    Filter = 4,
    Distortion = 5,
    Chorus = 6,
    Phaser = 7,
    LoFi = 8,
    Compressor = 9,
    Limiter = 10,
    Noise = 11
};

inline constexpr int numEffectTypes = 12;

// Saved data and modulation destinations carry raw numbers; only these name an effect type.
constexpr bool isValidEffectType (int typeId) noexcept
{
    return typeId >= 0 && typeId < numEffectTypes;
}
