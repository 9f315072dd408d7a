// The drag scroller and the showing timer with a real window on a virtual display. Each test starts an X
// server of its own; the checks run in a child process of the test program that connects to it.

#include <memory>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "FakePointer.h"
#include "kiln/LiveAnimation.h"
#include "kiln/TimerWhileShowing.h"
#include "kiln/ViewportDragScroller.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
// The content is 100000 high and the view 300, so a start at 50000 leaves room for a drag and a
// glide either way without meeting an end.
constexpr int startY = 50000;

// As an application's main window is put on the desktop.
constexpr int windowStyle =
    juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;

// A tall list whose presses start the scroller's drag and whose release reads it, as a user's list does.
struct ListContent : juce::Component
{
    // The list itself tells the scroller of a press; the pointer is used unchecked, so it must be
    // set before the first press arrives.
    void mouseDown (const juce::MouseEvent&) override
    {
        ++presses;
        scroller->beginDrag();
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        ++releases;
        // The flag outlives the release and is reset by the next beginDrag, so here it still tells
        // a drag from a click.
        dragged = scroller->hasDragged;
    }

    // Not owned; the test points it at another scroller for the second press and back again before
    // that one is destroyed.
    kiln::ViewportDragScroller* scroller = nullptr;
    int presses = 0;
    int releases = 0;
    bool dragged = false;
};

struct Window
{
    Window()
    {
        top.setBounds (100, 100, 300, 300);
        top.addAndMakeVisible (viewport);
        viewport.setBounds (0, 0, 300, 300);
        content.setSize (300, 100000);
        // False leaves the content's ownership here: it is a member, and a viewport that deleted
        // it would free it a second time.
        viewport.setViewedComponent (&content, false);
        top.addToDesktop (windowStyle);
        top.setVisible (true);
        top.toFront (false);
    }

    // The window leaves the desktop while the viewport and the content still exist; the members go
    // afterwards, the content first and the top component last.
    ~Window() { top.removeFromDesktop(); }

    juce::Component top;
    juce::Viewport viewport;
    ListContent content;
};

// Presses, moves and releases go through the X server and come back as messages, so each step
// waits in the message loop for its effect before the next one is sent. It ends in checksPassed
// and never returns to its caller.
[[noreturn]] void dragAListOnTheScreen()
{
    FakePointer::letErrorsOfAMissingWindowManagerPass();
    FakePointer pointer;
    require (pointer.isOpen(), "the display's test extension");

    Window window;
    kiln::ViewportDragScroller scroller (&window.viewport);
    window.content.scroller = &scroller;
    window.viewport.setViewPosition (0, startY);
    pumpMessages (300); // the server maps the window

    auto& viewport = window.viewport;
    // Screen positions: with the window at (100, 100) this is (150, 50) inside it, and 100 pixels
    // further down is (150, 150), still well inside the 300 by 300 window.
    const auto x = 250, y = 150;
    pointer.moveTo (x, y);
    pointer.pressLeft (true);
    require (runMessageLoopUntil ([&] { return window.content.presses == 1; }), "the press reaches the list");

    // The first step of 10 is already more than the eight pixels of a click, so the view moves
    // from the start: 49990 after it, 49900 after the last. Waiting at each step checks the
    // position for that step and not just the final one.
    for (int dy = 10; dy <= 100; dy += 10)
    {
        pointer.moveTo (x, y + dy);
        require (runMessageLoopUntil ([&] { return viewport.getViewPositionY() == startY - dy; }, 3000),
                 "the list follows the pointer to " + juce::String (dy) + ", at " +
                     juce::String (startY - viewport.getViewPositionY()));
    }

    require (releaseReaches (pointer, { x, y + 100 }), "the framework takes the release in");
    require (runMessageLoopUntil ([&] { return window.content.releases == 1; }),
             "the release reaches the list");
    require (window.content.dragged, "a drag, not a click");
    // Not an equality, because the glide may already have moved the view below 49900 by the time
    // this is read.
    require (viewport.getViewPositionY() <= startY - 100, "the glide goes on the same way");

    // A scroller destroyed in the middle of a drag leaves the desktop's listeners: the drag that goes on
    // reaches nobody.
    {
        auto passing = std::make_unique<kiln::ViewportDragScroller> (&viewport);
        window.content.scroller = passing.get();
        pointer.moveTo (x, y);
        pointer.pressLeft (true);
        // The press must have reached the passing scroller before the block ends, or it would be
        // destroyed with no drag begun.
        require (runMessageLoopUntil ([&] { return window.content.presses == 2; }), "the second press");
        // Set back while the passing scroller still lives: the list's mouseUp reads hasDragged
        // through this pointer after the block has destroyed it.
        window.content.scroller = &scroller;
    }
    pointer.moveTo (x, y + 50);
    // Gives the move, made with the button still down, time to arrive; a listener left behind
    // would be called on a destroyed object here.
    pumpMessages (100);
    require (releaseReaches (pointer, { x, y + 50 }), "the framework takes the second release in");
    require (runMessageLoopUntil ([&] { return window.content.releases == 2; }), "the second release");

    checksPassed();
}

