#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "kiln/ApproxEqual.h"

namespace kiln
{
// A linear SmoothedValue whose setTargetValue ignores a target approximately equal to the current one,
// so that a value re-sent every block with float noise does not restart its ramp. (JUCE 7 compares
// targets exactly.) Call setTargetValue through this type, not through a SmoothedValue reference.
class LinearRamp : public juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>
{
public:
    using Base = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Base::Base;

    void setTargetValue (float newValue) noexcept
    {
        if (approxEqual (newValue, getTargetValue()))
            return;

        Base::setTargetValue (newValue);
    }
};
} // namespace kiln
