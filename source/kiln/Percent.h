#pragma once

namespace kiln
{
// p % of an extent as the editor measures it: the single-precision product, divided by 100 in double
// precision. Painted sizes keep the fraction; layout truncates it toward zero.
constexpr float percentOf (float extent, float percent) noexcept
{
    return (float)((double)(extent * percent) / 100.0);
}

constexpr int truncatedPercentOf (float extent, float percent) noexcept
{
    return (int)((double)(extent * percent) / 100.0);
}
} // namespace kiln
