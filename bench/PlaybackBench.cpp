// Renders four layers of 64 sustained voices each (one looped mono 44.1 kHz sample per layer, default
// effects) at 48 kHz in 128-frame blocks on one thread, in turns with two peers playing the same number
// of sustained notes: JUCE's bare SamplerVoice over the same samples (linear interpolation and an
// envelope, nothing else) and, where it is installed, FluidSynth through its C API (4-point
// interpolation, no effects, a General MIDI organ whose notes sound two mono voices each).
//
// Tessellon plays twice: as a host gets it, the built VST3 plug-in loaded through the framework's VST3
// host and rendered through the plug-in wrapper's processing (the figure that counts), and through its
// processor called directly, which shows what the wrapper and the host's side of the call cost.
//
// The turns are short and alternate, so that a busy machine slows every contender alike; the ratios
// between them are the figures that count, as the median of the ratios turn by turn and from the
// totals. Each contender is printed as voices in real time on one core, worked out from the rendering
// thread's CPU time (and, beside it, from wall-clock time), with the heap calls made on the rendering
// thread while Tessellon's notes sound.
//
// Then Tessellon's repitching back end on its own (as many voices per layer as a layer keeps repitching
// stages), and, as a breakdown, the resampling stage alone (over an input that only copies frames) at a
// few ratios, in the voices' 32-frame chunks: nanoseconds per output frame and how many voices that stage
// alone would allow on one core.
//
// Usage: PlaybackBench [--load N] [--only NAME] [seconds per contender = 10] [seconds repitching = 1]
//                      [stage seconds = 0.5]
// 0 seconds skips that part. --load N starts N busy threads on other cores for the whole run (see
// bench::BusyThreads), so that figures under load can be made again the same way. --only NAME races
// one contender alone ("hosted", "processor", "bare" or "fluid"), for a profiler.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#if TESSELLON_FLUIDSYNTH_PEER
#include <fluidsynth.h>
#endif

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
#include "support/Vst3Documents.h"

#include "BenchSupport.h"

namespace juce
{
// JUCE's own step of the Linux message loop (runDispatchLoopUntil needs modal loops, which are off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

//==============================================================================
//==============================================================================
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double fileRate = 44100.0;
constexpr int blockSize = 128;
constexpr int numLayers = 4;
constexpr int voicesPerLayer = 64;
constexpr int firstNote = 30;
constexpr int rootNote = 60;

// A layer repitches only as many voices at once as it keeps stages for.
int voicesFor (QVRepitchMode mode)
{
    return mode == QVRepitchMode::repitching ? QVRepitchingPool::capacityFor (sampleRate) : voicesPerLayer;
}

// A few seconds of a mono chord-like tone; the loop covers most of it.
juce::File writeSample (const juce::File& file, double frequency)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), fileRate, 1, 24, {}, 0));

    const int frames = (int)(4 * fileRate);
    juce::AudioBuffer<float> buffer (1, frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto t = i / fileRate;
        const auto value = 0.2 * std::sin (juce::MathConstants<double>::twoPi * frequency * t) +
                           0.1 * std::sin (juce::MathConstants<double>::twoPi * frequency * 1.5 * t);
        buffer.setSample (0, i, (float)value);
    }

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);

    return file;
}

juce::File sampleFile (const juce::File& folder, int layer)
{
    const auto file = folder.getChildFile ("layer" + juce::String (layer) + ".wav");
    return file.existsAsFile() ? file : writeSample (file, 110.0 * (layer + 1));
}

