#include "kiln/SharedTicker.h"

#include <atomic>
#include <vector>

#include <juce_events/juce_events.h>

namespace kiln
{
namespace
{
double now() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Never deleted: tickers may be destroyed during static destruction, after the framework has gone, and
// then find the hub stopped.
class Hub : private juce::Timer
{
public:
    static Hub& get()
    {
        static auto* hub = new Hub();
        return *hub;
    }

    void add (const std::shared_ptr<SharedTicker::Client>& client)
    {
        const juce::ScopedLock sl (lock);
        client->nextDueMs = now() + client->periodMs;
        clients.push_back (client);
        retime();
    }

    void remove (const std::shared_ptr<SharedTicker::Client>& client)
    {
        const juce::ScopedLock sl (lock);
        std::erase (clients, client);
        retime();
    }

    // An outside tick: the due tickers run on it, and the own timer falls back to watching.
    void externalTick()
    {
        const auto t = now();

        if (lastExternalMs > 0.0)
            externalPeriodMs = juce::jlimit (1.0, (double)watchMs, t - lastExternalMs);

        lastExternalMs = t;

        if (!paced.exchange (true))
        {
            const juce::ScopedLock sl (lock);
            retime();
        }

        callDue (t, externalPeriodMs);
    }

    bool isPaced() const noexcept { return paced.load(); }

private:
    // Outside ticks that stop for longer than this hand the ticking back to the own timer.
    static constexpr int watchMs = 250;

    // The fastest period of the started tickers; none stops the timer. Paced from outside, the timer
    // only watches that the outside ticks keep coming.
    void retime()
    {
        auto fastest = 0;

        for (auto& c : clients)
            fastest = fastest == 0 ? (int)c->periodMs : juce::jmin (fastest, (int)c->periodMs);

        tickMs = fastest;
        const auto wanted = fastest == 0 ? 0 : (paced ? juce::jmax (watchMs, fastest) : fastest);

        if (wanted == 0)
            stopTimer();
        else if (wanted != getTimerInterval())
            startTimer (wanted);
    }

    void timerCallback() override
    {
        const auto t = now();

        if (paced)
        {
            if (t - lastExternalMs <= watchMs)
                return;

            // The outside ticks stopped (the window went): tick on the own timer again.
            paced = false;
            lastExternalMs = 0.0;
            const juce::ScopedLock sl (lock);
            retime();
        }

        callDue (t, (double)tickMs.load());
    }

    // Calls the tickers due within half a tick of the time; ticks come about `tickPeriodMs` apart.
    void callDue (double t, double tickPeriodMs)
    {
        // The calls run outside the lock: a ticker's call may start, stop or destroy tickers, or run a
        // message loop that ticks again.
        std::vector<std::shared_ptr<SharedTicker::Client>> due;

        {
            const juce::ScopedLock sl (lock);
            const auto slack = juce::jmin (tickPeriodMs, (double)tickMs.load()) * 0.5;

            for (auto& c : clients)
            {
                const auto next = c->nextDueMs.load();

                if (next > t + slack)
                    continue;

                // Behind by more than a period (a busy message thread): start afresh rather than catch up.
                c->nextDueMs = next + c->periodMs < t ? t + c->periodMs : next + c->periodMs;
                due.push_back (c);
            }
        }

        for (auto& c : due)
            if (c->running.load())
                c->onTick();
    }

    juce::CriticalSection lock;
    std::vector<std::shared_ptr<SharedTicker::Client>> clients;
    std::atomic<int> tickMs{ 0 }; // written under the lock by retime, read by the timer without it
    std::atomic<bool> paced{ false }; // set and cleared on the message thread, read by retime anywhere
    double lastExternalMs = 0.0, externalPeriodMs = 10.0; // message thread
};
} // namespace

SharedTicker::SharedTicker (int rateHz, std::function<void()> onTick) : client (std::make_shared<Client>())
{
    client->onTick = std::move (onTick);
    client->periodMs = 1000.0 / juce::jmax (1, rateHz);
}

SharedTicker::~SharedTicker()
{
    stop();
}

void SharedTicker::start()
{
    if (!client->running.exchange (true))
        Hub::get().add (client);
}

void SharedTicker::stop()
{
    if (client->running.exchange (false))
        Hub::get().remove (client);
}

bool SharedTicker::isRunning() const noexcept
{
    return client->running.load();
}

void SharedTicker::externalTick()
{
    Hub::get().externalTick();
}

bool SharedTicker::isPacedExternally()
{
    return Hub::get().isPaced();
}
} // namespace kiln
