/*
 * Checks the drag scroller without a window: the fixture builds mouse events and hands them
 * straight to the scroller, then reads the viewport's position. A gesture is beginDrag, some
 * mouseDrag calls and usually mouseUp, in that order. Positions are compared right after the
 * calls, before any message runs; the glide after a release needs the message loop, so the test of
 * it pumps messages.
 */
#include <memory>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "kiln/ViewportDragScroller.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
constexpr int startY = 50000;

struct DragScrollerTest : ::testing::Test
{
    DragScrollerTest()
    {
        // Larger than the view in both directions, and the view starts at x 100, so an unwanted
        // sideways scroll would show.
        content.setSize (1000, 100000);
        viewport.setViewedComponent (&content, false);
        viewport.setBounds (0, 0, 200, 300);
        viewport.setViewPosition (100, startY);
    }

    // A press at (50, 100) of the content, drags by the offsets, then the release.
    void drag (kiln::ViewportDragScroller& scroller, std::initializer_list<juce::Point<float>> offsets,
               bool release = true)
    {
        const juce::Point<float> down (50, 100);
        scroller.beginDrag();
        // With no offsets the release falls on the press point, which makes a plain click.
        auto last = down;
        for (const auto offset : offsets)
        {
            last = down + offset;
            scroller.mouseDrag (mouseEvent (content, last, leftButton, down));
        }
        if (release)
            scroller.mouseUp (mouseEvent (content, last, noButton, down));
    }

    int viewY() const { return viewport.getViewPositionY(); }

    juce::Component content;
    juce::Viewport viewport;
};
} // namespace

TEST_F (DragScrollerTest, MovementsUpToEightPixelsAreAClick)
{
    struct Case
    {
        juce::Point<float> offset;
        bool drags;
    };

    // The offset is taken in whole pixels before its length is compared.
    const Case cases[] = {
        { { 0, 8 }, false }, { { 0, -8 }, false }, { { 5, 6 }, false },    { { 5.6f, 5.6f }, true },
        { { 0, 9 }, true },  { { 6, 6 }, true },   { { 8.4f, 0 }, false }, { { -9, 0 }, true },
    };

    // (5.6, 5.6) becomes (6, 6), about 8.5 long, and drags, though unrounded it is only about 7.9;
    // (8.4, 0) becomes (8, 0) and stays a click.
    for (const auto& c : cases)
    {
        // A scroller for each case, so no drag or glide carries over from the one before.
        kiln::ViewportDragScroller scroller (&viewport);
        viewport.setViewPosition (100, startY);
        drag (scroller, { c.offset });
        EXPECT_EQ (scroller.hasDragged, c.drags) << c.offset.toString();
        // A pointer moving down lowers the view position: 9 down gives 49991. (-9, 0) counts as a
        // drag yet leaves the height alone.
        EXPECT_EQ (viewY(), startY - (c.drags ? juce::roundToInt (c.offset.y) : 0)) << c.offset.toString();
        EXPECT_EQ (viewport.getViewPositionX(), 100);
    }
}

TEST_F (DragScrollerTest, TheContentFollowsThePointer)
{
    kiln::ViewportDragScroller scroller (&viewport);
    EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

    drag (scroller, { { 0, 20 }, { 0, 60 }, { 30, 100 } }, false);
    // Offsets count from the press and do not add up: the view has moved by 100, not by 20 + 60 +
    // 100.
    EXPECT_EQ (viewY(), startY - 100); // only the vertical part scrolls
    EXPECT_EQ (viewport.getViewPositionX(), 100);
    drag (scroller, {}, true);
    EXPECT_FALSE (scroller.hasDragged); // until the next press

    drag (scroller, { { 0, -50 } });
    EXPECT_TRUE (scroller.hasDragged);
    // The second drag goes on from where the first left the view: 49900 + 50 = 49950.
    EXPECT_EQ (viewY(), startY - 100 + 50);
}

TEST_F (DragScrollerTest, ANewPressStopsAGlide)
{
    kiln::ViewportDragScroller scroller (&viewport);
    drag (scroller, { { 0, 20 }, { 0, 60 }, { 0, 100 } });
    EXPECT_TRUE (scroller.hasDragged);

    // The quick release glides on in the same direction.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return viewY() < startY - 110; }, 3000));

    scroller.beginDrag();
    // Read straight after the press with no messages between, so any further glide step would show
    // as a difference.
    const auto stoppedAt = viewY();
    pumpMessages (200);
    EXPECT_EQ (viewY(), stoppedAt);
    scroller.mouseUp (mouseEvent (content, { 50, 100 }, noButton));
}

TEST_F (DragScrollerTest, OtherInputSourcesAreIgnored)
{
    // A scroller that follows source 1 takes none of the mouse's (source 0) events.
    kiln::ViewportDragScroller scroller (&viewport, 1);
    drag (scroller, { { 0, 40 }, { 0, 100 } });
    EXPECT_FALSE (scroller.hasDragged);
    EXPECT_EQ (viewY(), startY);
}
