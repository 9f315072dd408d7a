/*
 * Hands out one worker pool through a weak pointer, so the callers' shared pointers alone keep it
 * alive, and removes jobs by exact name.
 */
#include "kiln/ThreadPool.h"

namespace kiln
{
ThreadPool::ThreadPool()
    : juce::ThreadPool (juce::jmax (1, juce::SystemStats::getNumCpus()), 0, juce::Thread::Priority::normal)
{
}

std::shared_ptr<ThreadPool> ThreadPool::getShared()
{
    struct Holder
    {
        juce::SpinLock lock;
        std::weak_ptr<ThreadPool> pool;
    };
    static Holder holder;

    // Held across both the check and the creation, so two first callers cannot each make a pool.
    const juce::SpinLock::ScopedLockType lock (holder.lock);

    if (auto existing = holder.pool.lock())
        return existing;

    // Not make_shared: the weak pointer would keep the dead pool's memory until the next pool.
    std::shared_ptr<ThreadPool> created (new ThreadPool());
    holder.pool = created;
    return created;
}

ThreadPool::JobSelectorByName::JobSelectorByName (const juce::String& jobName) : name (jobName) {}

bool ThreadPool::JobSelectorByName::isJobSuitable (juce::ThreadPoolJob* job)
{
    return job != nullptr && job->getJobName() == name;
}

void ThreadPool::removeJobsWithName (const juce::String& name)
{
    JobSelectorByName selector (name);

    if (getNumJobs() == 0)
        return;

    // Each round asks running jobs to stop and waits up to a second; a timeout returns false and
    // the wait begins again. A job must not call this with its own name, as it would wait for
    // itself.
    while (!removeAllJobs (true, 1000, &selector))
    {
    }
}
} // namespace kiln
