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
    // Each value of the EQ, described once: its parameter starts from the description and the effect
    // panel's control reads it. Gains are linear factors from -24 to +6 dB, frequencies in Hz.
    struct Values
    {
        static constexpr double minimumGain = 0.063095734448019331; // -24 dB
        static constexpr double maximumGain = 1.9952623149688795;   // +6 dB
        static constexpr QVValueDescription::Control gainControl{ .skewMidPoint =
                                                                      0.50118723362727224, // -6 dB
                                                                  .unit = QVValueUnit::decibels };

        static constexpr QVValueDescription gain1{ "gain_1", minimumGain, maximumGain, 1.0,
                                                   gainControl }; // high band
        static constexpr QVValueDescription freq1{
            "freq_1", 6000.0, 20000.0, 20000.0, { .step = 1.0, .unit = QVValueUnit::hertz }
        };
        static constexpr QVValueDescription gain2{ "gain_2", minimumGain, maximumGain, 1.0,
                                                   gainControl }; // mid band
        static constexpr QVValueDescription freq2{
            "freq_2", 600.0, 6000.0, 2000.0, { .step = 1.0, .unit = QVValueUnit::hertz }
        };
        static constexpr QVValueDescription gain3{ "gain_3", minimumGain, maximumGain, 1.0,
                                                   gainControl }; // low band
        static constexpr QVValueDescription freq3{
            "freq_3", 20.0, 600.0, 200.0, { .step = 1.0, .unit = QVValueUnit::hertz }
        };
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            static constexpr float minimumGain = (float)Values::minimumGain;
            static constexpr float maximumGain = (float)Values::maximumGain;

            QVParameterRanged<float> gain1{ Values::gain1 };
            QVParameterRanged<float> freq1{ Values::freq1 };
            QVParameterRanged<float> gain2{ Values::gain2 };
            QVParameterRanged<float> freq2{ Values::freq2 };
            QVParameterRanged<float> gain3{ Values::gain3 };
            QVParameterRanged<float> freq3{ Values::freq3 };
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
