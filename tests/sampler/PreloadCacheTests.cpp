#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include "SampleFixtures.h"

using namespace samplertest;
using tessellon::test::makeTempDir;

namespace
{
bool isPreloaded (QVPreloadCache& cache, QVSoundFileHandle* handle, juce::int64 block)
{
    return cache.isPreloaded (handle->getFile().get(), block);
}

// The preload thread's clock, moved by the test. Each look the thread takes at it is counted, so a test
// can wait until the thread has seen a time and acted on it.
struct ManualClock
{
    std::atomic<juce::int32> time{ 1000 };
    std::atomic<int> looks{ 0 };

    QVPreloadCache::Clock function()
    {
        return [this]
        {
            ++looks;
            return time.load();
        };
    }
};

struct PreloadFixture : public ::testing::Test
{
    juce::File folder = makeTempDir();
    ManualClock clock;
    Engine engine{ clock.function() };
    std::vector<std::unique_ptr<QVSoundFileHandle>> handles;

    ~PreloadFixture() override
    {
        for (auto& handle : handles)
            engine.pool.releaseHandle (handle);
    }

    // Moves the clock on and waits until the preload thread has looked at it and finished what it did
    // then (a look, then a whole turn of its loop ending in the next look).
    void advance (int milliseconds)
    {
        clock.time += milliseconds;
        const auto before = clock.looks.load();

        // Woken again and again: its pauses are reckoned in the clock's time, not in real time.
        ASSERT_TRUE (waitUntil (
            [&]
            {
                engine.preloadCache.notify();
                return clock.looks.load() >= before + 2;
            },
            30000));
    }

    QVSoundFileHandle* open (const juce::String& name, int numChannels, int numFrames)
    {
        handles.push_back (engine.pool.createSoundHandle (
            kiln::File (writeWav (folder.getChildFile (name), numChannels, numFrames)), 0));
        return handles.back().get();
    }
};
} // namespace

// New requests wait until 100 ms have passed without another new one, then run in arrival order.
TEST_F (PreloadFixture, RequestsWaitForAQuietPeriod)
{
    QVSoundFileHandle* files[] = { open ("a.wav", 2, 5000), open ("b.wav", 2, 5000),
                                   open ("c.wav", 1, 5000) };

    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            advance (40);

        engine.preloadCache.request (files[i]->getFile(), { 0, 1, 2 });
    }

    const auto loaded = [&] (int i) { return isPreloaded (engine.preloadCache, files[i], 2); };

    advance (99);
    EXPECT_FALSE (loaded (0) || loaded (1) || loaded (2)) << "99 ms after the last request";

    // Then all, in the order they came: a later file is never seen ready before an earlier one.
    advance (1);
    int order[3] = { -1, -1, -1 };
    int look = 0;

    ASSERT_TRUE (waitUntil (
        [&]
        {
            ++look;
            for (int i = 0; i < 3; ++i)
                if (order[i] < 0 && loaded (i))
                    order[i] = look;

            return order[0] >= 0 && order[1] >= 0 && order[2] >= 0;
        }));

    EXPECT_LE (order[0], order[1]);
    EXPECT_LE (order[1], order[2]);
}

// Replacing the list of a waiting request does not restart the wait.
// With nothing to do the thread sleeps until a request wakes it, rather than looking every so often.
TEST_F (PreloadFixture, AnIdleThreadSleepsUntilARequest)
{
    auto* file = open ("a.wav", 1, 20000);

    // Its first look, on starting, finds nothing to do.
    ASSERT_TRUE (waitUntil ([&] { return clock.looks.load() >= 1; }));
    juce::Thread::sleep (20);
    const auto idle = clock.looks.load();
    juce::Thread::sleep (300);
    EXPECT_EQ (clock.looks.load(), idle);

    engine.preloadCache.request (file->getFile(), { 0 });
    ASSERT_TRUE (waitUntil ([&] { return clock.looks.load() > idle; }));
    advance (100);
    EXPECT_TRUE (waitUntil ([&] { return isPreloaded (engine.preloadCache, file, 0); }));
}

TEST_F (PreloadFixture, ReplacingAWaitingListDoesNotPostpone)
{
    auto* file = open ("a.wav", 2, 20000);
    engine.preloadCache.request (file->getFile(), { 0 });

    for (int i = 0; i < 9; ++i)
    {
        advance (10);
        engine.preloadCache.request (file->getFile(), { 5, 6, (juce::int64) (10 + i % 5) });
    }

    advance (9);
    EXPECT_FALSE (isPreloaded (engine.preloadCache, file, 5)) << "99 ms after the first request";

    advance (1);
    EXPECT_TRUE (isPreloaded (engine.preloadCache, file, 5)) << "100 ms after the first request";
    EXPECT_FALSE (isPreloaded (engine.preloadCache, file, 0));
}

