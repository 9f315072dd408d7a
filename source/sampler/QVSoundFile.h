#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "sampler/QVCachedBlocks.h"
#include "sampler/QVSoundResource.h"
#include "sampler/ReentrantReader.h"

// One opened sample file, shared by every handle of the same path. The caches key their blocks by
// `id`; the readers read through the streams of `resource`.
struct QVSoundFile
{
    QVSoundFile();
    ~QVSoundFile();

    // Whether every part is in place (set last, before the file is handed to any other thread).
    bool isComplete() const noexcept { return complete; }

    // Members are destroyed bottom-up: the tables of blocks, the shared reader, readers 3 to 0, then the
    // resource whose streams they read through.
    std::shared_ptr<QVSoundResource> resource;
    juce::int64 id = 0;
    std::array<std::unique_ptr<juce::AudioFormatReader>, 4> readers;
    std::unique_ptr<ReentrantReader> sharedReader;

    // One cache line holds all that the audio thread looks at for every span it reads: the length,
    // the channels, and the preload and read caches' tables of blocks (whose first pages of slots are
    // found from here as well).
    alignas (64) juce::int64 lengthInSamples = 0; // the shared reader's
    std::int32_t numChannels = 0;                 // every block's: the shared reader's, at most 2
    bool complete = false;
    QVCachedBlocks preloadedBlocks; // the preload cache's, sized when the file is complete
    QVCachedBlocks cachedBlocks;    // the read cache's, sized when the file is complete

    // What the preload cache has published in preloadedBlocks (its thread's alone).
    std::vector<juce::int64> preloadedList;

    // The full path the file was opened from: files whose paths share a hash are still told apart.
    juce::String path;

    // Set when the pool has let go of the file: blocks read for it afterwards are not stored, so they
    // can never be found under an identifier that a later file is given.
    std::atomic<bool> released{ false };

    JUCE_DECLARE_NON_COPYABLE (QVSoundFile)
};
