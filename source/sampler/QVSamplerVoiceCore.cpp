#include "sampler/QVSamplerVoiceCore.h"

#include <algorithm>
#include <cmath>

#if JUCE_INTEL && defined(__SSE2__)
#define QV_VOICE_SSE2 1
#include <xmmintrin.h>
#else
#define QV_VOICE_SSE2 0
#endif

#include "core/QVVoiceMode.h"
#include "kiln/ApproxEqual.h"
#include "modulation/QVVoiceModulationData.h"
#include "sampler/QVSamplerSound.h"

namespace
{
constexpr int octaveTable[] = { -24, -12, 0, 12, 24 };

// The typed value of a 0..1 control as its modulation leaves it, kept inside 0..1.
float controlValue (const QVParameterRangedNorm<float>& parameter) noexcept
{
    const auto value = parameter.getModulatedValue (0);
    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}

// The envelope of a chunk: a value per frame, or one level for all of them.
struct EnvelopeFrames
{
    const float* values;

    static constexpr bool steady = false;
    const float* valuesFrom (int i) const noexcept { return values + i; }
    float levelOf() const noexcept { return 0.0f; }
    float at (int i) const noexcept { return values[i]; }
#if QV_VOICE_SSE2
    __m128 atFour (int i) const noexcept
    {
        return _mm_loadu_ps (values + i);
    }
#endif
};

struct SteadyEnvelope
{
    float level;

    static constexpr bool steady = true;
    const float* valuesFrom (int) const noexcept { return nullptr; }
    float levelOf() const noexcept { return level; }
    float at (int) const noexcept { return level; }
#if QV_VOICE_SSE2
    __m128 atFour (int) const noexcept
    {
        return _mm_set1_ps (level);
    }
#endif
};

#if QV_VOICE_SSE2 && (defined(__GNUC__) || defined(__clang__))
#define QV_VOICE_AVX 1
#include <immintrin.h>

bool hasAvx() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx");
    return available;
}

// The mixes below eight frames at a time, where the processor has AVX: the same products and sums
// frame by frame (AVX alone has no fused multiply-add to change them).
template <bool steady>
__attribute__ ((target ("avx"))) int mixAvx (float* destination, const float* frames, const float* values,
                                             float level, float multiplier, int n) noexcept
{
    const auto m = _mm256_set1_ps (multiplier), steadyLevel = _mm256_set1_ps (level);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto envelope = steady ? steadyLevel : _mm256_loadu_ps (values + i);
        const auto enveloped = _mm256_mul_ps (_mm256_loadu_ps (frames + i), envelope);
        _mm256_storeu_ps (destination + i,
                          _mm256_add_ps (_mm256_loadu_ps (destination + i), _mm256_mul_ps (enveloped, m)));
    }

    return i;
}

template <bool steady>
__attribute__ ((target ("avx"))) int mixMonoAvx (float* left, float* right, const float* frames,
                                                 const float* values, float level, const float* multipliers,
                                                 int n) noexcept
{
    const auto l = _mm256_set1_ps (multipliers[0]), r = _mm256_set1_ps (multipliers[1]);
    const auto steadyLevel = _mm256_set1_ps (level);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto envelope = steady ? steadyLevel : _mm256_loadu_ps (values + i);
        const auto enveloped = _mm256_mul_ps (_mm256_loadu_ps (frames + i), envelope);
        _mm256_storeu_ps (left + i, _mm256_add_ps (_mm256_loadu_ps (left + i), _mm256_mul_ps (enveloped, l)));
        _mm256_storeu_ps (right + i,
                          _mm256_add_ps (_mm256_loadu_ps (right + i), _mm256_mul_ps (enveloped, r)));
    }

    return i;
}
#else
#define QV_VOICE_AVX 0
#endif

// The frames times the envelope, times the multiplier, added to the destination, four frames at a
// time: each frame's operations are those of enveloping in place and adding with a gain.
template <typename Envelope>
void mix (float* destination, const float* frames, Envelope envelope, float multiplier, int n) noexcept
{
    int i = 0;

#if QV_VOICE_AVX
    if (hasAvx())
        i = mixAvx<Envelope::steady> (destination, frames, envelope.valuesFrom (0), envelope.levelOf(),
                                      multiplier, n);
#endif

#if QV_VOICE_SSE2
    const auto m = _mm_set1_ps (multiplier);

    for (; i + 4 <= n; i += 4)
    {
        const auto enveloped = _mm_mul_ps (_mm_loadu_ps (frames + i), envelope.atFour (i));
        _mm_storeu_ps (destination + i,
                       _mm_add_ps (_mm_loadu_ps (destination + i), _mm_mul_ps (enveloped, m)));
    }
#endif

    for (; i < n; ++i)
        destination[i] += (frames[i] * envelope.at (i)) * multiplier;
}

