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
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRangedNorm<float> noiseAmount{ 0.0f }; // 0..1 maps to -120..0 dB
            QVParameterRanged<int> bit{ 1, 33, 32 };          // steps per unit; 33 is off
            QVParameterRanged<int> rate{ 1, 4, 3 };           // hold length in samples
            QVParameterRangedNorm<float> dryWet{ 0.5f };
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
