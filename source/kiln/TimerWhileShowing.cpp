#include "kiln/TimerWhileShowing.h"

namespace kiln
{
TimerWhileShowing::TimerWhileShowing (juce::Component& c, int hz, std::function<void()> onTick,
                                      bool tickAtStart)
    : juce::ComponentMovementWatcher (&c), component (c), rateHz (hz), tickOnStart (tickAtStart),
      tick (std::move (onTick))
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
        {
            startTimerHz (rateHz);

            if (tickOnStart)
                tick();
        }
    }
    else
    {
        stopTimer();
    }
}
} // namespace kiln