TEST_F (PreloadFixture, CancelWithdrawsWaitingRequests)
{
    auto* a = open ("a.wav", 2, 5000);
    auto* b = open ("b.wav", 2, 5000);

    engine.preloadCache.cancel (a->getFile()); // nothing waiting: nothing happens
    engine.preloadCache.request (a->getFile(), { 0, 1 });
    engine.preloadCache.request (b->getFile(), { 0, 1 });
    engine.preloadCache.cancel (a->getFile());

    // Requests run in arrival order: had a's stayed, it would be done before b's.
    advance (100);
    ASSERT_TRUE (waitUntil ([&] { return isPreloaded (engine.preloadCache, b, 1); }));
    EXPECT_FALSE (isPreloaded (engine.preloadCache, a, 0));
}

// Reads copy a run of preloaded frames from the position on and stop at the first block missing.
TEST_F (PreloadFixture, ReadsStopAtTheFirstMissingBlock)
{
    auto* stereo = open ("stereo.wav", 2, 5000);
    auto* mono = open ("mono.wav", 1, 5000);
    const auto stereoSource = decode (folder.getChildFile ("stereo.wav"));
    const auto monoSource = decode (folder.getChildFile ("mono.wav"));

    engine.preloadCache.request (stereo->getFile(), { 1, 3 });
    engine.preloadCache.request (mono->getFile(), { 1, 2 });
    advance (100);
    ASSERT_TRUE (waitUntil (
        [&] {
            return isPreloaded (engine.preloadCache, stereo, 3) && isPreloaded (engine.preloadCache, mono, 2);
        }));

    struct Case
    {
        juce::int64 position;
        int n;
        int expected;
    };

    // The last case shares block 1's bit in the lock-free hint, but is not preloaded.
    const Case cases[] = { { 1000, 20, 20 },   { 1000, 100, 24 }, { 512, 512, 512 },        { 500, 100, 0 },
                           { 1536, 600, 512 }, { 4999, 1, 0 },    { 257 * 512 + 10, 10, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " + " + juce::String (c.n));
        juce::AudioBuffer<float> destination (2, 700);
        EXPECT_EQ (engine.preloadCache.read (stereo->getFile(), destination, 7, c.n, c.position), c.expected);
        EXPECT_EQ (
            maxDifference (juce::AudioBuffer<float> (destination.getArrayOfWritePointers(), 2, 7, c.expected),
                           expectedSpan (stereoSource, 2, c.position, c.expected, false), c.expected),
            0.0f);
    }

    // A mono block fills both channels of a stereo destination.
    juce::AudioBuffer<float> destination (2, 1024);
    ASSERT_EQ (engine.preloadCache.read (mono->getFile(), destination, 0, 1024, 512), 1024);
    EXPECT_EQ (maxDifference (destination, expectedSpan (monoSource, 2, 512, 1024, false), 1024), 0.0f);

    EXPECT_EQ (engine.preloadCache.read (nullptr, destination, 0, 10, 0), 0);
}

// A rebuild keeps the blocks still wanted and drops the others.
TEST_F (PreloadFixture, RebuildKeepsOnlyTheLastList)
{
    auto* file = open ("a.wav", 2, 20000);
    engine.preloadCache.request (file->getFile(), { 0, 1, 2, 1, 2, 3 });
    advance (100);
    ASSERT_TRUE (waitUntil ([&] { return isPreloaded (engine.preloadCache, file, 3); }));

    const auto* kept = file->getFile()->preloadedBlocks.find (2).block;
    ASSERT_NE (kept, nullptr);

    engine.preloadCache.request (file->getFile(), { 2, 30 });
    advance (100);
    ASSERT_TRUE (waitUntil ([&] { return isPreloaded (engine.preloadCache, file, 30); }));

    EXPECT_EQ (file->getFile()->preloadedBlocks.countBlocks(), 2);
    EXPECT_EQ (file->getFile()->preloadedBlocks.find (2).block, kept); // reused, not read again
}

// The thread is joined before the queue and mutex it uses go, even in the middle of a long rebuild:
// destroyed while the request waits, and once the thread has taken it up.
TEST (PreloadCache, DestroyedWhileRebuilding)
{
    const auto file = writeWav (makeTempDir().getChildFile ("long.wav"), 2, 2000 * 512);

    for (const bool rebuilding : { false, true, true })
    {
        ManualClock clock;
        auto engine = std::make_unique<Engine> (clock.function());
        auto handle = engine->pool.createSoundHandle (kiln::File (file), 0);
        ASSERT_NE (handle, nullptr);

        std::vector<juce::int64> blocks;

        for (juce::int64 b = 0; b < 2000; ++b)
            blocks.push_back (b);

        engine->preloadCache.request (handle->getFile(), blocks);

        if (rebuilding)
        {
            // The look that finds the quiet period over is followed at once by the rebuild.
            clock.time += 100;
            const auto before = clock.looks.load();
            engine->preloadCache.notify();
            ASSERT_TRUE (waitUntil ([&] { return clock.looks.load() > before; }));
        }

        engine->pool.releaseHandle (handle);
        engine.reset();
    }
}
