#include <gtest/gtest.h>

#include "core/QVValueDescription.h"

namespace
{
// A control shows the value itself, reaches past the range or covers part of it, or runs 0..1 (or a span
// of its own) along a span of the value; a double-click gives the default unless the description names
// another value.
TEST (ValueDescription, AControlShowsTheValueOrItsPositionAlongASpan)
{
    struct Case
    {
        const char* what;
        QVValueDescription value;
        double lowest, highest, reset; // of the control
        double inValue, inControl;     // one value and where the control shows it
    };

    const Case cases[] = {
        { "plain", { "v", 0.1, 1000.0, 500.0 }, 0.1, 1000.0, 500.0, 250.0, 250.0 },
        { "another reset", { "v", 0.0, 20.0, 7.0, { .reset = 4.0 } }, 0.0, 20.0, 4.0, 3.0, 3.0 },
        { "reaching below", { "v", 0.1, 1.0, 0.5, { .from = 0.0 } }, 0.0, 1.0, 0.5, 0.05, 0.05 },
        { "part of the range",
          { "v", -2.0, 2.0, 0.0, { .from = -1.0, .to = 1.0 } },
          -1.0,
          1.0,
          0.0,
          1.0,
          1.0 },
        { "position", { "v", 0.0, 4.0, 0.0, { .position = true } }, 0.0, 1.0, 0.0, 2.0, 0.5 },
        { "position over part",
          { "v", 0.01, 20.0, 0.01, { .to = 10.0, .position = true } },
          0.0,
          1.0,
          0.0,
          10.0,
          1.0 },
        { "position, another reset",
          { "v", 0.0, 4.0, 0.0, { .reset = 1.0, .position = true } },
          0.0,
          1.0,
          0.25,
          4.0,
          1.0 },
        { "percentage",
          { "v", 0.0, 1.0, 1.0, { .position = true, .shownTo = 100.0 } },
          0.0,
          100.0,
          100.0,
          0.25,
          25.0 },
        { "a span of its own",
          { "v", -1.0, 1.0, 0.0, { .position = true, .shownFrom = -50.0, .shownTo = 50.0 } },
          -50.0,
          50.0,
          0.0,
          0.5,
          25.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.value.getControlMinimum(), c.lowest);
        EXPECT_EQ (c.value.getControlMaximum(), c.highest);
        EXPECT_DOUBLE_EQ (c.value.getControlReset(), c.reset);
        EXPECT_DOUBLE_EQ (c.value.toControl (c.inValue), c.inControl);
        EXPECT_DOUBLE_EQ (c.value.fromControl (c.inControl), c.inValue);
    }
}

// A float value comes back from its control as float arithmetic gives it, where double arithmetic
// rounded to float would differ in the last place for about a quarter of a percentage box's steps.
TEST (ValueDescription, AFloatValueComesFromItsControlInFloat)
{
    constexpr QVValueDescription fraction{
        "v", 0.0, 1.0, 0.0, { .step = 0.01, .position = true, .shownTo = 100.0 }
    };
    int differing = 0;

    for (int i = 0; i <= 10000; ++i)
    {
        const auto shown = 0.01 * i;
        EXPECT_EQ (fraction.fromControl<float> (shown), (float)shown / 100.0f) << shown;
        differing += (float)fraction.fromControl (shown) != (float)shown / 100.0f ? 1 : 0;
    }

    EXPECT_GT (differing, 0); // so the float form is the one that keeps the values
}

// Another control of the same value: the value stays, the control is the new one's.
TEST (ValueDescription, WithControlKeepsTheValue)
{
    constexpr QVValueDescription volume{ "volume", 0.0, 1.0, 0.75, { .skewMidPoint = 0.3 } };
    constexpr auto linear = volume.withControl ({ .reset = 0.85 });

    static_assert (linear.name == volume.name && linear.defaultValue == 0.75 && linear.maximum == 1.0);
    EXPECT_EQ (linear.control.skewMidPoint, 0.0);
    EXPECT_EQ (linear.getResetValue(), 0.85);
    EXPECT_EQ (volume.getResetValue(), 0.75);
}
} // namespace
