#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/SharedTicker.h"

namespace kiln
{
// Drives the editor's small component-bound animations from one 50 Hz timer per process, which runs
// only while an animation does. A component registers one function; it is called on every tick until
// it returns false or the component is deleted. Its ticks fall on the shared ticks of the process
// (SharedTicker). Everything but getInstance runs on the message thread.
class Animator
{
public:
    using Function = std::function<bool()>;

    ~Animator();

    // The process's animator, created when nobody holds one. Holders keep the pointer for their
    // lifetime. Callable from any thread.
    static std::shared_ptr<Animator> getInstance();

    // Registers the component's animation, replacing (and destroying, uncalled) any it already has. A
    // null component's entry is dropped at the next tick.
    void animate (juce::Component* component, Function function);

    // Removes the component's animation, uncalled, if it has one.
    void stopAnimation (juce::Component* component);

    // Whether its timer runs: while any animation is registered.
    bool isTicking() const noexcept { return ticker.isRunning(); }

    // One tick: calls each animation and drops those that finished or whose component is gone.
    // Functions may start or stop animations, their own included: a function replaced or stopped
    // while it runs is not kept, and animations added during a tick first run on the next one.
    void timerCallback();

private:
    Animator();

    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        Function function;
        uint64_t serial = 0;
    };

    std::unordered_map<juce::Component*, Entry> animations;
    std::vector<std::pair<juce::Component*, uint64_t>> tickOrder;
    uint64_t nextSerial = 0;
    SharedTicker ticker{ 50, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE (Animator)
};
} // namespace kiln
