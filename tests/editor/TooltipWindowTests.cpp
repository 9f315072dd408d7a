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
