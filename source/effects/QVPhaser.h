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
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRanged<float> rate{ 0.1f, 99.0f, 2.0f }; // Hz
            QVParameterRangedNorm<float> depth{ 0.5f };
            QVParameterRanged<float> centreFrequency{ 1.0f, 99.0f, 25.0f }; // Hz, handed on as it is
            QVParameterRangedUnit<float> feedback{ 0.5f };
            QVParameterRangedNorm<float> dryWet{ 0.75f }; // wet proportion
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
