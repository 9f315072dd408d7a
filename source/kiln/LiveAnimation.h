#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/Animator.h"
#include "kiln/TimerWhileShowing.h"

namespace kiln
{
// A display that follows moving values (modulation, a pad's motion) frame by frame, but only while they
// move: the refresh says whether anything it shows moves. While something does, the refresh runs on the
// animator's frames; once nothing does (or the component is hidden) it runs only a few times a second,
// while the component shows, and goes back to every frame as soon as something moves again. A still
// display then wakes the process a few times a second instead of every frame. Message thread; the
// component must outlive it.
class LiveAnimation
{
public:
    static constexpr int idleLooksHz = 4;

    LiveAnimation (juce::Component& componentToDraw, std::function<bool()> refreshFunction)
        : component (componentToDraw), refresh (std::move (refreshFunction))
    {
    }

    ~LiveAnimation() { stop(); }

    // Follows the values, frame by frame while they move.
    void start()
    {
        running = true;
        animate();
    }

    void stop()
    {
        running = false;
        animating = false;
        animator->stopAnimation (&component);
    }

    bool isAnimating() const noexcept { return animating; }

private:
    void animate()
    {
        animating = true;
        animator->animate (&component,
                           [this]
                           {
                               if (isShownOnDesktop (component) && refresh())
                                   return true;

                               animating = false;
                               return false;
                           });
    }

    void look()
    {
        if (running && !animating && refresh())
            animate();
    }

    juce::Component& component;
    std::function<bool()> refresh;
    std::shared_ptr<Animator> animator = Animator::getInstance();
    bool running = false, animating = false;
    TimerWhileShowing looks{ component, idleLooksHz, [this] { look(); }, true };

    JUCE_DECLARE_NON_COPYABLE (LiveAnimation)
};
} // namespace kiln
