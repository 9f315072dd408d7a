#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class QVPlayhead;
class QVEffectStateBase;

// The signal side of an effect type. A slot of a layer's stack runs sixteen of these (one per MIDI
// channel), the master stack one; all of them read their parameters through their own State, which
// is chained to the slot's common State.
class QVEffectBase
{
public:
    explicit QVEffectBase (QVPlayhead* playheadToUse) noexcept : playhead (playheadToUse)
    {
        jassert (playhead != nullptr);
    }

    virtual ~QVEffectBase() = default;

    virtual QVEffectStateBase* getState() = 0;

    // First call chains every own parameter to the same entry of common; later calls only re-point the
    // parameters at those chain records (undoing any per-voice binding) and never allocate.
    virtual void bindToCommonState (QVEffectStateBase& common) = 0;

    // May allocate. Called on every preparation of the stack and once right after a slot is built.
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void releaseResources() = 0;

    // Silences any sounding state at once.
    virtual void reset() = 0;

    // Audio thread: processes the buffer in place; must not allocate, lock or wait.
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

protected:
    QVPlayhead* const playhead;

private:
    JUCE_DECLARE_NON_COPYABLE (QVEffectBase)
};