// The scene's four sounds, one per layer.
void addScene (QVState& state, const juce::File& folder, QVRepitchMode mode)
{
    for (int l = 0; l < numLayers; ++l)
    {
        const auto file = sampleFile (folder, l);
        QVSamplerSound::soundDescription description;
        description.samples.push_back ({ kiln::File (file), file, 120 });
        description.rootNote = rootNote;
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
}

// Runs what is queued on this thread's message loop for about the given time.
void pumpMessages (int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The rendering thread's CPU time: what a contender cost, whatever else the machine was doing.
double threadSeconds()
{
    timespec time{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
    return (double)time.tv_sec + (double)time.tv_nsec * 1.0e-9;
}

double wallClockSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One engine holding its notes, rendered a block at a time.
class Contender
{
public:
    virtual ~Contender() = default;

    virtual const char* getName() const = 0;
    // Short, for --only.
    virtual const char* getKey() const = 0;
    virtual void renderBlock() = 0;
    // Mono voices sounding now.
    virtual int countVoices() = 0;
    // The notes that sound them (a peer's note may sound more than one voice).
    virtual int countNotes() { return countVoices(); }

    // Only the instrument must not touch the heap while it renders.
    bool countsHeapCalls = false;

    // Each turn's times are added up; the fastest turn is kept too, and each turn's notes in real time
    // per core, so that ratios can be taken turn by turn.
    double cpuSeconds = 0.0, wallSeconds = 0.0, audioSeconds = 0.0, fastestTurn = 0.0, fastestTurnAudio = 0.0;
    std::vector<double> turnNotesPerCore;
    long heapCalls = 0;
    int leastVoices = std::numeric_limits<int>::max();

    // The main output's energy over every timed block (left channel), to compare two renderings.
    double energy = 0.0;
};

// The instrument through its processor, called directly.
class Tessellon : public Contender
{
public:
    Tessellon (const juce::File& folder, QVRepitchMode mode) : repitchMode (mode)
    {
        countsHeapCalls = true;
        const auto buildStart = wallClockSeconds();
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        addScene (processor.getManager().getCurrentState(), folder, mode);

        std::printf ("  (Tessellon's processor built and prepared in %.2f s)\n",
                     wallClockSeconds() - buildStart);

        // Let the preload cache load the loops before timing.
        juce::Thread::sleep (500);

        buffer.setSize (processor.getTotalNumOutputChannels(), blockSize);
        midi.ensureSize (4096);

        for (int n = 0; n < voicesFor (mode); ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + n, (juce::uint8)100), 0);
    }

    ~Tessellon() override { processor.releaseResources(); }

    const char* getName() const override
    {
        return repitchMode == QVRepitchMode::repitching ? "repitching" : "processor";
    }

    const char* getKey() const override { return "processor"; }

    void renderBlock() override
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
        energy += buffer.getRMSLevel (0, 0, blockSize) * buffer.getRMSLevel (0, 0, blockSize) * blockSize;
    }

    int countVoices() override
    {
        int voices = 0;
        auto& state = processor.getManager().getCurrentState();

        for (int l = 0; l < numLayers; ++l)
            state.getLayer (l).getRenderer().getSynthesiser().forEachActiveVoice ([&] (QVSamplerVoice*)
                                                                                  { ++voices; });

        return voices;
    }

private:
    QVRepitchMode repitchMode;
    QVProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// The built VST3 plug-in in the framework's VST3 host, as a DAW plays it: the scene reaches it as a host
// restores a project (the processor's document inside the host's state), the notes as MIDI events, and
// every block goes through the wrapper's processing with all five output buses. Its voices cannot be
// counted from outside; it sounds the same notes when its output is the directly called processor's.
class HostedTessellon : public Contender
{
public:
    HostedTessellon (const juce::File& folder)
    {
        countsHeapCalls = true;
        const auto bundle = tessellon::test::vst3BundleOf (juce::File (TESSELLON_VST3_BINARY));
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());

        if (types.size() != 1)
        {
            std::printf ("  (no plug-in found in %s: build the target Tessellon_VST3)\n",
                         bundle.getFullPathName().toRawUTF8());
            return;
        }

        juce::String error;
        plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

        if (plugin == nullptr)
        {
            std::printf ("  (the plug-in could not be made: %s)\n", error.toRawUTF8());
            return;
        }

        // The scene as the processor saves it, restored into the plug-in.
        juce::MemoryBlock saved;
        {
            QVProcessor local;
            local.setRateAndBufferSizeDetails (sampleRate, blockSize);
            local.prepareToPlay (sampleRate, blockSize);
            addScene (local.getManager().getCurrentState(), folder, QVRepitchMode::resampling);
            local.getStateInformation (saved);
        }

        juce::MemoryBlock initial;
        plugin->getStateInformation (initial);
        const auto document = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
        const auto state = tessellon::test::withDocument (initial, *document);
        plugin->setStateInformation (state.getData(), (int)state.getSize());
        plugin->prepareToPlay (sampleRate, blockSize);

        buffer.setSize (plugin->getTotalNumOutputChannels(), blockSize);

        // The new state swaps in at a block and the old one fades out; the preload cache loads the loops.
        // The framework host's list of VST3 events grows on the first block that carries as many events
        // as the notes (ten heap calls on the host's side of the call): it grows here, with note-offs of
        // notes that do not sound, so that the count below is the plug-in's.
        for (int block = 0; block < 100; ++block)
        {
            pumpMessages (5);
            juce::MidiBuffer events;

            if (block == 0)
                for (int n = 0; n < voicesPerLayer; ++n)
                    events.addEvent (juce::MidiMessage::noteOff (1, firstNote + n), 0);

            buffer.clear();
            plugin->processBlock (buffer, events);
        }

        midi.ensureSize (4096);

        for (int n = 0; n < voicesPerLayer; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + n, (juce::uint8)100), 0);
    }

    ~HostedTessellon() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool isLoaded() const noexcept { return plugin != nullptr; }

    const char* getName() const override { return "VST3 hosted"; }
    const char* getKey() const override { return "hosted"; }

    void renderBlock() override
    {
        if (plugin == nullptr)
            return;

        buffer.clear();
        plugin->processBlock (buffer, midi);
        midi.clear();
        energy += buffer.getRMSLevel (0, 0, blockSize) * buffer.getRMSLevel (0, 0, blockSize) * blockSize;
    }

    int countVoices() override { return plugin != nullptr ? numLayers * voicesPerLayer : 0; }

private:
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// The framework's bare sampler voice over the same samples: one synthesiser per layer, since a synthesiser
// stops a note that is played again. Its voices do not loop: a note that reached the sample's end is
// started again between blocks.
class BareJuceSampler : public Contender
{
public:
    explicit BareJuceSampler (const juce::File& folder)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::BigInteger allNotes;
        allNotes.setRange (0, 128, true);

        for (int l = 0; l < numLayers; ++l)
        {
            auto& synth = synths[(size_t)l];
            synth.setCurrentPlaybackSampleRate (sampleRate);

            for (int v = 0; v < voicesPerLayer; ++v)
                synth.addVoice (new juce::SamplerVoice());

            if (std::unique_ptr<juce::AudioFormatReader> reader{
                    formats.createReaderFor (sampleFile (folder, l)) })
                synth.addSound (
                    new juce::SamplerSound ("layer", *reader, allNotes, rootNote, 0.1, 0.1, 10.0));

            for (int n = 0; n < voicesPerLayer; ++n)
                synth.noteOn (1, firstNote + n, 100.0f / 127.0f);
        }

        buffer.setSize (2, blockSize);
    }

    const char* getName() const override { return "JUCE bare"; }
    const char* getKey() const override { return "bare"; }

    void renderBlock() override
    {
        buffer.clear();

        for (auto& synth : synths)
        {
            synth.renderNextBlock (buffer, none, 0, blockSize);

            std::array<bool, 128> sounding{};

            for (int v = 0; v < synth.getNumVoices(); ++v)
                if (const auto note = synth.getVoice (v)->getCurrentlyPlayingNote(); note >= 0)
                    sounding[(size_t)note] = true;

            for (int n = firstNote; n < firstNote + voicesPerLayer; ++n)
                if (!sounding[(size_t)n])
                    synth.noteOn (1, n, 100.0f / 127.0f);
        }
    }

    int countVoices() override
    {
        int voices = 0;

        for (auto& synth : synths)
            for (int v = 0; v < synth.getNumVoices(); ++v)
                voices += synth.getVoice (v)->isVoiceActive() ? 1 : 0;

        return voices;
    }

private:
    std::array<juce::Synthesiser, numLayers> synths;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer none;
};

