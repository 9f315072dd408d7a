#pragma once

#include <juce_core/juce_core.h>

// Random names for new presets, patterns and groups, drawn from the embedded phrase list.
class QVResources
{
public:
    // One line of the phrase list, any line with equal chance (the first and last included). Empty
    // when the list has no lines. Message thread only: the list's stream is shared without a lock.
    static juce::String getRandomPhrase();
};
