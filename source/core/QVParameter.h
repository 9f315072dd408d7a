#pragma once

#include <atomic>

#include "core/QVParameterBase.h"

struct QVModulationBinding;

// An internal (not host-automated) parameter: one normalised float, normally in 0..1, and at most one
// modulation input. There is no change callback and no lock: the message thread stores, the audio
// thread loads, and each access is one atomic 32-bit operation.
class QVParameter : public QVParameterBase
{
public:
    explicit QVParameter (float initialNormalisedValue) noexcept : normalisedValue (initialNormalisedValue) {}

    // A copy takes the stored value and starts unbound: a binding belongs to one parameter.
    QVParameter (const QVParameter& other) noexcept
        : QVParameterBase(), normalisedValue (other.getNormalisedValue())
    {
    }
    QVParameter& operator= (const QVParameter&) = delete;

    ~QVParameter() override = default;

    float getModulatedValue (int voice) const noexcept final;

    // The stored value, read and written as is (no limiting): controls, state readers and undo use these.
    float getNormalisedValue() const noexcept { return normalisedValue.load (std::memory_order_relaxed); }
    void setNormalisedValue (float newValue) noexcept
    {
        normalisedValue.store (newValue, std::memory_order_relaxed);
    }

    // The binding record of the link that drives this parameter, or null. Set and cleared by whoever
    // places the binding (the modulation binders, the effects' channel chaining); binding another one
    // replaces it silently. The parameter never writes through it, and the record must not move while
    // it is attached.
    std::atomic<const QVModulationBinding*> modulationBinding{ nullptr };

private:
    std::atomic<float> normalisedValue;
};
