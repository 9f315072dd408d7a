#pragma once

#include <memory>
#include <utility>

#include "core/QVParameterRangedNorm.h"
#include "core/QVParameterRangedUnit.h"
#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// The last stage of every effects stack: a linear gain, then a sin3dB panner. Its common State holds
// the layer's (or the master's) volume and pan.
class QVVolumePan : public QVEffectBase
{
public:
    // The stage's values, described once: its parameters start from the descriptions, and a layer's VOLUME
    // and PAN and the master's VOLUME read them.
    struct Values
    {
        static constexpr QVValueDescription volume{ "volume", 0.0, 1.0, 0.75, { .skewMidPoint = 0.3 } };
        static constexpr QVValueDescription pan{ "pan", -1.0, 1.0, 0.0 };

        // The master's VOLUME: the same value on a linear slider, whose double-click sets 0.85.
        static constexpr QVValueDescription masterVolume = volume.withControl ({ .reset = 0.85 });
    };

    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
            QVParameterRangedNorm<float> volume{ Values::volume }; // linear gain: 1 is unity
            QVParameterRangedUnit<float> pan{ Values::pan };       // -1 fully left, 1 fully right
        };

        State();

        juce::String getName() const override { return "Volume/Pan"; }

        // Not a slot type; shares the empty effect's number, and nothing asks.
        juce::uint8 getTypeId() const override { return 0; }

        Parameters& getParameters() noexcept { return parameters; }
        const Parameters& getParameters() const noexcept { return parameters; }

        QVParameterRangedNorm<float>& getVolume() noexcept { return parameters.volume; }
        QVParameterRangedUnit<float>& getPan() noexcept { return parameters.pan; }

    private:
        Parameters parameters;
    };

    using Parameters = State::Parameters;

    explicit QVVolumePan (QVPlayhead* playheadToUse);
    ~QVVolumePan() override;

    QVEffectStateBase* getState() override { return state.get(); }
    void bindToCommonState (QVEffectStateBase& common) override { state->bindChain (common); }
    void prepare (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // sin3dB: with p = (pan + 1) / 2, left = sqrt 2 x sin (pi/2 x (1 - p)), right = sqrt 2 x sin (pi/2 x p).
    static std::pair<float, float> panGains (float pan) noexcept;

private:
    struct Dsp;

    float readVolume() const noexcept;
    float readPan() const noexcept;

    std::unique_ptr<State> state;
    std::unique_ptr<Dsp> dsp; // declared after the State, so it goes first
};
} // namespace QVEffects
