#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>

#include "sampler/QVRepitchingPool.h"
#include "sampler/QVSamplerVoiceMPEBackendRepitching.h"
#include "sampler/QVSamplerVoiceMPEBackendResampling.h"

class QVVoiceModulationData;

// What the standard and the MPE sampler voice share: the back ends, the envelope, the glide and the
// chunked rendering. The voice supplies the note-dependent parts (pitch, whether it still has a note)
// and the framework's bookkeeping.
class QVSamplerVoiceCore
{
public:
    // The pitch ratio for the last inputs the voice saw: most chunks of a note ask again with the same
    // ones, and turning them into a ratio (parameter mappings, powers of two) is the costly part.
    template <typename Key>
    class PitchCache
    {
    public:
        template <typename ComputeFn>
        double get (const Key& key, ComputeFn&& compute) noexcept
        {
            if (!(valid && key == lastKey))
            {
                lastRatio = compute();
                lastKey = key;
                valid = true;
            }

            return lastRatio;
        }

    private:
        Key lastKey{};
        double lastRatio = 1.0;
        bool valid = false;
    };

    // The pitch ratio of a note `notes` semitones from the sound's root (note, sound tune and legato
    // offset together) under the voice's transpose, octave and fine-tune values (normalised, as their
    // modulation leaves them) and a bend already turned into a factor.
    static double pitchRatio (const QVVoiceModulationData& parameters, float transpose, float octave,
                              float fineTune, int notes, double bend) noexcept;

    static constexpr int chunkSize = 32;
    static constexpr int noteStartBlockSize = 512;

    explicit QVSamplerVoiceCore (QVVoiceModulationData& parameters);
    ~QVSamplerVoiceCore();

    // Message thread: makes the back ends for this output rate. Until then a note start does nothing.
    void prepare (double outputRate);

    // Message thread, before the voice plays: where repitching notes take their stage. Without one, or
    // while its layer has built none, a repitching sound plays through the resampler.
    void setRepitchingPool (QVRepitchingPool* pool) noexcept { repitchingPool = pool; }
    QVRepitchingPool* getRepitchingPool() const noexcept { return repitchingPool; }
    bool isPrepared() const noexcept { return preparedRate > 0.0; }

    // Chooses and starts the back end, the envelope and (LEGATO) the glide. False when the voice has no
    // back end to play through.
    bool start (QVSamplerSound* sound, double outputRate, std::uint8_t voiceMode, double tempo,
                double pitchRatio) noexcept;

    // Renders while the note lasts; computePitch gives the chunk's pitch ratio, hasNote says whether
    // the framework still holds a note. Returns false when the voice ended in this call.
    template <typename PitchFn, typename NoteFn>
    bool render (juce::AudioBuffer<float>& output, int startSample, int numSamples, PitchFn&& computePitch,
                 NoteFn&& hasNote) noexcept
    {
        if (sound == nullptr)
            return true;

        const QVSoundFilePool::ReadSession reads (sound->getPool());

        if (const auto start = beginRender (&reads); start != RenderStart::rendering)
            return start == RenderStart::nothing;

        // Pitch inputs (modulation, wheel, legato) change between calls, never within one: the ratio is
        // read once for all the call's chunks.
        const double pitchRatio = computePitch();
        int done = 0;

        while (playing && hasNote() && done < numSamples)
        {
            const int chunk = std::min (numSamples - done, chunkSize);

            if (!renderChunk (output, startSample + done, chunk, pitchRatio))
                return false;

            done += chunk;
        }

        endRender();
        return true;
    }

    // The most voices renderTogether takes at once; more are taken in turns.
    static constexpr int maxTogether = 64;

