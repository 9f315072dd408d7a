#include "support/TestSupport.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of the Linux message loop; runDispatchLoopUntil is only compiled in with modal
// loops, which the plug-in keeps off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tessellon::test
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();

        juce::Thread::sleep (1);
    }
    return true;
}

void pumpMessages (int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    runMessageLoopUntil ([deadline] { return juce::Time::getMillisecondCounterHiRes() > deadline; },
                         milliseconds + 1000);
}

juce::File getTestHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

juce::File makeTempDir()
{
    auto dir = getTestHome().getChildFile ("tmp").getNonexistentChildFile ("t", {}, false);
    dir.createDirectory();
    return dir;
}
} // namespace tessellon::test
