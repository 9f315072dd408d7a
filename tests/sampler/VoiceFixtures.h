#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "SampleFixtures.h"
#include "core/QVVoiceMode.h"
#include "sampler/QVRepitchingPool.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSamplerVoice.h"

namespace tessellon::test
{
// Writes a stereo WAV: a sine of the given frequency and amplitude, or a constant when frequency is 0.
juce::File writeTone (const juce::File& file, double frequency, int numFrames, double sampleRate = 48000.0,
                      float amplitude = 0.5f);

// A pool and what a sound needs to be built, with sounds made over generated files.
struct SoundMaker
{
    Engine engine;
    juce::AudioThumbnailCache thumbnails{ 4 };
    juce::File folder;

    SoundMaker();

    // A sound over one or more files, mapped to the key (root note = key, keys 0..127).
    std::unique_ptr<QVSamplerSound> make (const std::vector<juce::File>& files, int key, int bpm = 120);
};

struct AnySound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// The framework's synthesiser over our voices: it owns the notes, the voices play the sound.
struct SynthFixture
{
    static constexpr double rate = 48000.0;

    QVRepitchingPool pool; // first: the voices hold its stages
    juce::Synthesiser synth;
    std::vector<QVSamplerVoice*> voices;

    explicit SynthFixture (int numVoices = 1)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            voices.push_back (static_cast<QVSamplerVoice*> (synth.addVoice (new QVSamplerVoice())));
            voices.back()->getCore().setRepitchingPool (&pool);
        }

        synth.addSound (new AnySound());
        synth.setCurrentPlaybackSampleRate (rate);
    }

    void use (QVSamplerSound* sound, QVVoiceMode mode = QVVoiceMode::POLY, int bendRange = 2)
    {
        // As the layer does for a sound that repitches.
        if (sound->getRepitchMode() == QVRepitchMode::repitching)
            pool.prepare (rate, std::min ((int)voices.size(), QVRepitchingPool::capacityFor (rate)));

        for (auto* voice : voices)
            voice->setSamplerSound (sound, 1, (std::uint8_t)mode, 120.0, bendRange);
    }

    // Appends numFrames of output to the buffer, in blocks of 128.
    void render (juce::AudioBuffer<float>& out, int numFrames)
    {
        const int start = out.getNumSamples();
        out.setSize (2, start + numFrames, true, true);
        out.clear (start, numFrames);
        juce::MidiBuffer none;

        for (int done = 0; done < numFrames; done += 128)
            synth.renderNextBlock (out, none, start + done, std::min (128, numFrames - done));
    }
};

// Pitch in Hz from the rising zero crossings of channel 0 in [start, start + n).
double measureFrequency (const juce::AudioBuffer<float>& buffer, int start, int n, double sampleRate);
double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int n);
// The largest difference between neighbouring frames of a channel.
float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int n);
} // namespace tessellon::test
