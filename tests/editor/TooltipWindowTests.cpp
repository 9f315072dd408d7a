#include <gtest/gtest.h>

#include "controls/QVDefaultLAF.h"
#include "editor/QVTooltipWindow.h"

TEST (TooltipWindowHolder, EditorsShareOneWindowThatGoesWithTheLast)
{
    auto first = QVTooltipWindow::getShared();
    auto second = QVTooltipWindow::getShared();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->getParentComponent(), nullptr);
    EXPECT_NE (dynamic_cast<QVDefaultLAF*> (&first->getLookAndFeel()), nullptr);

    const juce::Component::SafePointer<juce::Component> window (first.get());
    first.reset();
    EXPECT_NE (window, nullptr);
    second.reset();
    EXPECT_EQ (window, nullptr);
    EXPECT_TRUE (QVTooltipWindow::getSharedHolder().window.expired());

    // A later editor makes a new one.
    const auto third = QVTooltipWindow::getShared();
    EXPECT_NE (third, nullptr);
}

// The window looks for the component under the pointer only while the pointer is over some editor.
TEST (TooltipWindowHolder, PollsOnlyWhileThePointerIsOverAnEditor)
{
    const auto window = QVTooltipWindow::getShared();
    const int first = 0, second = 0;
    EXPECT_FALSE (window->isPolling());

    window->pointerEntered (&first);
    window->pointerEntered (&second);
    window->pointerEntered (&first); // from one of its components to another
    EXPECT_TRUE (window->isPolling());

    window->pointerLeft (&first);
    EXPECT_TRUE (window->isPolling());
    window->pointerLeft (&second);
    EXPECT_FALSE (window->isPolling());
    window->pointerLeft (&second);
    EXPECT_FALSE (window->isPolling());
}
