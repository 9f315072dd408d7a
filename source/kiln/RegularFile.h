#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace kiln
{
// The one way documents and samples are opened by name. A path from a host state, a preset or a link
// may name a folder, a pipe or a device: opening a pipe waits for a writer that never comes, and
// reading "/dev/zero" never ends. Only regular files (reached through links or not) are read.
class RegularFile
{
public:
    // Whether the path leads to a regular file.
    static bool isRegularFile (const juce::File& file);

    // The whole file, or nothing when it is not a regular file, cannot be read or holds more than
    // maxBytes. Opening never blocks, even when the name was swapped for a pipe after a check.
    static std::optional<juce::MemoryBlock> load (const juce::File& file, juce::int64 maxBytes);
};
} // namespace kiln
