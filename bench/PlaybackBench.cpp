// Renders four layers of 64 sustained voices each (one looped sample per layer, default effects) through
// the processor at 48 kHz in 128-frame blocks on one thread, once through the resampling back end and
// once through the repitching one. Prints the real-time factor (render time / audio time), the voices
// that fit in real time on one core, and the heap calls made on the rendering thread from the note
// starts to the end.
//
// Usage: PlaybackBench [seconds resampling = 10] [seconds repitching = 1]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSamplerVoice.h"
#include "sampler/QVSynthesiser.h"
#include "support/AllocationCounter.h"

//==============================================================================
//==============================================================================
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int numLayers = 4;
constexpr int voicesPerLayer = 64;

// A few seconds of a stereo chord-like tone; the loop covers most of it.
juce::File writeSample (const juce::File& file, double frequency)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));

    const int frames = (int)(4 * sampleRate);
    juce::AudioBuffer<float> buffer (2, frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / sampleRate;
        const auto value = 0.2 * std::sin (juce::MathConstants<double>::twoPi * frequency * t) +
                           0.1 * std::sin (juce::MathConstants<double>::twoPi * frequency * 1.5 * t);
        buffer.setSample (0, i, (float)value);
        buffer.setSample (1, i, (float)value);
    }

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);

    return file;
}

struct Result
{
    double renderSeconds = 0.0, audioSeconds = 0.0;
    long heapCalls = 0;
    int voices = 0;
};

Result run (const juce::File& folder, QVRepitchMode mode, double seconds)
{
    const auto buildStart = std::chrono::steady_clock::now();
    QVProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    std::printf ("  (processor built and prepared in %.2f s)\n",
                 std::chrono::duration<double> (std::chrono::steady_clock::now() - buildStart).count());
    auto& state = processor.getManager().getCurrentState();

    for (int l = 0; l < numLayers; ++l)
    {
        const auto file =
            writeSample (folder.getChildFile ("layer" + juce::String (l) + ".wav"), 110.0 * (l + 1));
        QVSamplerSound::soundDescription description;
        description.samples.push_back ({ kiln::File (file), file, 120 });
        description.rootNote = 60;
        description.baseKey = 0;
        description.keyRange = { 0, 128 };
        description.loopActive = true;
        description.loopStart = 0.1f;
        description.loopEnd = 0.9f;
        description.loopCrossfade = 0.1f;
        description.repitchMode = mode;

        if (state.getLayer (l).addSound (description, 0, 0, false) == nullptr)
            std::printf ("layer %d: the sound could not be added\n", l);
    }

    // Let the preload cache load the loops before timing.
    juce::Thread::sleep (500);

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int n = 0; n < voicesPerLayer; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + n, (juce::uint8)100), 0);

    // Counted from the note starts on.
    std::optional<tessellon::test::AllocationCounter::Scope> counting;
    counting.emplace();
    buffer.clear();
    processor.processBlock (buffer, midi);
    midi.clear();

    Result result;

    for (int l = 0; l < numLayers; ++l)
        state.getLayer (l).getRenderer().getSynthesiser().forEachActiveVoice ([&] (QVSamplerVoice*)
                                                                              { ++result.voices; });

    const auto numBlocks = (int)(seconds * sampleRate / blockSize);
    const auto start = std::chrono::steady_clock::now();

    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    const auto end = std::chrono::steady_clock::now();
    counting.reset();

    result.renderSeconds = std::chrono::duration<double> (end - start).count();
    result.audioSeconds = numBlocks * blockSize / sampleRate;
    result.heapCalls = tessellon::test::AllocationCounter::count();

    int still = 0;
    for (int l = 0; l < numLayers; ++l)
        state.getLayer (l).getRenderer().getSynthesiser().forEachActiveVoice ([&] (QVSamplerVoice*)
                                                                              { ++still; });

    if (still != result.voices)
        std::printf ("  (voices sounding at the end: %d)\n", still);

    processor.releaseResources();
    return result;
}

void print (const char* name, const Result& r)
{
    const auto rtf = r.renderSeconds / r.audioSeconds;
    std::printf ("%-11s %3d voices, %.2f s of audio in %.3f s: real-time factor %.4f (render / audio), "
                 "voices x (audio / render) = %.0f voices in real time on one core; heap calls on the "
                 "rendering thread: %ld\n",
                 name, r.voices, r.audioSeconds, r.renderSeconds, rtf, r.voices / rtf, r.heapCalls);
}
} // namespace

int main (int argc, char** argv)
{
    const auto resamplingSeconds = argc > 1 ? std::max (0.1, std::atof (argv[1])) : 10.0;
    const auto repitchingSeconds = argc > 2 ? std::max (0.1, std::atof (argv[2])) : 1.0;

    // A home of its own, so that settings are the defaults and no user file is touched.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-playback-bench", {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::printf ("%d layers x %d sustained looped voices, default effects, %.0f Hz, %d-frame blocks, one "
                     "thread\n",
                     numLayers, voicesPerLayer, sampleRate, blockSize);

        const auto resampling = run (root, QVRepitchMode::resampling, resamplingSeconds);
        print ("resampling", resampling);
        const auto repitching = run (root, QVRepitchMode::repitching, repitchingSeconds);
        print ("repitching", repitching);

        if (resampling.voices != numLayers * voicesPerLayer ||
            repitching.voices != numLayers * voicesPerLayer)
            status = 1;
    }

    root.deleteRecursively();
    return status;
}
