/*
 * Filters entered text one character at a time and in order, so a rejected character is left out
 * without refusing the rest.
 */
#include "panels/QVFileNameFilter.h"

juce::String QVFileNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return filter (newInput);
}

juce::String QVFileNameFilter::filter (const juce::String& text) const
{
    juce::String admitted;
    admitted.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto t = text.getCharPointer(); !t.isEmpty();)
    {
        // Steps by whole characters, not bytes. "Mix/1" comes out as "Mix1".
        const auto c = t.getAndAdvance();

        if (juce::CharacterFunctions::isLetterOrDigit (c) || allowedCharacters.containsChar (c))
            admitted += juce::String::charToString (c);
    }

    return admitted;
}
