/*
 * Checks how the pool is shared, how many threads it has, and how jobs are removed by name. Jobs
 * that hold their thread until a flag is set keep the pool full, so that later jobs stay queued
 * while a removal runs. The jobs report through atomic records that belong to the test, which
 * reads them after the pool has deleted the jobs.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include "kiln/ThreadPool.h"

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct JobRecord
{
    std::atomic<bool> started{ false }, finished{ false }, askedToExit{ false };
};

// Runs until released or asked to exit; may linger after the exit request, as a job busy with a
// chunk of work would.
class HoldingJob : public juce::ThreadPoolJob
{
public:
    HoldingJob (const juce::String& name, JobRecord& r, const std::atomic<bool>& releaseFlag,
                int lingerMs = 0)
        : juce::ThreadPoolJob (name), record (r), release (releaseFlag), linger (lingerMs)
    {
    }

    // Ends by release or by exit request, looking for both about once a millisecond; after an exit
    // request it sleeps for the linger time before it reports itself finished.
    JobStatus runJob() override
    {
        record.started = true;
        while (!release && !shouldExit())
            juce::Thread::sleep (1);

        if (shouldExit())
        {
            record.askedToExit = true;
            juce::Thread::sleep (linger);
        }
        record.finished = true;
        return jobHasFinished;
    }

private:
    // Both references must outlive the job, which the pool deletes once it is done.
    JobRecord& record;
    const std::atomic<bool>& release;
    int linger;
};
} // namespace

TEST (ThreadPool, UsersShareOnePoolUntilTheLastLetsGo)
{
    // Eight slots made beforehand: each thread writes its own and the vector does not grow
    // meanwhile, so no lock is needed.
    std::vector<std::shared_ptr<kiln::ThreadPool>> pools (8);
    {
        std::vector<std::thread> users;
        for (auto& p : pools)
            users.emplace_back ([&p] { p = kiln::ThreadPool::getShared(); });
        for (auto& u : users)
            u.join();
    }

    ASSERT_NE (pools[0], nullptr);
    for (auto& p : pools)
        EXPECT_EQ (p, pools[0]);

    // Watches the pool without keeping it alive.
    std::weak_ptr<kiln::ThreadPool> first = pools[0];
    // Drops seven of the eight owners; the one left must be enough to keep the pool.
    pools.resize (1);
    EXPECT_FALSE (first.expired());
    pools.clear();
    EXPECT_TRUE (first.expired());

    const auto later = kiln::ThreadPool::getShared();
    ASSERT_NE (later, nullptr);
    // Still expired although a pool exists again, so the later one is a new pool and not the first
    // revived.
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (kiln::ThreadPool::getShared(), later);
}

TEST (ThreadPool, HasOneThreadNamedPoolPerProcessor)
{
    const auto pool = kiln::ThreadPool::getShared();
    EXPECT_EQ (pool->getNumThreads(), juce::jmax (1, juce::SystemStats::getNumCpus()));

    juce::String threadName;
    std::atomic<bool> done{ false };
    pool->addJob (
        [&]
        {
            threadName = juce::Thread::getCurrentThread()->getThreadName();
            // Set after the name is stored: the atomic flag makes the plain string visible to the
            // test thread that waits for it.
            done = true;
        });
    ASSERT_TRUE (tessellon::test::waitUntil ([&] { return done.load(); }));
    EXPECT_EQ (threadName, "Pool");
}

TEST (ThreadPool, RemovingJobsByNameSparesOtherNamesQueuedOrRunning)
{
    std::atomic<bool> release{ false };
    // Atomics cannot be moved and the jobs keep references to their records; a deque grows at its
    // end without moving what it holds. Declared before the pool, the records are also destroyed
    // after it, even when an assertion leaves the test early.
    std::deque<JobRecord> runningOthers, queuedTargets;
    JobRecord runningTarget, queuedOtherCase, queuedOther;

    kiln::ThreadPool pool;
    const int numThreads = pool.getNumThreads();

    // Every thread busy: one job of the name being removed, which takes longer than one removal
    // time-out to stop, and the rest of another name.
    pool.addJob (new HoldingJob ("Target", runningTarget, release, 1300), true);
    // Starts at 1 because the target job takes one thread; with a single processor there are no
    // others.
    for (int i = 1; i < numThreads; ++i)
        pool.addJob (new HoldingJob ("Other", runningOthers.emplace_back(), release), true);
    ASSERT_TRUE (tessellon::test::waitUntil (
        [&]
        {
            return runningTarget.started && std::all_of (runningOthers.begin(), runningOthers.end(),
                                                         [] (auto& r) { return r.started.load(); });
        }));

    // With every thread held, these and the two jobs below can only queue.
    for (int i = 0; i < 2; ++i)
        pool.addJob (new HoldingJob ("Target", queuedTargets.emplace_back(), release), true);
    pool.addJob (new HoldingJob ("target", queuedOtherCase, release), true);
    pool.addJob (new HoldingJob ("Other", queuedOther, release), true);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    pool.removeJobsWithName ("Target");
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (runningTarget.askedToExit);
    EXPECT_TRUE (runningTarget.finished);
    // The running job lingers 1300 ms after the request, so a removal that waits for it takes
    // about that long; 100 ms are left for timing differences.
    EXPECT_GE (elapsed, 1200.0);
    for (auto& r : queuedTargets)
        EXPECT_FALSE (r.started);

    // False asks for queued jobs as well as running ones.
    const auto names = pool.getNamesOfAllJobs (false);
    EXPECT_FALSE (names.contains ("Target"));
    EXPECT_TRUE (names.contains ("target"));
    // With four threads: three running others, plus "target" and the queued "Other", make five.
    // None can have ended, since release is still false.
    EXPECT_EQ (names.size(), numThreads + 1);
    for (auto& r : runningOthers)
        EXPECT_FALSE (r.askedToExit || r.finished);

    release = true;
    ASSERT_TRUE (tessellon::test::waitUntil ([&] { return pool.getNumJobs() == 0; }));
    for (auto* r : { &queuedOtherCase, &queuedOther })
    {
        EXPECT_TRUE (r->finished);
        EXPECT_FALSE (r->askedToExit);
    }
}

TEST (ThreadPool, RemovingJobsByNameFromAnIdlePoolReturnsAtOnce)
{
    kiln::ThreadPool pool;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    pool.removeJobsWithName ("LibraryTransferJob");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 100.0);
}
