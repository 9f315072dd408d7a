#pragma once

#include <atomic>
#include <functional>

#include <juce_events/juce_events.h>

#include "kiln/SharedTicker.h"

namespace kiln
{
// Hands a notification from the audio thread to the message thread. Posting a message would take the
// message queue's lock, may grow the queue and writes to a socket; here the audio thread only sets a
// flag, which a message-thread timer looks at. Several signals before the timer comes round make one
// call. The polls of all signals share one tick (SharedTicker), so an idle instrument wakes rarely.
class AudioThreadSignal
{
public:
    static constexpr int defaultPollRateHz = 30;

    explicit AudioThreadSignal (std::function<void()> onSignal, int pollRateHz = defaultPollRateHz)
        : callback (std::move (onSignal)), ticker (pollRateHz, [this] { poll(); })
    {
        ticker.start();
    }

    ~AudioThreadSignal() { ticker.stop(); }

    // Any thread, the audio thread included.
    void signal() noexcept { pending.store (true, std::memory_order_release); }

    // Forgets a signal the timer has not delivered yet.
    void cancel() noexcept { pending.store (false, std::memory_order_release); }

    bool isPending() const noexcept { return pending.load (std::memory_order_acquire); }

private:
    void poll()
    {
        if (pending.exchange (false, std::memory_order_acq_rel) && callback)
            callback();
    }

    std::function<void()> callback;
    std::atomic<bool> pending{ false };
    SharedTicker ticker;

    JUCE_DECLARE_NON_COPYABLE (AudioThreadSignal)
};
} // namespace kiln
