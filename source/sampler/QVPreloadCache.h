#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "sampler/QVReadGrace.h"

struct QVSoundFile;

// Keeps the head and tail blocks of every sample's play and loop ranges in memory. Requests from the
// message thread are collected until 100 ms pass without a new one, then one thread rebuilds each
// file's store of preloaded blocks: a table the audio thread finds a block in without a lock (the
// blocks no longer wanted are freed once no read can still be copying from them).
class QVPreloadCache : public juce::Thread
{
public:
    // Milliseconds, as the quiet period is measured; tests give the cache a clock they move themselves
    // (and notify() it after a move). Without one it is the system's millisecond counter.
    using Clock = std::function<juce::int32()>;

    explicit QVPreloadCache (Clock clock = {});
    ~QVPreloadCache() override;

    // Message thread. Replaces the block list of the file's waiting request, or queues a new request.
    void request (std::shared_ptr<QVSoundFile> file, std::vector<juce::int64> blocks);

    // Message thread. Withdraws the file's waiting requests.
    void cancel (std::shared_ptr<QVSoundFile> file);

    // Audio thread. Copies preloaded frames from the position on; returns how many, a run that starts
    // at the position.
    int read (const std::shared_ptr<QVSoundFile>& file, juce::AudioBuffer<float>& destination,
              int destinationStart, int numSamples, juce::int64 position, bool announced = false);

    // What audio-thread reads announce themselves to (QVSoundFilePool::ReadSession announces for many).
    QVReadGrace& getReadGrace() noexcept { return grace; }

    // Any thread.
    bool isPreloaded (QVSoundFile* file, juce::int64 block);

    static constexpr int blockSize = 512;

private:
    struct Request
    {
        std::shared_ptr<QVSoundFile> file;
        std::vector<juce::int64> blocks;
    };

    void run() override;
    void rebuild (Request& request);

    const Clock clock;
    QVReadGrace grace;
    std::deque<Request> requests;
    juce::int32 lastRequestTime = 0;
    std::mutex requestMutex;

    JUCE_DECLARE_NON_COPYABLE (QVPreloadCache)
};
