#include "sampler/QVReadCache.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "core/QVSettings.h"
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
    using Clock = std::chrono::steady_clock;

    // The audio thread never wakes a worker (that would be a system call on it): workers look at the
    // queue by themselves. While voices stream, requests come every few milliseconds, so a worker that
    // had work lately looks every millisecond; while voices read without asking (loops the cache
    // holds), every ten. Either is well inside the time a request leaves (the blocks it names lie
    // ahead of the voice, and a note's first blocks are preloaded). An instrument that has read
    // nothing for a while is silent: its workers look rarely, and the message thread, which looks at
    // the queue and the reads on its own ticks, wakes them once voices read again.
    constexpr auto pollPeriod = std::chrono::milliseconds (1);
    constexpr auto idlePollPeriod = std::chrono::milliseconds (10);
    constexpr auto quietPollPeriod = std::chrono::milliseconds (250);
    constexpr auto busyFor = std::chrono::milliseconds (100);
    constexpr auto readingFor = std::chrono::seconds (2);

    std::vector<Request> batch;
    std::vector<std::shared_ptr<QVSoundFile>> batchFiles;
    Retired retired;
    auto lastWork = Clock::now() - busyFor;
    auto lastReading = Clock::now();
    auto seenReads = owner.grace.getEntries();
    std::unique_lock<PriorityInheritanceMutex> lock (owner.requestMutex);
    const auto ready = [this] { return threadShouldExit() || !owner.requests.empty(); };

    for (;;)
    {
        owner.workerLooks.fetch_add (1, std::memory_order_relaxed);
        const auto now = Clock::now();

        if (const auto reads = owner.grace.getEntries(); reads != seenReads)
        {
            seenReads = reads;
            lastReading = now;
        }

        if (now - lastWork < busyFor)
        {
            owner.requestCondition.wait_for (lock, pollPeriod, ready);
        }
        else if (now - lastReading < readingFor)
        {
            owner.requestCondition.wait_for (lock, idlePollPeriod, ready);
        }
        else
        {
            owner.quietWorkers.fetch_add (1, std::memory_order_relaxed);
            owner.requestCondition.wait_for (
                lock, quietPollPeriod, [&] { return ready() || owner.grace.getEntries() != seenReads; });
            owner.quietWorkers.fetch_sub (1, std::memory_order_relaxed);
        }

        if (threadShouldExit())
            return;

        if (owner.requests.empty())
            continue;

        lock.unlock();

        const auto count = getBatchSize (owner.requests.size());
        Request request;

        while (batch.size() < count && owner.requests.pop (request))
            batch.push_back (request);

        owner.findFiles (batch, batchFiles, retired);

        for (size_t i = 0; i < batch.size(); ++i)
        {
            if (batchFiles[i] != nullptr)
                owner.process (*batchFiles[i], batch[i], index, retired);

            owner.handled.fetch_add (1, std::memory_order_release);
        }

        owner.free (retired);
        batch.clear();
        batchFiles.clear(); // the last reference to a file may go here
        lastWork = Clock::now();
        lock.lock();
    }
}

//==============================================================================
QVReadCache::QVReadCache (QVPreloadCache* preload)
    : preloadCache (preload), maxBlocks (readCacheSizeSetting() * 256),
      prefetchCount (computePrefetchCount()), requests (maxWaitingRequests),
      blockOrder ((size_t)maxBlocks + maxRequestBlocks)
{
    files.reserve (256);
    updateThreadCount();
    nudger.start();
}

void QVReadCache::nudgeQuietWorkers()
{
    const auto reads = grace.getEntries();

    if (quietWorkers.load (std::memory_order_relaxed) > 0 && (!requests.empty() || reads != readsAtLastNudge))
        wakeWorkers();

    readsAtLastNudge = reads;
}

