// Renders four layers of 64 sustained voices each (one looped sample per layer, default effects) through
// the processor at 48 kHz in 128-frame blocks on one thread, once through the resampling back end and
// once through the repitching one (as many voices per layer as a layer keeps repitching stages). Prints the
// real-time factor (render time / audio time), the voices that fit in real time on one core, and the heap
// calls made on the rendering thread from the note starts to the end.
//
// The rendering thread's own CPU time is printed beside the wall-clock figure, split into user and
// kernel time, so that a busy machine or time spent waking other threads shows.
//
// Then, as a breakdown, the resampling stage alone (over an input that only copies frames) at a few
// ratios, in the voices' 32-frame chunks: nanoseconds per output frame and how many voices that stage
// alone would allow on one core.
//
// Usage: PlaybackBench [seconds resampling = 10] [seconds repitching = 1] [stage seconds = 0.5]; 0
// seconds skips that part.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sys/resource.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "sampler/QVRepitchingPool.h"
#include "sampler/QVResampler.h"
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

// A layer repitches only as many voices at once as it keeps stages for.
int voicesFor (QVRepitchMode mode)
{
    return mode == QVRepitchMode::repitching ? QVRepitchingPool::capacityFor (sampleRate) : voicesPerLayer;
}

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

struct ThreadTimes
{
    double user = 0.0, system = 0.0;

    static ThreadTimes now()
    {
        rusage usage{};
        getrusage (RUSAGE_THREAD, &usage);
        return { (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1.0e-6,
                 (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1.0e-6 };
    }
};

struct Result
{
    double renderSeconds = 0.0, audioSeconds = 0.0;
    double userSeconds = 0.0, systemSeconds = 0.0;
    double fastestStretch = 0.0; // render time of the fastest stretch of blocksPerStretch blocks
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

    for (int n = 0; n < voicesFor (mode); ++n)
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
    const auto timesBefore = ThreadTimes::now();

    // A shared machine slows some stretches down: the fastest tenth of a second shows what the code
    // can do, beside the whole run's average.
    constexpr int blocksPerStretch = (int)(0.1 * sampleRate / blockSize);
    auto stretchStart = start;

    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);

        if ((b + 1) % blocksPerStretch == 0)
        {
            const auto now = std::chrono::steady_clock::now();
            const auto stretch = std::chrono::duration<double> (now - stretchStart).count();
            result.fastestStretch =
                result.fastestStretch > 0.0 ? std::min (result.fastestStretch, stretch) : stretch;
            stretchStart = now;
        }
    }

    const auto end = std::chrono::steady_clock::now();
    const auto timesAfter = ThreadTimes::now();
    counting.reset();

    result.renderSeconds = std::chrono::duration<double> (end - start).count();
    result.audioSeconds = numBlocks * blockSize / sampleRate;
    result.userSeconds = timesAfter.user - timesBefore.user;
    result.systemSeconds = timesAfter.system - timesBefore.system;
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

    const auto cpu = r.userSeconds + r.systemSeconds;
    const auto stretchAudio = (int)(0.1 * sampleRate / blockSize) * blockSize / sampleRate;

    if (r.fastestStretch > 0.0)
        std::printf (
            "%-11s fastest %.2f s of audio rendered in %.4f s: %.0f voices in real time on one core\n", "",
            stretchAudio, r.fastestStretch, r.voices * stretchAudio / r.fastestStretch);

    if (cpu > 0.0)
        std::printf ("%-11s rendering thread's CPU time %.3f s (user %.3f s, kernel %.3f s): %.0f voices in "
                     "real time by CPU time, %.0f by user time alone\n",
                     "", cpu, r.userSeconds, r.systemSeconds, r.voices * r.audioSeconds / cpu,
                     r.userSeconds > 0.0 ? r.voices * r.audioSeconds / r.userSeconds : 0.0);
}

// Frames from a stored second of noise, round and round: as little input cost as there can be.
class CopyingSource : public juce::AudioSource
{
public:
    CopyingSource() : noise (2, (int)sampleRate)
    {
        juce::Random random (1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int done = 0; done < info.numSamples;)
        {
            const int n = std::min (info.numSamples - done, noise.getNumSamples() - position);

            for (int c = 0; c < 2; ++c)
                info.buffer->copyFrom (c, info.startSample + done, noise, c, position, n);

            position = (position + n) % noise.getNumSamples();
            done += n;
        }
    }

private:
    juce::AudioBuffer<float> noise;
    int position = 0;
};

// Renders 32-frame chunks for the given time and answers the nanoseconds per output frame.
double timeChunks (juce::AudioSource& resampler, double seconds)
{
    juce::AudioBuffer<float> out (2, 32);
    const auto chunks = (int)(seconds * sampleRate / 32);
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < chunks; ++i)
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 32));

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return elapsed * 1.0e9 / (chunks * 32.0);
}

void runStages (double seconds)
{
    for (const double ratio : { 0.25, 0.6674, 0.99995, 1.4983, 2.0, 6.7 })
    {
        CopyingSource ourSource, theirSource;
        QVResampler ours (&ourSource, 2);
        ours.reserve (32, 64.0);
        ours.setResamplingRatio (ratio);

        // The framework's resampler, which the voices used before, for comparison.
        juce::ResamplingAudioSource theirs (&theirSource, false, 2);
        theirs.setResamplingRatio (64.0);
        theirs.prepareToPlay (64, sampleRate);
        theirs.setResamplingRatio (ratio);

        const auto ourTime = timeChunks (ours, seconds);
        const auto theirTime = timeChunks (theirs, seconds);
        std::printf (
            "stage      resampler alone at ratio %-8g %6.2f ns per output frame (framework's: %6.2f): %.0f "
            "voices on one core for this stage alone (framework's: %.0f)\n",
            ratio, ourTime, theirTime, 1.0e9 / (ourTime * sampleRate), 1.0e9 / (theirTime * sampleRate));
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto secondsFrom = [] (const char* text)
    { return std::atof (text) > 0.0 ? std::max (0.1, std::atof (text)) : 0.0; };
    const auto resamplingSeconds = argc > 1 ? secondsFrom (argv[1]) : 10.0;
    const auto repitchingSeconds = argc > 2 ? secondsFrom (argv[2]) : 1.0;
    const auto stageSeconds = argc > 3 ? secondsFrom (argv[3]) : 0.5;

    // A home of its own, so that settings are the defaults and no user file is touched.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-playback-bench", {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::printf (
            "%d layers x %d (resampling) or %d (repitching) sustained looped voices, default effects, "
            "%.0f Hz, %d-frame blocks, one thread\n",
            numLayers, voicesPerLayer, voicesFor (QVRepitchMode::repitching), sampleRate, blockSize);

        int expected = 0, voices = 0;

        if (resamplingSeconds > 0.0)
        {
            const auto resampling = run (root, QVRepitchMode::resampling, resamplingSeconds);
            print ("resampling", resampling);
            expected += numLayers * voicesPerLayer;
            voices += resampling.voices;
        }

        if (repitchingSeconds > 0.0)
        {
            const auto repitching = run (root, QVRepitchMode::repitching, repitchingSeconds);
            print ("repitching", repitching);
            expected += numLayers * voicesFor (QVRepitchMode::repitching);
            voices += repitching.voices;
        }

        if (stageSeconds > 0.0)
            runStages (stageSeconds);

        if (voices != expected)
            status = 1;
    }

    root.deleteRecursively();
    return status;
}
