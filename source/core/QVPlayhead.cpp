#include "core/QVPlayhead.h"

#include <cmath>

#include <juce_events/juce_events.h>

namespace
{
// Holds the processor's callback lock for a scope, or nothing when the play head has none.
class OptionalScopedLock
{
public:
    explicit OptionalScopedLock (const juce::CriticalSection* lockToHold) noexcept : lock (lockToHold)
    {
        if (lock != nullptr)
            lock->enter();
    }

    ~OptionalScopedLock()
    {
        if (lock != nullptr)
            lock->exit();
    }

private:
    const juce::CriticalSection* lock;

    JUCE_DECLARE_NON_COPYABLE (OptionalScopedLock)
};

std::int64_t rescalePosition (std::int64_t samples, double ratio) noexcept
{
    // Kept inside the 64-bit range: converting a double beyond it is undefined.
    constexpr auto limit = 9.2e18;
    return (std::int64_t)juce::jlimit (-limit, limit, std::floor ((double)samples * ratio));
}
} // namespace

QVPlayhead::QVPlayhead (const juce::CriticalSection* processorCallbackLock) noexcept
    : callbackLock (processorCallbackLock)
{
}

void QVPlayhead::setPlaying (bool shouldPlay, bool notify)
{
    if (shouldPlay == lastPlaying)
        return;

    const OptionalScopedLock lock (callbackLock);

    if (shouldPlay && !syncToHost)
        position = 0;

    if (shouldPlay != playing)
    {
        playing = shouldPlay;

        if (notify)
            listeners.call (&Listener::playingChanged, shouldPlay);

        updateLengths();
        lastPlaying = shouldPlay;
    }
}

void QVPlayhead::setSyncToHost (bool sync, bool notify)
{
    if (sync == syncToHost || juce::JUCEApplicationBase::isStandaloneApp())
        return;

    const OptionalScopedLock lock (callbackLock);

    syncToHost = sync;

    if (notify)
        listeners.call ([this] (Listener& l) { l.syncToHostChanged (readUnderLock (syncToHost)); });
}

void QVPlayhead::setTempo (double beatsPerMinute, bool notify)
{
    if (!(std::isfinite (beatsPerMinute) && beatsPerMinute > 0.0))
        return;

    if (beatsPerMinute == tempo)
        return;

    const OptionalScopedLock lock (callbackLock);

    // At twice the tempo the same beat lies at half the samples.
    const auto ratio = tempo / beatsPerMinute;
    position = rescalePosition (position, ratio);
    secondPosition = rescalePosition (secondPosition, ratio);

    tempo = beatsPerMinute;
    updateLengths();

    if (playing)
        tempoChangedWhilePlaying = true;

    if (notify)
        listeners.call ([this] (Listener& l) { l.tempoChanged (readUnderLock (tempo)); });
}

template <typename Member>
Member QVPlayhead::readUnderLock (const Member& member) const noexcept
{
    // A call queued from the audio thread is delivered later on the message thread, and carries the
    // member as it is then; the lock keeps that read clear of a block that is writing it.
    const OptionalScopedLock lock (callbackLock);
    return member;
}

void QVPlayhead::updateLengths() noexcept
{
    samplesPerWholeNote = (240.0 / tempo) * sampleRate;
    samplesPerBeat = samplesPerWholeNote * 0.25;

    for (size_t i = 0; i < noteLengths.size(); ++i)
        noteLengths[i] = noteLengthFactors[i] * samplesPerWholeNote;

    for (size_t i = 0; i < rateLengths.size(); ++i)
        rateLengths[i] = rateLengthFactors[i] * samplesPerWholeNote;
}