QVReadCache::~QVReadCache()
{
    nudger.stop();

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

void QVReadCache::openFile (const std::shared_ptr<QVSoundFile>& file)
{
    if (file == nullptr || !file->isComplete())
        return;

    std::lock_guard<std::mutex> lock (storeLock);
    files[file->id] = file;
}

void QVReadCache::requestBlocks (const std::shared_ptr<QVSoundFile>& file, juce::int64 position, bool forward)
{
    Request request;

    if (file != nullptr && prepareRequest (*file, position, forward, request))
        queueRequests (&request, 1);
}

bool QVReadCache::prepareRequest (const QVSoundFile& file, juce::int64 position, bool forward,
                                  Request& request) const noexcept
{
    if (!file.isComplete())
        return false;

    request.count = prefetchCount.load (std::memory_order_relaxed);

    if (makeRequestBlocks (file.lengthInSamples, position, forward, request.count).empty())
        return false;

    request.file = &file;
    request.fileId = file.id;
    request.position = position;
    request.forward = forward;
    return true;
}

void QVReadCache::queueRequests (Request* toQueue, int count) noexcept
{
    if (count <= 0)
        return;

    // Counted before they can be handled, so that the count of requests never falls below the handled.
    // What a full queue cannot take is dropped (the voices read what they miss directly) and counts as
    // handled at once.
    queued.fetch_add (count, std::memory_order_relaxed);
    const auto pushed = (int)requests.pushAll (toQueue, (size_t)count);

    if (pushed < count)
    {
        handled.fetch_add (count - pushed, std::memory_order_relaxed);
        dropped.fetch_add (count - pushed, std::memory_order_relaxed);
    }
}

void QVReadCache::findFiles (const std::vector<Request>& batch,
                             std::vector<std::shared_ptr<QVSoundFile>>& found, Retired& retired)
{
    std::lock_guard<std::mutex> lock (storeLock);

    for (const auto& request : batch)
    {
        std::shared_ptr<QVSoundFile> file;

        if (const auto entry = files.find (request.fileId); entry != files.end())
            file = entry->second.lock();

        // Another file under the identifier: the request's went, and its identifier was given again.
        // Its last reference must not go under the lock.
        if (file != nullptr && file.get() != request.file)
        {
            retired.files.push_back (std::move (file));
            file = nullptr;
        }

        found.push_back (std::move (file));
    }
}

void QVReadCache::wakeWorkers()
{
    // A worker between its look at the queue and its wait holds the mutex: it cannot miss this.
    requestMutex.lock();
    requestMutex.unlock();
    requestCondition.notify_all();
}

void QVReadCache::process (QVSoundFile& file, const Request& request, int readerIndex, Retired& retired)
{
    if (!file.isComplete() || file.released.load())
        return;

    auto& table = file.cachedBlocks;
    auto blocks = makeRequestBlocks (file.lengthInSamples, request.position, request.forward, request.count);

    blocks.erase (
        std::remove_if (blocks.begin(), blocks.end(), [&] (juce::int64 b) { return table.contains (b); }),
        blocks.end());

    if (preloadCache != nullptr)
        blocks.erase (std::remove_if (blocks.begin(), blocks.end(),
                                      [&] (juce::int64 b) { return preloadCache->isPreloaded (&file, b); }),
                      blocks.end());

    if (blocks.empty())
    {
        std::lock_guard<std::mutex> lock (storeLock);
        evict (retired);
        return;
    }

    auto& reader = *file.readers[(size_t)readerIndex];
    boost::container::static_vector<Block*, maxRequestBlocks> fresh;

    for (const auto b : blocks)
        fresh.push_back (Block::read (reader, (int)reader.numChannels, b * blockSize));

    std::lock_guard<std::mutex> lock (storeLock);

    // A file released while its blocks were read keeps nothing: its identifier may be given again.
    if (file.released.load())
    {
        retired.unpublished.insert (retired.unpublished.end(), fresh.begin(), fresh.end());
        evict (retired);
        return;
    }

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (blockOrder.full())
            evictOldest (retired);

        blockOrder.push_front ({ blocks[i], file.id });

        // The first block stored under a pair stays; a later one is dropped.
        if (!table.insert (blocks[i], fresh[i]))
            retired.unpublished.push_back (fresh[i]);
    }

    evict (retired);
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

    const auto found = files.find (id);

    if (found == files.end())
        return;

    auto file = found->second.lock();

    if (file == nullptr)
    {
        files.erase (found);
        return;
    }

    if (auto* block = file->cachedBlocks.remove (b))
        retired.withdrawn.push_back (block);

    // Evictions run through a file's blocks in turn: one reference per run is enough.
    if (retired.files.empty() || retired.files.back() != file)
        retired.files.push_back (std::move (file));
}

