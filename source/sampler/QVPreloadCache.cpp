#include "sampler/QVPreloadCache.h"

#include <algorithm>

#include "sampler/AudioThreadLocking.h"
#include "sampler/QVSoundFile.h"

namespace
{
constexpr int debounceMs = 100;
constexpr int idleWaitMs = 50;

juce::int32 systemMilliseconds()
{
    return (juce::int32)juce::Time::getMillisecondCounter();
}
} // namespace

QVPreloadCache::QVPreloadCache (Clock clockToUse)
    : juce::Thread ("Preload Cache Reader Thread"),
      clock (clockToUse ? std::move (clockToUse) : systemMilliseconds)
{
    startThread (juce::Thread::Priority::normal);
}

QVPreloadCache::~QVPreloadCache()
{
    // stopThread would kill a thread still busy after its time-out, leaving the queue and mutex below
    // to be destroyed under it: wait until it has really ended.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void QVPreloadCache::request (std::shared_ptr<QVSoundFile> file, std::vector<juce::int64> blocks)
{
    std::lock_guard<std::mutex> lock (requestMutex);

    const auto waiting =
        std::find_if (requests.begin(), requests.end(), [&] (const Request& r) { return r.file == file; });

    if (waiting != requests.end())
    {
        waiting->blocks = std::move (blocks);
        return;
    }

    requests.push_back ({ std::move (file), std::move (blocks) });
    lastRequestTime = clock();
}

void QVPreloadCache::cancel (std::shared_ptr<QVSoundFile> file)
{
    std::deque<Request> withdrawn;

    {
        std::lock_guard<std::mutex> lock (requestMutex);

        for (auto it = requests.begin(); it != requests.end();)
        {
            if (it->file == file)
            {
                withdrawn.push_back (std::move (*it));
                it = requests.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
}

void QVPreloadCache::run()
{
    std::unique_lock<std::mutex> lock (requestMutex);

    while (!threadShouldExit())
    {
        const auto time = clock();
        int pauseMs = 0;

        if (time < lastRequestTime)
            lastRequestTime = time; // the counter wrapped
        else if (requests.empty())
            pauseMs = idleWaitMs;
        else if ((juce::int64)time < (juce::int64)lastRequestTime + debounceMs)
            pauseMs = (int)((juce::int64)lastRequestTime + debounceMs - time);
        else
        {
            auto next = std::move (requests.front());
            requests.pop_front();
            lock.unlock();

            rebuild (next);
            next = {}; // the file may go here, off the lock

            lock.lock();
            continue;
        }

        lock.unlock();

        if (pauseMs > 0)
            wait (pauseMs);

        lock.lock();
    }
}

void QVPreloadCache::rebuild (Request& request)
{
    auto& file = *request.file;

    if (!file.isComplete())
        return;

    auto& store = *file.preloadStore;
    std::unordered_map<juce::int64, juce::AudioBuffer<float>> old, fresh;

    {
        std::lock_guard<PriorityInheritanceMutex> lock (store.mutex);
        std::swap (old, store.blocks);
        file.setPreloadHint ({});
    }

    const auto numChannels = (int)file.sharedReader->numChannels;

    for (const auto block : request.blocks)
    {
        if (fresh.count (block) != 0)
            continue;

        if (auto kept = old.find (block); kept != old.end())
        {
            fresh.emplace (block, std::move (kept->second));
            old.erase (kept);
            continue;
        }

        // Leaving now keeps what is already read; the file is on its way out with the instance.
        if (threadShouldExit())
            break;

        auto& buffer = fresh[block];
        buffer.setSize (numChannels, blockSize);
        buffer.clear();
        file.sharedReader->read (&buffer, 0, blockSize, block * blockSize, true, true);
    }

    old.clear();
    const auto hint = QVSoundFile::makePreloadHint (fresh);

    std::lock_guard<PriorityInheritanceMutex> lock (store.mutex);
    std::swap (store.blocks, fresh);
    file.setPreloadHint (hint);
}

int QVPreloadCache::read (const std::shared_ptr<QVSoundFile>& file, juce::AudioBuffer<float>& destination,
                          int destinationStart, int numSamples, juce::int64 position)
{
    if (file == nullptr || !file->isComplete() || numSamples <= 0 || position < 0)
        return 0;

    if (!file->mightBePreloaded (position / blockSize))
        return 0;

    auto& store = *file->preloadStore;

    lockFromAudioThread (store.mutex);
    std::lock_guard<PriorityInheritanceMutex> lock (store.mutex, std::adopt_lock);
    int done = 0;

    while (done < numSamples)
    {
        const auto sample = position + done;
        const auto found = store.blocks.find (sample / blockSize);

        if (found == store.blocks.end())
            break;

        const auto& block = found->second;
        const auto offset = (int)(sample - found->first * blockSize);
        const auto chunk = juce::jmin (blockSize - offset, numSamples - done);
        const auto lastChannel = block.getNumChannels() - 1;

        for (int c = 0; c < destination.getNumChannels(); ++c)
            destination.copyFrom (c, destinationStart + done, block, juce::jmin (c, lastChannel), offset,
                                  chunk);

        done += chunk;
    }

    return done;
}

bool QVPreloadCache::isPreloaded (QVSoundFile* file, juce::int64 block)
{
    if (file == nullptr || !file->isComplete())
        return false;

    if (!file->mightBePreloaded (block))
        return false;

    auto& store = *file->preloadStore;

    std::lock_guard<PriorityInheritanceMutex> lock (store.mutex);
    return store.blocks.count (block) != 0;
}
