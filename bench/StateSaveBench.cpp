// How long a host's save keeps the audio thread out. A second thread stands in for the audio thread: it
// takes the live state's processing lock as every block does, then sleeps a device period's worth of
// microseconds, again and again, while the message thread saves the host state a number of times. Printed
// for an ordinary rich state (four layers of sounds, effects in every slot, links, arpeggiator and
// chords on) and for a state of 10,000 modulation links:
//   - the longest the audio thread waited for the lock during a save, and that wait as a ratio of the
//     period of a 512-frame block at 48 kHz (a ratio near or above 1 is a dropout);
//   - how long the save itself took on the message thread.
//
// Usage: StateSaveBench [saves per case = 20]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "effects/QVEffectType.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVArpEngine.h"
#include "performance/QVChordEngine.h"
#include "sampler/QVSamplerSound.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockPeriodMs = 1000.0 * blockSize / sampleRate;

using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

juce::File writeSine (const juce::File& file, double frequency)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 1, 24, {}, 0));

    juce::AudioBuffer<float> buffer (1, 24000);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (
            0, i, 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

void makeRich (QVState& state, const juce::File& folder)
{
    using Source = QVModulationSourceId;
    using Dest = QVModulationDestDescriptor;

    for (int l = 0; l < QVState::numLayers; ++l)
    {
        auto& layer = state.getLayer (l);

        for (int s = 0; s < 16; ++s)
        {
            const auto file =
                writeSine (folder.getChildFile ("s" + juce::String (l) + "_" + juce::String (s) + ".wav"),
                           110.0 * (s + 1));
            QVSamplerSound::soundDescription d;
            d.samples.push_back ({ kiln::File (file), file, 120 });
            d.rootNote = 36 + s * 4;
            d.baseKey = 36 + s * 4;
            d.keyRange = { 36 + s * 4, 40 + s * 4 };
            d.repitchMode = QVRepitchMode::resampling;
            layer.addSound (d, 0, 0, true);
        }

        auto& effects = layer.getEffectsStack();
        effects.setSlotEffectType (0, (juce::uint8)QVEffectType::Filter);
        effects.setSlotEffectType (1, (juce::uint8)QVEffectType::Chorus);
        effects.setSlotEffectType (2, (juce::uint8)QVEffectType::Equaliser);
        effects.setSlotEffectType (3, (juce::uint8)QVEffectType::Distortion);

        auto& modulations = state.getModulationManager();
        modulations.addModulation (Source::ModulationEngine{ l }, Dest::LayerVolume{ l });
        modulations.addModulation (Source::MidiController{ 20 + l, 1 }, Dest::LayerPan{ l });
        modulations.addModulation (Source::ModulationEngine{ (l + 1) % 4 }, Dest::LayerFineTune{ l });
        modulations.addModulation (Source::MPEPressure{}, Dest::LayerAttack{ l });
    }

    state.getLayer (1).getArpEngine().setActive (true, false);
    state.getLayer (2).getChordEngine().setEnabled (true);

    auto& master = state.getMasterEffects();
    master.setSlotEffectType (0, (juce::uint8)QVEffectType::Reverb);
    master.setSlotEffectType (1, (juce::uint8)QVEffectType::Delay);
    master.setSlotEffectType (2, (juce::uint8)QVEffectType::Compressor);
    master.setSlotEffectType (3, (juce::uint8)QVEffectType::Limiter);
}

void makeManyLinks (QVManager& manager, int numLinks)
{
    manager.getCurrentState().getModulationManager().addModulation (
        QVModulationSourceId::ModulationEngine{ 0 }, QVModulationDestDescriptor::LayerVolume{ 0 });

    juce::XmlElement document (QVManager::stateRootTag);
    manager.saveState (&document, QVManager::hostStateMode);

    auto* modulations = document.getChildByName ("Modulations");
    const auto link = *modulations->getFirstChildElement();

    for (int i = 1; i < numLinks; ++i)
        modulations->prependChildElement (new juce::XmlElement (link));

    manager.loadState (&document, QVManager::hostStateMode);
}

struct Result
{
    double longestWaitMs = 0.0, longestSaveMs = 0.0, meanSaveMs = 0.0;
    size_t documentBytes = 0;
};

Result measure (QVProcessor& processor, int numSaves)
{
    auto& state = processor.getManager().getCurrentState();
    std::atomic<bool> saving{ false }, stop{ false };
    std::atomic<double> longestWait{ 0.0 };

    std::thread audio (
        [&]
        {
            while (!stop)
            {
                const auto duringSave = saving.load();
                const auto start = Clock::now();
                {
                    const std::lock_guard<std::mutex> lock (state.getMutex());
                }
                const auto waited = millisecondsSince (start);

                if (duringSave || saving.load())
                    longestWait = std::max (longestWait.load(), waited);

                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    Result result;
    double total = 0.0;

    for (int i = 0; i < numSaves; ++i)
    {
        juce::MemoryBlock block;
        saving = true;
        const auto start = Clock::now();
        processor.getStateInformation (block);
        const auto took = millisecondsSince (start);
        saving = false;

        result.longestSaveMs = std::max (result.longestSaveMs, took);
        result.documentBytes = block.getSize();
        total += took;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    stop = true;
    audio.join();

    result.longestWaitMs = longestWait.load();
    result.meanSaveMs = total / numSaves;
    return result;
}

void print (const char* name, const Result& r)
{
    std::printf ("%-18s document %8zu bytes; save %8.2f ms mean, %8.2f ms longest; audio thread kept out of "
                 "the processing lock at most %8.3f ms = %6.3f block periods\n",
                 name, r.documentBytes, r.meanSaveMs, r.longestSaveMs, r.longestWaitMs,
                 r.longestWaitMs / blockPeriodMs);
}
} // namespace

int main (int argc, char** argv)
{
    const auto numSaves = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;

    // A home of its own, so that settings are the defaults and no user file is touched.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-state-save-bench", {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::printf ("%d host saves per case; a block period is %.2f ms (%d frames at %.0f Hz)\n", numSaves,
                     blockPeriodMs, blockSize, sampleRate);

        {
            QVProcessor processor;
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            makeRich (processor.getManager().getCurrentState(), root);
            print ("rich state", measure (processor, numSaves));
        }

        {
            QVProcessor processor;
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            makeManyLinks (processor.getManager(), 10000);
            print ("10,000 links", measure (processor, numSaves));
        }
    }

    root.deleteRecursively();
    return 0;
}
