/*
 * Copies a value's description into a JUCE slider, range first because the skew is worked out from
 * the mid-point within that range.
 */
#include "controls/QVValueSlider.h"

#include "controls/QVHorizontalSliderLAF.h"

void QVValueSlider::setUp (juce::Slider& slider, const QVValueDescription& value)
{
    const auto& control = value.control;
    slider.setRange (value.getControlMinimum(), value.getControlMaximum(), control.step);

    // Without a mid-point the skew is reset to linear, since setRange keeps any earlier skew.
    if (control.skewMidPoint > 0.0)
        slider.setSkewFactorFromMidPoint (control.skewMidPoint);
    else
        slider.setSkewFactor (1.0);

    slider.setDoubleClickReturnValue (control.resets, value.getControlReset());
    setUnitType (slider, (int)control.unit);
}

void QVValueSlider::setUpBox (juce::Slider& box, const QVValueDescription& value)
{
    setUp (box, value);

    if (value.control.unit == QVValueUnit::percent)
        box.setTextValueSuffix ("%");
}
