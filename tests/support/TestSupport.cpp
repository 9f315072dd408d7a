/*
 * Helpers that let tests wait for messages or worker threads, read this process's state from
 * Linux's /proc, and make files to load. Both waits poll a condition against a deadline, but only
 * runMessageLoopUntil dispatches messages, and pumpMessages is built on it. Temporary folders lie
 * under HOME, which the test's main function points at a fresh folder before any test runs.
 */
#include "support/TestSupport.h"

#include <cmath>
#include <cstdio>

#include <sys/syscall.h>
#include <unistd.h>

#include <sys/stat.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of the Linux message loop; runDispatchLoopUntil is only compiled in with modal
// loops, which the plug-in keeps off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tessellon::test
{
int currentThreadId()
{
    return (int)::gettid();
}

bool isWaitingOnALock (int threadId)
{
    // The first field is the number of the system call the thread is blocked in, or "running".
    const auto path = "/proc/self/task/" + std::to_string (threadId) + "/syscall";
    auto* file = std::fopen (path.c_str(), "r");

    if (file == nullptr)
        return false;

    long number = -1;
    // For a running thread the text is no number, so nothing is converted and the answer is false.
    const auto read = std::fscanf (file, "%ld", &number);
    std::fclose (file);
    return read == 1 && number == SYS_futex;
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!condition())
    {
        // Asked once more, since the condition may have come true between the loop's check and the
        // clock reading.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();

        // Sleeps only when the queue was empty, so a backlog is worked off without pauses.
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
    // The clock is the condition, so the time-out is only a backstop: 20 ms ends at about 20, not
    // 1020.
    runMessageLoopUntil ([deadline] { return juce::Time::getMillisecondCounterHiRes() > deadline; },
                         milliseconds + 1000);
}

juce::File writeSine (const juce::File& file, double frequency, int frames, double sampleRate)
{
    file.getParentDirectory().createDirectory();
    // JUCE's output stream appends to an existing file, so old contents must go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream; its destruction on return completes the WAV header.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 24, {}, 0));
    juce::AudioBuffer<float> data (1, frames);
    // At 480 Hz and 48000 frames a second a cycle takes 100 frames, so frame 25 holds the peak,
    // 0.5.
    for (int i = 0; i < frames; ++i)
        data.setSample (
            0, i, 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    writer->writeFromAudioSampleBuffer (data, 0, frames);
    return file;
}

std::int64_t residentBytes()
{
    // The second field of statm counts the resident pages.
    auto* file = std::fopen ("/proc/self/statm", "r");

    if (file == nullptr)
        return 0;

    long long size = 0, resident = 0;
    const auto read = std::fscanf (file, "%lld %lld", &size, &resident);
    std::fclose (file);
    return read == 2 ? (std::int64_t)resident * (std::int64_t)::sysconf (_SC_PAGESIZE) : 0;
}

juce::File getTestHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

NonRegularFiles makeNonRegularFiles (const juce::File& folder, const juce::String& extension)
{
    NonRegularFiles made{ folder.getChildFile ("pipe" + extension), folder.getChildFile ("zero" + extension),
                          folder.getChildFile ("folder" + extension) };

    // mkfifo makes no parent folders and fails on a taken name, so the folder must already exist.
    if (::mkfifo (made.pipe.getFullPathName().toRawUTF8(), 0600) != 0)
        made.pipe = juce::File();

    if (!juce::File ("/dev/zero").createSymbolicLink (made.zeroes, true))
        made.zeroes = juce::File();

    if (!made.folder.createDirectory())
        made.folder = juce::File();

    return made;
}

juce::File makeTempDir()
{
    // Creating the folder at once reserves its name: the next call finds "t" taken and gets "t2".
    auto dir = getTestHome().getChildFile ("tmp").getNonexistentChildFile ("t", {}, false);
    dir.createDirectory();
    return dir;
}
} // namespace tessellon::test
