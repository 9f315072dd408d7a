#pragma once

#include <cmath>

#include <juce_core/juce_core.h>

// How the pages turn control values into the normalised 0..1 values the layer and effect parameters
// store, and back: bool on at 0.5; a float range linearly; an int or enum of count values by the centre
// of the value's slot.
namespace QVNormalisedValue
{
inline float fromBool (bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}

inline bool toBool (float normalised) noexcept
{
    return normalised >= 0.5f;
}

inline float fromRange (double value, double minimum, double maximum) noexcept
{
    return (float)((value - minimum) / (maximum - minimum));
}

inline double toRange (float normalised, double minimum, double maximum) noexcept
{
    return minimum + (maximum - minimum) * (double)normalised;
}

inline float fromIndex (int index, int minimum, int count) noexcept
{
    return (float)(((double)index - (double)minimum + 0.5) / (double)count);
}

// A host state or a modulation source can hold exactly 1.0 (or worse): min + floor(count x n) would
// then be one past the last value, so the read stays on the first and last values.
inline int toIndex (float normalised, int minimum, int count) noexcept
{
    const auto slot = std::floor ((double)count * (double)normalised);

    if (!(slot > 0.0)) // below the range, or not a number
        return minimum;

    return minimum + (int)juce::jmin ((double)(count - 1), slot);
}
} // namespace QVNormalisedValue