#if TESSELLON_FLUIDSYNTH_PEER
// FluidSynth with its effects off, the same notes on four channels (a channel stops a note played again),
// each an organ note of two mono voices.
class FluidSynthPeer : public Contender
{
public:
    static constexpr int program = 19; // Church Organ: sustained, two voices a note

    FluidSynthPeer()
    {
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
        fluid_settings_setint (settings, "synth.polyphony", 4096);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        synth = new_fluid_synth (settings);

        if (synth == nullptr || fluid_synth_sfload (synth, TESSELLON_GM_SOUNDFONT, 1) == FLUID_FAILED)
        {
            std::printf ("  (FluidSynth could not load %s)\n", TESSELLON_GM_SOUNDFONT);
            return;
        }

        for (int channel = 0; channel < numLayers; ++channel)
        {
            fluid_synth_program_change (synth, channel, program);

            for (int n = 0; n < voicesPerLayer; ++n)
                fluid_synth_noteon (synth, channel, firstNote + n, 100);
        }
    }

    ~FluidSynthPeer() override
    {
        if (synth != nullptr)
            delete_fluid_synth (synth);

        delete_fluid_settings (settings);
    }

    const char* getName() const override { return "FluidSynth"; }
    const char* getKey() const override { return "fluid"; }

    void renderBlock() override
    {
        if (synth != nullptr)
            fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1);
    }

    int countVoices() override { return synth != nullptr ? fluid_synth_get_active_voice_count (synth) : 0; }
    int countNotes() override { return numLayers * voicesPerLayer; }

private:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::array<float, blockSize> left{}, right{};
};
#endif

// One contender's turn: its blocks, timed on the rendering thread's clock and the wall clock.
void takeTurn (Contender& contender, int numBlocks)
{
    std::optional<tessellon::test::AllocationCounter::Scope> counting;

    if (contender.countsHeapCalls)
        counting.emplace();

    const auto cpuStart = threadSeconds();
    const auto wallStart = wallClockSeconds();

    for (int b = 0; b < numBlocks; ++b)
        contender.renderBlock();

    const auto cpu = threadSeconds() - cpuStart;
    const auto wall = wallClockSeconds() - wallStart;
    counting.reset();

    if (contender.countsHeapCalls)
        contender.heapCalls += tessellon::test::AllocationCounter::count();

    const auto audio = numBlocks * blockSize / sampleRate;
    contender.turnNotesPerCore.push_back (cpu > 0.0 ? contender.countNotes() * audio / cpu : 0.0);
    contender.cpuSeconds += cpu;
    contender.wallSeconds += wall;
    contender.audioSeconds += audio;

    if (contender.fastestTurn == 0.0 || cpu < contender.fastestTurn)
    {
        contender.fastestTurn = cpu;
        contender.fastestTurnAudio = audio;
    }

    contender.leastVoices = std::min (contender.leastVoices, contender.countVoices());
}

// Voices (or notes) in real time on one core, by the rendering thread's CPU time.
double perCore (const Contender& c, int count)
{
    return c.cpuSeconds > 0.0 ? count * c.audioSeconds / c.cpuSeconds : 0.0;
}

void print (Contender& c)
{
    const auto voices = c.countVoices();
    const auto notes = c.countNotes();
    std::printf ("%-11s %4d voices", c.getName(), voices);

    if (notes != voices)
        std::printf (" (%d notes)", notes);

    std::printf (
        ", %.2f s of audio in %.3f s of CPU time (%.3f s wall): %.0f voices in real time on one core",
        c.audioSeconds, c.cpuSeconds, c.wallSeconds, perCore (c, voices));

    if (notes != voices)
        std::printf (", %.0f notes", perCore (c, notes));

    std::printf (" (by wall-clock time %.0f; fastest turn %.0f)\n",
                 c.wallSeconds > 0.0 ? voices * c.audioSeconds / c.wallSeconds : 0.0,
                 c.fastestTurn > 0.0 ? voices * c.fastestTurnAudio / c.fastestTurn : 0.0);

    if (c.leastVoices < voices)
        std::printf ("%-11s (as few as %d voices sounding after a turn)\n", "", c.leastVoices);

    if (c.countsHeapCalls)
        std::printf ("%-11s heap calls on the rendering thread while the notes sounded: %ld\n", "",
                     c.heapCalls);
}

