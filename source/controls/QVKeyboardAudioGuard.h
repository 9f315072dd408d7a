#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_utils/juce_audio_utils.h>

// The framework's keyboard joins its keyboard state's listeners in its own constructor, before the
// parts derived from it exist, and leaves in its own destructor, after they are gone; the audio thread
// tells those listeners of every note it plays, and it does so while it holds the processor's callback
// lock. A keyboard derived from the framework's takes this as its first base: the lock is then held from
// before the framework's part joins until the derived constructor calls finishConstruction(), and the
// derived destructor calls leave() first, so the audio thread never calls into a keyboard half made or
// half gone. Without a lock (a keyboard no audio thread plays) it does nothing.
class QVKeyboardAudioGuard
{
protected:
    explicit QVKeyboardAudioGuard (const juce::CriticalSection* audioLock) noexcept : lock (audioLock)
    {
        if (lock != nullptr)
            lock->enter();
    }

    // Also when the derived constructor throws.
    ~QVKeyboardAudioGuard() { finishConstruction(); }

    // The last call of the derived constructor.
    void finishConstruction() noexcept
    {
        if (lock != nullptr && constructing)
            lock->exit();

        constructing = false;
    }

    // The first call of the derived destructor, with the keyboard and the state it was made with.
    void leave (juce::MidiKeyboardComponent& keyboard, juce::MidiKeyboardState& state)
    {
        if (lock == nullptr)
            return;

        // The framework's keyboard listens through a private base; the cast reaches it all the same.
        auto* listener = (juce::MidiKeyboardState::Listener*)&keyboard;

        const juce::ScopedLock audio (*lock);
        state.removeListener (listener);
    }

private:
    const juce::CriticalSection* const lock;
    bool constructing = true;

    JUCE_DECLARE_NON_COPYABLE (QVKeyboardAudioGuard)
};
