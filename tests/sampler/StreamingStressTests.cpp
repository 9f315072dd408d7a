/*
 * Runs the streaming engine under load for three seconds and checks the audio against sources
 * decoded beforehand. Four voice threads read through handles of their own, and one more thread
 * reads thumbnails. Meanwhile the test's own thread acts as the message thread, opening and
 * releasing other handles and changing cache settings. Threads report through atomic counters,
 * which are checked after the join. Handles and readers go before the engine, and the shared
 * settings are put back last.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include "SampleFixtures.h"
#include "core/QVSettings.h"

#include <atomic>
#include <thread>

using namespace tessellon::test;

// Voices read (forward, reverse, outside the file) while the message thread opens and releases
// handles, changes preloads and cache settings, and a thumbnail thread reads the layer's stream.
// Every frame a voice reads must equal the decoded source. Meant for the sanitizer builds too.
TEST (StreamingStress, ConcurrentReadsPrefetchesAndReleases)
{
    const auto folder = makeTempDir();
    // 360000 frames make 704 blocks of 512 per file, or 9856 over the 14 files.
    constexpr int numFrames = 360000; // enough blocks in all to overflow the smallest cache bound

    std::vector<juce::File> locations;
    std::vector<ArchiveEntry> archived;

    // Channel counts alternate between mono and stereo, here and in the archive, so both layouts
    // are read at the same time.
    for (int i = 0; i < 8; ++i)
        locations.push_back (writeWav (folder.getChildFile ("plain" + juce::String (i) + ".wav"), 1 + i % 2,
                                       numFrames, 16, i * 1000));

    for (int i = 0; i < 6; ++i)
        archived.push_back ({ "entry" + juce::String (i) + ".wav",
                              makeWavData (2 - i % 2, numFrames, 16, 50000 + i * 1000) });

    const auto archive = writeArchive (folder.getChildFile ("samples.tlsample"), archived);

    for (const auto& entry : archived)
        locations.push_back (archive.getChildFile (entry.name));

    std::vector<juce::AudioBuffer<float>> sources;

    // Sources keep the order of locations, so one index serves both: 0 to 7 are the plain files,
    // and 8 to 13 map to archived entries 0 to 5.
    for (size_t i = 0; i < locations.size(); ++i)
        sources.push_back (i < 8 ? decode (locations[i]) : decode (archived[i - 8].data));

    auto& settings = QVSettings::getInstance();
    // Set before the engine is built, so that it starts with the small cache.
    settings.setReadCacheSize (32);

    {
        Engine engine;
        auto& pool = engine.pool;

        // Each voice thread owns its handles for the whole run; the message thread never releases them.
        constexpr int numVoices = 4;
        std::vector<std::vector<std::pair<std::unique_ptr<QVSoundFileHandle>, size_t>>> voiceHandles (
            numVoices);

        for (int v = 0; v < numVoices; ++v)
            for (int k = 0; k < 3; ++k)
            {
                // Voice 0 gets files 0 to 2, voice 1 files 3 to 5, and so on up to 11. The index
                // is kept with the handle to find the source to compare with.
                const auto index = (size_t)(v * 3 + k) % locations.size();
                voiceHandles[(size_t)v].emplace_back (
                    pool.createSoundHandle (kiln::File (locations[index]), v), index);
                ASSERT_NE (voiceHandles[(size_t)v].back().first, nullptr);
            }

        std::vector<std::unique_ptr<juce::AudioFormatReader>> thumbnails;

        for (size_t i = 0; i < 4; ++i)
            thumbnails.push_back (pool.createThumbnailReader (kiln::File (locations[i * 3]), 0));

        std::atomic<bool> running{ true };
        std::atomic<int> mismatches{ 0 };
        std::atomic<juce::int64> framesRead{ 0 };
        std::vector<std::thread> threads;

        for (int v = 0; v < numVoices; ++v)
        {
            threads.emplace_back (
                [&, v]
                {
                    // A fixed seed per voice repeats its sequence of positions on the next run;
                    // the timing between threads still varies.
                    juce::Random random (v + 1);
                    juce::AudioBuffer<float> destination (2, 1024);

                    while (running)
                    {
                        for (auto& [handle, index] : voiceHandles[(size_t)v])
                        {
                            const auto forward = random.nextBool();
                            auto position = (juce::int64)random.nextInt (numFrames);
                            // At most 600 frames, which fits the 1024-frame destination.
                            const auto n = 1 + random.nextInt (600);

                            if (random.nextInt (8) == 0)
                                handle->resetReadPosition();

                            // A few consecutive spans, as a voice plays.
                            for (int step = 0; step < 8; ++step, position += n)
                            {
                                handle->read (destination, 0, n, position, forward);
                                const auto& source = sources[index];
                                const auto filePosition = forward ? position : numFrames - n - position;

                                // A span partly outside the file counts as outside and must be
                                // silent throughout.
                                if (filePosition < 0 || filePosition + n > numFrames)
                                {
                                    if (destination.getMagnitude (0, n) != 0.0f)
                                        ++mismatches;
                                }
                                else if (maxDifference (destination,
                                                        expectedSpan (source, 2, filePosition, n, !forward),
                                                        n) != 0.0f)
                                {
                                    ++mismatches;
                                }

                                framesRead += n;
                            }
                        }
                    }
                });
        }

        threads.emplace_back (
            [&]
            {
                juce::AudioBuffer<float> destination (2, 400);
                juce::Random random (99);

                while (running)
                    for (auto& reader : thumbnails)
                        reader->read (&destination, 0, 400, random.nextInt (numFrames - 400), true, true);
            });

        // The message thread's part.
        juce::Random random (7);
        std::vector<std::unique_ptr<QVSoundFileHandle>> extra;
        const auto end = juce::Time::getMillisecondCounterHiRes() + 3000;
        int round = 0;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            ++round;
            const auto index = (size_t)random.nextInt ((int)locations.size());

            // The test for an empty list also protects the other branch, where nextInt needs a
            // range above zero.
            if (random.nextBool() || extra.empty())
            {
                extra.push_back (pool.createSoundHandle (kiln::File (locations[index]), random.nextInt (4)));
                auto& handle = *extra.back();
                const auto start = random.nextInt (numFrames);
                // Start and end are drawn independently, so the end may come before the start. The
                // list of blocks has to cope with that while voices are reading.
                handle.setPreloadRanges (start, random.nextInt (numFrames), random.nextInt (numFrames),
                                         numFrames);
                handle.requestPreloads();
            }
            else
            {
                const auto which = (size_t)random.nextInt ((int)extra.size());
                // The handle goes back to the pool before its slot is erased, since the pool keeps
                // count of who uses the file.
                pool.releaseHandle (extra[which]);
                extra.erase (extra.begin() + (long)which);
            }

            if (round % 10 == 0)
                pool.requestAllPreloads();

            // The settings object only holds the value; the update call makes the running cache
            // apply it while reads and fetches are under way.
            if (round % 25 == 0)
            {
                settings.setReadCacheThreads (1 + random.nextInt (4));
                engine.readCache.updateThreadCount();
            }

            if (round % 40 == 0)
            {
                settings.setReadCacheSize (random.nextBool() ? 32 : 64);
                engine.readCache.updateCacheSize();
                settings.setPreloadCacheBuffers (random.nextBool() ? 8 : 16);
                engine.readCache.updatePrefetchCount();
            }

            // With 2 ms per round, three seconds give at most about 1500 rounds. That is up to 150
            // calls for all preloads, 60 thread changes and 37 size changes.
            juce::Thread::sleep (2);
        }

        // The voices must have stopped before their handles are released, so the flag and the
        // joins come first.
        running = false;

        for (auto& t : threads)
            t.join();

        EXPECT_EQ (mismatches.load(), 0);
        // Without this check the test would also pass if the voices had read nothing.
        EXPECT_GT (framesRead.load(), 0);

        for (auto& handle : extra)
            pool.releaseHandle (handle);

        for (auto& handles : voiceHandles)
            for (auto& [handle, index] : handles)
                pool.releaseHandle (handle);

        // The readers use streams that belong to the pool's layers, so they are dropped while the
        // engine still exists.
        thumbnails.clear();
    }

    // The settings object is shared by the whole process. Other tests count on these values, such
    // as the eight preloaded blocks at each end of a range.
    settings.setPreloadCacheBuffers (8);
    settings.setReadCacheSize (128);
    settings.setReadCacheThreads (1);
}