// Renders the contenders in alternating turns of turnSeconds until each has rendered `seconds`.
void race (std::vector<Contender*> contenders, double seconds, double turnSeconds)
{
    const auto blocksPerTurn = std::max (1, (int)(turnSeconds * sampleRate / blockSize));
    const auto turns = std::max (1, (int)std::ceil (seconds * sampleRate / blockSize / blocksPerTurn));

    // A first block starts every note (counted for heap calls but not timed), so that every turn renders
    // sounding notes.
    for (auto* c : contenders)
    {
        std::optional<tessellon::test::AllocationCounter::Scope> counting;

        if (c->countsHeapCalls)
            counting.emplace();

        c->renderBlock();
        counting.reset();
        c->energy = 0.0;

        if (c->countsHeapCalls)
            c->heapCalls += tessellon::test::AllocationCounter::count();
    }

    for (int t = 0; t < turns; ++t)
        for (size_t i = 0; i < contenders.size(); ++i)
        {
            // Each turn starts with another contender, so none always follows the same one.
            auto* c = contenders[(i + (size_t)t) % contenders.size()];
            takeTurn (*c, blocksPerTurn);
        }
}

// Tessellon's voices per core over the peer's notes per core: the median of the turns' ratios, with the
// lowest and highest, and the ratio of the totals.
struct Ratio
{
    double median = 0.0, lowest = 0.0, highest = 0.0, totals = 0.0;
};

Ratio ratioOf (const Contender& ours, const Contender& peer)
{
    Ratio r;
    std::vector<double> turns;

    for (size_t t = 0; t < std::min (ours.turnNotesPerCore.size(), peer.turnNotesPerCore.size()); ++t)
        if (peer.turnNotesPerCore[t] > 0.0)
            turns.push_back (ours.turnNotesPerCore[t] / peer.turnNotesPerCore[t]);

    if (turns.empty())
        return r;

    r.median = bench::medianOf (turns);
    r.lowest = *std::min_element (turns.begin(), turns.end());
    r.highest = *std::max_element (turns.begin(), turns.end());

    const auto oursTotal = ours.cpuSeconds > 0.0 ? ours.audioSeconds / ours.cpuSeconds : 0.0;
    const auto peerTotal = peer.cpuSeconds > 0.0 ? peer.audioSeconds / peer.cpuSeconds : 0.0;
    const auto peerNotes = (double)const_cast<Contender&> (peer).countNotes();
    const auto ourVoices = (double)const_cast<Contender&> (ours).countVoices();
    r.totals = peerTotal > 0.0 && peerNotes > 0.0 ? (ourVoices * oursTotal) / (peerNotes * peerTotal) : 0.0;
    return r;
}

