#include "kiln/XmlReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "kiln/RegularFile.h"
#include "kiln/Utf8Text.h"

namespace kiln
{
namespace
{
using CharPointer = juce::String::CharPointerType;

// Step for step what juce::XmlDocument does with the same text, with the nesting counted instead of
// recursed into. Wherever the parser would report an error, or could go on in a way the scan does not
// follow (unknown entities, an attribute value without quotes), the scan refuses: the parser would not
// have returned such a document anyway.
class DepthScan
{
public:
    DepthScan (CharPointer text, int limitToUse) : input (text), limit (limitToUse) {}

    std::optional<int> run()
    {
        if (input.isEmpty())
            return 0;

        // The header.
        skipNextWhiteSpace();

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return std::nullopt;

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return std::nullopt;

        // The root element: only it is read.
        switch (readElementHead())
        {
            case Head::refused:
                return std::nullopt;
            case Head::opened:
                break;
            case Head::none:
                return 0;
            case Head::closed:
            case Head::endOfData:
                return 1;
        }

        int depth = 1, deepest = 1;

        while (depth > 0)
        {
            const auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            // The parser reports unmatched tags and nests no further.
            if (outOfData)
                return deepest;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    const auto closeTag = input.indexOf ((juce::juce_wchar)'>');

                    // Without a '>' every open element ends here, one after the other.
                    if (closeTag < 0)
                        return deepest;

                    input += closeTag + 1;
                    --depth;
                    continue;
                }

                if (c1 == '!' && juce::CharacterFunctions::compareUpTo (
                                     input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    if (!skipPast ("]]>"))
                        return deepest;

                    continue;
                }

                switch (readElementHead())
                {
                    case Head::refused:
                        return std::nullopt;
                    case Head::endOfData:
                        return deepest;
                    case Head::none:
                        --depth; // the parser leaves the element without its close tag
                        continue;
                    case Head::closed:
                        if (depth + 1 > limit)
                            return std::nullopt;
                        deepest = std::max (deepest, depth + 1);
                        continue;
                    case Head::opened:
                        if (++depth > limit)
                            return std::nullopt;
                        deepest = std::max (deepest, depth);
                        continue;
                }
            }

            // A character block, read from before the white space.
            input = preWhitespaceInput;

            if (!skipText())
                return failed ? std::nullopt : std::optional<int> (deepest);
        }

        return deepest;
    }

private:
    enum class Head
    {
        none,      // no element starts here
        opened,    // "<tag ...>": its children follow
        closed,    // "<tag .../>"
        endOfData, // the text ended inside the tag
        refused
    };

    // As XmlIdentifierChars in the framework.
    static bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        if ((int)c < (int)juce::numElementsInArray (legalChars) * 32)
            return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static CharPointer findEndOfToken (CharPointer p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    // Moves past the next occurrence of the terminator; false when the text holds none.
    bool skipPast (const char* terminator)
    {
        const auto at = input.indexOf (juce::CharPointer_ASCII (terminator));

        if (at < 0)
            return false;

        input += at + (int)std::strlen (terminator);
        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                const auto comment = input[1] == '!' && input[2] == '-' && input[3] == '-';

                if (comment || input[1] == '?')
                {
                    input += comment ? 4 : 2;

                    if (!skipPast (comment ? "-->" : "?>"))
                    {
                        outOfData = true;
                        break;
                    }

                    continue;
                }
            }

            break;
        }
    }

