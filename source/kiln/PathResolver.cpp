/*
 * Treats paths as text and settles containment by comparing names, with isPathText as the gate in
 * front of everything else. resolveBelow passes both root and relative path through it, folds the
 * steps into a list of names and leaves the final verdict to isInside, which checks its own two
 * paths again.
 */
#include "kiln/PathResolver.h"

#include "kiln/Utf8Text.h"

namespace kiln
{
bool PathResolver::isPathText (const juce::String& path) noexcept
{
    if (path.isEmpty() || !Utf8Text::isValid (path))
        return false;

    // Byte-wise: in well-formed UTF-8 a '/' byte is always the character itself.
    const auto* raw = path.toRawUTF8();

    if (raw[0] == '/' && raw[1] == 0)
        return true; // the root

    // The leading '/' is skipped so that it does not count as an empty segment. For "a/" the
    // second round starts on the terminating zero, so p == segmentStart and the text is refused.
    for (const char* p = *raw == '/' ? raw + 1 : raw;; ++p)
    {
        const auto* segmentStart = p;

        while (*p != 0 && *p != '/')
            ++p;

        if (p == segmentStart)
            return false;

        if (*p == 0)
            return true;
    }
}

bool PathResolver::isInside (const juce::File& file, const juce::File& folder)
{
    const auto filePath = file.getFullPathName();
    auto folderPath = folder.getFullPathName();

    if (folderPath.isEmpty() || !isPathText (filePath) || !isPathText (folderPath))
        return false;

    // The closing '/' makes the prefix end on a whole name: without it "/a/bc" would pass as
    // inside "/a/b".
    if (!folderPath.endsWithChar ('/'))
        folderPath += "/";

    return filePath.length() > folderPath.length() && filePath.startsWith (folderPath);
}

juce::File PathResolver::resolveBelow (const juce::File& root, const juce::String& relativePath)
{
    const auto rootPath = root.getFullPathName();

    if (!isPathText (relativePath) || relativePath.startsWithChar ('/') || !isPathText (rootPath) ||
        !rootPath.startsWithChar ('/'))
        return {};

    juce::StringArray elements;

    // The root's own names go through the list too, so ".." may step above the root and come back.
    // With root "/a/b", "../b/c" gives "/a/b/c" and passes, while "../c" gives "/a/c", which
    // isInside refuses.
    for (const auto& element : juce::StringArray::fromTokens (rootPath + "/" + relativePath, "/", {}))
    {
        if (element.isEmpty() || element == ".")
            continue;

        if (element == "..")
        {
            if (elements.isEmpty())
                return {};

            elements.remove (elements.size() - 1);
            continue;
        }

        elements.add (element);
    }

    const juce::File resolved ("/" + elements.joinIntoString ("/"));

    if (!isInside (resolved, root))
        return {};

    return resolved;
}
} // namespace kiln
