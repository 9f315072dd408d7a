#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kiln
{
// Equal within an absolute tolerance of the smallest normal value or a relative tolerance of one
// epsilon of the larger magnitude. Non-finite values compare exactly. (JUCE 7's approximatelyEqual has
// no absolute tolerance and a strict comparison, so it calls values near zero different.)
template <typename T>
constexpr bool approxEqual (T a, T b) noexcept
{
    static_assert (std::is_floating_point_v<T>);

    if (!(std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<T>::min() ||
           difference <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace kiln
