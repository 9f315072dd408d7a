/*
 * Pins down how a listener list delivers calls: at once when the caller is on the message thread
 * or holds its lock, otherwise queued and replayed from the message loop. Recorder writes its
 * deliveries to a shared log, so order, repeats and extra calls all show up when the log is
 * compared. callFromWorker() produces the queued calls, and these arrive only once a test runs the
 * loop. The list is given plain pointers, so the listeners must stay alive while it can still call
 * them.
 */
#include <gtest/gtest.h>

#include "kiln/ListenerList.h"
#include "support/TestSupport.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
enum class Shade
{
    light,
    dark
};

// The methods take a const reference, a non-const reference, a bool, an enum, a string object and
// nothing, so that call() is used with each of these kinds of parameter.
struct TestListener
{
    virtual ~TestListener() = default;
    virtual void valueChanged (const int& value) = 0;
    virtual void counterChanged (int& counter) = 0;
    virtual void flagChanged (bool flag) = 0;
    virtual void shadeChanged (Shade shade) = 0;
    virtual void nameChanged (const juce::String& name) = 0;
    virtual void changed() = 0;
};

using List = kiln::ListenerList<TestListener>;
using Log = std::vector<std::string>;

// Holding the message manager lock counts as well as being the message thread, since the list
// delivers directly in both cases.
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread() ||
           juce::MessageManager::existsAndIsLockedByCurrentThread();
}

// Writes "<name>:<what>" to a shared log; a hook lets a test act from inside a delivery.
struct Recorder : TestListener
{
    // The log is kept by reference and must outlive the recorder. Sharing one log is what makes
    // the order between listeners visible.
    Recorder (std::string n, Log& l) : name (std::move (n)), log (l) {}

    void record (const std::string& what)
    {
        EXPECT_TRUE (onMessageThread()) << name << " called off the message thread";
        log.push_back (name + ":" + what);
    }

    void valueChanged (const int& value) override
    {
        record (std::to_string (value));
        // The hook runs after the entry is written, so a nested delivery appears behind the one
        // that caused it. It may be unset, and calling an empty std::function would throw.
        if (onValue)
            onValue (value);
    }
    void counterChanged (int& counter) override { record ("counter " + std::to_string (counter)); }
    void flagChanged (bool flag) override { record (flag ? "true" : "false"); }
    void shadeChanged (Shade shade) override { record (shade == Shade::dark ? "dark" : "light"); }
    void nameChanged (const juce::String& n) override { record (n.toStdString()); }
    void changed() override { record ("changed"); }

    std::string name;
    Log& log;
    std::function<void (int)> onValue;
};

// Returns once the work is done, with its calls queued but not delivered: the message thread sits
// in the join and cannot run a replay meanwhile. The work must not wait for the message thread, or
// the join would never end.
void callFromWorker (const std::function<void()>& work)
{
    std::thread worker (work);
    worker.join();
}
} // namespace

TEST (ListenerList, DeliversOnTheMessageThreadAtOnceInTheOrderAdded)
{
    Log log;
    Recorder a ("A", log), b ("B", log), c ("C", log);
    List list;
    list.add (&a);
    list.add (&b);
    list.add (&c);
    // The repeated pointer and the null one are both ignored, so the size is 3 and A is called
    // once per delivery.
    list.add (&a);
    list.add (nullptr);
    EXPECT_EQ (list.size(), 3);

    int counter = 4;
    list.call (&TestListener::valueChanged, 5);
    list.call (&TestListener::counterChanged, counter);
    list.call (&TestListener::flagChanged, true);
    list.call (&TestListener::shadeChanged, Shade::dark);
    list.call (&TestListener::changed);
    list.call ([] (TestListener& l) { l.nameChanged ("x"); });

    EXPECT_EQ (log, (Log{ "A:5", "B:5", "C:5", "A:counter 4", "B:counter 4", "C:counter 4", "A:true",
                          "B:true", "C:true", "A:dark", "B:dark", "C:dark", "A:changed", "B:changed",
                          "C:changed", "A:x", "B:x", "C:x" }));
}

