#pragma once

#include <type_traits>

#include <juce_core/juce_core.h>

// The glide of the pages' switch thumbs and selector highlights: a fixed number of equal steps towards
// a target, the last step landing on the target exactly whatever the rounding of the step size (in
// integer division for whole pixels). The owner's timer calls step until it returns false.
template <typename T>
class QVStepRamp
{
    static_assert (std::is_arithmetic_v<T>);

public:
    explicit QVStepRamp (int numSteps) noexcept : stepCount (numSteps) {}

    // Heads for a new target from where the value is now; the same target leaves a running glide as it
    // is. With no steps the value is there at once.
    void aim (T newTarget) noexcept
    {
        if (same (newTarget, target))
            return;

        target = newTarget;

        if (stepCount > 0)
        {
            stepsLeft = stepCount;
            increment = (T)((target - current) / (T)stepCount);
        }
        else
        {
            current = target;
            stepsLeft = 0;
        }
    }

    // One tick; true while steps remain.
    bool step() noexcept
    {
        if (stepsLeft > 0)
        {
            --stepsLeft;
            current = stepsLeft == 0 ? target : (T)(current + increment);
        }

        return stepsLeft > 0;
    }

    // Puts the value at the target at once (a resize, a first layout).
    void jump (T newTarget) noexcept
    {
        current = target = newTarget;
        stepsLeft = 0;
    }

    T getCurrent() const noexcept { return current; }
    T getTarget() const noexcept { return target; }
    int getStepsLeft() const noexcept { return stepsLeft; }
    bool isMoving() const noexcept { return stepsLeft > 0; }

private:
    static bool same (T a, T b) noexcept
    {
        if constexpr (std::is_floating_point_v<T>)
            return juce::approximatelyEqual (a, b);
        else
            return a == b;
    }

    T current{};
    T target{};
    T increment{};
    int stepsLeft = 0;
    const int stepCount;
};
