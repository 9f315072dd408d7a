#pragma once

// What the plain benchmark programs share: a home of their own, wall-clock figures of runs timed one
// by one, reported as median and worst, and a load of busy threads on other cores.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include <juce_core/juce_core.h>

namespace bench
{
using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Figures
{
    std::vector<double> ms;

    void add (double value) { ms.push_back (value); }

    double median()
    {
        std::sort (ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }

    double worst() const { return *std::max_element (ms.begin(), ms.end()); }
};

// The median of a list of figures (0 for none).
inline double medianOf (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// "--load N" among the arguments: how many busy threads to start (0 without it). The flag and its
// value are taken out of the arguments, so that the positional ones keep their places.
inline int takeLoadFlag (int& argc, char** argv)
{
    int threads = 0;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--load") != 0)
            continue;

        const int taken = i + 1 < argc ? 2 : 1;
        threads = taken == 2 ? std::max (0, std::atoi (argv[i + 1])) : 0;

        for (int j = i; j + taken <= argc; ++j)
            argv[j] = j + taken < argc ? argv[j + taken] : nullptr;

        argc -= taken;
        break;
    }

    return threads;
}

// A machine busy with other work, made the same way every run: the calling thread keeps the first core
// it may run on to itself, and each busy thread takes another and sweeps a buffer of its own far
// larger than a core's caches, reading and writing every cache line, as a compiler working through its
// data does. So the measured thread shares the memory system and the last-level cache with them, but
// never its core. Without enough cores, the busy threads share the others.
class BusyThreads
{
public:
    static constexpr std::size_t bytesPerThread = (std::size_t)64 << 20;

    explicit BusyThreads (int numThreads)
    {
        if (numThreads <= 0)
            return;

        cpu_set_t allowed;
        CPU_ZERO (&allowed);
        sched_getaffinity (0, sizeof (allowed), &allowed);
        std::vector<int> cores;

        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET ((size_t)c, &allowed))
                cores.push_back (c);

        if (cores.empty())
            return;

        pin (pthread_self(), cores[0]);
        measuredCore = cores[0];

        for (int t = 0; t < numThreads; ++t)
        {
            const auto core = cores.size() > 1 ? cores[1 + (size_t)t % (cores.size() - 1)] : cores[0];
            threads.emplace_back (
                [this, core]
                {
                    pin (pthread_self(), core);
                    sweep();
                });
            otherCores.push_back (core);
        }
    }

    ~BusyThreads()
    {
        stop = true;

        for (auto& thread : threads)
            thread.join();
    }

    int count() const noexcept { return (int)threads.size(); }

    // "8 busy threads on cores 1-8 (this thread on core 0)", or "no load".
    void describe (char* text, std::size_t size) const
    {
        if (threads.empty())
        {
            std::snprintf (text, size, "no load of our own");
            return;
        }

        const auto [low, high] = std::minmax_element (otherCores.begin(), otherCores.end());
        std::snprintf (text, size,
                       "%d busy thread(s) on cores %d-%d, each sweeping %zu MB (this thread on core %d)",
                       count(), *low, *high, bytesPerThread >> 20, measuredCore);
    }

private:
    static void pin (pthread_t thread, int core)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET ((size_t)core, &set);
        pthread_setaffinity_np (thread, sizeof (set), &set);
    }

    void sweep()
    {
        const auto words = bytesPerThread / sizeof (std::uint64_t);
        std::unique_ptr<std::uint64_t[]> data (new std::uint64_t[words]);
        std::fill (data.get(), data.get() + words, 1);
        std::uint64_t x = 88172645463325252ull;

        while (!stop.load (std::memory_order_relaxed))
        {
            // One word of each cache line, in an order the prefetcher follows only part of the way.
            for (std::size_t line = 0; line < words; line += 8)
            {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                const auto at = (line + (x & 0x3f8)) % words;
                data[at] += x;
            }
        }

        sink.fetch_add (data[x % words], std::memory_order_relaxed);
    }

    std::vector<std::thread> threads;
    std::vector<int> otherCores;
    int measuredCore = -1;
    std::atomic<bool> stop{ false };
    std::atomic<std::uint64_t> sink{ 0 };
};

// A new folder in the temporary folder whose "home" becomes HOME, so no user file is touched. Call it
// before anything reads a special location.
inline juce::File useHomeOfItsOwn (const char* name)
{
    const auto root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    return root;
}
} // namespace bench