// Listeners A, B, C receive value 1 and then value 2; the hooks change the list during the deliveries.
TEST (ListenerList, ChangesDuringADeliveryTakeEffectAsListenersExpect)
{
    // Each case gets a new one, and the hooks capture it by reference. The log is declared first,
    // so it outlives the recorders that write to it.
    struct Fixture
    {
        Log log;
        Recorder a{ "A", log }, b{ "B", log }, c{ "C", log }, d{ "D", log };
        List list;
    };

    struct Case
    {
        const char* what;
        std::function<void (Fixture&)> install;
        Log expected;
    };

    // A removal counts at once, even for a listener whose turn is still to come, while an addition
    // waits for the next delivery: removing C during A:1 leaves no C:1, and adding D during A:1
    // gives D:2 but no D:1. Some hooks run again on value 2, so removing an absent listener or
    // adding a present one must change nothing.
    const std::vector<Case> cases{
        { "a listener removes itself",
          [] (Fixture& f) { f.a.onValue = [&f] (int) { f.list.remove (&f.a); }; },
          { "A:1", "B:1", "C:1", "B:2", "C:2" } },
        { "a listener removes a later one",
          [] (Fixture& f) { f.a.onValue = [&f] (int) { f.list.remove (&f.c); }; },
          { "A:1", "B:1", "A:2", "B:2" } },
        { "a listener removes an earlier one",
          [] (Fixture& f) { f.b.onValue = [&f] (int) { f.list.remove (&f.a); }; },
          { "A:1", "B:1", "C:1", "B:2", "C:2" } },
        { "a listener adds another",
          [] (Fixture& f) { f.a.onValue = [&f] (int) { f.list.add (&f.d); }; },
          { "A:1", "B:1", "C:1", "A:2", "B:2", "C:2", "D:2" } },
        { "a removed listener added again waits for the next delivery",
          [] (Fixture& f)
          {
              f.a.onValue = [&f] (int v)
              {
                  if (v == 1)
                  {
                      // C leaves before its turn and comes back at the end of the list. Being
                      // registered again is not enough to be called in this delivery, so C:1 is
                      // missing.
                      f.list.remove (&f.c);
                      f.list.add (&f.c);
                  }
              };
          },
          { "A:1", "B:1", "A:2", "B:2", "C:2" } },
        { "a listener delivers again, nested",
          [] (Fixture& f)
          {
              f.a.onValue = [&f] (int v)
              {
                  // The check on v ends the recursion, as A also receives the nested 10. The
                  // nested delivery finishes before the outer one moves on, so B:10 and C:10 come
                  // before B:1.
                  if (v == 1)
                      f.list.call (&TestListener::valueChanged, 10);
              };
          },
          { "A:1", "A:10", "B:10", "C:10", "B:1", "C:1", "A:2", "B:2", "C:2" } },
        { "a removal inside a nested delivery holds for the outer one",
          [] (Fixture& f)
          {
              f.a.onValue = [&f] (int v)
              {
                  if (v == 1)
                      f.list.call (&TestListener::valueChanged, 10);
              };
              f.b.onValue = [&f] (int v)
              {
                  // B removes itself when the nested 10 arrives. The outer delivery of 1 has not
                  // reached B yet and must skip it, so C:1 follows C:10 directly.
                  if (v == 10)
                      f.list.remove (&f.b);
              };
          },
          { "A:1", "A:10", "B:10", "C:10", "C:1", "A:2", "C:2" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        Fixture f;
        f.list.add (&f.a);
        f.list.add (&f.b);
        f.list.add (&f.c);
        testCase.install (f);

        f.list.call (&TestListener::valueChanged, 1);
        f.list.call (&TestListener::valueChanged, 2);

        EXPECT_EQ (f.log, testCase.expected);
    }
}

TEST (ListenerList, WorkerCallsAreReplayedInOrderAfterDirectOnes)
{
    Log log;
    Recorder a ("A", log), b ("B", log);
    List list;
    list.add (&a);
    list.add (&b);

    callFromWorker (
        [&]
        {
            list.call (&TestListener::valueChanged, 1);
            list.call (&TestListener::valueChanged, 2);
        });
    // The worker has finished, but the message loop has not run yet.
    EXPECT_TRUE (log.empty());

    // A direct call neither flushes the queue nor waits for it, so 3 overtakes the queued 1 and 2.
    list.call (&TestListener::valueChanged, 3);
    EXPECT_EQ (log, (Log{ "A:3", "B:3" }));

    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return log.size() >= 6; }));
    // Six entries are already there; the extra time lets a surplus delivery show up before the
    // exact comparison.
    tessellon::test::pumpMessages (50);
    EXPECT_EQ (log, (Log{ "A:3", "B:3", "A:1", "B:1", "A:2", "B:2" }));
}

