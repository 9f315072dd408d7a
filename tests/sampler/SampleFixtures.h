#pragma once

#include "support/TestSupport.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "kiln/File.h"
#include "sampler/QVPreloadCache.h"
#include "sampler/QVReadCache.h"
#include "sampler/QVSoundFile.h"
#include "sampler/QVSoundFileHandle.h"
#include "sampler/QVSoundFilePool.h"

namespace tessellon::test
{
using tessellon::test::waitUntil;

// The value of frame i of channel c in the generated samples: a ramp that is different for every
// frame of the first 2^16, plus a channel offset, so a misplaced or reversed frame shows.
float rampValue (int channel, juce::int64 frame);

// Writes a WAV of ramp data (24-bit unless told) and returns the file. A shift starts the ramp further
// along, so files can be told apart by their contents.
juce::File writeWav (const juce::File& file, int numChannels, int numFrames, int bitsPerSample = 24,
                     int shift = 0);

// The bytes of such a WAV.
juce::MemoryBlock makeWavData (int numChannels, int numFrames, int bitsPerSample = 24, int shift = 0);

// The whole file decoded by a reader of its own: what every read must reproduce.
juce::AudioBuffer<float> decode (std::unique_ptr<juce::InputStream> stream);
juce::AudioBuffer<float> decode (const juce::File& file);
juce::AudioBuffer<float> decode (const juce::MemoryBlock& wavData);

struct ArchiveEntry
{
    juce::String name;
    juce::MemoryBlock data;
    int level = 0; // 0 stores the bytes
};

juce::File writeArchive (const juce::File& file, const std::vector<ArchiveEntry>& entries);

// The caches and the pool as an instrument instance builds them.
struct Engine
{
    Engine();
    // With a preload clock the test moves itself.
    explicit Engine (QVPreloadCache::Clock preloadClock);
    ~Engine();

    juce::AudioFormatManager formats;
    QVPreloadCache preloadCache;
    QVReadCache readCache{ &preloadCache };
    QVSoundFilePool pool{ &formats, &preloadCache, &readCache };
};

// Whether the read cache holds the whole block of the file.
bool isCached (QVReadCache& cache, const std::shared_ptr<QVSoundFile>& file, juce::int64 block);

// Frames [start, start + n) of the decoded source, reversed when asked, as a buffer of the given
// channel count (a mono source fills every channel).
juce::AudioBuffer<float> expectedSpan (const juce::AudioBuffer<float>& source, int numChannels,
                                       juce::int64 start, int n, bool reversed);

// The largest difference between two buffers' first n frames of every channel.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int n);
} // namespace tessellon::test
