#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include "SampleFixtures.h"
#include "core/QVSettings.h"

#include <atomic>
#include <numeric>
#include <optional>
#include <thread>

using namespace tessellon::test;

namespace
{
using Blocks = std::vector<juce::int64>;

Blocks toVector (const QVReadCache::BlockList& list)
{
    return { list.begin(), list.end() };
}

// Puts the cache settings back to their defaults when a test ends.
struct SettingsRestorer
{
    ~SettingsRestorer()
    {
        auto& settings = QVSettings::getInstance();
        settings.setPreloadCacheBuffers (8);
        settings.setReadCacheSize (128);
        settings.setReadCacheThreads (1);
    }
};

struct ReadCacheTest : public ::testing::Test
{
    SettingsRestorer restorer;
    juce::File folder = makeTempDir();
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    QVReadCache& cache = engine->readCache;
    std::vector<std::unique_ptr<QVSoundFileHandle>> handles;

    ~ReadCacheTest() override
    {
        for (auto& handle : handles)
            engine->pool.releaseHandle (handle);
    }

    QVSoundFileHandle* open (const juce::String& name, int numChannels, int numFrames, int bits = 24)
    {
        handles.push_back (engine->pool.createSoundHandle (
            kiln::File (writeWav (folder.getChildFile (name), numChannels, numFrames, bits)), 0));
        return handles.back().get();
    }
};
} // namespace

TEST (ReadCache, RequestBlockLists)
{
    struct Case
    {
        juce::int64 length, position;
        bool forward;
        int count;
        Blocks expected;
    };

    const Case cases[] = {
        { 4000, 1000, true, 8, { 1, 2, 3, 4, 5, 6, 7 } },
        { 4000, 1000, false, 8, { 1, 0 } },
        { 4000, 0, true, 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 4000, 3999, true, 8, { 7 } },
        { 4000, 4000, true, 8, { 7 } },
        { 4000, 4096, true, 8, {} },
        { 4000, 4096, false, 3, { 7, 6 } },
        { 4000, 1000, true, 0, {} },
        { 100000, 0, true, 100, { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 } },
        // A length a float cannot hold: its last block is still there.
        { (1 << 24) + 1, 1 << 24, true, 8, { 32768 } },
        { 0, 0, true, 8, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + " @ " + juce::String (c.position) +
                      (c.forward ? " fwd" : " rev"));
        EXPECT_EQ (toVector (QVReadCache::makeRequestBlocks (c.length, c.position, c.forward, c.count)),
                   c.expected);
    }
}

TEST (ReadCache, BatchSizes)
{
    const std::pair<size_t, size_t> cases[] = {
        { 1, 1 }, { 7, 1 }, { 8, 2 }, { 11, 2 }, { 12, 3 }, { 20, 5 }
    };

    for (const auto& [waiting, batch] : cases)
        EXPECT_EQ (QVReadCache::getBatchSize (waiting), batch) << waiting;
}

TEST (ReadCache, SizesFromTheSettings)
{
    SettingsRestorer restorer;
    auto& settings = QVSettings::getInstance();
    QVReadCache cache (nullptr);

    EXPECT_EQ (cache.getMaxBlocks(), 32768);
    EXPECT_EQ (cache.getPrefetchCount(), 8);
    EXPECT_EQ (cache.getThreadIndices(), std::vector<int>{ 0 });

    settings.setPreloadCacheBuffers (256);

    for (const auto& [megabytes, prefetch] :
         { std::pair{ 1376, 8 }, { 1408, 16 }, { 2752, 24 }, { 4096, 32 } })
    {
        settings.setReadCacheSize (megabytes);
        cache.updateCacheSize();
        cache.updatePrefetchCount();
        EXPECT_EQ (cache.getMaxBlocks(), megabytes * 256);
        EXPECT_EQ (cache.getPrefetchCount(), prefetch) << megabytes;
    }
}