// Walks one component through the ways of being shown or not: no window, hidden window, hidden
// parent, window off the desktop, removed from its parent. Most changes are checked at once,
// without running messages, so the timer has to follow them synchronously.
[[noreturn]] void timerRunsWhileShowing()
{
    FakePointer::letErrorsOfAMissingWindowManagerPass();
    juce::Component top, page, meter;
    int ticks = 0;
    kiln::TimerWhileShowing timer (meter, 50, [&] { ++ticks; });
    require (!timer.isRunning(), "off-screen: no timer");

    page.addAndMakeVisible (meter);
    top.addAndMakeVisible (page);
    top.setBounds (100, 100, 200, 200);
    top.addToDesktop (windowStyle);
    require (!timer.isRunning(), "a hidden window: no timer");

    top.setVisible (true);
    require (timer.isRunning(), "showing: the timer runs");
    require (runMessageLoopUntil ([&] { return ticks >= 3; }), "and ticks");

    page.setVisible (false);
    require (!timer.isRunning(), "a hidden parent stops it");
    page.setVisible (true);
    require (timer.isRunning(), "shown again");

    top.removeFromDesktop();
    // Taken before messages run again, so a tick delivered while the timer is still noticing the
    // change would be counted and fail the check below.
    const auto ticksBefore = ticks;
    require (runMessageLoopUntil ([&] { return !timer.isRunning(); }), "off the desktop");
    require (ticks == ticksBefore, "no tick off the desktop");
    top.addToDesktop (windowStyle);
    require (timer.isRunning(), "back on it");

    page.removeChildComponent (&meter);
    require (!timer.isRunning(), "taken out of the window");
    top.removeFromDesktop();

    checksPassed();
}
// A display of values that move runs on every frame while they move, and otherwise looks a few times a
// second until they move again.
[[noreturn]] void liveAnimationFollowsOnlyMovingValues()
{
    FakePointer::letErrorsOfAMissingWindowManagerPass();
    juce::Component top;
    bool moving = true;
    int refreshes = 0;
    // The callback's result steers the animation: true keeps it on every frame, false drops it to
    // the occasional looks.
    kiln::LiveAnimation frames (top,
                                [&]
                                {
                                    ++refreshes;
                                    return moving;
                                });

    top.setBounds (100, 100, 200, 200);
    top.addToDesktop (windowStyle);
    top.setVisible (true);
    frames.start();
    require (frames.isAnimating(), "moving: every frame");
    require (runMessageLoopUntil ([&] { return refreshes >= 10; }, 3000), "and refreshes");

    moving = false;
    require (runMessageLoopUntil ([&] { return !frames.isAnimating(); }, 3000), "still: frames stop");
    const auto still = refreshes;
    pumpMessages (1000);
    // The bounds are wide because a busy machine shifts the looks: at least two in the second, at
    // most twice the nominal rate.
    require (refreshes - still >= 2 && refreshes - still <= 2 * kiln::LiveAnimation::idleLooksHz,
             "a few looks a second");

    // Nobody tells the animation of this; the next idle look gets true from the callback and
    // brings the frames back.
    moving = true;
    require (runMessageLoopUntil ([&] { return frames.isAnimating(); }, 3000), "moving again: frames again");

    // The values still count as moving here, so it is the hiding alone that stops the frames.
    top.setVisible (false);
    require (runMessageLoopUntil ([&] { return !frames.isAnimating(); }, 3000), "hidden: frames stop");
    const auto hidden = refreshes;
    pumpMessages (500);
    require (refreshes == hidden, "and nothing looks while hidden");

    frames.stop();
    top.removeFromDesktop();
    checksPassed();
}
} // namespace

// Adds nothing to its base; it gives these tests a suite name of their own.
class OnScreen : public OnVirtualDisplay
{
};

TEST_F (OnScreen, AListScrollsWithARealDrag)
{
    runOnDisplay (dragAListOnTheScreen);
}

TEST_F (OnScreen, ATimerRunsOnlyWhileItsComponentShows)
{
    runOnDisplay (timerRunsWhileShowing);
}

TEST_F (OnScreen, ALiveAnimationRunsEveryFrameOnlyWhileItsValuesMove)
{
    runOnDisplay (liveAnimationFollowsOnlyMovingValues);
}
