#pragma once

#include <cmath>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "sampler/QVSamplerSound.h"

namespace screenshots
{
// A plucked stereo tone of two seconds at 48 kHz, its partials dying away, the right channel a little
// brighter: a waveform with a shape worth looking at, the same on every run.
constexpr double pluckRate = 48000.0;
constexpr int pluckFrames = 96000;

inline juce::AudioBuffer<float> pluck()
{
    juce::AudioBuffer<float> buffer (2, pluckFrames);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < pluckFrames; ++i)
        {
            const auto t = i / pluckRate;
            const auto envelope = std::exp (-2.2 * t) * std::min (1.0, t * 400.0);
            auto v = 0.0;
            for (int k = 1; k <= 4; ++k)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * k * t) *
                     std::exp (-(double)k * t) / (double)(k + (c == 0 ? 1 : 0));
            buffer.setSample (c, i, (float)(0.55 * envelope * v));
        }

    return buffer;
}

// The tone as a WAV of that name in the scene's home folder.
inline juce::File writePluck (const juce::String& name)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("screenshot samples")
                          .getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    const auto buffer = pluck();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), pluckRate, 2, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, pluckFrames);
    return file;
}

// The summary is built on its own thread; a picture waits for it, so every run draws the same.
inline void waitForSummary (QVSamplerSound& sound)
{
    for (int i = 0; i < 2000 && !sound.getThumbnail()->isFullyLoaded(); ++i)
        juce::Thread::sleep (5);
}
} // namespace screenshots
