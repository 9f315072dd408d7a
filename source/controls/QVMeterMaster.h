#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/TimerWhileShowing.h"

class QVModel;

// The instrument's stereo output meter: two rows of dots from -60 to +6 dB, white below -4 dB, orange
// up to 0 dB and red above. Polled 24 times a second while it shows; it repaints only when a channel's
// peak changed.
class QVMeterMaster : public juce::Component
{
public:
    static constexpr float minDecibels = -60.0f, maxDecibels = 6.0f;
    static constexpr int pollRateHz = 24;

    QVMeterMaster (QVModel& model, int segments);
    ~QVMeterMaster() override;

    // What one poll does: takes the peaks since this meter's last poll and repaints when either channel
    // changed. The model's peaks reset when read, so every reading is shared by all meters of the model.
    // The timer calls it while the meter shows.
    void poll();

    // The dots lit for a peak gain, and the colour of dot i with that many lit.
    int getNumLit (float peak) const noexcept;
    juce::Colour getDotColour (int index, int lit) const noexcept;

    std::pair<float, float> getPeaks() const noexcept { return { left, right }; }
    bool isPolling() const noexcept { return timer.isRunning(); }

    void paint (juce::Graphics& g) override;

private:
    std::pair<float, float> takeSharedPeaks();
    int segmentFor (float decibels) const noexcept;

    QVModel& model;
    const int segments;
    float left = 0.0f;
    float right = 0.0f;
    kiln::TimerWhileShowing timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVMeterMaster)
};
