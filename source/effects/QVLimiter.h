#pragma once

#include <memory>

#include "core/QVParameterBool.h"
#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A peak limiter (JUCE's), which either keeps its own make-up gain (compensate gain on) or scales the
// result back down to the threshold (off), then mixes the limited signal with the dry input.
class QVLimiter : public QVEffectBase
{
public:
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRangedNorm<float> threshold{ 1.0f };            // linear gain
            QVParameterRanged<float> release{ 0.1f, 1000.0f, 100.0f }; // ms
            QVParameterBool compensateGain{ true };
            QVParameterRangedNorm<float> dryWet{ 1.0f };
        };

        State();

        juce::String getName() const override { return "Limiter"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Limiter; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVLimiter (QVPlayhead* playheadToUse);
    ~QVLimiter() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // 20 log10 (gain), and -100 for a gain at or below 0 or anything below -100 dB.
    static float thresholdDecibels (float gain) noexcept;

private:
    struct Dsp;

    void pickUpParameters() noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
