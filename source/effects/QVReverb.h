#pragma once

#include <memory>

#include "core/QVParameterEnum.h"
#include "core/QVParameterRangedNorm.h"
#include "effects/QRev.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// A stereo reverberation: one of four fixed engine settings and a dry/wet mix, which the engine applies.
class QVReverb : public QVEffectBase
{
public:
    static constexpr int numPresets = 4;

    // Each value of the reverb, described once: its parameter starts from the description and the effect
    // panel's control reads it.
    struct Values
    {
        static constexpr QVValueDescription preset{ "preset", 0.0, 3.0, 0.0, { .step = 1.0 } };
        static constexpr QVValueDescription dryWet{ "dry_wet", 0.0, 1.0, 0.1 };
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterEnum<int> preset{ { 0, 1, 2, 3 }, Values::preset };
            QVParameterRangedNorm<float> dryWet{ Values::dryWet };
        };

        State();

        juce::String getName() const override { return "Reverb"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Reverb; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        void loadFromXml (const juce::XmlElement& slotElement) override;
        void saveToXml (juce::XmlElement& slotElement) const override;

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVReverb (QVPlayhead* playheadToUse);
    ~QVReverb() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The engine's values after the mix: size/decay, damping, width, pre-delay. A number outside the
    // presets gives zeros.
    static std::array<float, 4> getPresetValues (int preset) noexcept;

    // Sends the mix and a preset's values to an engine; a null engine is left alone.
    static void applyPreset (QRev* engine, int preset, float mix) noexcept;

    // Null until the first prepare and after releaseResources.
    QRev* getEngine() const noexcept { return engine; }

private:
    int readPreset() const noexcept;
    float readMix() const noexcept;

    std::unique_ptr<State> state;
    QRev* engine = nullptr;
};
} // namespace QVEffects
