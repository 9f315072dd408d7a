#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/circular_buffer.hpp>
#include <boost/container/static_vector.hpp>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "kiln/SharedTicker.h"
#include "sampler/LockFreeQueue.h"
#include "sampler/PriorityInheritanceMutex.h"
#include "sampler/QVCachedBlocks.h"
#include "sampler/QVReadGrace.h"

class QVPreloadCache;
struct QVSoundFile;

// Keeps recently read 512-sample blocks of sample files in memory. The audio thread asks for the
// blocks ahead of every playing voice; worker threads read them with readers of their own and publish
// them in the file's block table, from which the audio thread copies without taking a lock. A block
// that leaves the store is freed only once no audio-thread read can still be copying from it.
class QVReadCache
{
public:
    static constexpr int blockSize = QVCachedBlocks::blockSize;
    static constexpr int maxRequestBlocks = 32;

    // Waiting requests beyond this are dropped: the queue is filled on the audio thread and never grows.
    static constexpr size_t maxWaitingRequests = 4096;

    using BlockList = boost::container::static_vector<juce::int64, maxRequestBlocks>;

    // What the audio thread queues: which file, where the voice is and how far ahead to look. The worker
    // works out the blocks, so that a request fills a small part of one cache line instead of a list of
    // them (a block of 256 voices crossing into new blocks queues 256 requests at once). The file is
    // named, not owned: taking a share of it would be an atomic read-modify-write on the audio thread,
    // on a line the workers write as they let go of theirs. A worker takes its share from the open
    // files (openFile to release) and drops a request whose file is no longer among them.
    // Filled by prepareRequest; left unset otherwise, so that room for a block's requests costs nothing.
    struct Request
    {
        const QVSoundFile* file;
        juce::int64 fileId;
        juce::int64 position;
        std::int32_t count;
        bool forward;
    };

    class Thread : public juce::Thread
    {
    public:
        Thread (QVReadCache& owner, int index);
        ~Thread() override;

        int getIndex() const noexcept { return index; }

    private:
        void run() override;

        QVReadCache& owner;
        const int index;

        JUCE_DECLARE_NON_COPYABLE (Thread)
    };

    explicit QVReadCache (QVPreloadCache* preloadCache);
    ~QVReadCache();

    // Any thread but the audio thread (it takes the store lock), once the file is complete: from now until
    // its release, requests may name it.
    void openFile (const std::shared_ptr<QVSoundFile>& file);

    // Audio thread. Queues the blocks at and after (forward) or at and before (reverse) the position.
    void requestBlocks (const std::shared_ptr<QVSoundFile>& file, juce::int64 position, bool forward);

    // Audio thread: the request requestBlocks would queue, or false when it would queue none.
    bool prepareRequest (const QVSoundFile& file, juce::int64 position, bool forward,
                         Request& request) const noexcept;

    // Audio thread: queues prepared requests with one claim on the queue for all of them (see
    // QVSoundFilePool::ReadSession, which gathers a block's requests).
    void queueRequests (Request* toQueue, int count) noexcept;

    // Audio thread, without a lock: true when every block such a request would name is stored here or
    // preloaded already, so that a voice playing what is cached need not queue requests the workers
    // would only drop.
    bool holdsAhead (const QVSoundFile& file, juce::int64 position, bool forward) const noexcept;

    // Audio thread. Copies stored samples from the position on; returns how many, a run that starts at
    // the position and ends at the first block not stored. A read made inside a
    // QVSoundFilePool::ReadSession is announced already. The read brings in nothing for the voice's next
    // span: the synthesiser's prefetch pass does that at the start of the next block, and lines brought
    // in a whole block early were mostly evicted again by the other voices' frames by then.
    int read (const std::shared_ptr<QVSoundFile>& file, juce::AudioBuffer<float>& destination,
              int destinationStart, int numSamples, juce::int64 position, bool announced = false);

    // What audio-thread reads announce themselves to (QVSoundFilePool::ReadSession announces for many).
    QVReadGrace& getReadGrace() noexcept { return grace; }

    // Message thread. Forgets every block of the file; blocks still being read for it are not stored.
    void release (std::shared_ptr<QVSoundFile> file);

