#include "panels/QVFileNameFilter.h"

#include <locale>
#include <stdexcept>

namespace
{
// Letters and digits are told apart with a fixed UTF-8 locale: the process's own is the "C" locale
// in which the wide-character tests reject every letter outside ASCII, so "é" would be dropped.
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
    juce::String admitted;
    admitted.preallocateBytes (newInput.getNumBytesAsUTF8());

    for (auto p = newInput.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (admits (c))
            admitted << juce::String::charToString (c);
    }

    return admitted;
}
