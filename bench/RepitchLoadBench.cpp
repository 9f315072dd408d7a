// What a repitching sound costs its layer, and what loading one costs a layer that is playing.
//
// 1. Memory: the heap a layer takes on when its first repitching sound arrives (what the voices need to
//    repitch), and how long the message thread takes to build it, at 44.1, 48 and 96 kHz.
// 2. Drop-outs: a thread stands in for the audio device. It calls the processor every block period
//    (128 frames at 48 kHz) under the processor's callback lock, as the framework's player does, while
//    layer 1 sustains a chord. Meanwhile the message thread loads a saved group of repitching sounds,
//    first into each of the four layers (the first repitching sound a layer gets), then again and again
//    into layer 1. The figure is the longest time the audio thread waited for the callback lock: the
//    time it could not render.
//
// Goals: under 1 ms waited for the callback lock; under 50 MB per repitching layer.
//
// Usage: RepitchLoadBench [reloads = 10]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <malloc.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "sampler/QVRepitchingPool.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "sampler/QVSamplerSound.h"

namespace
{
constexpr int blockSize = 128;

using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Heap in use, the large blocks the allocator maps on their own included.
double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double)(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

juce::File writeTone (const juce::File& file, double frequency, double sampleRate, double seconds)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));

    const int frames = (int)(seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto value =
            (float)(0.2 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);

    return file;
}

QVSamplerSound::soundDescription describe (const juce::File& file, int low, int high, QVRepitchMode mode)
{
    QVSamplerSound::soundDescription d;
    d.samples.push_back ({ kiln::File (file), file, 120 });
    d.rootNote = (low + high) / 2;
    d.baseKey = low;
    d.keyRange = { low, high };
    d.loopActive = true;
    d.loopStart = 0.1f;
    d.loopEnd = 0.9f;
    d.repitchMode = mode;
    return d;
}

struct Prepared
{
    explicit Prepared (double rate)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    QVState& state() { return processor.getManager().getCurrentState(); }

    QVProcessor processor;
};

void measureMemory (const juce::File& folder)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto file =
            writeTone (folder.getChildFile ("memory" + juce::String ((int)rate) + ".wav"), 220.0, rate, 2.0);
        Prepared instance (rate);
        auto& layer = instance.state().getLayer (0);

        const auto before = heapMegabytes();
        const auto start = Clock::now();
        layer.addSound (describe (file, 0, 64, QVRepitchMode::resampling), 0, 0, false);
        const auto resamplingMs = millisecondsSince (start);
        const auto withResampling = heapMegabytes();

        const auto repitchStart = Clock::now();
        layer.addSound (describe (file, 64, 128, QVRepitchMode::repitching), 0, 0, false);
        const auto repitchingMs = millisecondsSince (repitchStart);
        const auto withRepitching = heapMegabytes();

        const auto stages = layer.getRenderer().getRepitchingPool().getNumStages();

        std::printf (
            "memory     %6.0f Hz: a resampling sound adds %6.2f MB to its layer (%5.1f ms); the first "
            "repitching sound adds %6.2f MB of heap for %d stages, %.2f of the 50 MB goal (%5.1f ms on the "
            "message thread)\n",
            rate, withResampling - before, resamplingMs, withRepitching - withResampling, stages,
            (withRepitching - withResampling) / 50.0, repitchingMs);
    }
}

// A group file of eight repitching sounds over the keyboard, saved where the group manager finds it.
juce::String writeGroup (QVManager& manager, const juce::File& folder, double rate)
{
    Prepared scratch (rate);
    auto& layer = scratch.state().getLayer (0);

    for (int i = 0; i < 8; ++i)
    {
        const auto file =
            writeTone (folder.getChildFile ("group" + juce::String (i) + ".wav"), 110.0 * (i + 1), rate, 2.0);
        layer.addSound (describe (file, i * 16, i * 16 + 16, QVRepitchMode::repitching), 0, 0, false);
    }

    juce::XmlElement root (QVGroupManager::groupRootTag);
    layer.saveSounds (root);

    auto& groups = manager.getGroupManager();
    groups.getGroupsFolder().createDirectory();
    root.writeTo (
        groups.getGroupsFolder().getChildFile (juce::String ("Bench") + QVGroupManager::groupExtension));
    return "GBench";
}

void measureLockHold (const juce::File& folder, int reloads)
{
    constexpr double rate = 48000.0;
    Prepared instance (rate);
    auto& processor = instance.processor;
    auto& manager = processor.getManager();
    const auto group = writeGroup (manager, folder, rate);

    // Layer 1 sustains a chord of a resampling sound while the groups load.
    const auto chordFile = writeTone (folder.getChildFile ("chord.wav"), 220.0, rate, 4.0);
    instance.state().getLayer (0).addSound (describe (chordFile, 0, 128, QVRepitchMode::resampling), 0, 0,
                                            false);

    juce::MidiBuffer chord;
    for (int note : { 48, 52, 55, 60 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);

    std::atomic<bool> stop{ false };
    std::atomic<double> longestWait{ 0.0 };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi (chord);
            const auto period = std::chrono::duration<double> (blockSize / rate);
            auto next = Clock::now();

            while (!stop.load())
            {
                next += std::chrono::duration_cast<Clock::duration> (period);
                std::this_thread::sleep_until (next);

                const auto asked = Clock::now();
                const juce::ScopedLock lock (processor.getCallbackLock());
                const auto waited = millisecondsSince (asked);
                longestWait = std::max (longestWait.load(), waited);

                buffer.clear();
                processor.processBlock (buffer, midi);
                midi.clear();
                ++blocks;

                // A late block starts the schedule afresh rather than rushing to catch up.
                next = std::max (next, Clock::now() - std::chrono::duration_cast<Clock::duration> (period));
            }
        });

    const auto load = [&] (int layer)
    {
        longestWait = 0.0;
        const auto start = Clock::now();
        manager.getGroupManager().loadGroupWithName (group, (std::uint8_t)layer, false);
        const auto took = millisecondsSince (start);

        // A few periods more, so that a wait that began during the load is counted.
        const auto seen = blocks.load();
        while (blocks.load() < seen + 4)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return std::pair{ took, longestWait.load() };
    };

    // Let the chord settle first.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    double worstFirst = 0.0, worstReload = 0.0;

    for (int layer = 0; layer < QVState::numLayers; ++layer)
    {
        const auto [took, waited] = load (layer);
        worstFirst = std::max (worstFirst, waited);
        std::printf ("lock       first repitching group into layer %d: %7.1f ms on the message thread, audio "
                     "thread waited at most %7.3f ms for the callback lock\n",
                     layer + 1, took, waited);
    }

    for (int i = 0; i < reloads; ++i)
        worstReload = std::max (worstReload, load (0).second);

    stop = true;
    audio.join();

    std::printf (
        "lock       %d reloads into layer 1: the audio thread waited at most %.3f ms for the callback "
        "lock\n",
        reloads, worstReload);
    const auto worst = std::max (worstFirst, worstReload);
    const auto period = 1000.0 * blockSize / rate;
    std::printf ("summary    longest wait for the callback lock %.3f ms (goal < 1 ms): %.4f of a %d-frame "
                 "block period (%.3f ms)\n",
                 worst, worst / period, blockSize, period);
}
} // namespace

int main (int argc, char** argv)
{
    const auto reloads = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10;

    // A home of its own, so that settings are the defaults and no user file is touched.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-repitch-bench", {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto samples = root.getChildFile ("samples");
        samples.createDirectory();

        measureMemory (samples);
        measureLockHold (samples, reloads);
    }

    root.deleteRecursively();
    return 0;
}
