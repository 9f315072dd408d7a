#pragma once

#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "core/QVParameterRangedUnit.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A stereo phaser: a chain of all-pass stages swept by a sine around a centre frequency, with feedback.
class QVPhaser : public QVEffectBase
{
public:
    // Each value of the phaser, described once: its parameter starts from the description and the effect
    // panel's control reads it.
    struct Values
    {
        static constexpr QVValueDescription rate{
            "rate", 0.1, 99.0, 2.0, { .step = 0.01, .skewMidPoint = 25.0, .unit = QVValueUnit::hertzFine }
        };
        static constexpr QVValueDescription depth{ "depth", 0.0, 1.0, 0.5 };
        static constexpr QVValueDescription centreFrequency{
            "centre_freq", 1.0, 99.0, 25.0, { .skewMidPoint = 25.0, .unit = QVValueUnit::hertzFine }
        };
        static constexpr QVValueDescription feedback{ "feedback", -1.0, 1.0, 0.5 };
        static constexpr QVValueDescription dryWet{ "dry_wet", 0.0, 1.0, 0.75 }; // wet proportion
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRanged<float> rate{ Values::rate }; // Hz
            QVParameterRangedNorm<float> depth{ Values::depth };
            QVParameterRanged<float> centreFrequency{ Values::centreFrequency }; // Hz, handed on as it is
            QVParameterRangedUnit<float> feedback{ Values::feedback };
            QVParameterRangedNorm<float> dryWet{ Values::dryWet };
        };

        State();

        juce::String getName() const override { return "Phaser"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Phaser; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVPhaser (QVPlayhead* playheadToUse);
    ~QVPhaser() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    void pickUpParameters() noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<juce::dsp::Phaser<float>> phaser; // declared after the State, so it goes first
    double sampleRate = 44100.0;
    int maximumBlockSize = 0; // 0 until prepared
};
} // namespace QVEffects