TEST (ListenerList, QueuedCallsCarryTheValuesOfTheMomentOfTheCall)
{
    Log log;
    Recorder a ("A", log);
    List list;
    list.add (&a);

    callFromWorker (
        [&]
        {
            int value = 7;
            list.call (&TestListener::valueChanged, value);
            // The copy has to be made inside call(). By the replay this variable has changed, and
            // the worker's stack is gone.
            value = 8;

            int counter = 1;
            // Even for a non-const reference parameter the listener sees a stored copy, here 1,
            // because the caller's counter no longer exists at replay time.
            list.call (&TestListener::counterChanged, counter);
            counter = 2;

            // A pointer into a buffer that is gone by the replay: the method's parameter type is what
            // gets stored.
            std::string text = "first";
            list.call (&TestListener::nameChanged, text.c_str());
            text = "second, longer than any small-string buffer";

            // With a function object the capture decides what is kept. It is taken by value while
            // value is 8, so the later 9 does not show; a capture by reference would dangle.
            list.call ([value] (TestListener& l) { l.valueChanged (value); });
            value = 9;
        });

    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return log.size() >= 4; }));
    EXPECT_EQ (log, (Log{ "A:7", "A:counter 1", "A:first", "A:8" }));
}

TEST (ListenerList, AReplayReachesTheListenersRegisteredAtReplayTime)
{
    Log log;
    Recorder a ("A", log), b ("B", log);
    List list;
    list.add (&a);

    callFromWorker ([&] { list.call (&TestListener::valueChanged, 1); });
    // A was registered when the call was queued and B was not. The replay looks at the list as it
    // is then, so B alone hears of it.
    list.remove (&a);
    list.add (&b);

    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return !log.empty(); }));
    tessellon::test::pumpMessages (50);
    EXPECT_EQ (log, (Log{ "B:1" }));
}

TEST (ListenerList, ADestroyedListDeliversNothingThatWasQueued)
{
    Log log;
    Recorder a ("A", log);
    auto list = std::make_unique<List>();
    list->add (&a);

    callFromWorker (
        [&]
        {
            list->call (&TestListener::valueChanged, 1);
            list->call (&TestListener::changed);
        });
    // Two calls are still waiting here. A replay that has already been posted must find out that
    // the list is gone instead of using it.
    list.reset();

    tessellon::test::pumpMessages (200);
    EXPECT_TRUE (log.empty());
}

TEST (ListenerList, AListDestroyedByItsListenerStopsTheReplay)
{
    Log log;
    Recorder a ("A", log), b ("B", log);
    auto list = std::make_unique<List>();
    list->add (&a);
    list->add (&b);
    // Destroys the list in the middle of its own delivery. Afterwards neither B's turn nor the
    // second queued call may touch the list, so A:1 stays the only entry. The recorders belong to
    // the test and survive.
    a.onValue = [&] (int) { list.reset(); };

    callFromWorker (
        [&]
        {
            list->call (&TestListener::valueChanged, 1);
            list->call (&TestListener::valueChanged, 2);
        });

    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return list == nullptr; }));
    tessellon::test::pumpMessages (100);
    EXPECT_EQ (log, (Log{ "A:1" }));
}

