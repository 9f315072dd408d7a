#pragma once

#include <array>
#include <span>
#include <string_view>

#include <juce_core/juce_core.h>

#include "core/QVValueDescription.h"
#include "effects/QVEffectType.h"

namespace QVEffects
{
// A parameter's identifier: juce::String::hashCode64 of the lower-cased name (h = h * 101 + code point,
// wrapping). Saved modulation data stores these numbers, so the arithmetic must never change. This form
// covers the effects' ASCII names and lets the compiler work them out.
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
    const QVValueDescription* value; // the effect's description of the parameter
};

// The parameters of a slot type as its State registers them, in that order (each effect describes its
// own values); empty for the empty effect and for numbers that name no type. Read from one State of each
// type, made on the first call.
std::span<const ParameterId> getParameterIds (int typeId);

// The volume and pan of every stack's output stage.
extern const std::array<ParameterId, 2> volumePanParameterIds;
} // namespace QVEffects
