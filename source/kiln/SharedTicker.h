#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace kiln
{
// A message-thread tick at a given rate, shared: all started tickers hang on one framework timer that
// runs at the fastest rate among them, and each ticker is called on the ticks nearest its own period.
// So the polls and animations of an open editor wake the process a few dozen times a second, together,
// instead of a few hundred times at scattered moments. A slower ticker is called at its rate on average,
// each call within half a fast tick of its time.
//
// Start, stop and destroy on any thread, as a framework timer allows; the calls run on the message
// thread. A ticker stopped or destroyed on the message thread (also from inside another ticker's call)
// is not called again.
class SharedTicker
{
public:
    SharedTicker (int rateHz, std::function<void()> onTick);
    ~SharedTicker();

    void start();
    void stop();
    bool isRunning() const noexcept;

    // Message thread: a tick that happens anyway, such as a window's vertical blank. While such ticks
    // come, the tickers are called on them and the shared timer only watches that they keep coming:
    // the polls of an open editor then cost no wake-ups of their own. The ticks may come at any rate;
    // each ticker is still called at its own.
    static void externalTick();

    // Whether the tickers are being called on outside ticks at the moment.
    static bool isPacedExternally();

    struct Client
    {
        std::function<void()> onTick;
        double periodMs = 0.0;
        std::atomic<double> nextDueMs{ 0.0 };
        std::atomic<bool> running{ false };
    };

private:
    std::shared_ptr<Client> client;

    SharedTicker (const SharedTicker&) = delete;
    SharedTicker& operator= (const SharedTicker&) = delete;
};
} // namespace kiln
