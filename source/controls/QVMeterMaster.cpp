#include "controls/QVMeterMaster.h"

#include <cmath>

#include "core/QVModel.h"
#include "kiln/ApproxEqual.h"

QVMeterMaster::QVMeterMaster (QVModel& m, int n)
    : model (m), segments (n), timer (*this, pollRateHz, [this] { poll(); })
{
    setInterceptsMouseClicks (false, false);
}

void QVMeterMaster::poll()
{
    const auto [newLeft, newRight] = model.takeOutputPeaks();
    const auto changed = !kiln::approxEqual (newLeft, left) || !kiln::approxEqual (newRight, right);
    left = newLeft;
    right = newRight;

    if (changed)
        repaint();
}

int QVMeterMaster::segmentFor (float decibels) const noexcept
{
    return (int)std::lround (juce::jmap (decibels, minDecibels, maxDecibels, 0.0f, (float)segments));
}

int QVMeterMaster::getNumLit (float peak) const noexcept
{
    const auto decibels = peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return segmentFor (decibels);
}

juce::Colour QVMeterMaster::getDotColour (int index, int lit) const noexcept
{
    if (index > lit)
        return juce::Colours::white.withAlpha (0.25f);
    if (index < segmentFor (-4.0f))
        return juce::Colours::white;
    if (index <= segmentFor (0.0f))
        return juce::Colour (255, 180, 107);
    return juce::Colour (255, 99, 112);
}

void QVMeterMaster::paint (juce::Graphics& g)
{
    if (segments <= 0)
        return;

    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto diameter = juce::jmax (0.0f, h - 2.0f * 0.43f * h);
    const auto litLeft = getNumLit (left);
    const auto litRight = getNumLit (right);

    for (int i = 0; i < segments; ++i)
    {
        const auto x = 0.43f * h + (float)i * w / (float)segments;

        g.setColour (getDotColour (i, litLeft));
        g.fillEllipse (x, 0.25f * h, diameter, diameter);
        g.setColour (getDotColour (i, litRight));
        g.fillEllipse (x, 0.64f * h, diameter, diameter);
    }
}
