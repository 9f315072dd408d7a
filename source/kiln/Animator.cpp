#include "kiln/Animator.h"

namespace kiln
{
namespace
{
struct SharedRecord
{
    juce::SpinLock lock;
    std::weak_ptr<Animator> current;
};

SharedRecord& getSharedRecord()
{
    static SharedRecord record;
    return record;
}
} // namespace

Animator::Animator() = default;

Animator::~Animator()
{
    ticker.stop();
}

std::shared_ptr<Animator> Animator::getInstance()
{
    auto& record = getSharedRecord();
    const juce::SpinLock::ScopedLockType lock (record.lock);

    if (auto animator = record.current.lock())
        return animator;

    std::shared_ptr<Animator> animator (new Animator());
    record.current = animator;
    return animator;
}

void Animator::animate (juce::Component* component, Function function)
{
    auto& entry = animations[component];
    entry.component = component;
    entry.function = std::move (function);
    entry.serial = ++nextSerial;

    // Ticks only while there is something to animate: an idle editor's process wakes for nothing.
    ticker.start();
}

void Animator::stopAnimation (juce::Component* component)
{
    animations.erase (component);

    if (animations.empty())
        ticker.stop();
}

void Animator::timerCallback()
{
    tickOrder.clear();
    for (const auto& [component, entry] : animations)
        tickOrder.emplace_back (component, entry.serial);

    // Looked up again for every entry: an earlier function of this tick may have changed the map. An
    // entry registered during the tick (a new serial) waits for the next one.
    for (const auto& [key, serial] : tickOrder)
    {
        auto found = animations.find (key);
        if (found == animations.end() || found->second.serial != serial)
            continue;

        auto& entry = found->second;
        if (entry.component == nullptr || !entry.function)
        {
            animations.erase (found);
            continue;
        }

        // Held here while it runs, so it survives being replaced or stopped from inside itself.
        auto function = std::move (entry.function);
        const auto keep = function();

        found = animations.find (key);
        if (found == animations.end() || found->second.serial != serial)
            continue;

        if (keep)
            found->second.function = std::move (function);
        else
            animations.erase (found);
    }

    if (animations.empty())
        ticker.stop();
}
} // namespace kiln
