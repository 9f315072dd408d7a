#include "browser/QVPresetBrowser.h"

int QVPresetBrowser::findAdjacentRow (const juce::StringArray& rowIds, const juce::String& loadedId, int step)
{
    const auto count = rowIds.size();

    if (count == 0)
        return -1;

    // Ids compare exactly, as the library hands them out.
    const auto current = rowIds.indexOf (loadedId, false);

    if (current < 0)
        return 0;

    return ((current + step) % count + count) % count;
}
