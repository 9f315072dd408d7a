#pragma once

#include <atomic>
#include <mutex>

#include <juce_core/juce_core.h>

// Lets the audio thread copy from blocks that another thread may withdraw at any moment, without a
// lock: a read announces itself in one of two counters for as long as it may hold a block, and a
// writer that withdrew blocks waits for the readers that could have seen them before freeing them.
// The writer moves new readers to the other counter and waits for the first to drain, twice, after
// which no reader can still hold a withdrawn block; readers can never keep a writer waiting for long.
class QVReadGrace
{
public:
    QVReadGrace() = default;

    class Scope
    {
    public:
        explicit Scope (QVReadGrace& g) noexcept
            : grace (g), parity (grace.epoch.load (std::memory_order_seq_cst) & 1)
        {
            grace.active[parity].fetch_add (1, std::memory_order_seq_cst);

            // Only whether it moves matters, so readers of several threads may overwrite each other.
            grace.entries.store (grace.entries.load (std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
        }

        ~Scope() { grace.active[parity].fetch_sub (1, std::memory_order_release); }

    private:
        QVReadGrace& grace;
        const unsigned parity;

        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // Any thread but a reader's: returns once no read that began before the call is still going.
    void waitForReaders();

    // Changes whenever reads are made: whether anything has been read since an earlier look.
    unsigned getEntries() const noexcept { return entries.load (std::memory_order_relaxed); }

private:
    // On a line of their own: readers write them on every read, and nothing else should move with them.
    alignas (64) std::atomic<unsigned> epoch{ 0 };
    std::atomic<int> active[2]{};
    std::atomic<unsigned> entries{ 0 };
    alignas (64) std::mutex writerLock; // one writer waits at a time

    JUCE_DECLARE_NON_COPYABLE (QVReadGrace)
};
