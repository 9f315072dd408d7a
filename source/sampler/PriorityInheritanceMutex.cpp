/*
 * Wraps std::mutex on Windows and a pthread mutex with priority inheritance elsewhere, behind the
 * method names std::unique_lock expects.
 */
#include "sampler/PriorityInheritanceMutex.h"

#if JUCE_WINDOWS

PriorityInheritanceMutex::PriorityInheritanceMutex() = default;
PriorityInheritanceMutex::~PriorityInheritanceMutex() = default;

void PriorityInheritanceMutex::lock()
{
    mutex.lock();
}

bool PriorityInheritanceMutex::try_lock()
{
    return mutex.try_lock();
}

void PriorityInheritanceMutex::unlock()
{
    mutex.unlock();
}

#else

PriorityInheritanceMutex::PriorityInheritanceMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    // The protocol must be set before pthread_mutex_init takes the attributes; afterwards they can
    // be destroyed.
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init (&mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

PriorityInheritanceMutex::~PriorityInheritanceMutex()
{
    pthread_mutex_destroy (&mutex);
}

void PriorityInheritanceMutex::lock()
{
    pthread_mutex_lock (&mutex);
}

bool PriorityInheritanceMutex::try_lock()
{
    // Zero means the lock was taken; a held lock gives an error code.
    return pthread_mutex_trylock (&mutex) == 0;
}

void PriorityInheritanceMutex::unlock()
{
    pthread_mutex_unlock (&mutex);
}

#endif
