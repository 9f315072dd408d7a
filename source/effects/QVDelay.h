#pragma once

#include <memory>

#include "core/QVParameterBool.h"
#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A stereo echo: a left and a right delay line, each timed in milliseconds or as a note value of the
// play head's tempo, with one feedback amount, a stereo spread and a dry/wet mix.
class QVDelay : public QVEffectBase
{
public:
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRanged<float> delayTimeLeft{ 0.1f, 1000.0f, 500.0f }; // ms
            QVParameterRanged<int> delayRateLeft{ 0, 20, 7 };                // note-value index
            QVParameterRanged<float> delayTimeRight{ 0.1f, 1000.0f, 500.0f };
            QVParameterRanged<int> delayRateRight{ 0, 20, 7 };
            QVParameterRangedNorm<float> feedback{ 0.5f };
            QVParameterRangedNorm<float> spread{ 0.75f };
            QVParameterBool sync{ true };
            QVParameterRangedNorm<float> dryWet{ 0.1f };
        };

        State();

        juce::String getName() const override { return "Delay"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Delay; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVDelay (QVPlayhead* playheadToUse);
    ~QVDelay() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Where the left and right delay-time ramps of a channel stand, in samples.
    float getCurrentDelaySamples (int channel, bool rightLine) const noexcept;

private:
    struct Dsp;

    void updateParameters (bool jump) noexcept;
    void processLine (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                      bool rightLine) noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
