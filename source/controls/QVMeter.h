#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/TimerWhileShowing.h"

class QVLayer;

// One source's level as a row of 38 dots from -75 to 0 dB: the lit part in white over the unlit dots.
// Polled 24 times a second while it shows; each poll shows the peak the source collected since the
// previous one (no fall-off, no hold). It repaints only when the lit count or the opacity changes.
class QVMeter : public juce::Component
{
public:
    static constexpr int numDots = 38;
    static constexpr float minDecibels = -75.0f, maxDecibels = 0.0f;
    static constexpr int pollRateHz = 24;

    // Mode 0, the decibel meter, is the only one the instrument uses.
    explicit QVMeter (int mode = 0);

    // The level becomes the layer's output peak since the last poll; the meter dims to 10 % while
    // another layer's solo silences the layer. Binding again replaces both.
    void bindToLayer (QVLayer& layer);

    // A level source returns a gain; an opacity source 0..1 (none reads as 1).
    void setSources (std::function<float()> levelSource, std::function<float()> opacitySource);

    // The dots' colour (unlit).
    void setColour (juce::Colour colour);

    // What one poll does: reads the sources, keeps the level in dB (not below -100) and repaints when
    // what is drawn changed. The timer calls it while the meter shows.
    void poll();

    float getLevel() const noexcept { return level; }
    int getNumLit() const noexcept;
    float getOpacity() const noexcept { return opacity; }
    bool isPolling() const noexcept { return timer.isRunning(); }

    void paint (juce::Graphics& g) override;

private:
    static int litFor (float decibels) noexcept;

    const int mode;
    juce::Colour dotColour{ 37, 37, 47 };
    juce::Path dots;
    float level = minDecibels;
    float opacity = 1.0f;
    std::function<float()> getLevelGain;
    std::function<float()> getOpacityValue;
    kiln::TimerWhileShowing timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVMeter)
};
