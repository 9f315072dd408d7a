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
    // Each value of the delay, described once: its parameter starts from the description and the effect
    // panel's control reads it. Times in milliseconds, rates as note-value indices.
    struct Values
    {
        static constexpr QVValueDescription delayTimeLeft{
            "delay_time_left", 0.1, 1000.0, 500.0, { .unit = QVValueUnit::milliseconds }
        };
        static constexpr QVValueDescription delayRateLeft{
            "delay_rate_left", 0.0, 20.0, 7.0, { .step = 1.0, .unit = QVValueUnit::noteDivision }
        };
        static constexpr QVValueDescription delayTimeRight{
            "delay_time_right", 0.1, 1000.0, 500.0, { .unit = QVValueUnit::milliseconds }
        };
        // A double-click sets the right rate to 1/2, not to the 1/4 both rates start at.
        static constexpr QVValueDescription delayRateRight{
            "delay_rate_right",
            0.0,
            20.0,
            7.0,
            { .step = 1.0, .unit = QVValueUnit::noteDivision, .reset = 4.0 }
        };
        static constexpr QVValueDescription feedback{ "feedback", 0.0, 1.0, 0.5 };
        static constexpr QVValueDescription spread{ "spread", 0.0, 1.0, 0.75 };
        static constexpr QVValueDescription sync{ "sync", 0.0, 1.0, 1.0, { .step = 1.0 } };
        static constexpr QVValueDescription dryWet{ "dry_wet", 0.0, 1.0, 0.1 };
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRanged<float> delayTimeLeft{ Values::delayTimeLeft };
            QVParameterRanged<int> delayRateLeft{ Values::delayRateLeft };
            QVParameterRanged<float> delayTimeRight{ Values::delayTimeRight };
            QVParameterRanged<int> delayRateRight{ Values::delayRateRight };
            QVParameterRangedNorm<float> feedback{ Values::feedback };
            QVParameterRangedNorm<float> spread{ Values::spread };
            QVParameterBool sync{ Values::sync };
            QVParameterRangedNorm<float> dryWet{ Values::dryWet };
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
