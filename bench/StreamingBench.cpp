// Streams N voices from N distinct sample files through the sound-file pool with the default cache
// settings, one 128-frame block at a time at 48 kHz and in real time, and reports where the frames
// came from and how long the audio thread spent reading against the block's budget.
//
// Usage: StreamingBench [--load N] [voices = 256] [seconds = 5]
// --load N starts N busy threads on other cores for the run (see bench::BusyThreads), so that figures
// under load can be made again the same way.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "BenchSupport.h"
#include "kiln/File.h"
#include "sampler/QVPreloadCache.h"
#include "sampler/QVReadCache.h"
#include "sampler/QVSoundFile.h"
#include "sampler/QVSoundFileHandle.h"
#include "sampler/QVSoundFilePool.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

bool writeSample (const juce::File& file, int numFrames, int seed)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, 8192);

    for (int start = 0; start < numFrames; start += buffer.getNumSamples())
    {
        const auto n = std::min (buffer.getNumSamples(), numFrames - start);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }

    return true;
}

// The machine's whole-CPU time so far, split into busy, idle and stolen (by the hypervisor) parts;
// the figures below mean little on a machine that is busy with other work.
struct CpuTimes
{
    double busy = 0, idle = 0, steal = 0;
};

CpuTimes readCpuTimes()
{
    CpuTimes times;
    const auto fields = juce::StringArray::fromTokens (
        juce::File ("/proc/stat").loadFileAsString().upToFirstOccurrenceOf ("\n", false, false), true);

    if (fields.size() >= 9 && fields[0] == "cpu")
    {
        times.busy = fields[1].getDoubleValue() + fields[2].getDoubleValue() + fields[3].getDoubleValue() +
                     fields[6].getDoubleValue() + fields[7].getDoubleValue();
        times.idle = fields[4].getDoubleValue() + fields[5].getDoubleValue();
        times.steal = fields[8].getDoubleValue();
    }

    return times;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return 1000.0 * (double)now.tv_sec + 1.0e-6 * (double)now.tv_nsec;
}

// What the machine gives a block of memory-bound work with nothing of ours in it, timed in periods of
// its own after the reads: for every voice, the lines a read touches apart from its frames (always the
// same ones, as a voice's handle, file and table slots are), then its frames' lines from a region that
// moves on every block (as streamed frames do), brought in the way the reads bring theirs (all
// prefetched first, then read). Its tail against its median shows what stalls the machine adds.
class MemoryControl
{
public:
    explicit MemoryControl (int voices)
        : numVoices (voices), fixedLines ((size_t)voices * linesApartFromFrames)
    {
        std::fill (data.get(), data.get() + (fixedBytes + streamBytes) / sizeof (std::uint64_t), 1);
        juce::Random random (7);

        for (auto& line : fixedLines)
            line = (size_t)random.nextInt64() % (fixedBytes / 64);
    }

    void run() noexcept
    {
        for (int v = 0; v < numVoices; ++v)
            for (int l = 0; l < linesPerVoice; ++l)
                __builtin_prefetch (word (v, l), 0, l < linesApartFromFrames ? 3 : 2);

        std::uint64_t sum = 0;

        for (int v = 0; v < numVoices; ++v)
            for (int l = 0; l < linesPerVoice; ++l)
                sum += *word (v, l);

        sink = sink + sum; // so that the reads are not left out
        ++block;
    }

private:
    static constexpr int linesApartFromFrames = 5, frameLines = 8,
                         linesPerVoice = linesApartFromFrames + frameLines;
    static constexpr size_t fixedBytes = (size_t)64 << 20, streamBytes = (size_t)256 << 20;

    // The voice's line: one of its fixed ones, or one of its frames' in a stretch of the region of its own.
    const std::uint64_t* word (int voice, int line) const noexcept
    {
        if (line < linesApartFromFrames)
            return data.get() + fixedLines[(size_t)(voice * linesApartFromFrames + line)] * 8;

        const auto streamLines = streamBytes / 64;
        const auto frameLine = (size_t)voice * (streamLines / 256) + (size_t)block * frameLines +
                               (size_t)(line - linesApartFromFrames);
        return data.get() + fixedBytes / sizeof (std::uint64_t) + frameLine % streamLines * 8;
    }

