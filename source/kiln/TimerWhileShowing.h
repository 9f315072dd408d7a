#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/SharedTicker.h"

namespace kiln
{
// Whether the component and all its parents are visible and the outermost one is a window on the
// desktop. Unlike Component::isShowing it asks the window system nothing (on X11 that is a round trip to
// the server for the minimised flag), so timers and animations can check it on every tick.
bool isShownOnDesktop (const juce::Component& component) noexcept;

// A timer that runs only while its component shows on screen: it starts and stops as the component or
// any of its parents is shown or hidden, or the window is put on the desktop, minimised or restored, so
// a hidden page costs no ticks. A timer told to tick on start also ticks at once whenever it starts, so
// what it shows is current the moment it appears. A window taken off the desktop tells its children nothing:
// the next tick finds it and stops. Timers of one rate tick together (SharedTicker). Message thread; the
// component must outlive it.
class TimerWhileShowing : private juce::ComponentMovementWatcher
{
public:
    TimerWhileShowing (juce::Component& component, int rateHz, std::function<void()> onTick,
                       bool tickOnStart = false);
    ~TimerWhileShowing() override;

    bool isRunning() const noexcept { return ticker.isRunning(); }

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }
    void timerCallback();
    void update();

    juce::Component& component;
    const int rateHz;
    const bool tickOnStart;
    std::function<void()> tick;
    SharedTicker ticker{ rateHz, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE (TimerWhileShowing)
};
} // namespace kiln
