#pragma once

#include <juce_core/juce_core.h>

#if JUCE_INTEL
#include <immintrin.h>
#endif

// The locks the audio thread takes are held by other threads only for a few map operations or a
// pointer swap. Spinning through such a hold costs far less than being put to sleep and woken again,
// so the audio thread spins a while before it falls back to a blocking wait (which, with a
// PriorityInheritanceMutex, lends the holder its priority).
template <typename TryLock, typename Lock>
void lockFromAudioThread (TryLock&& tryLock, Lock&& lock)
{
    for (int spins = 0; !tryLock(); ++spins)
    {
        if (spins == 1000)
        {
            lock();
            return;
        }

#if JUCE_INTEL
        _mm_pause();
#endif
    }
}

template <typename Mutex>
void lockFromAudioThread (Mutex& mutex)
{
    lockFromAudioThread ([&] { return mutex.try_lock(); }, [&] { mutex.lock(); });
}
