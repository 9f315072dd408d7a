#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace kiln
{
// The one pool of worker threads of the process, shared by every instance loaded into it. It is made on
// first use and goes away with its last holder.
class ThreadPool : public juce::ThreadPool
{
public:
    // Threads named "Pool", one per logical processor and at least one, default stack, normal priority.
    ThreadPool();

    // Any thread. Never empty.
    static std::shared_ptr<ThreadPool> getShared();

    // Picks the jobs whose name equals the given one exactly (case-sensitive).
    class JobSelectorByName : public juce::ThreadPool::JobSelector
    {
    public:
        explicit JobSelectorByName (const juce::String& jobName);

        bool isJobSuitable (juce::ThreadPoolJob* job) override;

    private:
        juce::String name;
    };

    // Drops the queued jobs of this name and stops the running ones; returns only when none is left.
    // Running jobs must honour shouldExit(), or this keeps waiting for them.
    void removeJobsWithName (const juce::String& name);
};
} // namespace kiln