    // Renders a synthesiser's voices into their outputs as each voice's own render would, frame for
    // frame, but chunk by chunk across the voices, so that the resampling back ends' filters and
    // interpolation run side by side (QVResampler::finishSlices). A voice type gives getCore(),
    // getPitchRatio(), hasNoteToRender() and noteEndedInRender() (what its render does when the core
    // says the note ended).
    template <typename Voice>
    static void renderTogether (Voice* const* voices, juce::AudioBuffer<float>* const* outputs, int numVoices,
                                int startSample, int numSamples) noexcept
    {
        for (int first = 0; first < numVoices; first += maxTogether)
        {
            const int count = std::min (numVoices - first, maxTogether);
            QVSamplerVoiceCore* cores[maxTogether];
            bool going[maxTogether];
            bool spanning[maxTogether];
            double pitchRatios[maxTogether];

            // One announcement to the caches for every voice's reads (all the sounds of an instance
            // share one pool; a voice reading from another announces its reads itself).
            std::optional<QVSoundFilePool::ReadSession> reads;

            for (int v = 0; v < count && !reads; ++v)
                if (auto* playing = voices[first + v]->getCore().getSound())
                    reads.emplace (playing->getPool());

            // Voices of one sound take one version of its settings for the call.
            const QVSoundFilePool::ReadSession* session = reads ? &*reads : nullptr;
            const QVSamplerSound* lastSound = nullptr;
            const QVSamplerSound::Settings* lastSettings = nullptr;

            for (int v = 0; v < count; ++v)
            {
                cores[v] = &voices[first + v]->getCore();
                spanning[v] = false;
                const auto* sound = cores[v]->getSound();
                const auto start =
                    cores[v]->beginRender (session, sound == lastSound ? lastSettings : nullptr);
                going[v] = start == RenderStart::rendering;

                if (going[v])
                {
                    lastSound = sound;
                    lastSettings = &cores[v]->getSettings();
                }

                if (start == RenderStart::ended)
                    voices[first + v]->noteEndedInRender();
                else if (going[v])
                {
                    // As in render: one ratio for all the call's chunks.
                    pitchRatios[v] = voices[first + v]->getPitchRatio();
                    cores[v]->prefetch (numSamples);
                }
            }

            // Voices whose chunks would all play at one ratio render the call's frames in one span, as
            // their chunks would have rendered them (renderSpan); the others chunk by chunk.
            {
                QVResampler* resamplers[maxTogether];
                QVResampler::Slice slices[maxTogether];
                int numSlices = 0;

                for (int v = 0; v < count; ++v)
                    if (going[v] && voices[first + v]->hasNoteToRender() &&
                        cores[v]->beginSpan (numSamples, pitchRatios[v], slices[numSlices]))
                    {
                        spanning[v] = true;
                        resamplers[numSlices++] = &cores[v]->resampling->getResampler();
                    }

                QVResampler::finishSlices (resamplers, slices, numSlices);
            }

            // When every voice renders in a span, each adds its whole span in list order: each frame
            // still sums its voices in one order, as chunk by chunk.
            bool allSpanning = true;

            for (int v = 0; v < count; ++v)
                allSpanning = allSpanning && (spanning[v] || !going[v]);

            if (allSpanning)
            {
                for (int v = 0; v < count; ++v)
                {
                    if (!going[v])
                        continue;

                    if (!cores[v]->finishSpan (*outputs[first + v], startSample))
                        voices[first + v]->noteEndedInRender();
                    else
                        cores[v]->endRender();
                }

                continue;
            }

            for (int done = 0, piece = 0; done < numSamples; ++piece)
            {
                const int chunk = std::min (numSamples - done, chunkSize);
                QVResampler* resamplers[maxTogether];
                QVResampler::Slice slices[maxTogether];
                int numSlices = 0;

                for (int v = 0; v < count; ++v)
                {
                    if (!going[v])
                        continue;

                    auto& core = *cores[v];

                    if (!(core.playing && voices[first + v]->hasNoteToRender()))
                    {
                        going[v] = false;
                        core.endRender();
                        continue;
                    }

                    if (!spanning[v] && core.beginChunk (chunk, pitchRatios[v], slices[numSlices]))
                        resamplers[numSlices++] = &core.resampling->getResampler();
                }

                QVResampler::finishSlices (resamplers, slices, numSlices);

                // Every voice adds its chunk in list order, so each frame sums its voices in one order.
                for (int v = 0; v < count; ++v)
                    if (going[v] &&
                        !(spanning[v]
                              ? cores[v]->finishSpanPiece (*outputs[first + v], startSample + done, piece)
                              : cores[v]->finishChunk (*outputs[first + v], startSample + done, chunk)))
                    {
                        going[v] = false;
                        voices[first + v]->noteEndedInRender();
                    }

                done += chunk;
            }

            for (int v = 0; v < count; ++v)
                if (going[v])
                    cores[v]->endRender();
        }
    }

    // The longest span a voice renders at once.
    static constexpr int maxSpan = 128;

    // For tests: while one lives, voices render chunk by chunk, never in spans, or (some) every other
    // call that could span goes chunk by chunk, so that voices of both kinds render side by side.
    class ScopedChunkByChunk
    {
    public:
        explicit ScopedChunkByChunk (bool some = false) noexcept
            : counter (some ? someChunkByChunk : chunkByChunk)
        {
            counter.fetch_add (1);
        }
        ~ScopedChunkByChunk() { counter.fetch_sub (1); }

    private:
        std::atomic<int>& counter;
    };

    // Stop with tail-off: releases the envelope.
    void release() noexcept;
    // Ends the note now: no sound, envelope reset, bindings released.
    void end() noexcept;

    void setTempo (double bpm) noexcept { tempo = bpm; }
    QVSamplerSound* getSound() const noexcept { return sound; }
    // The playing sound's settings as this block reads them.
    const QVSamplerSound::Settings& getSettings() const noexcept { return settings; }
    float getEnvelopeLevel() const noexcept { return envelopeLevel; }
    bool isPlaying() const noexcept { return playing; }
    std::uint8_t getVoiceMode() const noexcept { return voiceMode; }
    int getSampleIndex() const noexcept { return sampleIndex; }
    float getGain() const noexcept { return gain; }
    void setGain (float newGain) noexcept { gain = newGain; }
    double getGlidePitch() const noexcept { return glideCurrent; }