// Workers store the blocks of a request, except those the preload cache holds.
TEST_F (ReadCacheTest, WorkersFetchTheRequestedBlocks)
{
    auto* forward = open ("forward.wav", 2, 4000);
    auto* reverse = open ("reverse.wav", 2, 4000);
    auto* skipping = open ("skipping.wav", 2, 4000);

    cache.requestBlocks (forward->getFile(), 1000, true);
    cache.requestBlocks (reverse->getFile(), 1000, false);

    engine->preloadCache.request (skipping->getFile(), { 3 });
    ASSERT_TRUE (waitUntil ([&] { return engine->preloadCache.isPreloaded (skipping->getFile().get(), 3); }));
    cache.requestBlocks (skipping->getFile(), 0, true);

    ASSERT_TRUE (waitUntil (
        [&]
        {
            return isCached (cache, forward->getFile(), 7) && isCached (cache, reverse->getFile(), 0) &&
                   isCached (cache, skipping->getFile(), 7);
        }));

    for (juce::int64 b = 0; b < 8; ++b)
    {
        EXPECT_EQ (isCached (cache, forward->getFile(), b), b >= 1) << b;
        EXPECT_EQ (isCached (cache, reverse->getFile(), b), b <= 1) << b;
        EXPECT_EQ (isCached (cache, skipping->getFile(), b), b != 3) << b;
    }

    EXPECT_EQ (cache.getNumStoredBlocks(), 7 + 2 + 7);
}

TEST_F (ReadCacheTest, ReadsStopAtTheFirstMissingBlock)
{
    auto* stereo = open ("stereo.wav", 2, 6000);
    auto* mono = open ("mono.wav", 1, 6000, 16);
    const auto source = decode (folder.getChildFile ("stereo.wav"));
    const auto monoSource = decode (folder.getChildFile ("mono.wav"));

    // Blocks 2 to 9 of the stereo file, 0 to 7 of the mono one.
    cache.requestBlocks (stereo->getFile(), 1024, true);
    cache.requestBlocks (mono->getFile(), 0, true);
    ASSERT_TRUE (waitUntil (
        [&] { return isCached (cache, stereo->getFile(), 9) && isCached (cache, mono->getFile(), 7); }));

    struct Case
    {
        juce::int64 position;
        int n, expected;
    };

    const Case cases[] = { { 1000, 100, 0 }, { 1030, 20, 20 }, { 1030, 1000, 1000 }, { 4600, 1000, 520 },
                           { 5119, 1, 1 },   { 5120, 10, 0 },  { 6000, 10, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " + " + juce::String (c.n));
        juce::AudioBuffer<float> destination (2, 1000);
        ASSERT_EQ (cache.read (stereo->getFile(), destination, 0, c.n, c.position), c.expected);
        EXPECT_EQ (
            maxDifference (destination, expectedSpan (source, 2, c.position, c.expected, false), c.expected),
            0.0f);
    }

    juce::AudioBuffer<float> destination (2, 2048);
    ASSERT_EQ (cache.read (mono->getFile(), destination, 0, 2048, 100), 2048);
    EXPECT_EQ (maxDifference (destination, expectedSpan (monoSource, 2, 100, 2048, false), 2048), 0.0f);

    EXPECT_EQ (cache.read (nullptr, destination, 0, 10, 0), 0);
}

// The store is bounded and evicts first in, first out; a smaller bound takes effect at the next
// request a worker processes.
TEST_F (ReadCacheTest, EvictionUnderASmallBound)
{
    QVSettings::getInstance().setReadCacheSize (64);
    cache.updateCacheSize();
    ASSERT_EQ (cache.getMaxBlocks(), 16384);

    constexpr int numBlocks = 8300;
    auto* file = open ("big.wav", 1, numBlocks * 512, 16);

    for (int b = 0; b < numBlocks; b += 8)
        cache.requestBlocks (file->getFile(), (juce::int64)b * 512, true);

    ASSERT_TRUE (waitUntil ([&] { return isCached (cache, file->getFile(), numBlocks - 1); }, 20000));
    EXPECT_EQ (cache.getNumStoredBlocks(), numBlocks);

    QVSettings::getInstance().setReadCacheSize (32);
    cache.updateCacheSize();
    EXPECT_EQ (cache.getNumStoredBlocks(), numBlocks);

    // Every block of this request is stored already: nothing is read, but the bound is enforced.
    cache.requestBlocks (file->getFile(), 0, true);
    ASSERT_TRUE (waitUntil ([&] { return cache.getNumStoredBlocks() == 8192; }));

    const auto evicted = numBlocks - 8192;
    EXPECT_FALSE (isCached (cache, file->getFile(), 0));
    EXPECT_FALSE (isCached (cache, file->getFile(), evicted - 1));
    EXPECT_TRUE (isCached (cache, file->getFile(), evicted));
    EXPECT_TRUE (isCached (cache, file->getFile(), numBlocks - 1));
}

