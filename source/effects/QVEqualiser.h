#pragma once

#include <cmath>
#include <memory>

#include "core/QVParameterRanged.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// Three bell filters in a row: a high, a mid and a low band, each with a gain and a centre frequency.
class QVEqualiser : public QVEffectBase
{
public:
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            const float minimumGain = (float)std::pow (10.0, -24.0 / 20.0); // -24 dB
            const float maximumGain = (float)std::pow (10.0, 6.0 / 20.0);   // +6 dB

            // Gains are linear factors, frequencies in Hz.
            QVParameterRanged<float> gain1{ minimumGain, maximumGain, 1.0f }; // high band
            QVParameterRanged<float> freq1{ 6000.0f, 20000.0f, 20000.0f };
            QVParameterRanged<float> gain2{ minimumGain, maximumGain, 1.0f }; // mid band
            QVParameterRanged<float> freq2{ 600.0f, 6000.0f, 2000.0f };
            QVParameterRanged<float> gain3{ minimumGain, maximumGain, 1.0f }; // low band
            QVParameterRanged<float> freq3{ 20.0f, 600.0f, 200.0f };
        };

        State();

        juce::String getName() const override { return "EQ"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Equaliser; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    static constexpr int numBands = 3;

    explicit QVEqualiser (QVPlayhead* playheadToUse);
    ~QVEqualiser() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The gain and frequency a band's filter is designed with, after the limits of the design.
    struct BandDesign
    {
        float gain;
        float frequency;
    };
    BandDesign getBandDesign (int band) const noexcept;

private:
    struct Dsp;

    void designBands (int numSamples) noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
