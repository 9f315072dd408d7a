#include "sampler/QVReadCache.h"

#include <algorithm>
#include <chrono>

#include "core/QVSettings.h"
#include "sampler/AudioThreadLocking.h"
#include "sampler/QVPreloadCache.h"
#include "sampler/QVSoundFile.h"

namespace
{
// The settings file is outside our control: keep what it says within what the cache can work with
// (one reader per worker, four of them; a request holds at most 32 blocks).
int readCacheSizeSetting()
{
    return juce::jlimit (QVSettings::minReadCacheSize, QVSettings::maxReadCacheSize,
                         QVSettings::getInstance().getReadCacheSize());
}

int readCacheThreadsSetting()
{
    return juce::jlimit (QVSettings::minReadCacheThreads, QVSettings::maxReadCacheThreads,
                         QVSettings::getInstance().getReadCacheThreads());
}

int computePrefetchCount()
{
    const auto size = readCacheSizeSetting();
    const auto k = 1 + 3 * (size - QVSettings::minReadCacheSize) /
                           (QVSettings::maxReadCacheSize - QVSettings::minReadCacheSize);
    const auto count = juce::jmin (QVSettings::getInstance().getPreloadCacheBuffers(), 8 * k);
    return juce::jlimit (0, QVReadCache::maxRequestBlocks, count);
}
} // namespace

//==============================================================================
QVReadCache::Thread::Thread (QVReadCache& o, int i) : juce::Thread ("Read cache thread"), owner (o), index (i)
{
}

QVReadCache::Thread::~Thread()
{
    // Normally stopped by the cache already; never let the thread outlive what it uses.
    if (isThreadRunning())
        owner.stopWorker (*this);
}

void QVReadCache::Thread::run()
{
    std::vector<Request> batch;
    std::unique_lock<PriorityInheritanceMutex> lock (owner.requestMutex);

    for (;;)
    {
        // Announce the wait before looking at the queue: a request pushed after the look sees the
        // announcement and wakes us (the two fences order each side's write before its read).
        owner.idleWorkers.fetch_add (1);
        std::atomic_thread_fence (std::memory_order_seq_cst);

        owner.requestCondition.wait_for (lock, std::chrono::milliseconds (100),
                                         [this] { return threadShouldExit() || !owner.requests.empty(); });

        // Take the announcement back, unless a request already claimed it.
        for (auto idle = owner.idleWorkers.load(); idle > 0;)
            if (owner.idleWorkers.compare_exchange_weak (idle, idle - 1))
                break;

        if (threadShouldExit())
            return;

        if (owner.requests.empty())
            continue;

        lock.unlock();

        const auto count = getBatchSize (owner.requests.size());
        Request request;

        while (batch.size() < count && owner.requests.pop (request))
            batch.push_back (std::move (request));

        for (auto& taken : batch)
            owner.process (taken, index);

        batch.clear(); // the last reference to a file may go here
        lock.lock();
    }
}

//==============================================================================
QVReadCache::QVReadCache (QVPreloadCache* preload)
    : preloadCache (preload), maxBlocks (readCacheSizeSetting() * 256),
      prefetchCount (computePrefetchCount()), requests (maxWaitingRequests),
      blockOrder ((size_t)maxBlocks + maxRequestBlocks)
{
    blocksByFile.reserve (256);
    updateThreadCount();
}

QVReadCache::~QVReadCache()
{
    for (auto& worker : threads)
        worker->signalThreadShouldExit();

    wakeWorkers();

    // Each worker must have really ended before the queue and the store below go.
    for (auto& worker : threads)
        worker->waitForThreadToExit (-1);

    threads.clear();
}

void QVReadCache::stopWorker (Thread& worker)
{
    worker.signalThreadShouldExit();
    wakeWorkers();
    worker.waitForThreadToExit (-1);
}

//==============================================================================
QVReadCache::BlockList QVReadCache::makeRequestBlocks (juce::int64 lengthInSamples, juce::int64 position,
                                                       bool forward, int count)
{
    BlockList blocks;

    if (position < 0 || lengthInSamples <= 0)
        return blocks;

    const auto numBlocks = (lengthInSamples + blockSize - 1) / blockSize;
    const auto first = position / blockSize;
    count = juce::jlimit (0, maxRequestBlocks, count);

    for (int j = 0; j < count; ++j)
    {
        const auto candidate = forward ? first + j : first - j;

        if (candidate >= 0 && candidate < numBlocks)
            blocks.push_back (candidate);
    }

    return blocks;
}

