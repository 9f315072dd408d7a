#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>

#include <juce_audio_formats/juce_audio_formats.h>

#include "sampler/PriorityInheritanceMutex.h"
#include "sampler/QVCachedBlocks.h"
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

        std::unordered_map<juce::int64, juce::AudioBuffer<float>> blocks;
        alignas (64) PriorityInheritanceMutex mutex;
    };

    using PreloadHint = std::array<juce::uint64, 2>;

    QVSoundFile();
    ~QVSoundFile();

    // Whether every part is in place (the store is made last).
    bool isComplete() const noexcept { return preloadStore != nullptr; }

    // A lock-free hint beside the preloaded blocks: false means the block is surely not preloaded, so
    // the audio thread and the workers need not take the store's mutex for the blocks between a
    // range's head and tail, which are most of what is played.
    bool mightBePreloaded (juce::int64 block) const noexcept
    {
        const auto bit = (juce::uint64)block & 127;
        return (preloadHint[bit >> 6].load (std::memory_order_acquire) & ((juce::uint64)1 << (bit & 63))) !=
               0;
    }

    // The hint for a set of blocks; worked out before the store's mutex is taken.
    static PreloadHint
    makePreloadHint (const std::unordered_map<juce::int64, juce::AudioBuffer<float>>& blocks) noexcept;

    // Under the store's mutex, whenever its blocks change.
    void setPreloadHint (const PreloadHint& bits) noexcept;

    // Members are destroyed bottom-up: the store, the shared reader, readers 3 to 0, then the resource
    // whose streams they read through.
    std::shared_ptr<QVSoundResource> resource;
    juce::int64 id = 0;
    std::array<std::unique_ptr<juce::AudioFormatReader>, 4> readers;
    std::unique_ptr<ReentrantReader> sharedReader;

    // From here on, one cache line holds what the audio thread looks at for every span it reads: the
    // store pointer, the hint, the length and the read cache's table (whose first page of slots is
    // found from here as well).
    alignas (64) std::unique_ptr<PreloadStore> preloadStore;
    std::array<std::atomic<juce::uint64>, 2> preloadHint{};
    juce::int64 lengthInSamples = 0; // the shared reader's
    QVCachedBlocks cachedBlocks;     // sized when the file is complete

    // The full path the file was opened from: files whose paths share a hash are still told apart.
    juce::String path;

    // Set when the pool has let go of the file: blocks read for it afterwards are not stored, so they
    // can never be found under an identifier that a later file is given.
    std::atomic<bool> released{ false };

    JUCE_DECLARE_NON_COPYABLE (QVSoundFile)
};
