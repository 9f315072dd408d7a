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
    // Each value of the limiter, described once: its parameter starts from the description and the effect
    // panel's control reads it.
    struct Values
    {
        static constexpr QVValueDescription threshold{
            "threshold", 0.0, 1.0, 1.0, { .unit = QVValueUnit::decibels }
        };
        static constexpr QVValueDescription release{
            "release", 0.1, 1000.0, 100.0, { .step = 1.0, .unit = QVValueUnit::milliseconds }
        };
        static constexpr QVValueDescription compensateGain{
            "compensate_gain", 0.0, 1.0, 1.0, { .step = 1.0 }
        };
        static constexpr QVValueDescription dryWet{ "dry_wet", 0.0, 1.0, 1.0 };
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRangedNorm<float> threshold{ Values::threshold }; // linear gain
            QVParameterRanged<float> release{ Values::release };         // ms
            QVParameterBool compensateGain{ Values::compensateGain };
            QVParameterRangedNorm<float> dryWet{ Values::dryWet };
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