// One channel's enveloped frames added to both sides.
template <typename Envelope>
void mixMono (float* left, float* right, const float* frames, Envelope envelope, const float* multipliers,
              int n) noexcept
{
    int i = 0;

#if QV_VOICE_AVX
    if (hasAvx())
        i = mixMonoAvx<Envelope::steady> (left, right, frames, envelope.valuesFrom (0), envelope.levelOf(),
                                          multipliers, n);
#endif

#if QV_VOICE_SSE2
    const auto l = _mm_set1_ps (multipliers[0]), r = _mm_set1_ps (multipliers[1]);

    for (; i + 4 <= n; i += 4)
    {
        const auto enveloped = _mm_mul_ps (_mm_loadu_ps (frames + i), envelope.atFour (i));
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), _mm_mul_ps (enveloped, l)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), _mm_mul_ps (enveloped, r)));
    }
#endif

    for (; i < n; ++i)
    {
        const float enveloped = frames[i] * envelope.at (i);
        left[i] += enveloped * multipliers[0];
        right[i] += enveloped * multipliers[1];
    }
}

// Adds the chunk's frames to the output. Adding nothing leaves a destination untouched, its silence
// flag included; a mono back end's one channel serves both sides.
template <typename Envelope>
void mixChunk (juce::AudioBuffer<float>& output, int at, const float* const* frames, int channels,
               int outputs, Envelope envelope, const float* multipliers, int n) noexcept
{
    if (channels == 1 && outputs == 2 && multipliers[0] != 0.0f && multipliers[1] != 0.0f)
    {
        mixMono (output.getWritePointer (0, at), output.getWritePointer (1, at), frames[0], envelope,
                 multipliers, n);
        return;
    }

    for (int c = 0; c < outputs; ++c)
        if (multipliers[c] != 0.0f)
            mix (output.getWritePointer (c, at), frames[channels == 1 ? 0 : c], envelope, multipliers[c], n);
}

// A sound's pan as gains of the two sides.
void panGainsOf (float pan, float* gains) noexcept
{
    gains[0] = pan <= 0.0f ? 1.0f : 1.0f - std::abs (pan);
    gains[1] = pan >= 0.0f ? 1.0f : 1.0f - std::abs (pan);
}
} // namespace

double QVSamplerVoiceCore::pitchRatio (const QVVoiceModulationData& p, float transpose, float octave,
                                       float fineTune, int notes, double bend) noexcept
{
    const auto semitoneShift = p.transpose.valueFromNormalised (transpose);
    const auto octaveIndex = (size_t)std::min<std::uint64_t> (p.octave.valueFromNormalised (octave), 4);
    const auto fine = (double)p.fineTune.valueFromNormalised (fineTune);

    const double semitones = (double)notes + semitoneShift + octaveTable[octaveIndex];
    const double ratio = std::pow (2.0, semitones / 12.0) * bend * std::pow (2.0, fine / 1200.0);
    return std::isfinite (ratio) ? ratio : 1.0;
}

QVSamplerVoiceCore::QVSamplerVoiceCore (QVVoiceModulationData& voiceParameters) : parameters (voiceParameters)
{
    envelope.setSampleRate (44100.0);
    envelope.setParameters ({ 0.1f, 0.1f, 1.0f, 0.1f });
}

QVSamplerVoiceCore::~QVSamplerVoiceCore()
{
    letGoOfBackEnd();
}

void QVSamplerVoiceCore::prepare (double outputRate)
{
    if (!(outputRate > 0.0) || outputRate == preparedRate)
        return;

    if (resampling == nullptr)
        resampling = std::make_unique<QVSamplerVoiceMPEBackendResampling>();

    resampling->prepareAhead (outputRate);
    preparedRate = outputRate;
}

