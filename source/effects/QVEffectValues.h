#pragma once

#include <cmath>

#include <juce_core/juce_core.h>

// What the signal path and the slot readers share: saved documents are read as they are and links can
// push a value past its ends, so every value that reaches the DSP is held inside bounds first.
namespace QVEffects
{
// value held to lowest..highest; NaN reads as lowest.
inline float limitedTo (float value, float lowest, float highest) noexcept
{
    if (!(value >= lowest))
        return lowest;
    return value < highest ? value : highest;
}

// A parameter's value as playback reads it, modulation included.
template <typename Parameter>
auto readModulated (const Parameter& parameter) noexcept
{
    return parameter.valueFromNormalised (parameter.getModulatedValue (0));
}

// A float parameter's modulated value held inside its range.
template <typename Parameter>
float readLimited (const Parameter& parameter) noexcept
{
    return limitedTo ((float)readModulated (parameter), (float)parameter.min, (float)parameter.max);
}

// A number attribute of a saved slot; a damaged document's "inf" or "nan" gives the fallback.
inline double readAttribute (const juce::XmlElement& element, const char* key, double fallback)
{
    const auto value = element.getDoubleAttribute (key, fallback);
    return std::isfinite (value) ? value : fallback;
}

// Sets a parameter from a number attribute of a saved slot, as readAttribute reads it.
template <typename Parameter>
void loadAttribute (Parameter& parameter, const juce::XmlElement& element, const char* key, double fallback)
{
    parameter.setValue ((float)readAttribute (element, key, fallback));
}
} // namespace QVEffects
