#pragma once

#include <juce_core/juce_core.h>

namespace kiln
{
// Paths that come from outside (host states, presets, groups, packs, archive entries) are checked as
// text before any juce::File call sees them: the framework's path functions loop for ever on some
// malformed text, and its own containment test recurses once per folder level.
class PathResolver
{
public:
    // Whether the text is a usable path: well-formed UTF-8 with no empty segment ("a//b", a trailing
    // "/"); a leading "/" is allowed, and "/" alone is the root.
    static bool isPathText (const juce::String& path) noexcept;

    // Whether the file lies somewhere below the folder, by their full paths alone, without recursion.
    // A file never lies inside itself.
    static bool isInside (const juce::File& file, const juce::File& folder);

    // The file a relative path names below the root, its "." and ".." steps taken as text first; nothing
    // (a default juce::File) when the text is not a path or the steps would climb out of the root.
    static juce::File resolveBelow (const juce::File& root, const juce::String& relativePath);
};
} // namespace kiln
