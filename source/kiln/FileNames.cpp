/*
 * Checks outside names before they reach a file and shortens or cleans them for messages.
 */
#include "kiln/FileNames.h"

namespace kiln
{
bool FileNames::isBareName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return false;

    for (const auto c : name)
        if (c < 0x20 || c == 0x7f)
            return false;

    // Counts bytes, not characters: 100 characters of three bytes each are refused.
    return name.getNumBytesAsUTF8() <= 255;
}

juce::String FileNames::listNames (const juce::StringArray& names, int maxNames)
{
    if (names.size() <= maxNames)
        return names.joinIntoString ("\r\n");

    return names.joinIntoString ("\r\n", 0, maxNames) + "\r\n...";
}

juce::String FileNames::describeName (const juce::String& name, const juce::String& fallback)
{
    juce::String shown;

    // Trimming comes first, so a name of blanks alone yields the fallback.
    for (const auto c : name.trim())
        shown += c < 0x20 || c == 0x7f ? (juce::juce_wchar)'?' : c;

    return shown.isNotEmpty() ? shown : fallback;
}
} // namespace kiln
