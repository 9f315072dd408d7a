/*
 * Leaves audio and MIDI untouched while still offering a State with a name and type, so a slot
 * without an effect can be handled like the others.
 */
#pragma once

#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"

namespace QVEffects
{
// The pass-through that fills every slot holding no effect.
class QVEmpty : public QVEffectBase
{
public:
    class State : public QVEffectStateBase
    {
    public:
        struct Parameters
        {
        };

        State() = default;

        juce::String getName() const override { return "Empty"; }
        juce::uint8 getTypeId() const override { return (juce::uint8)QVEffectType::Empty; }

        Parameters& getParameters() noexcept { return parameters; }

    private:
        Parameters parameters;
    };

    explicit QVEmpty (QVPlayhead* playheadToUse);

    QVEffectStateBase* getState() override { return state.get(); }
    // There are no parameters to share, so the instance keeps its own State.
    void bindToCommonState (QVEffectStateBase&) override {}
    void prepare (double, int) override {}
    void releaseResources() override {}
    void reset() override {}
    // The buffer is processed in place, so doing nothing passes the audio through.
    void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    std::unique_ptr<State> state;
};
} // namespace QVEffects
