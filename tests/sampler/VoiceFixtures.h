#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "SampleFixtures.h"
#include "sampler/QVSamplerSound.h"

namespace voicetest
{
// Writes a stereo WAV: a sine of the given frequency and amplitude, or a constant when frequency is 0.
juce::File writeTone (const juce::File& file, double frequency, int numFrames, double sampleRate = 48000.0,
                      float amplitude = 0.5f);

// A pool and what a sound needs to be built, with sounds made over generated files.
struct SoundMaker
{
    samplertest::Engine engine;
    juce::AudioThumbnailCache thumbnails{ 4 };
    juce::File folder;

    SoundMaker();

    // A sound over one or more files, mapped to the key (root note = key, keys 0..127).
    std::unique_ptr<QVSamplerSound> make (const std::vector<juce::File>& files, int key, int bpm = 120);
};

// Pitch in Hz from the rising zero crossings of channel 0 in [start, start + n).
double measureFrequency (const juce::AudioBuffer<float>& buffer, int start, int n, double sampleRate);
double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int n);
// The largest difference between neighbouring frames of a channel.
float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int n);
} // namespace voicetest
