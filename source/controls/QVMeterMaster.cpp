/*
 * Draws a stereo peak meter as two rows of dots and shares each peak reading among the meters of
 * one model. A static map, keyed by model and then by meter, holds the peaks each meter has yet to
 * show. A poll reads the model, raises every meter's pending peaks, then takes and clears its own;
 * paint works from the pair that poll stored.
 */
#include "controls/QVMeterMaster.h"

#include <cmath>
#include <map>

#include "core/QVModel.h"
#include "kiln/ApproxEqual.h"

namespace
{
// The model's peaks reset when they are read, so two meters of one model (the top bar's and the master
// page's) would each see only part of them. Every reading is handed to all meters of the model; each
// takes the largest peaks gathered since its own last poll. Message thread only.
struct PendingPeaks
{
    float left = 0.0f;
    float right = 0.0f;
};

using MeterPeaks = std::map<const QVMeterMaster*, PendingPeaks>;

std::map<const QVModel*, MeterPeaks>& metersByModel()
{
    static std::map<const QVModel*, MeterPeaks> meters;
    return meters;
}
} // namespace

QVMeterMaster::QVMeterMaster (QVModel& m, int n)
    : model (m), segments (n), timer (*this, pollRateHz, [this] { poll(); })
{
    setInterceptsMouseClicks (false, false);
    // From here on the polls of the model's other meters raise this entry too, even while this
    // meter is not polling.
    metersByModel()[&model][this] = {};
}

QVMeterMaster::~QVMeterMaster()
{
    auto& all = metersByModel();
    auto& meters = all[&model];
    meters.erase (this);

    // The map is static, so the model's key has to go with its last meter or it would outlive the
    // model.
    if (meters.empty())
        all.erase (&model);
}

std::pair<float, float> QVMeterMaster::takeSharedPeaks()
{
    auto& meters = metersByModel()[&model];
    const auto [readLeft, readRight] = model.takeOutputPeaks();

    // If this meter reads 0.8 and another one then reads 0.2, the other still takes 0.8, while
    // this one has 0.2 waiting for its next poll.
    for (auto& [meter, pending] : meters)
    {
        pending.left = juce::jmax (pending.left, readLeft);
        pending.right = juce::jmax (pending.right, readRight);
    }

    const auto mine = meters[this];
    meters[this] = {};
    return { mine.left, mine.right };
}

void QVMeterMaster::poll()
{
    const auto [newLeft, newRight] = takeSharedPeaks();
    const auto changed = !kiln::approxEqual (newLeft, left) || !kiln::approxEqual (newRight, right);
    left = newLeft;
    right = newRight;

    if (changed)
        repaint();
}

int QVMeterMaster::segmentFor (float decibels) const noexcept
{
    // With 66 segments one dot is 1 dB: -60 dB gives 0, -4 dB gives 56 and +6 dB gives 66. The
    // result is not clamped, so silence (-100 dB) gives -40.
    return (int)std::lround (juce::jmap (decibels, minDecibels, maxDecibels, 0.0f, (float)segments));
}

int QVMeterMaster::getNumLit (float peak) const noexcept
{
    const auto decibels = peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
    return segmentFor (decibels);
}

juce::Colour QVMeterMaster::getDotColour (int index, int lit) const noexcept
{
    // The dot at index lit counts as lit, and a negative lit leaves the whole row dim. A lit dot's
    // colour depends on its position alone: with 66 segments dots 0 to 55 are white, 56 to 60
    // orange and the rest red.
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
    // The diameter comes to 0.14 of the height: a meter 50 high has dots of 7, with the rows
    // starting at 12.5 and 32.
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
