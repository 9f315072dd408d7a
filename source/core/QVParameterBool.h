#pragma once

#include "core/QVParameter.h"
#include "core/QVValueDescription.h"

// A switch: on from a normalised 0.5 upwards; stored as exactly 0 or 1.
class QVParameterBool : public QVParameter
{
public:
    explicit QVParameterBool (bool initiallyOn) noexcept : QVParameter (initiallyOn ? 1.0f : 0.0f) {}

    // On by default when the description's default is.
    explicit QVParameterBool (const QVValueDescription& value) noexcept
        : QVParameterBool (value.defaultValue >= 0.5)
    {
    }

    // The stored position, not the modulated one.
    bool isOn() const noexcept { return getNormalisedValue() >= 0.5f; }
    void setOn (bool on) noexcept { setNormalisedValue (on ? 1.0f : 0.0f); }
};
