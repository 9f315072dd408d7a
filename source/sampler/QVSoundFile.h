#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>

#include <juce_audio_formats/juce_audio_formats.h>

#include "sampler/PriorityInheritanceMutex.h"
#include "sampler/QVSoundResource.h"
#include "sampler/ReentrantReader.h"

// One opened sample file, shared by every handle of the same path. The caches key their blocks by
// `id`; the readers read through the streams of `resource`.
struct QVSoundFile
{
    // The preloaded blocks of the file, filled by the preload thread and read by the audio thread.
    struct PreloadStore
    {
        PreloadStore();

        // A lock-free hint kept beside the map: false means the block is surely not stored, so the
        // audio thread and the workers need not take the mutex for the blocks between a range's head
        // and tail, which are most of what is played.
        bool mightHold (juce::int64 block) const noexcept
        {
            const auto bit = (juce::uint64)block & 255;
            return (hint[bit >> 6].load (std::memory_order_acquire) & ((juce::uint64)1 << (bit & 63))) != 0;
        }

        using Hint = std::array<juce::uint64, 4>;

        // The hint for a set of blocks; worked out before the mutex is taken.
        static Hint
        makeHint (const std::unordered_map<juce::int64, juce::AudioBuffer<float>>& blocks) noexcept;

        // Under the mutex, whenever `blocks` changes.
        void setHint (const Hint& bits) noexcept;

        // First, on a cache line of its own with the map's header: the workers' locking of the mutex
        // does not disturb the audio thread's look at the hint.
        std::array<std::atomic<juce::uint64>, 4> hint{};
        std::unordered_map<juce::int64, juce::AudioBuffer<float>> blocks;
        alignas (64) PriorityInheritanceMutex mutex;
    };

    QVSoundFile();
    ~QVSoundFile();

    // Whether every part is in place (the store is made last).
    bool isComplete() const noexcept { return preloadStore != nullptr; }

    // Members are destroyed bottom-up: the store, the shared reader, readers 3 to 0, then the resource
    // whose streams they read through.
    std::shared_ptr<QVSoundResource> resource;
    juce::int64 id = 0;
    std::array<std::unique_ptr<juce::AudioFormatReader>, 4> readers;
    std::unique_ptr<ReentrantReader> sharedReader;
    std::unique_ptr<PreloadStore> preloadStore;

    // The shared reader's length, kept beside the pointers the audio thread follows anyway.
    juce::int64 lengthInSamples = 0;

    // The full path the file was opened from: files whose paths share a hash are still told apart.
    juce::String path;

    // Set when the pool has let go of the file: blocks read for it afterwards are not stored, so they
    // can never be found under an identifier that a later file is given.
    std::atomic<bool> released{ false };

    JUCE_DECLARE_NON_COPYABLE (QVSoundFile)
};