    // The tag and its attributes.
    Head readElementHead()
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return Head::none;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return Head::refused; // no tag name
        }

        if (!noteName (input, endOfToken))
            return Head::refused;

        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Head::closed;
            }

            if (c == '>')
            {
                ++input;
                return Head::opened;
            }

            if (!isIdentifierChar (c))
                return outOfData ? Head::endOfData : Head::refused;

            const auto nameEnd = findEndOfToken (input);

            if (!noteName (input, nameEnd))
                return Head::refused;

            input = nameEnd;
            skipNextWhiteSpace();

            if (readNextChar() != '=')
                return Head::refused;

            skipNextWhiteSpace();
            const auto quote = *input;

            // The parser leaves an unquoted value's element early and reads on as its parent.
            if (quote != '"' && quote != '\'')
                return Head::refused;

            ++input;

            for (;;)
            {
                const auto v = *input;

                if (v == 0)
                    return Head::refused; // unmatched quotes

                if (v == quote)
                {
                    ++input;
                    break;
                }

                if (v == '&')
                {
                    if (!skipEntity())
                        return Head::refused;

                    continue;
                }

                ++input;
            }
        }
    }

    // Text up to the next element or close tag; false when the text ends there (failed tells whether
    // the scan refuses the document).
    bool skipText()
    {
        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (!skipPast ("-->"))
                        return false;

                    continue;
                }

                return true;
            }

            if (c == 0)
                return false;

            if (c == '&')
            {
                if (!skipEntity())
                {
                    failed = true;
                    return false;
                }

                continue;
            }

            ++input;
        }
    }

    // Only the entities the framework writes, in the forms its parser reads without skipping ahead: an
    // unknown name would make it jump to the next ';' wherever that is, and a document type's entities
    // may hold elements.
    bool skipEntity()
    {
        ++input;

        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int)std::strlen (name);

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                return true;
            }
        }

        if (*input != '#')
            return false;

        ++input;

        if (*input == 'x' || *input == 'X')
        {
            ++input;

            for (int numChars = 0; *input != ';'; ++input)
                if (juce::CharacterFunctions::getHexDigitValue (*input) < 0 || ++numChars > 8)
                    return false;

            ++input;
            return true;
        }

        if (*input < '0' || *input > '9')
            return false;

        for (int numChars = 0; *input != ';'; ++input)
            if (*input < '0' || *input > '9' || ++numChars > 12)
                return false;

        ++input;
        return true;
    }

    // Counts the different names; false once there are more than the reader takes.
    bool noteName (CharPointer start, CharPointer end)
    {
        const auto* first = start.getAddress();
        names.emplace (first, (size_t)(end.getAddress() - first));
        return (int)names.size() <= XmlReader::maxNames;
    }

    CharPointer input;
    const int limit;
    bool outOfData = false;
    bool failed = false;
    std::unordered_set<std::string_view> names;
};
} // namespace

std::optional<int> XmlReader::measureDepth (const juce::String& text, int limit)
{
    jassert (Utf8Text::isValid (text));
    return DepthScan (text.getCharPointer(), limit).run();
}

std::unique_ptr<juce::XmlElement> XmlReader::parse (const juce::String& text)
{
    // A string made from unchecked bytes is made well-formed first.
    const auto checked =
        Utf8Text::isValid (text) ? text : Utf8Text::decode (text.toRawUTF8(), std::strlen (text.toRawUTF8()));

    if (!measureDepth (checked).has_value())
        return nullptr;

    return juce::XmlDocument::parse (checked);
}

std::unique_ptr<juce::XmlElement> XmlReader::parse (const void* bytes, size_t numBytes)
{
    const auto* b = static_cast<const unsigned char*> (bytes);

    if (numBytes >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf)
    {
        b += 3;
        numBytes -= 3;
    }

    return parse (Utf8Text::decode (b, numBytes));
}

std::unique_ptr<juce::XmlElement> XmlReader::parseFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto data = RegularFile::load (file, std::min (maxBytes, maxFileBytes));

    if (!data.has_value())
        return nullptr;

    return parse (data->getData(), data->getSize());
}

std::unique_ptr<juce::XmlElement> XmlReader::parseBinaryState (const void* data, int numBytes)
{
    // The framework's wrapping: a magic number, the text's length, the text and a zero byte.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || numBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto declared = (int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declared <= 0)
        return nullptr;

    return parse (juce::addBytesToPointer (data, 8), (size_t)std::min (numBytes - 8, declared));
}
} // namespace kiln
