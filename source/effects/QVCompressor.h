#pragma once

#include <memory>

#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A downward compressor (JUCE's peak-detecting one) followed by a dry/wet mix.
class QVCompressor : public QVEffectBase
{
public:
    class State : public QVEffectStateBase
    {
    public:
        // -13 dB as a linear gain, worked out in single precision as saved states carry it.
        static constexpr float defaultThreshold = 0.2238721f;

        struct Parameters
        {
            QVParameterRanged<float> threshold{ 0.1f, 1.0f, defaultThreshold }; // linear gain, -20..0 dB
            QVParameterRanged<float> ratio{ 1.0f, 20.0f, 2.0f };
            QVParameterRanged<float> attack{ 0.1f, 1000.0f, 2.0f };    // ms
            QVParameterRanged<float> release{ 0.1f, 1000.0f, 300.0f }; // ms
            QVParameterRangedNorm<float> dryWet{ 1.0f };
        };

        State();

        juce::String getName() const override { return "Compressor"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Compressor; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVCompressor (QVPlayhead* playheadToUse);
    ~QVCompressor() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // JUCE's gain-to-decibel rule: 20 log10 (gain), and -100 for a gain at or below 0 or anything below it.
    static float thresholdDecibels (float gain) noexcept;

private:
    struct Dsp;

    void pickUpParameters (bool includingMix) noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
