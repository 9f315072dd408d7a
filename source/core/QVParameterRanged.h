#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/QVParameter.h"
#include "core/QVValueDescription.h"

// A value in min..max. Floats map linearly (min + (max - min) x n, unlimited both ways). Integers
// split 0..1 into one bucket per value, store the centre of a value's bucket and read
// min + floor(count x n) kept inside min..max, so a normalised 1.0 (a controller at 127, a square
// wave at its top) still reads max, never one past it.
template <typename T>
class QVParameterRanged : public QVParameter
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, std::int32_t> ||
                       std::is_same_v<T, std::uint64_t>,
                   "ranged parameters exist on float, 32-bit int and the 64-bit index type");

public:
    QVParameterRanged (T minValue, T maxValue, T initialValue) noexcept
        : QVParameter (toNormalised (minValue, maxValue, initialValue)), min (minValue), max (maxValue)
    {
    }

    // Range and default as the value's description gives them.
    explicit QVParameterRanged (const QVValueDescription& value) noexcept
        : QVParameterRanged ((T)value.minimum, (T)value.maximum, (T)value.defaultValue)
    {
    }

    // The typed value of the stored normalised value.
    T getValue() const noexcept { return valueFromNormalised (getNormalisedValue()); }

    // The typed value of any normalised value, e.g. of getModulatedValue's result.
    T valueFromNormalised (float normalised) const noexcept { return fromNormalised (min, max, normalised); }

    void setValue (T newValue) noexcept { setNormalisedValue (normalisedFromValue (newValue)); }

    // Not limited: a float outside the range stores a normalised value outside 0..1.
    float normalisedFromValue (T value) const noexcept { return toNormalised (min, max, value); }

    const T min;
    const T max;

private:
    static float toNormalised (T lo, T hi, T value) noexcept
    {
        if constexpr (std::is_floating_point_v<T>)
            return (value - lo) / (hi - lo);
        else
            return (float)(((double)value - (double)lo + 0.5) / bucketCount (lo, hi));
    }

    static T fromNormalised (T lo, T hi, float normalised) noexcept
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            return lo + (hi - lo) * normalised;
        }
        else
        {
            const double count = bucketCount (lo, hi);
            const double bucket = std::floor (count * (double)normalised);

            if (!(bucket > 0.0)) // below the range, or NaN
                return lo;
            if (bucket >= count - 1.0)
                return hi;
            return (T)(lo + (T)bucket);
        }
    }

    static double bucketCount (T lo, T hi) noexcept { return (double)hi - (double)lo + 1.0; }
};
