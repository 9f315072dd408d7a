#pragma once

#include <type_traits>

#include <juce_core/juce_core.h>

#include "core/QVParameterRanged.h"

// A float in 0..1, stored as itself.
template <typename T = float>
class QVParameterRangedNorm : public QVParameterRanged<T>
{
    static_assert (std::is_same_v<T, float>);

public:
    explicit QVParameterRangedNorm (T initialValue) noexcept
        : QVParameterRanged<T> (T (0), T (1), initialValue)
    {
    }

    // A description of a value in 0..1.
    explicit QVParameterRangedNorm (const QVValueDescription& value) noexcept : QVParameterRanged<T> (value)
    {
        jassert (value.minimum == 0.0 && value.maximum == 1.0);
    }
};
