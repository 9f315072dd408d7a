#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/circular_buffer.hpp>
#include <boost/container/static_vector.hpp>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "sampler/LockFreeQueue.h"
#include "sampler/PriorityInheritanceMutex.h"

class QVPreloadCache;
struct QVSoundFile;

// Keeps recently read 512-sample blocks of sample files in memory. The audio thread asks for the
// blocks ahead of every playing voice; worker threads read them with readers of their own, and the
// audio thread copies them out under a lock that a worker holds only for a few map operations.
class QVReadCache
{
public:
    static constexpr int blockSize = 512;
    static constexpr int maxRequestBlocks = 32;

    // Waiting requests beyond this are dropped: the queue is filled on the audio thread and never grows.
    static constexpr size_t maxWaitingRequests = 4096;

    using BlockList = boost::container::static_vector<juce::int64, maxRequestBlocks>;

    struct Request
    {
        std::shared_ptr<QVSoundFile> file;
        BlockList blocks;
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

    // Audio thread. Queues the blocks at and after (forward) or at and before (reverse) the position.
    void requestBlocks (std::shared_ptr<QVSoundFile> file, juce::int64 position, bool forward);

    // Audio thread. Copies stored samples from the position on; returns how many, a run that starts at
    // the position and ends at the first block not stored.
    int read (const std::shared_ptr<QVSoundFile>& file, juce::AudioBuffer<float>& destination,
              int destinationStart, int numSamples, juce::int64 position);

    // Message thread. Forgets every block of the file; blocks still being read for it are not stored.
    void release (std::shared_ptr<QVSoundFile> file);

    // Message thread: re-read the settings after they changed.
    void updateCacheSize();
    void updatePrefetchCount();
    void updateThreadCount();

    int getMaxBlocks() const;
    int getPrefetchCount() const noexcept { return prefetchCount.load(); }
    int getNumStoredBlocks() const;

    // The indices of the running workers, in list order (message thread).
    std::vector<int> getThreadIndices() const;

    // The blocks one request names: `count` candidates from the position's block on in the play
    // direction, those outside the file left out.
    static BlockList makeRequestBlocks (juce::int64 lengthInSamples, juce::int64 position, bool forward,
                                        int count);

    // How many waiting requests a worker takes at once.
    static size_t getBatchSize (size_t numWaiting) noexcept;

private:
    using FileBlocks = std::unordered_map<juce::int64, juce::AudioBuffer<float>>;
    using BlocksByFile = std::unordered_map<juce::int64, FileBlocks>;

    // What a store takes out of the maps, to be freed once the lock is released.
    struct Retired
    {
        std::vector<FileBlocks::node_type> blocks;
        std::vector<BlocksByFile::node_type> files;
    };

    void process (Request& request, int readerIndex);
    void evict (Retired& retired);
    void evictOldest (Retired& retired);
    void stopWorker (Thread& worker);
    void wakeWorkers();

    QVPreloadCache* preloadCache;
    int maxBlocks = 0;
    std::atomic<int> prefetchCount{ 0 };
    std::vector<std::unique_ptr<Thread>> threads;
    // Filled by the audio thread without a lock; the mutex and condition only let idle workers sleep.
    LockFreeQueue<Request> requests;
    PriorityInheritanceMutex requestMutex;
    std::condition_variable_any requestCondition;
    std::atomic<int> idleWorkers{ 0 }; // workers that may be waiting, for the audio thread to wake
    // (block, file id) per stored block, newest at the front; preallocated for the bound.
    boost::circular_buffer<std::pair<juce::int64, juce::int64>> blockOrder;
    BlocksByFile blocksByFile;
    mutable PriorityInheritanceMutex blockLock;

    JUCE_DECLARE_NON_COPYABLE (QVReadCache)
};
