#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/QVPlayhead.h"
#include "effects/QVEffectStateBase.h"
#include "modulation/QVModulationBinding.h"
#include "modulation/QVModulationSource.h"
#include "modulation/QVModulationState.h"

// Small signal helpers for the effect-type tests: an instance bound to a common State as the stack
// binds it, test signals, and the measurements the tests make.
namespace tessellon::test
{
// Runs the whole buffer through an effect in blocks of the given size, in place, as the stack calls it.
template <typename Effect>
void runInBlocks (Effect& effect, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       length);
        effect.process (view, midi);
    }
}

template <typename Effect>
struct EffectFixture
{
    explicit EffectFixture (double sampleRateToUse = 48000.0, int blockSizeToUse = 128)
        : sampleRate (sampleRateToUse), blockSize (blockSizeToUse)
    {
        // The musical lengths a synced delay reads, as the processor sets them before preparing.
        playhead.sampleRate = sampleRate;
        playhead.updateLengths();
        effect.bindToCommonState (common);
        effect.prepare (sampleRate, blockSize);
    }

    auto& parameters() noexcept { return common.getParameters(); }

    // Runs the whole buffer through the effect in blocks of the prepared size, in place.
    void run (juce::AudioBuffer<float>& buffer) { runInBlocks (effect, buffer, blockSize); }

    double sampleRate;
    int blockSize;
    QVPlayhead playhead;
    typename Effect::State common;
    Effect effect{ &playhead };
};

// Every parameter of a State driven by a source of its own: an instance's own State as per-voice links
// drive it, or a slot's common State as ordinary links do. Declare it after the State: the links go
// first, and they detach themselves as they go.
struct ModulatedParameters
{
    explicit ModulatedParameters (QVEffectStateBase& state)
    {
        for (const auto& entry : state.getEntries())
        {
            sources.push_back (std::make_unique<QVModulationSource>());
            bindings.push_back (std::make_unique<QVModulationBinding> (
                sources.back().get(), entry.parameter, std::make_shared<QVModulationState>()));
            entry.parameter->modulationBinding = bindings.back().get();
        }
    }

    ~ModulatedParameters()
    {
        for (const auto& binding : bindings)
            if (binding->parameter->modulationBinding == binding.get())
                binding->parameter->modulationBinding = nullptr;
    }

    ModulatedParameters (const ModulatedParameters&) = delete;
    ModulatedParameters& operator= (const ModulatedParameters&) = delete;

    // Each source jumps to a new random value.
    void randomise (juce::Random& random)
    {
        for (auto& source : sources)
            source->value = random.nextFloat();
    }

    std::vector<std::unique_ptr<QVModulationSource>> sources;
    std::vector<std::unique_ptr<QVModulationBinding>> bindings;
};

inline juce::AudioBuffer<float> sine (double frequency, double sampleRate, int numSamples,
                                      float amplitude = 0.5f, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value =
            amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }
    return buffer;
}

inline juce::AudioBuffer<float> constant (float value, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
    return buffer;
}

// White noise: the same frames for the same seed. Each argument has a type of its own, so none can take
// another's place unnoticed (noise (Frames (4096), Seed (3), Amplitude (0.5f))).
struct Frames
{
    explicit Frames (int n) noexcept : value (n) {}
    int value;
};

struct Seed
{
    explicit Seed (juce::int64 s) noexcept : value (s) {}
    juce::int64 value;
};

struct Amplitude
{
    explicit Amplitude (float a) noexcept : value (a) {}
    float value;
};

struct Channels
{
    explicit Channels (int n) noexcept : value (n) {}
    int value;
};

inline juce::AudioBuffer<float> noise (Frames frames, Seed seed, Amplitude amplitude = Amplitude (1.0f),
                                       Channels channels = Channels (2))
{
    juce::Random random (seed.value);
    juce::AudioBuffer<float> buffer (channels.value, frames.value);
    for (int ch = 0; ch < channels.value; ++ch)
        for (int i = 0; i < frames.value; ++i)
            buffer.setSample (ch, i, amplitude.value * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    return buffer.getRMSLevel (channel, start, numSamples);
}

inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    return buffer.getMagnitude (channel, start, numSamples);
}

inline float peakDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Every sample finite and strictly below the limit in size (a NaN fails too).
inline bool allBelow (const juce::AudioBuffer<float>& buffer, float limit)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!(std::abs (buffer.getSample (ch, i)) < limit))
                return false;
    return true;
}

// The largest sample-to-sample step of a channel: a click shows as one step far above the rest.
inline float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    float largest = 0.0f;
    for (int i = start + 1; i < start + numSamples; ++i)
        largest =
            std::max (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
    return largest;
}

// Gain in decibels of the steady part (after the first fifth) of an output against its input.
inline float gainDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                     int channel = 0)
{
    const auto start = input.getNumSamples() / 5;
    const auto length = input.getNumSamples() - start;
    return juce::Decibels::gainToDecibels (
        rms (output, channel, start, length) / rms (input, channel, start, length), -200.0f);
}
} // namespace tessellon::test
