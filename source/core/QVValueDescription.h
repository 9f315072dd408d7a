#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// How a control prints a value. The numbers are the slider looks' unit types.
enum class QVValueUnit : std::uint8_t
{
    percent = 0, // of the control's range
    milliseconds = 1,
    decibels = 2, // of a linear gain
    hertz = 3,
    hertzFine = 4, // with decimals below 10 Hz
    integer = 5,
    noteDivision = 7, // an index of the note divisions "1/1D" to "1/64T"
    ratio = 8,
    bits = 9 // a whole number of bits, "OFF" at the top of the range
};

// One adjustable value, described once, where the engine defines it: the engine's parameter starts from
// the range and the default, and every control of the value takes its range, step, skew, unit and
// double-click value from here. Plain data, so engine folders hold it without the GUI; the panels
// adapt it to their sliders.
struct QVValueDescription
{
    // What a control of the value does. The step and the skew are in the control's units: the value's
    // own, or the 0..1 position where the control runs over a span.
    struct Control
    {
        double step = 0.001;       // the control's interval
        double skewMidPoint = 0.0; // the control's value at its centre; 0 keeps it linear
        QVValueUnit unit = QVValueUnit::percent;

        // A double-click's value, in the value's units, where it is not the default.
        std::optional<double> reset = std::nullopt;

        // Whether a double-click (or an Alt-click) sets the reset value; a control without one only moves.
        bool resets = true;

        // The control's ends in the value's units, where they are not the range's ends: a control may
        // reach past the range (what it writes is then held inside) or cover part of it.
        std::optional<double> from = std::nullopt;
        std::optional<double> to = std::nullopt;

        // The control shows where the value stands between its ends instead of the value itself: a
        // 0..1 position, or a span of its own (a fraction shown as 0..100 percent).
        bool position = false;
        double shownFrom = 0.0;
        double shownTo = 1.0;
    };

    std::string_view name; // lower-case: saved modulation links know an effect's value by its hash
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    Control control{};

    constexpr double getResetValue() const noexcept { return control.reset.value_or (defaultValue); }

    // The control's ends and its double-click value, in the control's units.
    constexpr double getControlMinimum() const noexcept
    {
        return control.position ? control.shownFrom : control.from.value_or (minimum);
    }
    constexpr double getControlMaximum() const noexcept
    {
        return control.position ? control.shownTo : control.to.value_or (maximum);
    }
    constexpr double getControlReset() const noexcept { return toControl (getResetValue()); }

    // Between the value's units and the control's.
    constexpr double toControl (double value) const noexcept
    {
        if (!control.position)
            return value;

        const auto lo = control.from.value_or (minimum);
        const auto span = control.shownTo - control.shownFrom;
        return control.shownFrom + span * (value - lo) / (control.to.value_or (maximum) - lo);
    }

    // Worked out in the value's own type: a float value gets what float arithmetic gives it, as it did
    // where its page converted it.
    template <typename T = double>
    constexpr T fromControl (double controlValue) const noexcept
    {
        if (!control.position)
            return (T)controlValue;

        const auto lo = (T)control.from.value_or (minimum);
        const auto hi = (T)control.to.value_or (maximum);
        return lo + (hi - lo) * ((T)controlValue - (T)control.shownFrom) /
                        ((T)control.shownTo - (T)control.shownFrom);
    }

    // The same value as another control shows it.
    constexpr QVValueDescription withControl (Control other) const noexcept
    {
        auto copy = *this;
        copy.control = other;
        return copy;
    }
};
