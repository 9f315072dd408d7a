#pragma once

#include <mutex>

#include <juce_core/juce_core.h>

#if !JUCE_WINDOWS
#include <pthread.h>
#endif

// A mutex for the locks the audio thread shares with background threads. A background thread that
// is preempted while it holds the lock would keep the audio thread waiting for as long as the
// scheduler likes; with priority inheritance it runs at the audio thread's priority until it lets go.
class PriorityInheritanceMutex
{
public:
    PriorityInheritanceMutex();
    ~PriorityInheritanceMutex();

    void lock();
    bool try_lock();
    void unlock();

private:
#if JUCE_WINDOWS
    std::mutex mutex;
#else
    pthread_mutex_t mutex;
#endif

    JUCE_DECLARE_NON_COPYABLE (PriorityInheritanceMutex)
};