bool QVSamplerVoiceCore::start (QVSamplerSound* newSound, double outputRate, std::uint8_t mode, double bpm,
                                double pitchRatio) noexcept
{
    if (newSound == nullptr || !isPrepared())
        return false;

    letGoOfBackEnd();
    sound = newSound;
    settings = sound->readSettings();
    voiceMode = mode;
    tempo = bpm;

    // A mode this build does not know plays through the resampler rather than leaving the voice mute.
    backEnd = resampling.get();

    if (settings.repitchMode == QVRepitchMode::repitching && repitchingPool != nullptr)
        if ((stage = repitchingPool->acquire (this)) != nullptr)
        {
            stage->setFormant (settings.formantMode == QVFormantMode::on);
            backEnd = stage;
        }

    envelopeLevel = 0.0f;
    playing = true;

    backEnd->startNote (sound, sound->getRoundRobinIndex(), noteStartBlockSize, outputRate);
    sampleIndex = backEnd->getSampleIndex();
    applyTempo();

    if (settings.speedFactor > 0.0)
        backEnd->setSpeed (1.0 / settings.speedFactor);

    if (voiceMode == (std::uint8_t)QVVoiceMode::LEGATO)
    {
        glideCurrent = glideTarget = pitchRatio;
        glideRemaining = 0;
        glideStep = 0.0;
        glideLength = (int)std::floor ((double)controlValue (parameters.glide) * outputRate);
    }

    envelope.reset();
    sustaining = false;
    envelope.setSampleRate (outputRate);
    envelope.setParameters (
        { controlValue (parameters.attack) * 4.0f, controlValue (parameters.decay) * 0.99f + 0.01f,
          controlValue (parameters.sustain), controlValue (parameters.release) * 19.99f + 0.01f });
    envelope.noteOn();
    return true;
}

void QVSamplerVoiceCore::applyTempo() noexcept
{
    if (sound == nullptr || backEnd == nullptr || !settings.tempoSync || !(tempo > 0.0))
        return;

    const auto* sample = backEnd->getPlayedSample();
    const auto bpm = sample != nullptr ? sample->bpm.load (std::memory_order_relaxed) : 0;

    if (bpm > 0)
        backEnd->setTempoRatio ((double)bpm / tempo);
}

QVSamplerVoiceCore::RenderStart
QVSamplerVoiceCore::beginRender (const QVSoundFilePool::ReadSession* reads,
                                 const QVSamplerSound::Settings* soundSettings) noexcept
{
    if (sound == nullptr)
        return RenderStart::nothing;

    // The stage went to a newer note: this one is over, without touching the stage again.
    if (stage != nullptr && !repitchingPool->holds (this, stage))
    {
        end();
        return RenderStart::ended;
    }

    // One version of the sound's settings for the whole call, the back end's reader's included.
    settings = soundSettings != nullptr ? *soundSettings : sound->readSettings();
    applyTempo();
    backEnd->beginBlock (settings, reads);
    return RenderStart::rendering;
}

void QVSamplerVoiceCore::prefetch (int numSamples) noexcept
{
    // The resampler reads about its ratio's worth of frames for each frame it renders.
    if (backEnd == resampling.get())
        backEnd->prefetchAhead ((int)(resampling->getResamplingRatio() * numSamples) + 4);
}

void QVSamplerVoiceCore::endRender() noexcept
{
    if (backEnd != nullptr)
        backEnd->endBlock();
}

double QVSamplerVoiceCore::glide (double pitchRatio, int chunk) noexcept
{
    double ratio = pitchRatio;

    if (voiceMode == (std::uint8_t)QVVoiceMode::LEGATO)
    {
        if (!kiln::approxEqual (ratio, glideTarget))
        {
            glideTarget = ratio;

            if (glideLength > 0)
            {
                glideRemaining = glideLength;
                glideStep = (glideTarget - glideCurrent) / (double)glideLength;
            }
            else
            {
                glideCurrent = glideTarget;
            }
        }

        ratio = glideCurrent;
    }

    if (chunk < glideRemaining)
    {
        glideCurrent += chunk * glideStep;
        glideRemaining -= chunk;
    }
    else
    {
        glideCurrent = glideTarget;
        glideRemaining = 0;
    }

    return ratio;
}

bool QVSamplerVoiceCore::renderChunk (juce::AudioBuffer<float>& output, int at, int chunk,
                                      double pitchRatio) noexcept
{
    backEnd->setPitchRatio (glide (pitchRatio, chunk));
    chunkChannels = backEnd->renderChannels (juce::AudioSourceChannelInfo (&workBuffer, 0, chunk));
    return finishChunk (output, at, chunk);
}