    const int numVoices;
    std::vector<size_t> fixedLines;
    std::unique_ptr<std::uint64_t[]> data{
        new std::uint64_t[(fixedBytes + streamBytes) / sizeof (std::uint64_t)]
    };
    volatile std::uint64_t sink = 0;
    int block = 0;
};

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto index = std::min (values.size() - 1, (size_t)(fraction * (double)(values.size() - 1) + 0.5));
    return values[index];
}
} // namespace

int main (int argc, char** argv)
{
    const auto loadThreads = bench::takeLoadFlag (argc, argv);
    const auto numVoices = argc > 1 ? std::max (1, std::atoi (argv[1])) : 256;
    const auto seconds = argc > 2 ? std::max (2.0, std::atof (argv[2])) : 5.0;

    // A home of its own, so the cache settings are the defaults and no user file is touched.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-streaming-bench", {}, false);
    root.createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    root.getChildFile ("home").createDirectory();

    const auto numBlocks = (int)(seconds * sampleRate / blockSize);
    const auto numFrames = numBlocks * blockSize + (int)sampleRate; // a second more than is played

    std::printf ("Streaming %d voices from %d files (stereo 16-bit, %.1f s each), %d-frame blocks at %.0f "
                 "Hz, %.1f s\n",
                 numVoices, numVoices, numFrames / sampleRate, blockSize, sampleRate, seconds);

    std::vector<juce::File> files;

    for (int v = 0; v < numVoices; ++v)
    {
        files.push_back (root.getChildFile ("voice" + juce::String (v) + ".wav"));

        if (!writeSample (files.back(), numFrames, v + 1))
        {
            std::fprintf (stderr, "cannot write %s\n", files.back().getFullPathName().toRawUTF8());
            return 1;
        }
    }

    // Samples have been on disk long before they are played: let the fresh files reach the disk first,
    // so their write-back does not stall the reads below.
    sync();

    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        QVPreloadCache preloadCache;
        QVReadCache readCache (&preloadCache);
        QVSoundFilePool pool (&formats, &preloadCache, &readCache);

        const auto openStart = juce::Time::getMillisecondCounterHiRes();
        std::vector<std::unique_ptr<QVSoundFileHandle>> handles;

        for (const auto& file : files)
        {
            handles.push_back (pool.createSoundHandle (kiln::File (file), 0));

            if (handles.back() == nullptr)
            {
                std::fprintf (stderr, "cannot open %s\n", file.getFullPathName().toRawUTF8());
                root.deleteRecursively();
                return 1;
            }

            // As a sound does: the whole file is the play range, and the loop range too.
            const auto length = (int)handles.back()->getLengthInSamples();
            handles.back()->setPreloadRanges (0, length, 0, length);
            handles.back()->requestPreloads();
        }

        // Wait for the preload thread, as notes come after a preset has loaded.
        for (auto& handle : handles)
            while (!preloadCache.isPreloaded (handle->getFile().get(), 0))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

        std::printf (
            "Opened and preloaded in %.0f ms (read cache: %d worker(s), %d blocks, %d blocks per prefetch)\n",
            juce::Time::getMillisecondCounterHiRes() - openStart, (int)readCache.getThreadIndices().size(),
            readCache.getMaxBlocks(), readCache.getPrefetchCount());

        juce::AudioBuffer<float> destination (2, blockSize);
        std::vector<double> readTimes;
        std::vector<double> readTimesAfterFirstSecond;
        // After the first second, apart: blocks in which the voices enter a new 512-frame cache block
        // (and queue their requests for the blocks ahead), and the others; and the reading thread's own
        // CPU time per block, which leaves out what the system took from it meanwhile.
        std::vector<double> crossingTimes, otherTimes, cpuTimesAfterFirstSecond, controlTimes;
        MemoryControl control (numVoices);
        QVSoundFilePool::ReadCounts total, afterFirstSecond;
        int blocksWithFallback = 0, blocksWithFallbackAfterFirstSecond = 0;
        // What the workers had still to do after each block, and when the blocks read directly came:
        // a worker held up leaves requests waiting, and a full queue drops them.
        std::vector<double> waitingAfterBlocks, waitingAtFallbacks;
        int firstFallbackBlock = -1, lastFallbackBlock = -1, fallbackStretches = 0;
        const auto budgetMs = 1000.0 * blockSize / sampleRate;
        const auto firstSecondBlocks = (int)(sampleRate / blockSize);

        for (auto& handle : handles)
            handle->resetReadPosition();

        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now();
        const auto period = std::chrono::duration_cast<Clock::duration> (
            std::chrono::duration<double> (blockSize / sampleRate));

        const bench::BusyThreads load (loadThreads);
        char loadText[200];
        load.describe (loadText, sizeof (loadText));
        std::printf ("Load: %s\n", loadText);

        // An audio device's callback thread runs at a real-time priority; so does this loop, where the
        // system allows it.
        sched_param priority{};
        priority.sched_priority = 70;
        const auto realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
        std::printf ("Reading thread: %s\n", realTime ? "real-time priority (SCHED_FIFO 70)"
                                                      : "normal priority (real-time priority refused)");

        const auto cpuBefore = readCpuTimes();

        for (int block = 0; block < numBlocks; ++block)
        {
            QVSoundFilePool::ReadCounts counts;
            const auto cpuStart = threadCpuMs();
            const auto start = Clock::now();

            // As a synthesiser does: every voice's frames are asked for ahead, then read, the reads
            // announced to the caches once for the block.
            {
                const QVSoundFilePool::ReadSession session (pool);

                for (auto& handle : handles)
                    handle->prefetch (blockSize, (juce::int64)block * blockSize, true);

                for (auto& handle : handles)
                    handle->read (destination, 0, blockSize, (juce::int64)block * blockSize, true, &counts,
                                  &session);
            }

            const auto elapsedMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
            const auto cpuMs = threadCpuMs() - cpuStart;
            readTimes.push_back (elapsedMs);

            total.preloaded += counts.preloaded;
            total.cached += counts.cached;
            total.direct += counts.direct;
            blocksWithFallback += counts.direct > 0 ? 1 : 0;

            if (block >= firstSecondBlocks)
            {
                readTimesAfterFirstSecond.push_back (elapsedMs);
                cpuTimesAfterFirstSecond.push_back (cpuMs);
                const bool crossing = (block * blockSize) / QVReadCache::blockSize !=
                                      ((block - 1) * blockSize) / QVReadCache::blockSize;
                (crossing ? crossingTimes : otherTimes).push_back (elapsedMs);
                afterFirstSecond.preloaded += counts.preloaded;
                afterFirstSecond.cached += counts.cached;
                afterFirstSecond.direct += counts.direct;
                blocksWithFallbackAfterFirstSecond += counts.direct > 0 ? 1 : 0;

                const auto waiting = (double)readCache.getNumOutstandingRequests();
                waitingAfterBlocks.push_back (waiting);

                if (counts.direct > 0)
                {
                    waitingAtFallbacks.push_back (waiting);
                    fallbackStretches += lastFallbackBlock == block - 1 ? 0 : 1;
                    firstFallbackBlock = firstFallbackBlock < 0 ? block : firstFallbackBlock;
                    lastFallbackBlock = block;
                }
            }

            deadline += period;
            std::this_thread::sleep_until (deadline);
        }

        // Then as long again with the machine's own figure, apart, so that its lines do not take the
        // reads' from the caches.
        for (int block = 0; block < numBlocks; ++block)
        {
            const auto start = Clock::now();
            control.run();

            if (block >= firstSecondBlocks)
                controlTimes.push_back (
                    std::chrono::duration<double, std::milli> (Clock::now() - start).count());

            deadline += period;
            std::this_thread::sleep_until (deadline);
        }

        const auto cpuAfter = readCpuTimes();
        const auto cpuTotal = (cpuAfter.busy - cpuBefore.busy) + (cpuAfter.idle - cpuBefore.idle) +
                              (cpuAfter.steal - cpuBefore.steal);

        if (cpuTotal > 0)
            std::printf (
                "Machine during the run: %.0f %% busy, %.0f %% stolen by the hypervisor, load average %s\n",
                100.0 * (cpuAfter.busy - cpuBefore.busy) / cpuTotal,
                100.0 * (cpuAfter.steal - cpuBefore.steal) / cpuTotal,
                juce::File ("/proc/loadavg")
                    .loadFileAsString()
                    .upToFirstOccurrenceOf (" ", false, false)
                    .toRawUTF8());

        const auto perBlock = [&] (int frames) { return (double)frames / numBlocks; };
        const auto totalFrames = (double)(total.preloaded + total.cached + total.direct);
        const auto laterFrames =
            (double)(afterFirstSecond.preloaded + afterFirstSecond.cached + afterFirstSecond.direct);

        std::printf ("\nFrames per audio block (%d voices x %d frames = %d):\n", numVoices, blockSize,
                     numVoices * blockSize);
        std::printf ("  preload cache        %10.1f  (%5.1f %%)\n", perBlock (total.preloaded),
                     100.0 * total.preloaded / totalFrames);
        std::printf ("  read cache           %10.1f  (%5.1f %%)\n", perBlock (total.cached),
                     100.0 * total.cached / totalFrames);
        std::printf ("  synchronous fallback %10.1f  (%5.1f %%)\n", perBlock (total.direct),
                     100.0 * total.direct / totalFrames);
        std::printf ("Blocks with a synchronous fallback: %d of %d in all, %d of %d after the first second\n",
                     blocksWithFallback, numBlocks, blocksWithFallbackAfterFirstSecond,
                     numBlocks - firstSecondBlocks);
        std::printf ("Share of frames read synchronously after the first second: %.4f %%\n",
                     laterFrames > 0 ? 100.0 * afterFirstSecond.direct / laterFrames : 0.0);

        std::printf ("Requests waiting on the workers after each block: median %.0f, maximum %.0f (the queue "
                     "holds %d); dropped by a full queue: %lld\n",
                     percentile (waitingAfterBlocks, 0.5), percentile (waitingAfterBlocks, 1.0),
                     (int)QVReadCache::maxWaitingRequests, (long long)readCache.getDroppedRequests());

        if (!waitingAtFallbacks.empty())
            std::printf ("Direct reads after the first second: from %.2f s to %.2f s, in %d stretch(es); "
                         "requests waiting then: median %.0f, maximum %.0f\n",
                         firstFallbackBlock * blockSize / sampleRate,
                         (lastFallbackBlock + 1) * blockSize / sampleRate, fallbackStretches,
                         percentile (waitingAtFallbacks, 0.5), percentile (waitingAtFallbacks, 1.0));

        const auto median = percentile (readTimes, 0.5);
        const auto p99 = percentile (readTimes, 0.99);
        const auto p99Later = percentile (readTimesAfterFirstSecond, 0.99);
        std::printf ("\nAudio-thread read time per block (budget %.3f ms):\n", budgetMs);
        std::printf ("  median          %8.4f ms  (%6.2f %% of budget, %.2f us per voice)\n", median,
                     100.0 * median / budgetMs, 1000.0 * median / numVoices);
        std::printf ("  99th percentile %8.4f ms  (%6.2f %% of budget)\n", p99, 100.0 * p99 / budgetMs);
        std::printf ("  99th percentile after the first second %8.4f ms  (%6.2f %% of budget)\n", p99Later,
                     100.0 * p99Later / budgetMs);
        std::printf ("  maximum         %8.4f ms  (%6.2f %% of budget)\n", percentile (readTimes, 1.0),
                     100.0 * percentile (readTimes, 1.0) / budgetMs);

        const auto show = [&] (const char* what, const std::vector<double>& times)
        {
            std::printf ("  %-44s median %6.2f %%, 99th percentile %6.2f %%\n", what,
                         100.0 * percentile (times, 0.5) / budgetMs,
                         100.0 * percentile (times, 0.99) / budgetMs);
        };
        std::printf ("After the first second, as shares of the budget:\n");
        show ("blocks entering new cache blocks", crossingTimes);
        show ("other blocks", otherTimes);
        show ("all blocks, by the thread's own CPU time", cpuTimesAfterFirstSecond);
        show ("the machine's own: memory work of the same lines", controlTimes);
        std::printf ("  (99th percentile / median: the reads %.2f, the machine's own %.2f)\n",
                     percentile (readTimesAfterFirstSecond, 0.99) /
                         percentile (readTimesAfterFirstSecond, 0.5),
                     percentile (controlTimes, 0.99) / percentile (controlTimes, 0.5));

        const auto goalMet = afterFirstSecond.direct == 0 && p99Later < 0.05 * budgetMs;
        std::printf (
            "\nGoal (no synchronous fallback after start-up, 99th percentile under 5 %% of budget): %s\n",
            goalMet ? "met" : "NOT met");

        for (auto& handle : handles)
            pool.releaseHandle (handle);
    }

    root.deleteRecursively();
    return 0;
}
