#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "kiln/TimerWhileShowing.h"

// The framework's on-screen keyboard polls its keyboard state on a 20 Hz timer of its own, shown or
// not, hidden pages included, each tick a wake-up of the process of its own. This takes the poll over:
// the keyboard's timer is stopped and its poll runs on the process's shared ticks, and only while the
// keyboard shows. Make it a member of the keyboard, so that it goes before the keyboard does.
class QVKeyboardTicks
{
public:
    static constexpr int rateHz = 20; // the framework's own

    explicit QVKeyboardTicks (juce::MidiKeyboardComponent& keyboard)
        : timer (timerOf (keyboard)), ticks (keyboard, rateHz, [this] { timer.timerCallback(); })
    {
        timer.stopTimer();
    }

private:
    // The keyboard is a timer through a private base; a cast in the C style reaches such a base.
    static juce::Timer& timerOf (juce::MidiKeyboardComponent& keyboard) noexcept
    {
        return *(juce::Timer*)&keyboard;
    }

    juce::Timer& timer;
    kiln::TimerWhileShowing ticks;

    JUCE_DECLARE_NON_COPYABLE (QVKeyboardTicks)
};