TEST (ListenerList, ACallQueuedDuringAReplayWaitsForTheNextOne)
{
    Log log;
    Recorder a ("A", log);
    List list;
    list.add (&a);
    a.onValue = [&] (int v)
    {
        // The worker is joined inside the replay, so 99 is queued before 2 has been delivered and
        // still has to come after it. If the replay held a lock that queuing needs, this join
        // would never return.
        if (v == 1)
            callFromWorker ([&] { list.call (&TestListener::valueChanged, 99); });
    };

    callFromWorker (
        [&]
        {
            list.call (&TestListener::valueChanged, 1);
            list.call (&TestListener::valueChanged, 2);
        });

    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return log.size() >= 3; }));
    EXPECT_EQ (log, (Log{ "A:1", "A:2", "A:99" }));
}

TEST (ListenerList, AThreadHoldingTheMessageManagerLockDeliversAtOnce)
{
    Log log;
    Recorder a ("A", log);
    List list;
    list.add (&a);

    std::atomic<bool> done{ false }, gained{ false };
    size_t deliveredBeforeReturn = 0;

    std::thread worker (
        [&]
        {
            const juce::MessageManagerLock lock;
            gained = lock.lockWasGained();
            list.call (&TestListener::valueChanged, 5);
            // Read while the lock is still held, so a count of 1 means that call() itself made the
            // delivery before it returned.
            deliveredBeforeReturn = log.size();
            done = true;
        });

    // The loop has to run before the join: the message thread grants the lock from its loop, and
    // joining first would leave the two threads waiting for each other.
    const auto finished = tessellon::test::runMessageLoopUntil ([&] { return done.load(); });
    // Joined before the assertions, because a failed ASSERT leaves the test and destroying a
    // joinable std::thread ends the process.
    worker.join();
    ASSERT_TRUE (finished);
    ASSERT_TRUE (gained);
    EXPECT_EQ (deliveredBeforeReturn, 1u);
    EXPECT_EQ (log, (Log{ "A:5" }));
}

TEST (ListenerList, ConcurrentWorkersKeepEachThreadsOrder)
{
    struct Counter : TestListener
    {
        void valueChanged (const int& value) override
        {
            EXPECT_TRUE (onMessageThread());
            // The value carries both numbers: 2017 is call 17 of thread 2. A thread not seen
            // before starts at 0, since std::map creates missing entries as zero.
            const auto thread = value / 1000, sequence = value % 1000;
            EXPECT_EQ (sequence, next[thread]) << "thread " << thread;
            next[thread] = sequence + 1;
            ++received;
        }
        void counterChanged (int&) override {}
        void flagChanged (bool) override {}
        void shadeChanged (Shade) override {}
        void nameChanged (const juce::String&) override {}
        void changed() override {}

        // Neither member needs a lock, because deliveries happen on the message thread and the
        // test reads them there too.
        std::map<int, int> next;
        int received = 0;
    };

    // callsPerThread must not exceed 1000, or the values of neighbouring threads would overlap.
    constexpr int numThreads = 4, callsPerThread = 300;
    Counter counter;
    List list;
    list.add (&counter);

    std::atomic<int> finishedThreads{ 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < numThreads; ++t)
        workers.emplace_back (
            [&, t]
            {
                for (int i = 0; i < callsPerThread; ++i)
                    list.call (&TestListener::valueChanged, t * 1000 + i);
                // Raised after a worker's last call, so once all four have done this nothing more
                // will be queued.
                ++finishedThreads;
            });

    // Replays run while the workers are still queuing.
    const auto allReceived = tessellon::test::runMessageLoopUntil (
        [&] { return finishedThreads == numThreads && counter.received == numThreads * callsPerThread; },
        10000);
    // Joined even if the wait timed out, as the workers refer to locals of this test.
    for (auto& w : workers)
        w.join();

    EXPECT_TRUE (allReceived);
    EXPECT_EQ (counter.received, numThreads * callsPerThread);
}
