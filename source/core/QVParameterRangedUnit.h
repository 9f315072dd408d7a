#pragma once

#include <type_traits>

#include <juce_core/juce_core.h>

#include "core/QVParameterRanged.h"

// A float in -1..1 (pan, bipolar amounts), stored as (v + 1) / 2.
template <typename T = float>
class QVParameterRangedUnit : public QVParameterRanged<T>
{
    static_assert (std::is_same_v<T, float>);

public:
    explicit QVParameterRangedUnit (T initialValue) noexcept
        : QVParameterRanged<T> (T (-1), T (1), initialValue)
    {
    }

    // A description of a value in -1..1.
    explicit QVParameterRangedUnit (const QVValueDescription& value) noexcept : QVParameterRanged<T> (value)
    {
        jassert (value.minimum == -1.0 && value.maximum == 1.0);
    }
};
