#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <juce_core/juce_core.h>

#include "kiln/SharedTicker.h"
#include "support/TestSupport.h"

using tessellon::test::runMessageLoopUntil;

// Tickers of different rates keep their own rates on one shared tick: over a stretch each is called
// about as often as its rate asks, never at the fast one's.
TEST (SharedTicker, EachTickerKeepsItsRateOnTheSharedTick)
{
    int fast = 0, slow = 0;
    kiln::SharedTicker fastTicker (50, [&] { ++fast; });
    kiln::SharedTicker slowTicker (10, [&] { ++slow; });
    fastTicker.start();
    slowTicker.start();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return slow >= 4; }, 20000));
    EXPECT_GE (fast, 3 * slow);

    // Only counts are compared: a loaded machine stretches the ticks but keeps their ratio roughly.
    fastTicker.stop();
    const auto stoppedAt = fast;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return slow >= 6; }, 20000));
    EXPECT_EQ (fast, stoppedAt);
    EXPECT_FALSE (fastTicker.isRunning());
    EXPECT_TRUE (slowTicker.isRunning());
}

// A ticker's call may stop or destroy another ticker due on the same tick: that one is not called.
TEST (SharedTicker, ATickerStoppedOrDestroyedDuringATickIsNotCalled)
{
    auto victim = std::make_unique<kiln::SharedTicker> (50, [] { FAIL() << "called after it went"; });
    kiln::SharedTicker stopped (50, [] { FAIL() << "called after it stopped"; });
    int calls = 0;
    kiln::SharedTicker killer (50,
                               [&]
                               {
                                   ++calls;
                                   victim.reset();
                                   stopped.stop();
                               });

    // Started after the others so that all three are due on the same tick and the killer runs last
    // only if the order says so; either way the others are never called once it ran.
    killer.start();
    victim->start();
    stopped.start();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return calls >= 3; }, 20000));
    EXPECT_EQ (victim, nullptr);
}

TEST (SharedTicker, StartsAndStopsFromAnotherThread)
{
    int calls = 0;
    kiln::SharedTicker ticker (50, [&] { ++calls; });
    std::thread ([&] { ticker.start(); }).join();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return calls >= 2; }, 20000));

    std::thread ([&] { ticker.stop(); }).join();
    const auto after = calls;
    tessellon::test::pumpMessages (100);
    EXPECT_EQ (calls, after);
}

// Ticks that come anyway (a window's vertical blank) pace the tickers, each at its own rate; when they
// stop, the shared timer takes over again.
TEST (SharedTicker, OutsideTicksPaceTheTickersUntilTheyStop)
{
    int calls = 0;
    kiln::SharedTicker ticker (20, [&] { ++calls; });
    ticker.start();

    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (juce::Time::getMillisecondCounterHiRes() - start < 1000.0)
    {
        kiln::SharedTicker::externalTick();
        tessellon::test::pumpMessages (5);
    }

    EXPECT_TRUE (kiln::SharedTicker::isPacedExternally());
    EXPECT_GE (calls, 10);
    EXPECT_LE (calls, 30) << "at its own rate, not at the outside ticks'";

    ASSERT_TRUE (runMessageLoopUntil ([] { return !kiln::SharedTicker::isPacedExternally(); }, 5000));
    const auto after = calls;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return calls >= after + 3; }, 5000));
}
