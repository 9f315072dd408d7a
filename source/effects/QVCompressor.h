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
    // Each value of the compressor, described once: its parameter starts from the description and the
    // effect panel's control reads it.
    struct Values
    {
        // -13 dB as a linear gain, worked out in single precision as saved states carry it. The slider
        // reaches down to silence; what it writes below -20 dB is held at -20 dB.
        static constexpr QVValueDescription threshold{
            "threshold", 0.1, 1.0, 0.2238721f, { .unit = QVValueUnit::decibels, .from = 0.0 }
        };
        static constexpr QVValueDescription ratio{
            "ratio", 1.0, 20.0, 2.0, { .step = 1.0, .unit = QVValueUnit::ratio }
        };
        static constexpr QVValueDescription attack{
            "attack", 0.1, 1000.0, 2.0, { .step = 1.0, .unit = QVValueUnit::milliseconds }
        };
        static constexpr QVValueDescription release{
            "release", 0.1, 1000.0, 300.0, { .step = 1.0, .unit = QVValueUnit::milliseconds }
        };
        static constexpr QVValueDescription dryWet{ "dry_wet", 0.0, 1.0, 1.0 };
    };

    class State : public QVEffectStateBase
    {
    public:
        static constexpr float defaultThreshold = (float)Values::threshold.defaultValue;

        struct Parameters
        {
            QVParameterRanged<float> threshold{ Values::threshold }; // linear gain, -20..0 dB
            QVParameterRanged<float> ratio{ Values::ratio };
            QVParameterRanged<float> attack{ Values::attack };   // ms
            QVParameterRanged<float> release{ Values::release }; // ms
            QVParameterRangedNorm<float> dryWet{ Values::dryWet };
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
