#pragma once

#include <juce_core/juce_core.h>

namespace kiln
{
// Names that come from outside (an archive, a group or preset document) on their way to a file or a
// message.
struct FileNames
{
    // A plain file name: not empty, not "." or "..", no separator or control character, at most 255
    // bytes. Every name taken from outside must be one before it names a file.
    static bool isBareName (const juce::String& name);

    // Names of what could not be installed, one a line for a message: at most maxNames of them, and "..."
    // when there were more.
    static juce::String listNames (const juce::StringArray& names, int maxNames);
    static juce::String listForDetails (const juce::StringArray& names) { return listNames (names, 500); }

    // A name as a message shows it: control characters as "?", and the fallback (an entry's name, say)
    // when there is no name.
    static juce::String describeName (const juce::String& name, const juce::String& fallback);
};
} // namespace kiln
