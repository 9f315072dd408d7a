#include "kiln/TimerWhileShowing.h"

namespace kiln
{
bool isShownOnDesktop (const juce::Component& component) noexcept
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (!c->isVisible())
            return false;

        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop();
    }

    return false;
}

TimerWhileShowing::TimerWhileShowing (juce::Component& c, int hz, std::function<void()> onTick,
                                      bool tickAtStart)
    : juce::ComponentMovementWatcher (&c), component (c), rateHz (hz), tickOnStart (tickAtStart),
      tick (std::move (onTick))
{
    update();
}

TimerWhileShowing::~TimerWhileShowing()
{
    ticker.stop();
}

void TimerWhileShowing::timerCallback()
{
    // A window taken off the desktop tells its children nothing; this catches it without a call to the
    // window system on every tick.
    if (!isShownOnDesktop (component))
    {
        ticker.stop();
        return;
    }

    tick();
}

void TimerWhileShowing::update()
{
    if (component.isShowing())
    {
        if (!ticker.isRunning())
        {
            ticker.start();

            if (tickOnStart)
                tick();
        }
    }
    else
    {
        ticker.stop();
    }
}
} // namespace kiln
