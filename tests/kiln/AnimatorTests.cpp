/*
 * Drives the shared animator tick by tick, mostly by calling timerCallback() by hand so that the
 * counts are exact, and once with the real timer. A test holds the instance from getInstance()
 * while it registers functions for components with animate(). Probe supplies functions that count
 * their calls and shows, through a weak pointer, when the animator has let go of them. The
 * functions refer to locals of the test, so an animation must not be left to tick once those
 * locals are gone.
 */
#include <gtest/gtest.h>

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/Animator.h"
#include "support/TestSupport.h"

namespace
{
// Counts calls; `alive` expires when the function object holding it is destroyed.
struct Probe
{
    int calls = 0;
    std::weak_ptr<int> alive;

    kiln::Animator::Function make (bool keepGoing = true)
    {
        // After make() returns, the token is owned by the closure and its copies alone, so alive
        // expires when the last copy goes and not before.
        auto token = std::make_shared<int> (0);
        alive = token;
        // The closure points back at this Probe, which must therefore stay in place and outlive
        // any tick that can still call it.
        return [this, token, keepGoing]
        {
            ++calls;
            return keepGoing;
        };
    }
};
} // namespace

TEST (Animator, OneInstanceWhileHeldAndANewOneAfterwards)
{
    std::weak_ptr<kiln::Animator> first;
    {
        auto a = kiln::Animator::getInstance();
        auto b = kiln::Animator::getInstance();
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (a, b);
        // Just a weak reference leaves the scope, so expired() below shows that no hidden owner
        // keeps the instance alive once its users are gone.
        first = a;
    }
    EXPECT_TRUE (first.expired());
    EXPECT_NE (kiln::Animator::getInstance(), nullptr);
}

TEST (Animator, ReplacedAndStoppedFunctionsAreNeverCalled)
{
    auto animator = kiln::Animator::getInstance();
    juce::Component a, b;
    Probe oldA, newA, onB;

    animator->animate (&a, oldA.make());
    animator->animate (&a, newA.make());
    EXPECT_TRUE (oldA.alive.expired()) << "the replaced function is destroyed at once";
    animator->animate (&b, onB.make());

    animator->timerCallback();
    animator->timerCallback();
    EXPECT_EQ (oldA.calls, 0);
    EXPECT_EQ (newA.calls, 2);
    EXPECT_EQ (onB.calls, 2) << "both components run on every tick";

    juce::Component neverAnimated;
    // Stopping a component that was never registered must leave the others alone: newA still goes
    // from 2 to 3 on the next tick.
    animator->stopAnimation (&neverAnimated);
    animator->stopAnimation (&b);
    EXPECT_TRUE (onB.alive.expired());
    animator->timerCallback();
    EXPECT_EQ (newA.calls, 3);
    EXPECT_EQ (onB.calls, 2);
    animator->stopAnimation (&a);
}

TEST (Animator, FinishedDeletedAndNullEntriesAreDropped)
{
    auto animator = kiln::Animator::getInstance();
    auto doomed = std::make_unique<juce::Component>();
    juce::Component once;
    Probe onDoomed, onOnce, onNull;

    animator->animate (doomed.get(), onDoomed.make());
    animator->animate (&once, onOnce.make (false));
    animator->animate (nullptr, onNull.make());
    doomed.reset();

    // Three ticks, so that an entry kept after returning false would show as 3 calls in onOnce
    // instead of 1.
    for (int i = 0; i < 3; ++i)
        animator->timerCallback();

    EXPECT_EQ (onDoomed.calls, 0);
    EXPECT_TRUE (onDoomed.alive.expired());
    EXPECT_EQ (onOnce.calls, 1) << "a function that returns false runs exactly once";
    EXPECT_TRUE (onOnce.alive.expired());
    EXPECT_EQ (onNull.calls, 0);
    EXPECT_TRUE (onNull.alive.expired());
}

TEST (Animator, FunctionsMayChangeAnimationsWhileTheyRun)
{
    auto animator = kiln::Animator::getInstance();
    juce::Component self, other;
    Probe firstOther, onOther, replacement;
    int selfCalls = 0;
    animator->animate (&other, firstOther.make());

    // A blink restarted from inside its own tick, and a new animation started from a running one.
    animator->animate (&self,
                       [&]
                       {
                           ++selfCalls;
                           // This stops the function that is running at this moment, while the
                           // lines below still use its captures. The animator has to keep the
                           // function object alive until it returns.
                           animator->stopAnimation (&self);
                           animator->animate (&self, replacement.make());
                           animator->animate (&other, onOther.make());
                           // This result belongs to a function that has already been replaced, so
                           // it must neither bring that function back nor affect the replacement.
                           return true;
                       });

    animator->timerCallback();
    EXPECT_EQ (selfCalls, 1);
    EXPECT_EQ (replacement.calls, 0) << "added during the tick: runs from the next one";
    EXPECT_EQ (onOther.calls, 0);
    EXPECT_LE (firstOther.calls, 1) << "called only if its turn came before it was replaced";
    EXPECT_TRUE (firstOther.alive.expired());

    animator->timerCallback();
    EXPECT_EQ (selfCalls, 1) << "the replaced function is not kept";
    EXPECT_EQ (replacement.calls, 1);
    EXPECT_EQ (onOther.calls, 1);

    // This one stops itself without a successor and still returns true. The ticks below compare no
    // counts; they run the case of an entry that vanishes during its own call.
    animator->animate (&self,
                       [&]
                       {
                           animator->stopAnimation (&self);
                           return true;
                       });
    animator->timerCallback();
    animator->timerCallback();
    animator->stopAnimation (&other);
}

TEST (Animator, TimerRunsABlinkForTwentyTicksThenStops)
{
    auto animator = kiln::Animator::getInstance();
    juce::Component selector;
    juce::Component::SafePointer<juce::Component> target (&selector);
    int countdown = 20, ticks = 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    animator->animate (&selector,
                       [&]
                       {
                           if (target == nullptr)
                               return false;
                           ++ticks;
                           --countdown;
                           // The twentieth call takes countdown from 1 to 0 and returns false, so
                           // it is counted and is also the last.
                           return countdown > 0;
                       });

    EXPECT_TRUE (animator->isTicking());
    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return countdown == 0; }, 5000));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // Runs the loop past the end, so that a twenty-first call would show up in ticks.
    tessellon::test::pumpMessages (100);

    EXPECT_EQ (ticks, 20);
    EXPECT_GE (elapsed, 300.0) << "20 ticks at 50 Hz take about 400 ms";

    // With nothing left to animate the timer stops, and the next animation starts it again.
    EXPECT_FALSE (animator->isTicking());
    animator->animate (&selector, [] { return true; });
    EXPECT_TRUE (animator->isTicking());
    animator->stopAnimation (&selector);
    EXPECT_FALSE (animator->isTicking());
}