size_t QVReadCache::getBatchSize (size_t numWaiting) noexcept
{
    return juce::jmax ((size_t)1, numWaiting / 4);
}

void QVReadCache::requestBlocks (std::shared_ptr<QVSoundFile> file, juce::int64 position, bool forward)
{
    if (file == nullptr || !file->isComplete())
        return;

    Request request;
    request.blocks = makeRequestBlocks (file->lengthInSamples, position, forward, prefetchCount.load());

    if (request.blocks.empty())
        return;

    request.file = std::move (file);

    // A full queue drops the request: the voice reads what it misses directly.
    if (!requests.push (std::move (request)))
        return;

    std::atomic_thread_fence (std::memory_order_seq_cst);

    // Only the first request after workers went idle pays for waking them.
    if (idleWorkers.load (std::memory_order_relaxed) > 0 && idleWorkers.exchange (0) > 0)
        wakeWorkers();
}

void QVReadCache::wakeWorkers()
{
    // A worker between its look at the queue and its wait holds the mutex: it cannot miss this.
    lockFromAudioThread (requestMutex);
    requestMutex.unlock();
    requestCondition.notify_all();
}

void QVReadCache::process (Request& request, int readerIndex)
{
    auto& file = *request.file;

    if (!file.isComplete() || file.released.load())
        return;

    auto& blocks = request.blocks;

    bool hasFileMap = false;

    {
        std::lock_guard<PriorityInheritanceMutex> lock (blockLock);
        const auto stored = blocksByFile.find (file.id);
        hasFileMap = stored != blocksByFile.end();

        if (hasFileMap)
            blocks.erase (std::remove_if (blocks.begin(), blocks.end(),
                                          [&] (juce::int64 b) { return stored->second.count (b) != 0; }),
                          blocks.end());
    }

    if (preloadCache != nullptr)
        blocks.erase (std::remove_if (blocks.begin(), blocks.end(),
                                      [&] (juce::int64 b) { return preloadCache->isPreloaded (&file, b); }),
                      blocks.end());

    if (blocks.empty())
    {
        Retired retired;
        std::lock_guard<PriorityInheritanceMutex> lock (blockLock);
        evict (retired);
        return;
    }

    // Everything that allocates happens here, before the lock: the audio thread waits for whoever
    // holds the lock, so its holder must not enter the memory allocator (or the kernel behind it).
    auto& reader = *file.readers[(size_t)readerIndex];
    FileBlocks fresh;
    fresh.reserve (blocks.size());

    for (const auto b : blocks)
    {
        auto& buffer = fresh[b];
        buffer.setSize ((int)reader.numChannels, blockSize);
        buffer.clear();
        reader.read (&buffer, 0, blockSize, b * blockSize, true, true);
    }

    // The file's map, when the store has none yet, sized for the blocks it is likely to hold.
    BlocksByFile newFileMap;

    if (!hasFileMap)
        newFileMap[file.id].reserve ((size_t)juce::jlimit (
            (juce::int64)8, (juce::int64)512, (file.lengthInSamples + blockSize - 1) / blockSize));

    Retired retired;
    retired.blocks.reserve (blocks.size() + 8);
    retired.files.reserve (blocks.size() + 8);

    {
        std::lock_guard<PriorityInheritanceMutex> lock (blockLock);

        // A file released while its blocks were read keeps nothing: its identifier may be given again.
        if (!file.released.load())
        {
            auto fileBlocks = blocksByFile.find (file.id);

            if (fileBlocks == blocksByFile.end())
            {
                if (newFileMap.empty())
                    newFileMap[file.id]; // evicted meanwhile: a rare allocation under the lock

                fileBlocks = blocksByFile.insert (newFileMap.extract (file.id)).position;
            }

            for (const auto b : blocks)
            {
                if (blockOrder.full())
                    evictOldest (retired);

                blockOrder.push_front ({ b, file.id });

                // The first block stored under a pair stays; a later one is dropped.
                auto inserted = fileBlocks->second.insert (fresh.extract (b));

                if (!inserted.inserted)
                    retired.blocks.push_back (std::move (inserted.node));
            }
        }

        evict (retired);
    }

    // The retired blocks and maps are freed here, after the lock.
}

