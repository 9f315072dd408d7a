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

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

struct PreloadFixture : public ::testing::Test
{
    juce::File folder = makeTempDir();
    Engine engine;
    std::vector<std::unique_ptr<QVSoundFileHandle>> handles;

    ~PreloadFixture() override
    {
        for (auto& handle : handles)
            engine.pool.releaseHandle (handle);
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
    double requested[3] = {}, loaded[3] = {};

    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            juce::Thread::sleep (40);

        requested[i] = now();
        engine.preloadCache.request (files[i]->getFile(), { 0, 1, 2 });
    }

    ASSERT_TRUE (waitUntil (
        [&]
        {
            for (int i = 0; i < 3; ++i)
                if (loaded[i] == 0 && isPreloaded (engine.preloadCache, files[i], 2))
                    loaded[i] = now();

            return loaded[0] > 0 && loaded[1] > 0 && loaded[2] > 0;
        }));

    // The millisecond counter is coarser than the high-resolution one: allow it its step.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE (loaded[i], requested[2] + 100 - 2) << i;

    EXPECT_LE (loaded[0], loaded[1]);
    EXPECT_LE (loaded[1], loaded[2]);
}

// Replacing the list of a waiting request does not restart the wait.
TEST_F (PreloadFixture, ReplacingAWaitingListDoesNotPostpone)
{
    auto* file = open ("a.wav", 2, 20000);
    engine.preloadCache.request (file->getFile(), { 0 });

    bool loaded = false;
    const auto end = now() + 400;

    for (int i = 0; now() < end && !loaded; ++i)
    {
        engine.preloadCache.request (file->getFile(), { 5, 6, (juce::int64) (10 + i % 5) });
        juce::Thread::sleep (10);
        loaded = isPreloaded (engine.preloadCache, file, 5);
    }

    EXPECT_TRUE (loaded);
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

    ASSERT_TRUE (waitUntil ([&] { return isPreloaded (engine.preloadCache, b, 1); }));
    juce::Thread::sleep (20);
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
    ASSERT_TRUE (waitUntil ([&] { return isPreloaded (engine.preloadCache, file, 3); }));

    const float* kept = nullptr;
    {
        std::lock_guard<PriorityInheritanceMutex> lock (file->getFile()->preloadStore->mutex);
        kept = file->getFile()->preloadStore->blocks.at (2).getReadPointer (0);
    }

    engine.preloadCache.request (file->getFile(), { 2, 30 });
    ASSERT_TRUE (waitUntil ([&] { return isPreloaded (engine.preloadCache, file, 30); }));

    std::lock_guard<PriorityInheritanceMutex> lock (file->getFile()->preloadStore->mutex);
    EXPECT_EQ (file->getFile()->preloadStore->blocks.size(), 2u);
    EXPECT_EQ (file->getFile()->preloadStore->blocks.at (2).getReadPointer (0),
               kept); // reused, not read again
}

// The thread is joined before the queue and mutex it uses go, even in the middle of a long rebuild.
TEST (PreloadCache, DestroyedWhileRebuilding)
{
    const auto file = writeWav (makeTempDir().getChildFile ("long.wav"), 2, 2000 * 512);

    for (int round = 0; round < 3; ++round)
    {
        auto engine = std::make_unique<Engine>();
        auto handle = engine->pool.createSoundHandle (kiln::File (file), 0);
        ASSERT_NE (handle, nullptr);

        std::vector<juce::int64> blocks;

        for (juce::int64 b = 0; b < 2000; ++b)
            blocks.push_back (b);

        engine->preloadCache.request (handle->getFile(), blocks);
        juce::Thread::sleep (100 + round * 20);
        engine->pool.releaseHandle (handle);
        engine.reset();
    }
}
