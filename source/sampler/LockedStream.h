#pragma once

#include <memory>
#include "sampler/PriorityInheritanceMutex.h"

#include <juce_core/juce_core.h>

// One open file stream and the mutex that serialises its use: every user seeks before it reads, so
// any number of views can take turns on it.
struct LockedStream
{
    PriorityInheritanceMutex mutex;
    std::unique_ptr<juce::FileInputStream> stream; // none when the file could not be opened

    LockedStream() = default;

    explicit LockedStream (const juce::File& file)
    {
        auto opened = std::make_unique<juce::FileInputStream> (file);

        if (opened->openedOk())
            stream = std::move (opened);
    }

    JUCE_DECLARE_NON_COPYABLE (LockedStream)
};
