#include "sampler/QVReadGrace.h"

#include <chrono>
#include <thread>

#if JUCE_INTEL
#include <immintrin.h>
#endif

void QVReadGrace::waitForReaders()
{
    std::lock_guard<std::mutex> lock (writerLock);

    // A reader counted under the old parity may have found a withdrawn block; one that announces
    // itself after the flip cannot (its loads come after the withdrawal). Two flips cover a reader
    // that read the parity just before the first one.
    for (int phase = 0; phase < 2; ++phase)
    {
        const auto old = epoch.fetch_add (1, std::memory_order_seq_cst) & 1;

        for (int spins = 0; active[old].load (std::memory_order_seq_cst) != 0; ++spins)
        {
            if (spins < 64)
            {
#if JUCE_INTEL
                _mm_pause();
#endif
            }
            else
            {
                // A reader may hold its announcement for a whole audio block: wait without taking the
                // processor from it (a spinning sibling thread would slow the very reads it waits for).
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        }
    }
}