    // Message thread: re-read the settings after they changed.
    void updateCacheSize();
    void updatePrefetchCount();
    void updateThreadCount();

    int getMaxBlocks() const;
    int getPrefetchCount() const noexcept { return prefetchCount.load(); }
    int getNumStoredBlocks() const;

    // Requests queued or being read: 0 once every request made so far has been handled, so that a
    // caller can wait for the cache to settle rather than for a while.
    int getNumOutstandingRequests() const noexcept
    {
        const auto done = handled.load (std::memory_order_acquire);
        return (int)(queued.load (std::memory_order_acquire) - done);
    }

    // For measurements: how often the workers have looked at the queue so far, and how many rest
    // because the instrument is silent.
    juce::int64 getWorkerLooks() const noexcept { return workerLooks.load (std::memory_order_relaxed); }
    int getNumRestingWorkers() const noexcept { return quietWorkers.load (std::memory_order_relaxed); }

    // For measurements: the requests a full queue could not take so far.
    juce::int64 getDroppedRequests() const noexcept { return dropped.load (std::memory_order_relaxed); }

    // The indices of the running workers, in list order (message thread).
    std::vector<int> getThreadIndices() const;

    // The blocks one request names: `count` candidates from the position's block on in the play
    // direction, those outside the file left out.
    static BlockList makeRequestBlocks (juce::int64 lengthInSamples, juce::int64 position, bool forward,
                                        int count);

    // How many waiting requests a worker takes at once.
    static size_t getBatchSize (size_t numWaiting) noexcept;

private:
    using Block = QVCachedBlocks::Block;

    // What a store takes out of the tables, to be freed once the lock is released.
    struct Retired
    {
        std::vector<Block*> withdrawn;   // were visible to readers: freed after a grace period
        std::vector<Block*> unpublished; // never visible: freed at once
        std::vector<std::shared_ptr<QVSoundFile>> files; // their last reference must not go under the lock
    };

    // Message thread, on its ticks: wakes the workers that rest while the instrument is silent once
    // there are requests or reads again.
    void nudgeQuietWorkers();

    // Worker, for a batch it has taken: each request's file, or null where the file is no longer open.
    void findFiles (const std::vector<Request>& batch, std::vector<std::shared_ptr<QVSoundFile>>& found,
                    Retired& retired);
    void process (QVSoundFile& file, const Request& request, int readerIndex, Retired& retired);
    void evict (Retired& retired);
    void evictOldest (Retired& retired);
    void free (Retired& retired);
    void stopWorker (Thread& worker);
    void wakeWorkers();

    QVPreloadCache* preloadCache;
    int maxBlocks = 0;
    std::atomic<int> prefetchCount{ 0 };
    std::vector<std::unique_ptr<Thread>> threads;
    // Filled by the audio thread without a lock; workers poll it (the mutex and condition let them sleep
    // between looks and be woken to stop).
    LockFreeQueue<Request> requests;
    PriorityInheritanceMutex requestMutex;
    std::condition_variable_any requestCondition;
    // Requests made and requests handled, on lines of their own: the audio thread counts the one,
    // the workers the other, and neither takes the other's line away at every request.
    alignas (64) std::atomic<std::int64_t> queued{ 0 };
    std::atomic<std::int64_t> dropped{ 0 }; // what a full queue could not take
    alignas (64) std::atomic<std::int64_t> handled{ 0 };

    // Workers, release and the settings hooks; never the audio thread.
    mutable std::mutex storeLock;
    // (block, file id) per stored block, newest at the front.
    boost::circular_buffer<std::pair<juce::int64, juce::int64>> blockOrder;
    // The open files by identifier: where a worker finds a request's file and eviction a block's.
    std::unordered_map<juce::int64, std::weak_ptr<QVSoundFile>> files;

    // Audio-thread reads announce themselves here; withdrawn blocks are freed once they have left.
    QVReadGrace grace;

    std::atomic<int> quietWorkers{ 0 };
    std::atomic<juce::int64> workerLooks{ 0 };
    unsigned readsAtLastNudge = 0; // message thread
    kiln::SharedTicker nudger{ 30, [this] { nudgeQuietWorkers(); } };

    JUCE_DECLARE_NON_COPYABLE (QVReadCache)
};
