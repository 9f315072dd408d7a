#pragma once

#include <memory>

#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A degrader: Gaussian white noise at a level in decibels, then truncation towards 0 onto multiples of
// 1 / bit and a sample-and-hold over groups of `rate` samples, mixed with the dry input.
class QVLoFi : public QVEffectBase
{
public:
    // Each value of the lo-fi, described once: its parameter starts from the description and the effect
    // panel's control reads it.
    struct Values
    {
        static constexpr QVValueDescription noiseAmount{ "noise_amount", 0.0, 1.0, 0.0 }; // -120..0 dB
        static constexpr QVValueDescription bit{
            "bit", 1.0, 33.0, 32.0, { .step = 1.0, .unit = QVValueUnit::bits }
        };
        static constexpr QVValueDescription rate{
            "rate", 1.0, 4.0, 3.0, { .step = 1.0, .unit = QVValueUnit::integer }
        };
        static constexpr QVValueDescription dryWet{ "dry_wet", 0.0, 1.0, 0.5 };
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRangedNorm<float> noiseAmount{ Values::noiseAmount };
            QVParameterRanged<int> bit{ Values::bit };   // steps per unit; 33 is off
            QVParameterRanged<int> rate{ Values::rate }; // hold length in samples
            QVParameterRangedNorm<float> dryWet{ Values::dryWet };
        };

        State();

        juce::String getName() const override { return "LoFi"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::LoFi; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    static constexpr int bitOff = 33;

    explicit QVLoFi (QVPlayhead* playheadToUse);
    ~QVLoFi() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Gaussian values of mean 0 and deviation 1 (Box-Muller, in pairs; an odd count drops the last sine
    // value). Writes into the caller's memory, so the audio thread can use it.
    static void generateGaussianNoise (juce::Random& random, float* destination, int count) noexcept;

    // The noise gain of a noise amount: 10^(dB / 20) for dB = 120 x amount - 120 limited to -120..0, and
    // nothing at all at -100 dB or below.
    static float noiseGainFor (float amount) noexcept;

private:
    struct Dsp;

    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