bool QVSamplerVoiceCore::beginChunk (int chunk, double pitchRatio, QVResampler::Slice& slice) noexcept
{
    backEnd->setPitchRatio (glide (pitchRatio, chunk));

    if (backEnd == resampling.get() && chunk <= resampling->getResampler().getMaxBlock())
    {
        auto& resampler = resampling->getResampler();
        resampler.beginSlice (workBuffer, 0, chunk, slice);
        chunkChannels = std::min (resampler.getNumActiveChannels(), workBuffer.getNumChannels());
        return slice.channels > 0;
    }

    chunkChannels = backEnd->renderChannels (juce::AudioSourceChannelInfo (&workBuffer, 0, chunk));
    return false;
}

bool QVSamplerVoiceCore::finishChunk (juce::AudioBuffer<float>& output, int at, int chunk) noexcept
{
    const int channels = chunkChannels;

    float panGains[2];
    panGainsOf (settings.pan, panGains);
    const int outputs = std::min ({ output.getNumChannels(), workBuffer.getNumChannels(), 2 });

    if (workBuffer.hasBeenCleared())
    {
        envelope.applyEnvelopeToBuffer (workBuffer, 0, chunk);

        if (!workBuffer.hasBeenCleared())
            for (int c = 0; c < outputs; ++c)
                output.addFrom (c, at, workBuffer, channels == 1 ? 0 : c, 0, chunk, gain * panGains[c]);
    }
    else
    {
        // The envelope's values for the chunk, as it would have multiplied the frames in place (an idle
        // envelope clears them, a sustaining one applies its level unless that is 1).
        const bool silencedWhole = !envelope.isActive() && chunk == workBuffer.getNumSamples();
        const float level = envelope.getParameters().sustain;
        const float multipliers[2] = { gain * panGains[0], gain * panGains[1] };

        // A sustaining envelope gives its level for every frame until the note is released; asking it
        // frame by frame would give the same. Envelope, gain and pan then go in one pass over the frames:
        // the same products in the same order as enveloping in place and adding with the gain.
        if (sustaining)
        {
            if (!silencedWhole)
                mixChunk (output, at, workBuffer.getArrayOfReadPointers(), channels, outputs,
                          SteadyEnvelope{ level }, multipliers, chunk);
        }
        else
        {
            float* const values = envelopeValues.getWritePointer (0);

            for (int i = 0; i < chunk; ++i)
                values[i] = 1.0f;

            envelope.applyEnvelopeToBuffer (envelopeValues, 0, chunk);

            // Rising, falling and releasing envelopes change from frame to frame; a chunk that held the
            // sustain level throughout (and a frame to compare) shows the envelope has settled there.
            sustaining = chunk > 1 && envelope.isActive() &&
                         std::all_of (values, values + chunk, [level] (float v) { return v == level; });

            if (!silencedWhole)
                mixChunk (output, at, workBuffer.getArrayOfReadPointers(), channels, outputs,
                          EnvelopeFrames{ values }, multipliers, chunk);
        }
    }

    envelopeLevel = envelope.getNextSample();

    if (envelope.isActive() && backEnd->isPlaying())
        return true;

    end();
    return false;
}

bool QVSamplerVoiceCore::glideHolds (double pitchRatio) const noexcept
{
    if (glideRemaining > 0)
        return false;

    // A legato voice given a new pitch starts gliding to it, chunk by chunk.
    return voiceMode != (std::uint8_t)QVVoiceMode::LEGATO || glideLength <= 0 ||
           kiln::approxEqual (pitchRatio, glideTarget);
}

bool QVSamplerVoiceCore::beginSpan (int numSamples, double pitchRatio, QVResampler::Slice& slice) noexcept
{
    if (!playing || backEnd == nullptr || backEnd != resampling.get() || numSamples <= chunkSize ||
        numSamples > maxSpan || !glideHolds (pitchRatio) || chunkByChunk.load (std::memory_order_relaxed) > 0)
        return false;

    if (someChunkByChunk.load (std::memory_order_relaxed) > 0 && spanCalls.fetch_add (1) % 2 == 0)
        return false;

    // Every chunk would take this ratio (the glide holding it, asking it again changes nothing).
    backEnd->setPitchRatio (glide (pitchRatio, numSamples));

    auto& resampler = resampling->getResampler();
    const int length = resampler.beginLongSlice (spanBuffer, 0, numSamples, chunkSize, slice);

    if (length <= 0)
        return false;

    chunkChannels = std::min (resampler.getNumActiveChannels(), spanBuffer.getNumChannels());
    spanLength = length;

    // The envelope chunk by chunk, as finishChunk steps it: a chunk's values, then the step after it.
    const float level = envelope.getParameters().sustain;
    float* const values = envelopeValues.getWritePointer (0);

    for (int piece = 0; piece * chunkSize < length; ++piece)
    {
        const int from = piece * chunkSize;
        const int chunk = std::min (chunkSize, length - from);
        auto& p = spanPieces[piece];
        p.silenced = !envelope.isActive() && chunk == workBuffer.getNumSamples();
        p.steady = sustaining;

        if (!sustaining)
        {
            for (int i = 0; i < chunk; ++i)
                values[from + i] = 1.0f;

            envelope.applyEnvelopeToBuffer (envelopeValues, from, chunk);
            sustaining =
                chunk > 1 && envelope.isActive() &&
                std::all_of (values + from, values + from + chunk, [level] (float v) { return v == level; });
        }

        p.level = envelope.getNextSample();

        // The reads stopped after the chunk that ended the sample.
        p.last = !envelope.isActive() || (from + chunk >= length && !backEnd->isPlaying());
        spanPieceCount = piece + 1;

        if (p.last)
            break;
    }

    return true;
}

