#include "controls/QVFileNameFilter.h"

#include <locale>
#include <stdexcept>

namespace
{
// Letters and digits are told apart with a fixed UTF-8 locale: the process's own is the "C" locale, in
// which the wide-character tests (and the framework's, which call them) reject every letter beyond
// ASCII, so "é" would be dropped.
const std::ctype<wchar_t>* wideClassifier()
{
    static const auto* facet = []() -> const std::ctype<wchar_t>*
    {
        try
        {
            static const std::locale utf8 ("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>> (utf8);
        }
        catch (const std::runtime_error&)
        {
            return nullptr;
        }
    }();
    return facet;
}
} // namespace

bool QVFileNameFilter::admits (juce::juce_wchar c) const
{
    if (allowedCharacters.containsChar (c))
        return true;

    if (const auto* facet = wideClassifier())
        return facet->is (std::ctype_base::alnum, (wchar_t)c);

    return juce::CharacterFunctions::isLetterOrDigit (c);
}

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
        const auto c = t.getAndAdvance();

        if (admits (c))
            admitted += juce::String::charToString (c);
    }

    return admitted;
}
