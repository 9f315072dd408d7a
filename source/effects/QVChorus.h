/*
 * Pairs a chorus processor with the State that owns its three adjustable values: loading and
 * saving go through the State, and the audio path only reads it. prepare must come before process,
 * which returns without touching the buffer until then. Centre delay and feedback are constants
 * outside the State, so they are not saved with it.
 */
#pragma once

#include <memory>

#include <juce_dsp/juce_dsp.h>

#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A stereo chorus; its centre delay and feedback are fixed.
class QVChorus : public QVEffectBase
{
public:
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            // The top stays below 100 Hz, the limit JUCE's Chorus sets for its rate.
            QVParameterRanged<float> rate{ 0.1f, 99.0f, 2.0f }; // Hz
            QVParameterRangedNorm<float> depth{ 0.02f };
            QVParameterRangedNorm<float> dryWet{ 0.75f }; // wet proportion
        };

        State();

        juce::String getName() const override { return "Chorus"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Chorus; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    // In milliseconds; JUCE's Chorus takes no centre delay shorter than this.
    static constexpr float centreDelayMs = 1.0f;
    // Below 1, so what recirculates through the delay dies away.
    static constexpr float feedback = 0.45f;

    explicit QVChorus (QVPlayhead* playheadToUse);
    ~QVChorus() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    void pickUpParameters() noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<juce::dsp::Chorus<float>> chorus; // declared after the State, so it goes first
    int maximumBlockSize = 0;                         // 0 until prepared
};
} // namespace QVEffects
