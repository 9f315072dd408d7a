/*
 * Checks the comparison that treats nearly equal numbers as equal, and a ramp that ignores a
 * target it already has. A ramp gets its length from reset(), then a target, and advances one step
 * with each getNextValue() until isSmoothing() turns false.
 */
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kiln/ApproxEqual.h"
#include "kiln/LinearRamp.h"

namespace
{
TEST (ApproxEqual, UsesAbsoluteAndRelativeTolerance)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float a, b;
        bool expected;
    };
    // The pair 1.0e-30f and 2.0e-30f is tiny but differs by far more than FLT_MIN, about 1.2e-38,
    // so it stays different. An infinity matches only itself, and NaN matches nothing.
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { 0.0f, FLT_MIN, true },  // within the absolute tolerance
        { 0.0f, 1.0e-39f, true }, // a denormal is zero for our purposes
        { 0.0f, 2.0f * FLT_MIN, false },
        { 1.0f, 1.0f + FLT_EPSILON, true }, // within one epsilon of the larger
        { 1.0f, 1.0f + 2.0f * FLT_EPSILON, false },
        { -1000.0f, std::nextafter (-1000.0f, -2000.0f), true },
        { 1000.0f, 1000.0f + 4.0f * 1000.0f * FLT_EPSILON, false },
        { 1.0e-30f, 2.0e-30f, false },
        { inf, inf, true },
        { inf, -inf, false },
        { inf, FLT_MAX, false },
        { nan, nan, false },
        { nan, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kiln::approxEqual (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // The swapped order must agree, so the tolerance cannot depend on which argument comes
        // first.
        EXPECT_EQ (kiln::approxEqual (c.b, c.a), c.expected) << c.b << " vs " << c.a;
    }

    EXPECT_TRUE (kiln::approxEqual (0.1 + 0.2, 0.3));
}

TEST (LinearRamp, ApproximatelyEqualTargetDoesNotRestartTheRamp)
{
    kiln::LinearRamp ramp (0.0f);
    ramp.reset (10);
    ramp.setTargetValue (1.0f);

    for (int i = 0; i < 5; ++i)
        ramp.getNextValue();
    const auto halfway = ramp.getCurrentValue();

    // Five of the ten steps are left here. A restart would spread the remaining distance over ten
    // new ones, and the exact landing below would fail.
    ramp.setTargetValue (1.0f + FLT_EPSILON * 0.5f);
    EXPECT_EQ (ramp.getCurrentValue(), halfway);
    EXPECT_EQ (ramp.getTargetValue(), 1.0f);

    // The remaining five steps land exactly on the target.
    for (int i = 0; i < 4; ++i)
        EXPECT_LT (ramp.getNextValue(), 1.0f);
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());

    // A target that really differs starts a fresh ramp of the preset length.
    ramp.setTargetValue (0.5f);
    EXPECT_TRUE (ramp.isSmoothing());
    // Ten steps from 1.0 to 0.5 are 0.05 each, so the first value is 0.95.
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.95f);
}

TEST (LinearRamp, NoStepsJumpAtOnce)
{
    kiln::LinearRamp ramp (0.25f);
    // Zero steps leave nothing to divide the distance by, so a new target becomes the current
    // value at once.
    ramp.reset (0);

    ramp.setTargetValue (0.75f);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrentValue(), 0.75f);

    ramp.setTargetValue (0.75f + FLT_EPSILON * 0.25f);
    EXPECT_EQ (ramp.getCurrentValue(), 0.75f);
}
} // namespace
