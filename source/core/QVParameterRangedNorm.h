#pragma once

#include <type_traits>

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
};