// Workers come and go while voices read; reads stay exact and the indices stay 0 to n-1.
// Once nothing has been read or asked for a while, the workers rest, looking only a few times a second;
// the message thread wakes them as reads come back, and even without it a request is still served.
TEST_F (ReadCacheTest, WorkersOfASilentInstrumentRestUntilReadsComeBack)
{
    auto* file = open ("rest.wav", 1, 40000);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.getNumRestingWorkers() == 1; }, 10000));
    const auto looks = cache.getWorkerLooks();
    pumpMessages (1000);
    EXPECT_LE (cache.getWorkerLooks() - looks, 8) << "looks in a second of silence";

    // Without the message thread a rested worker still takes the request, at its next look.
    cache.requestBlocks (file->getFile(), 0, true);
    ASSERT_TRUE (waitUntil ([&] { return isCached (cache, file->getFile(), 7); }));

    // Reads wake a resting worker through the message thread, and keep it looking often.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cache.getNumRestingWorkers() == 1; }, 10000));
    juce::AudioBuffer<float> destination (1, 128);
    EXPECT_EQ (cache.read (file->getFile(), destination, 0, 128, 0), 128);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return cache.getNumRestingWorkers() == 0; }, 2000));
}

TEST_F (ReadCacheTest, ThreadCountChangesWhileReading)
{
    std::vector<QVSoundFileHandle*> files;
    std::vector<juce::AudioBuffer<float>> sources;

    for (int i = 0; i < 4; ++i)
    {
        files.push_back (open ("f" + juce::String (i) + ".wav", 1 + i % 2, 200000));
        sources.push_back (decode (folder.getChildFile ("f" + juce::String (i) + ".wav")));
    }

    std::atomic<bool> running{ true };
    std::atomic<int> mismatches{ 0 }, cachedFrames{ 0 }, rounds{ 0 };

    std::thread voice (
        [&]
        {
            juce::AudioBuffer<float> destination (2, 128);
            juce::int64 positions[4] = { 0, 50000, 100000, 150000 };

            while (running)
            {
                for (size_t i = 0; i < files.size(); ++i)
                {
                    QVSoundFilePool::ReadCounts counts;
                    files[i]->read (destination, 0, 128, positions[i], true, &counts);
                    cachedFrames += counts.cached;

                    if (maxDifference (destination, expectedSpan (sources[i], 2, positions[i], 128, false),
                                       128) != 0.0f)
                        ++mismatches;

                    positions[i] = (positions[i] + 128) % (200000 - 128);
                }

                ++rounds;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    for (int round = 0; round < 3; ++round)
    {
        for (int threads : { 4, 1, 4 })
        {
            QVSettings::getInstance().setReadCacheThreads (threads);
            cache.updateThreadCount();
            std::vector<int> expected (threads);
            std::iota (expected.begin(), expected.end(), 0);
            EXPECT_EQ (cache.getThreadIndices(), expected);

            // The voice reads on through every change.
            const auto seen = rounds.load();
            EXPECT_TRUE (waitUntil ([&] { return rounds.load() >= seen + 50; }));
        }
    }

    // Blocks the workers fetched reach the voice, whatever happened to the workers.
    EXPECT_TRUE (waitUntil ([&] { return cachedFrames.load() > 0; }));
    running = false;
    voice.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (cachedFrames.load(), 0);
}

// Voices copy straight out of stored blocks without a lock while workers evict them: a copy either
// gets the right frames or none, and a block is never freed under a reader (which the sanitizer
// builds would report). The voices prefetch and read at the eviction front, where blocks are about to
// go; one announces each read, the other reads in sessions of a few reads, as a synthesiser's block does.
TEST_F (ReadCacheTest, EvictionWhileVoicesRead)
{
    QVSettings::getInstance().setReadCacheSize (32);
    cache.updateCacheSize();
    QVSettings::getInstance().setReadCacheThreads (2);
    cache.updateThreadCount();

    // Half as long again as the store holds: every pass past the first evicts.
    constexpr int numBlocks = 8192 + 4096;
    auto* handle = open ("long.wav", 1, numBlocks * 512, 16);
    const auto source = decode (folder.getChildFile ("long.wav"));
    const auto file = handle->getFile();

    std::atomic<int> front{ 0 }; // the block the next request starts at
    std::atomic<bool> running{ true };
    std::atomic<int> mismatches{ 0 };
    std::atomic<juce::int64> copiedFrames{ 0 };
    std::vector<std::thread> voices;

    for (int v = 0; v < 2; ++v)
        voices.emplace_back (
            [&, v]
            {
                juce::Random random (v + 1);
                juce::AudioBuffer<float> destination (2, 700);

                while (running)
                {
                    std::optional<QVSoundFilePool::ReadSession> session;

                    if (v == 1)
                        session.emplace (engine->pool);

                    for (int read = 0; read < 8; ++read)
                    {
                        const auto oldest = front.load() - cache.getMaxBlocks() + random.nextInt (64) - 16;
                        const auto block = (oldest % numBlocks + numBlocks) % numBlocks;
                        const auto n = 1 + random.nextInt (700);
                        const auto position = std::min ((juce::int64)block * 512 + random.nextInt (512),
                                                        (juce::int64)numBlocks * 512 - n);
                        // Prefetched first, as a synthesiser's block does, so prefetches meet eviction too.
                        QVSoundFilePool::prefetchSamples (*file, n, position, true);
                        const auto copied =
                            cache.read (file, destination, 0, n, position, session.has_value());

                        if (copied > 0 &&
                            maxDifference (destination, expectedSpan (source, 2, position, copied, false),
                                           copied) != 0.0f)
                            ++mismatches;

                        copiedFrames += copied;
                    }
                }
            });

    // Two passes, however slow the build: the first fills the store, the second evicts all the way.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000;

    while (front.load() < 2 * numBlocks && juce::Time::getMillisecondCounterHiRes() < end)
    {
        // One request at a time, each stored before the front moves on.
        const auto b = front.load();
        cache.requestBlocks (file, (juce::int64) (b % numBlocks) * 512, true);

        while (!isCached (cache, file, (b + 7) % numBlocks) && juce::Time::getMillisecondCounterHiRes() < end)
            std::this_thread::yield();

        front = b + 8;
    }

    running = false;

    for (auto& voice : voices)
        voice.join();

    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (copiedFrames.load(), 0);
    EXPECT_LE (cache.getNumStoredBlocks(), cache.getMaxBlocks());
}

// Destroying the cache while workers are busy waits for them before the store goes.
TEST (ReadCache, DestroyedWhileWorkersAreBusy)
{
    SettingsRestorer restorer;
    QVSettings::getInstance().setReadCacheThreads (4);
    const auto file = writeWav (makeTempDir().getChildFile ("long.wav"), 2, 4000 * 512, 16);

    // At once, then once the workers have stored a first few blocks, then more.
    for (const int storedFirst : { 0, 8, 64 })
    {
        auto engine = std::make_unique<Engine>();
        auto handle = engine->pool.createSoundHandle (kiln::File (file), 0);
        ASSERT_NE (handle, nullptr);

        for (int b = 0; b < 4000; b += 8)
            engine->readCache.requestBlocks (handle->getFile(), (juce::int64)b * 512, true);

        ASSERT_TRUE (waitUntil ([&] { return engine->readCache.getNumStoredBlocks() >= storedFirst; }));
        engine->pool.releaseHandle (handle);
        engine.reset();
    }
}
