#pragma once

#include <memory>

#include "core/QVParameterRangedNorm.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A stereo saturator: a chain of sine shaping stages whose number and blend follow the drive, a level
// drop as the drive rises, a dry/wet mix and a noise-shaped dither to single precision.
class QVDistortion : public QVEffectBase
{
public:
    // Each value of the distortion, described once: its parameter starts from the description and the
    // effect panel's control reads it.
    struct Values
    {
        static constexpr QVValueDescription drive{ "drive", 0.0, 1.0, 0.7 };
        static constexpr QVValueDescription dryWet{ "dry_wet", 0.0, 1.0, 0.15 }; // wet proportion
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRangedNorm<float> drive{ Values::drive };
            QVParameterRangedNorm<float> dryWet{ Values::dryWet };
        };

        State();

        juce::String getName() const override { return "Distortion"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Distortion; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVDistortion (QVPlayhead* playheadToUse);
    ~QVDistortion() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // How many sine stages a drive of 0..1 runs: the whole part above 1 in full stages, the rest as the
    // blend of the last one; at or below 0 the last stage blends towards 1 - cos instead.
    static double shapingFromDrive (float drive) noexcept;

    // The output level that keeps the louder, denser signal in check.
    static float outputLevelFromDrive (float drive) noexcept;

private:
    struct Dsp;

    float readDrive() const noexcept;
    float readDryWet() const noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