void QVReadCache::evict (Retired& retired)
{
    while ((juce::int64)blockOrder.size() > maxBlocks)
        evictOldest (retired);
}

void QVReadCache::evictOldest (Retired& retired)
{
    const auto [b, id] = blockOrder.back();
    blockOrder.pop_back();

    const auto fileBlocks = blocksByFile.find (id);

    if (fileBlocks == blocksByFile.end())
        return;

    if (auto stored = fileBlocks->second.find (b); stored != fileBlocks->second.end())
    {
        retired.blocks.push_back (fileBlocks->second.extract (stored));

        if (fileBlocks->second.empty())
            retired.files.push_back (blocksByFile.extract (fileBlocks));
    }
}

int QVReadCache::read (const std::shared_ptr<QVSoundFile>& file, juce::AudioBuffer<float>& destination,
                       int destinationStart, int numSamples, juce::int64 position)
{
    if (file == nullptr || !file->isComplete() || numSamples <= 0 || position < 0)
        return 0;

    lockFromAudioThread (blockLock);
    std::lock_guard<PriorityInheritanceMutex> lock (blockLock, std::adopt_lock);

    const auto fileBlocks = blocksByFile.find (file->id);

    if (fileBlocks == blocksByFile.end())
        return 0;

    int copied = 0;

    while (copied < numSamples)
    {
        const auto sample = position + copied;
        const auto found = fileBlocks->second.find (sample / blockSize);

        if (found == fileBlocks->second.end())
            break;

        const auto& block = found->second;
        const auto offset = (int)(sample - found->first * blockSize);
        const auto chunk = juce::jmin (blockSize - offset, numSamples - copied);
        const auto lastChannel = block.getNumChannels() - 1;

        for (int c = 0; c < destination.getNumChannels(); ++c)
            destination.copyFrom (c, destinationStart + copied, block, juce::jmin (c, lastChannel), offset,
                                  chunk);

        copied += chunk;
    }

    return copied;
}

void QVReadCache::release (std::shared_ptr<QVSoundFile> file)
{
    if (file == nullptr)
        return;

    file->released = true;
    BlocksByFile::node_type unlinked;

    {
        std::lock_guard<PriorityInheritanceMutex> lock (blockLock);
        unlinked = blocksByFile.extract (file->id);
    }
}

void QVReadCache::updateCacheSize()
{
    const auto bound = readCacheSizeSetting() * 256;
    std::lock_guard<PriorityInheritanceMutex> lock (blockLock);
    maxBlocks = bound;

    // Room for the bound and one request above it; a smaller bound keeps the room, since the blocks
    // above it stay until the next store evicts them.
    if (blockOrder.capacity() < (size_t)bound + maxRequestBlocks)
        blockOrder.set_capacity ((size_t)bound + maxRequestBlocks);
}

void QVReadCache::updatePrefetchCount()
{
    const auto count = computePrefetchCount();
    std::lock_guard<PriorityInheritanceMutex> lock (blockLock);
    prefetchCount = count;
}

void QVReadCache::updateThreadCount()
{
    const auto wanted = (size_t)readCacheThreadsSetting();

    while (threads.size() < wanted)
    {
        threads.push_back (std::make_unique<Thread> (*this, (int)threads.size()));
        threads.back()->startThread (juce::Thread::Priority::normal);
    }

    while (threads.size() > wanted && !threads.empty())
    {
        stopWorker (*threads.back());
        threads.pop_back();
    }
}

int QVReadCache::getMaxBlocks() const
{
    std::lock_guard<PriorityInheritanceMutex> lock (blockLock);
    return maxBlocks;
}

int QVReadCache::getNumStoredBlocks() const
{
    std::lock_guard<PriorityInheritanceMutex> lock (blockLock);
    size_t total = 0;

    for (const auto& [id, fileBlocks] : blocksByFile)
        total += fileBlocks.size();

    return (int)total;
}

std::vector<int> QVReadCache::getThreadIndices() const
{
    std::vector<int> indices;

    for (const auto& worker : threads)
        indices.push_back (worker->getIndex());

    return indices;
}
