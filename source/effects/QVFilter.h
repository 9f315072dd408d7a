/*
 * Pairs a filter's stored parameters with the audio objects that process uses. The nested State
 * owns the parameters, each started from its description in Values, and loads and saves them
 * through a slot's XML element. The filter owns that State, lends it out by pointer and binds it
 * to a common one on request. The audio objects sit in Dsp, which is only declared here, so the
 * header exposes none of them.
 */
#pragma once

#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "core/QVParameterEnum.h"
#include "core/QVParameterRanged.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A resonant state-variable filter: low-pass, band-pass or high-pass.
class QVFilter : public QVEffectBase
{
public:
    using FilterType = juce::dsp::StateVariableTPTFilterType;

    // Each value of the filter, described once: its parameter starts from the description and the effect
    // panel's control reads it.
    struct Values
    {
        // The default is the top of the range, so together with the default low-pass type a new
        // filter starts almost fully open.
        static constexpr QVValueDescription frequency{
            "frequency", 50.0, 15001.0, 15001.0, { .skewMidPoint = 2000.0, .unit = QVValueUnit::hertz }
        };
        static constexpr QVValueDescription resonance{ "resonance", 1.0, 15.0, 1.0 };
        static constexpr QVValueDescription type{ "type", 0.0, 2.0, 0.0, { .step = 1.0 } }; // LP, BP, HP
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRanged<float> frequency{ Values::frequency }; // cutoff in Hz
            QVParameterRanged<float> resonance{ Values::resonance };
            // The list follows the order in which the type value counts: 0 is low-pass, 1
            // band-pass, 2 high-pass. Reorder one and the other must follow.
            QVParameterEnum<FilterType> type{
                { FilterType::lowpass, FilterType::bandpass, FilterType::highpass }, Values::type
            };
        };

        State();

        juce::String getName() const override { return "Filter"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Filter; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVFilter (QVPlayhead* playheadToUse);
    // Defined out of line, because deleting the Dsp needs its complete type, which this header
    // does not have.
    ~QVFilter() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    struct Dsp;

    float readFrequency() const noexcept;
    float readResonance() const noexcept;
    FilterType readType() const noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
