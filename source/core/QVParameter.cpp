/*
 * Works out the value playback uses: the stored one when unbound or bypassed, otherwise the link's
 * held value or its source scaled into a range.
 */
#include "core/QVParameter.h"

#include <algorithm>

#include "modulation/QVModulationBinding.h"

float QVParameter::getModulatedValue (int voice) const noexcept
{
    const auto* binding = modulationBinding.load (std::memory_order_acquire);

    if (binding == nullptr)
        return getNormalisedValue();

    const auto* state = binding->state.get();

    // Without a state the source value goes out raw, neither inverted nor scaled.
    if (state == nullptr)
        return binding->getSourceValue (voice);

    if (state->bypass.load (std::memory_order_relaxed))
        return getNormalisedValue();

    // The held value is final: inversion and range are not applied to it.
    if (state->holding.load (std::memory_order_acquire))
        return state->heldValue.load (std::memory_order_relaxed);

    auto sourceValue = binding->getSourceValue (voice);
    if (state->invert.load (std::memory_order_relaxed))
        sourceValue = 1.0f - sourceValue;

    const auto rangeMin = state->rangeMin.load (std::memory_order_relaxed);
    const auto rangeMax = state->rangeMax.load (std::memory_order_relaxed);
    // With a range of 0.2 to 0.6, a source of 0.25 gives 0.3, or 0.5 when inverted.
    const auto result = rangeMin + (rangeMax - rangeMin) * sourceValue;

    // A range that reaches outside 0..1 saturates; one inside it passes through untouched.
    if (rangeMin < 0.0f || rangeMax > 1.0f)
        return std::clamp (result, 0.0f, 1.0f);

    return result;
}
