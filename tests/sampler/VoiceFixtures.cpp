/*
 * Makes the audio files and sounds that the sampler tests play, and measures pitch, level and
 * steps in what they render. writeTone() puts a file on disk, SoundMaker::make() opens such files
 * through its engine's pool and builds a sound over them, and the measuring functions then look at
 * the finished buffer.
 */
#include "VoiceFixtures.h"

#include <cmath>

#include <gtest/gtest.h>

#include "sampler/QVSoundFileHandle.h"
#include "support/TestSupport.h"

namespace tessellon::test
{
juce::File writeTone (const juce::File& file, double frequency, int numFrames, double sampleRate,
                      float amplitude)
{
    // A JUCE file stream appends to an existing file, so an old one of the same name has to go
    // first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and completes the WAV header when it is destroyed on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));

    juce::AudioBuffer<float> buffer (2, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto value = frequency > 0.0 ? amplitude * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                                          frequency * i / sampleRate)
                                           : amplitude;
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);

    return file;
}

SoundMaker::SoundMaker() : folder (makeTempDir()) {}

std::unique_ptr<QVSamplerSound> SoundMaker::make (const std::vector<juce::File>& files, int key, int bpm)
{
    std::vector<QVSamplerSound::SampleSource> sources;

    for (const auto& file : files)
    {
        QVSamplerSound::SampleSource source;
        source.bpm = bpm;
        source.location = kiln::File (file);
        source.file = file;
        source.handle = engine.pool.createSoundHandle (source.location, 0);
        sources.push_back (std::move (source));
    }

    auto sound = std::make_unique<QVSamplerSound> (engine.pool, std::move (sources), key, engine.formats,
                                                   thumbnails, (std::uint8_t)0, false);
    // The end of the range is exclusive, so 128 takes in key 127.
    sound->setSoundRange ({ 0, 128 });
    sound->setRootNote (key);
    return sound;
}

double measureFrequency (const juce::AudioBuffer<float>& buffer, int start, int n, double sampleRate)
{
    const auto* data = buffer.getReadPointer (0);
    // A negative value marks that no crossing has been found yet.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = start + 1; i < start + n; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            // Where the line between the two frames crosses zero.
            const double at = (i - 1) + data[i - 1] / (double)(data[i - 1] - data[i]);

            // The first crossing only opens the span, so the count is one of whole periods.
            if (first < 0.0)
                first = at;
            else
                ++crossings;

            last = at;
        }
    }

    // Ten periods over 1090.9 frames at 48000 give 440 Hz. Fewer than two crossings give 0.
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int n)
{
    return buffer.getRMSLevel (channel, start, n);
}

float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int n)
{
    float largest = 0.0f;
    const auto* data = buffer.getReadPointer (channel);

    for (int i = start + 1; i < start + n; ++i)
        largest = std::max (largest, std::abs (data[i] - data[i - 1]));

    return largest;
}
} // namespace tessellon::test
