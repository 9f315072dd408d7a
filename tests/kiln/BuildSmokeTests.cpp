#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <juce_events/juce_events.h>

// The harness itself: each process runs with a HOME of its own, and the message loop helper
// really delivers what was posted.
TEST (TestHarness, HomeIsAFreshTemporaryFolder)
{
    const auto home = tessellon::test::getTestHome();
    EXPECT_TRUE (home.isDirectory());
    EXPECT_TRUE (home.getFileName().startsWith ("tessellon-test-"));
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
}

TEST (TestHarness, MessageLoopDeliversAsyncCalls)
{
    bool delivered = false;
    juce::MessageManager::callAsync ([&] { delivered = true; });
    EXPECT_FALSE (delivered);
    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return delivered; }, 2000));
}