    float getPlayPosition() const noexcept;
    float getCrossfadePosition() const noexcept;

    QVSamplerVoiceMPEBackend* getBackend() const noexcept { return backEnd; }
    // The repitching stage the note holds, if any.
    QVSamplerVoiceMPEBackendRepitching* getRepitchingStage() const noexcept { return stage; }
    QVSamplerVoiceMPEBackendResampling& getResampling() noexcept { return *resampling; }
    const juce::ADSR& getEnvelope() const noexcept { return envelope; }

private:
    enum class RenderStart
    {
        nothing,   // no sound: nothing to render
        ended,     // the note ended before rendering
        rendering, // settings read for the call
    };

    // Reads the sound's settings for the call, unless another voice of the sound read them already.
    RenderStart beginRender (const QVSoundFilePool::ReadSession* reads,
                             const QVSamplerSound::Settings* soundSettings = nullptr) noexcept;
    void prefetch (int numSamples) noexcept;
    void endRender() noexcept;
    double glide (double pitchRatio, int chunk) noexcept;
    bool renderChunk (juce::AudioBuffer<float>& output, int at, int chunk, double pitchRatio) noexcept;

    // A chunk in two halves: the back end's frames (a resampling back end only begins its slice, to be
    // finished with other voices'), then envelope, gain and pan into the output.
    bool beginChunk (int chunk, double pitchRatio, QVResampler::Slice& slice) noexcept;
    bool finishChunk (juce::AudioBuffer<float>& output, int at, int chunk) noexcept;

    // The frames of a whole call in one span of the resampler, made of the chunks a chunk-by-chunk
    // render would make: each chunk's input read as that chunk would read it, each chunk's envelope
    // (and the envelope's step after it) as its chunk would step it, the voice ending after the chunk
    // it would end after. Only while the glide holds the ratio still: a gliding voice changes its ratio
    // from chunk to chunk. False, with nothing done, when the call goes chunk by chunk instead.
    bool beginSpan (int numSamples, double pitchRatio, QVResampler::Slice& slice) noexcept;
    // Adds the span's chunk `piece` (of chunkSize frames from the span's start), or the whole span, to
    // the output from `at`; false when the voice ended after it.
    bool finishSpanPiece (juce::AudioBuffer<float>& output, int at, int piece) noexcept;
    bool finishSpan (juce::AudioBuffer<float>& output, int at) noexcept;
    bool finishSpan (juce::AudioBuffer<float>& output, int at, int firstPiece, int endPiece) noexcept;
    bool glideHolds (double pitchRatio) const noexcept;
    void applyTempo() noexcept;
    void letGoOfBackEnd() noexcept;

    static inline std::atomic<int> chunkByChunk{ 0 }, someChunkByChunk{ 0 };
    static inline std::atomic<unsigned> spanCalls{ 0 };

    QVVoiceModulationData& parameters;
    std::unique_ptr<QVSamplerVoiceMPEBackendResampling> resampling;
    QVRepitchingPool* repitchingPool = nullptr;
    QVSamplerVoiceMPEBackendRepitching* stage = nullptr; // from the pool, while a note holds it
    QVSamplerVoiceMPEBackend* backEnd = nullptr;
    double preparedRate = 0.0;

    juce::AudioBuffer<float> workBuffer{ 2, chunkSize };
    juce::AudioBuffer<float> envelopeValues{ 1, maxSpan };

    // What a span holds: its frames, and for each of its chunks how the envelope went.
    struct SpanPiece
    {
        bool steady = false;   // the envelope's sustain level throughout (else its values, per frame)
        bool silenced = false; // an idle envelope over a whole chunk: nothing added
        bool last = false;     // the voice ends after this chunk
        float level = 0.0f;    // the envelope after the chunk
    };

    static constexpr int maxSpanPieces = maxSpan / chunkSize;
    juce::AudioBuffer<float> spanBuffer{ 2, maxSpan };
    SpanPiece spanPieces[maxSpanPieces];
    int spanLength = 0;
    int spanPieceCount = 0; // the chunks the voice renders of the span: up to the one it ends after
    int chunkChannels = 2;  // what the back end rendered for the chunk in hand
    QVSamplerSound* sound = nullptr;
    QVSamplerSound::Settings settings;
    float gain = 1.0f;
    std::uint8_t voiceMode = 2;
    double tempo = 120.0;
    juce::ADSR envelope;
    bool sustaining = false; // the envelope has settled at its sustain level and was not released since
    float envelopeLevel = 0.0f;
    bool playing = false;
    int sampleIndex = 0;

    double glideCurrent = 1.0, glideTarget = 1.0, glideStep = 0.0;
    int glideRemaining = 0, glideLength = 0;
};
