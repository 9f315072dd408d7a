#pragma once

#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

namespace tessellon::test
{
// Pumps the message loop until the condition holds or the time-out passes; returns the condition's
// last value. Used wherever a test waits for deliveries that are replayed on the message thread.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// Polls the condition, without running the message loop, until it holds or the time-out passes; for
// waiting on worker threads. Returns the condition's last value.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

// The calling thread's id in the kernel, for isWaitingOnALock.
int currentThreadId();

// True while the thread sleeps in the kernel on a futex: waiting for a lock another thread holds (or on
// a condition). Lets a test wait until a thread has really reached a lock, instead of for a while.
bool isWaitingOnALock (int threadId);

// The resident memory of this process in bytes, as the kernel counts it.
std::int64_t residentBytes();

// Runs whatever is already queued on the message thread, for about the given time.
void pumpMessages (int milliseconds = 20);

// Writes a mono 24-bit WAV of a sine at half scale, making the folder when needed.
juce::File writeSine (const juce::File& file, double frequency, int frames, double sampleRate = 48000.0);

// A fresh folder under the process's temporary HOME, removed when the process ends.
juce::File makeTempDir();

// The temporary HOME of this test process.
juce::File getTestHome();

// Names in the folder that look like files of the extension but are not regular files: a pipe (opening
// it waits for a writer), a link to "/dev/zero" (reading it never ends) and a folder. Empty files when
// one could not be made.
struct NonRegularFiles
{
    juce::File pipe, zeroes, folder;
};

NonRegularFiles makeNonRegularFiles (const juce::File& folder, const juce::String& extension);
} // namespace tessellon::test