void printRatio (const char* ours, const char* peer, const Ratio& r)
{
    std::printf ("  %-11s / %-10s median of turns %.3f (turns %.3f to %.3f), totals %.3f\n", ours, peer,
                 r.median, r.lowest, r.highest, r.totals);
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
    const auto loadThreads = bench::takeLoadFlag (argc, argv);
    juce::String only;

    for (int i = 1; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--only")
        {
            only = argv[i + 1];

            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = j + 2 < argc ? argv[j + 2] : nullptr;

            argc -= 2;
            break;
        }

    const auto secondsFrom = [] (const char* text)
    { return std::atof (text) > 0.0 ? std::max (0.1, std::atof (text)) : 0.0; };
    const auto resamplingSeconds = argc > 1 ? secondsFrom (argv[1]) : 10.0;
    const auto repitchingSeconds = argc > 2 ? secondsFrom (argv[2]) : 1.0;
    const auto stageSeconds = argc > 3 ? secondsFrom (argv[3]) : 0.5;

    // A home of its own, so that settings are the defaults and no user file is touched.
    const auto root = bench::useHomeOfItsOwn ("tessellon-playback-bench");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const bench::BusyThreads load (loadThreads);
        char loadText[200];
        load.describe (loadText, sizeof (loadText));

        std::printf (
            "%d layers x %d sustained looped voices (notes %d to %d, root %d) of a mono %.1f kHz sample, "
            "default effects, %.0f Hz, %d-frame blocks, one thread; %s\n",
            numLayers, voicesPerLayer, firstNote, firstNote + voicesPerLayer - 1, rootNote, fileRate / 1000.0,
            sampleRate, blockSize, loadText);

        if (resamplingSeconds > 0.0)
        {
            HostedTessellon hosted (root);
            Tessellon ours (root, QVRepitchMode::resampling);
            BareJuceSampler bare (root);
            std::vector<Contender*> all{ &hosted, &ours, &bare };

#if TESSELLON_FLUIDSYNTH_PEER
            FluidSynthPeer fluid;
            all.push_back (&fluid);
#else
            std::printf ("FluidSynth peer skipped: %s not installed (scripts/setup.sh installs them)\n",
                         TESSELLON_FLUIDSYNTH_MISSING);
#endif

            std::vector<Contender*> contenders;

            for (auto* c : all)
                if ((only.isEmpty() || only == c->getKey()) && (c != &hosted || hosted.isLoaded()))
                    contenders.push_back (c);

            std::printf (
                "Resampling back end and its peers, %.1f s of audio each in alternating turns of 0.25 s:\n",
                resamplingSeconds);
            race (contenders, resamplingSeconds, 0.25);

            for (auto* c : contenders)
                print (*c);

            const auto raced = [&] (const Contender& c)
            { return std::find (contenders.begin(), contenders.end(), &c) != contenders.end(); };

            std::printf ("Tessellon's voices per core / the peer's voices per core (FluidSynth: notes):\n");
            Ratio goalBare, goalFluid;

            for (auto* mine : { (Contender*)&hosted, (Contender*)&ours })
                for (size_t i = 2; i < all.size(); ++i)
                    if (raced (*mine) && raced (*all[i]))
                    {
                        const auto r = ratioOf (*mine, *all[i]);
                        printRatio (mine->getName(), all[i]->getName(), r);

                        if (mine == &hosted)
                            (i == 2 ? goalBare : goalFluid) = r;
                    }

            if (raced (hosted) && raced (ours))
            {
                const auto r = ratioOf (hosted, ours);
                printRatio (hosted.getName(), ours.getName(), r);
                std::printf (
                    "  (what the host's call and the wrapper add to a block: %.1f %% of the processor's "
                    "time, median of turns; the same frames: %s, energy %.9g against %.9g)\n",
                    r.median > 0.0 ? 100.0 * (1.0 / r.median - 1.0) : 0.0,
                    std::abs (hosted.energy - ours.energy) <= 1.0e-6 * ours.energy ? "yes" : "NO",
                    hosted.energy, ours.energy);
            }

            if (raced (hosted) && raced (bare))
                std::printf ("Goal (hosted, median of turns, %s): %.3f of the bare JUCE voice (>= 0.5: %s)",
                             loadText, goalBare.median, goalBare.median >= 0.5 ? "met" : "NOT met");
#if TESSELLON_FLUIDSYNTH_PEER
            if (raced (hosted) && raced (fluid))
                std::printf (", %.3f of FluidSynth's notes (>= 1.5: %s)", goalFluid.median,
                             goalFluid.median >= 1.5 ? "met" : "NOT met");
#endif
            std::printf ("\n");

            if ((raced (ours) && (ours.countVoices() != numLayers * voicesPerLayer || ours.heapCalls != 0)) ||
                (raced (hosted) && hosted.heapCalls != 0))
                status = 1;
        }

        if (repitchingSeconds > 0.0 && only.isEmpty())
        {
            Tessellon repitching (root, QVRepitchMode::repitching);
            race ({ &repitching }, repitchingSeconds, repitchingSeconds);
            print (repitching);

            if (repitching.countVoices() != numLayers * voicesFor (QVRepitchMode::repitching))
                status = 1;
        }

        if (stageSeconds > 0.0 && only.isEmpty())
            runStages (stageSeconds);
    }

    root.deleteRecursively();
    return status;
}