void QVReadCache::free (Retired& retired)
{
    for (auto* block : retired.unpublished)
        Block::destroy (block);

    retired.unpublished.clear();

    if (!retired.withdrawn.empty())
    {
        grace.waitForReaders();

        for (auto* block : retired.withdrawn)
            Block::destroy (block);

        retired.withdrawn.clear();
    }

    retired.files.clear();
}

int QVReadCache::read (const std::shared_ptr<QVSoundFile>& file, juce::AudioBuffer<float>& destination,
                       int destinationStart, int numSamples, juce::int64 position, bool announced)
{
    if (file == nullptr || !file->isComplete() || numSamples <= 0 || position < 0)
        return 0;

    const auto& table = file->cachedBlocks;
    std::optional<QVReadGrace::Scope> scope;

    if (!announced)
        scope.emplace (grace);

    const int channels = destination.getNumChannels();
    const auto lastChannel = file->numChannels - 1;
    int copied = 0;

    // Channels are found from the file's line, so a block's own header is never touched.
    while (copied < numSamples)
    {
        const auto sample = position + copied;
        const auto block = table.find (sample / blockSize);

        if (!block)
            break;

        const auto offset = (int)(sample % blockSize);
        const auto chunk = juce::jmin (blockSize - offset, numSamples - copied);

        for (int c = 0; c < channels; ++c)
            block.copy (juce::jmin (c, lastChannel), offset,
                        destination.getWritePointer (c, destinationStart + copied), chunk);

        copied += chunk;
    }

    return copied;
}

bool QVReadCache::holdsAhead (const QVSoundFile& file, juce::int64 position, bool forward) const noexcept
{
    if (!file.isComplete() || position < 0)
        return false;

    const auto numBlocks = (file.lengthInSamples + blockSize - 1) / blockSize;
    const auto first = position / blockSize;
    const auto count = juce::jlimit (0, maxRequestBlocks, prefetchCount.load (std::memory_order_relaxed));

    // Farthest first: a voice streaming through a file finds the block it has not asked for yet at once.
    for (int j = count - 1; j >= 0; --j)
    {
        const auto candidate = forward ? first + j : first - j;

        if (candidate >= 0 && candidate < numBlocks && !file.cachedBlocks.contains (candidate) &&
            !file.preloadedBlocks.contains (candidate))
            return false;
    }

    return true;
}

void QVReadCache::release (std::shared_ptr<QVSoundFile> file)
{
    if (file == nullptr || !file->isComplete())
        return;

    file->released = true;
    Retired retired;

    {
        std::lock_guard<std::mutex> lock (storeLock);

        if (const auto found = files.find (file->id); found != files.end() && found->second.lock() == file)
            files.erase (found);

        file->cachedBlocks.removeAll (retired.withdrawn);
    }

    free (retired);
}

void QVReadCache::updateCacheSize()
{
    const auto bound = readCacheSizeSetting() * 256;
    std::lock_guard<std::mutex> lock (storeLock);
    maxBlocks = bound;

    // Room for the bound and one request above it; a smaller bound keeps the room, since the blocks
    // above it stay until the next store evicts them.
    if (blockOrder.capacity() < (size_t)bound + maxRequestBlocks)
        blockOrder.set_capacity ((size_t)bound + maxRequestBlocks);
}

void QVReadCache::updatePrefetchCount()
{
    prefetchCount = computePrefetchCount();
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
    std::lock_guard<std::mutex> lock (storeLock);
    return maxBlocks;
}

int QVReadCache::getNumStoredBlocks() const
{
    std::lock_guard<std::mutex> lock (storeLock);
    int total = 0;

    for (const auto& [id, stored] : files)
        if (const auto file = stored.lock())
            total += file->cachedBlocks.countBlocks();

    return total;
}

std::vector<int> QVReadCache::getThreadIndices() const
{
    std::vector<int> indices;

    for (const auto& worker : threads)
        indices.push_back (worker->getIndex());

    return indices;
}
