#pragma once

#include <memory>
#include "kiln/RegularFile.h"
#include "sampler/PriorityInheritanceMutex.h"

#include <juce_core/juce_core.h>

// One open file stream and the mutex that serialises its use: every user seeks before it reads, so
// any number of views can take turns on it.
struct LockedStream
{
    PriorityInheritanceMutex mutex;
    std::unique_ptr<juce::FileInputStream> stream; // none when the file could not be opened

    LockedStream() = default;

    explicit LockedStream (const juce::File& file) { open (file); }

    // Only a regular file: opening a pipe waits for a writer, and a folder or a device reads nothing
    // or never ends.
    void open (const juce::File& file)
    {
        if (!kiln::RegularFile::isRegularFile (file))
            return;

        auto opened = std::make_unique<juce::FileInputStream> (file);

        if (opened->openedOk())
            stream = std::move (opened);
    }

    JUCE_DECLARE_NON_COPYABLE (LockedStream)
};
