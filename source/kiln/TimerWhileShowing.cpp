#include "kiln/TimerWhileShowing.h"

namespace kiln
{
TimerWhileShowing::TimerWhileShowing (juce::Component& c, int hz, std::function<void()> onTick)
    : juce::ComponentMovementWatcher (&c), component (c), rateHz (hz), tick (std::move (onTick))
{
    update();
}

TimerWhileShowing::~TimerWhileShowing()
{
    stopTimer();
}

void TimerWhileShowing::timerCallback()
{
    if (!component.isShowing())
    {
        stopTimer();
        return;
    }

    tick();
}

void TimerWhileShowing::update()
{
    if (component.isShowing())
    {
        if (!isTimerRunning())
            startTimerHz (rateHz);
    }
    else
    {
        stopTimer();
    }
}
} // namespace kiln