bool QVSamplerVoiceCore::finishSpanPiece (juce::AudioBuffer<float>& output, int at, int piece) noexcept
{
    return finishSpan (output, at - piece * chunkSize, piece, piece + 1);
}

bool QVSamplerVoiceCore::finishSpan (juce::AudioBuffer<float>& output, int at) noexcept
{
    return finishSpan (output, at, 0, spanPieceCount);
}

bool QVSamplerVoiceCore::finishSpan (juce::AudioBuffer<float>& output, int at, int firstPiece,
                                     int endPiece) noexcept
{
    float panGains[2];
    panGainsOf (settings.pan, panGains);
    const int outputs = std::min ({ output.getNumChannels(), spanBuffer.getNumChannels(), 2 });
    const float multipliers[2] = { gain * panGains[0], gain * panGains[1] };
    const float level = envelope.getParameters().sustain;

    // Chunks that mix alike (at the sustain level, or by the envelope's values) go in one pass: each
    // frame's products are its chunk's either way.
    for (int piece = firstPiece; piece < endPiece;)
    {
        const auto& p = spanPieces[piece];
        int next = piece + 1;

        while (next < endPiece && spanPieces[next].steady == p.steady &&
               spanPieces[next].silenced == p.silenced)
            ++next;

        const int from = piece * chunkSize;
        const int frames = std::min (next * chunkSize, spanLength) - from;
        const float* const channels[2] = { spanBuffer.getReadPointer (0, from),
                                           spanBuffer.getReadPointer (1, from) };

        if (!p.silenced)
        {
            if (p.steady)
                mixChunk (output, at + from, channels, chunkChannels, outputs, SteadyEnvelope{ level },
                          multipliers, frames);
            else
                mixChunk (output, at + from, channels, chunkChannels, outputs,
                          EnvelopeFrames{ envelopeValues.getReadPointer (0, from) }, multipliers, frames);
        }

        piece = next;
    }

    const auto& last = spanPieces[endPiece - 1];
    envelopeLevel = last.level;

    if (!last.last)
        return true;

    end();
    return false;
}

void QVSamplerVoiceCore::release() noexcept
{
    if (envelope.isActive())
        envelope.noteOff();

    sustaining = false;
}

void QVSamplerVoiceCore::letGoOfBackEnd() noexcept
{
    if (stage != nullptr)
    {
        // A stage taken by a newer note is that note's now, its sample included.
        if (repitchingPool->holds (this, stage))
        {
            stage->releaseSample();
            repitchingPool->release (this, stage);
        }

        stage = nullptr;
        backEnd = nullptr;
    }
    else if (backEnd != nullptr)
    {
        backEnd->releaseSample();
    }
}

void QVSamplerVoiceCore::end() noexcept
{
    playing = false;
    sound = nullptr;
    letGoOfBackEnd();

    envelope.reset();
    sustaining = false;
    parameters.releaseBindings();
}

float QVSamplerVoiceCore::getPlayPosition() const noexcept
{
    if (stage != nullptr && !repitchingPool->holds (this, stage))
        return -1.0f;

    return backEnd != nullptr ? backEnd->getPlayPosition() : -1.0f;
}

float QVSamplerVoiceCore::getCrossfadePosition() const noexcept
{
    if (stage != nullptr && !repitchingPool->holds (this, stage))
        return -1.0f;

    return backEnd != nullptr ? backEnd->getCrossfadePosition() : -1.0f;
}
