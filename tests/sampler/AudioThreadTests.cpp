#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

#include "SampleFixtures.h"

using namespace tessellon::test;

// Reads from every tier, forward and reverse, spans outside the file and prefetch requests (enough
// of them to overflow the request queue) neither allocate nor free on the calling thread.
TEST (AudioThread, ReadsAndPrefetchesNeitherAllocateNorFree)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "no allocation hooks in this build";

    const auto folder = makeTempDir();
    const auto file = writeWav (folder.getChildFile ("voice.wav"), 2, 400000);
    const auto far = writeWav (folder.getChildFile ("far.wav"), 1, 3000 * 512, 16);
    Engine engine;
    auto handle = engine.pool.createSoundHandle (kiln::File (file), 0);
    auto other = engine.pool.createSoundHandle (kiln::File (far), 0);
    ASSERT_NE (handle, nullptr);
    ASSERT_NE (other, nullptr);

    handle->setPreloadRanges (0, 400000, 0, 0);
    handle->requestPreloads();
    ASSERT_TRUE (waitUntil ([&] { return engine.preloadCache.isPreloaded (handle->getFile().get(), 0); }));

    juce::AudioBuffer<float> destination (2, 512);
    const auto otherFile = other->getFile();
    QVSoundFilePool::ReadCounts counts;
    int cachedBefore = 0;

    for (int pass = 0; pass < 2; ++pass)
    {
        int heapCalls = -1;

        {
            AllocationCounter::Scope counter;

            for (juce::int64 position = 0; position < 60000; position += 128)
            {
                handle->read (destination, 0, 128, position, true, &counts);
                handle->read (destination, 128, 128, position, false, &counts);
            }

            handle->read (destination, 0, 512, 399900, true, &counts); // outside: silence
            handle->resetReadPosition();

            for (int i = 0; i < 10000; ++i)
                engine.readCache.requestBlocks (otherFile, (juce::int64) (i % 3000) * 512, i % 2 == 0);

            heapCalls = AllocationCounter::count();
        }

        EXPECT_EQ (heapCalls, 0) << "pass " << pass;

        if (pass == 0)
            cachedBefore = counts.cached;

        // The second pass reads what the first one's prefetches brought in.
        ASSERT_TRUE (waitUntil ([&] { return engine.readCache.getNumOutstandingRequests() == 0; }));
    }

    // Every tier took part.
    EXPECT_GT (counts.preloaded, 0);
    EXPECT_GT (counts.cached, cachedBefore);
    EXPECT_GT (counts.direct, 0);

    engine.pool.releaseHandle (handle);
    engine.pool.releaseHandle (other);
}
