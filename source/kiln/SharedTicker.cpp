#include "kiln/SharedTicker.h"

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

private:
    // The fastest period of the started tickers; none stops the timer.
    void retime()
    {
        auto fastest = 0;

        for (auto& c : clients)
            fastest = fastest == 0 ? (int)c->periodMs : juce::jmin (fastest, (int)c->periodMs);

        if (fastest == 0)
        {
            stopTimer();
            tickMs = 0;
        }
        else if (fastest != tickMs)
        {
            tickMs = fastest;
            startTimer (tickMs);
        }
    }

    void timerCallback() override
    {
        // The calls run outside the lock: a ticker's call may start, stop or destroy tickers, or run a
        // message loop that ticks again.
        std::vector<std::shared_ptr<SharedTicker::Client>> due;
        const auto t = now();

        {
            const juce::ScopedLock sl (lock);
            const auto slack = tickMs * 0.5;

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
    int tickMs = 0;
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
} // namespace kiln
