#include "library/QVPresetFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "groups/QVGroupManager.h"
#include "kiln/RegularFile.h"
#include "kiln/Utf8Text.h"
#include "kiln/XmlReader.h"

namespace
{
// Whether the document goes on to the end of its root element. The framework's parser, and so the
// checked reader, takes a document that stops inside an element or a closing tag for a whole one, so a
// preset cut short (a copy broken off, a disk that ran full under another program) would load as part
// of a sound.
bool endsWithItsRoot (std::string_view text, const juce::XmlElement& root)
{
    const auto trimEnd = [&text]
    {
        while (!text.empty() && (std::isspace ((unsigned char)text.back()) != 0 || text.back() == 0))
            text.remove_suffix (1);
    };

    trimEnd();

    // Comments after the root are allowed.
    while (text.size() >= 3 && text.substr (text.size() - 3) == "-->" &&
           text.rfind ("<!--") != std::string_view::npos)
    {
        text = text.substr (0, text.rfind ("<!--"));
        trimEnd();
    }

    const auto endsWith = [&text] (std::string_view end)
    { return text.size() >= end.size() && text.substr (text.size() - end.size()) == end; };

    if (endsWith ("/>") && root.getFirstChildElement() == nullptr && root.getAllSubText().isEmpty())
        return true;

    const auto closing = text.rfind ("</");

    if (!endsWith (">") || closing == std::string_view::npos)
        return false;

    auto name = text.substr (closing + 2, text.size() - closing - 3);

    while (!name.empty() && std::isspace ((unsigned char)name.back()) != 0)
        name.remove_suffix (1);

    return name == std::string_view (root.getTagName().toRawUTF8());
}

// Every preset and group document is read here, through the program's checked reader.
std::unique_ptr<juce::XmlElement> parseDocumentFile (const juce::File& file)
{
    const auto data = kiln::RegularFile::load (file, kiln::XmlReader::maxFileBytes);

    if (!data.has_value())
        return nullptr;

    auto root = kiln::XmlReader::parse (data->getData(), data->getSize());

    if (root == nullptr ||
        !endsWithItsRoot (std::string_view (static_cast<const char*> (data->getData()), data->getSize()),
                          *root))
        return nullptr;

    return root;
}

// Only the opening element of a text that holds nothing else: nothing nests, so the framework's parser
// reads it as it is.
std::unique_ptr<juce::XmlElement> parseOpeningElement (const juce::String& text)
{
    return juce::XmlDocument (text).getDocumentElement (true);
}

enum class Scan
{
    complete,
    needMore,
    refused
};

// Finds the end of the root element's opening tag: past the byte-order mark, the declaration,
// comments and white space. A document type is refused: its entities would reach into the elements.
Scan findEndOfOpeningTag (const char* data, size_t size, size_t& end)
{
    size_t pos = 0;

    if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
        pos = 3;

    const auto startsWith = [&] (const char* text)
    {
        const auto length = std::strlen (text);
        return size - pos >= length && std::memcmp (data + pos, text, length) == 0;
    };

    const auto skipPast = [&] (const char* terminator)
    {
        const auto length = std::strlen (terminator);

        for (auto i = pos; i + length <= size; ++i)
        {
            if (std::memcmp (data + i, terminator, length) == 0)
            {
                pos = i + length;
                return true;
            }
        }

        return false;
    };

    for (;;)
    {
        while (pos < size &&
               juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char)data[pos]))
            ++pos;

        if (size - pos < 4)
            return Scan::needMore;

        if (startsWith ("<?"))
        {
            if (!skipPast ("?>"))
                return Scan::needMore;
        }
        else if (startsWith ("<!--"))
        {
            if (!skipPast ("-->"))
                return Scan::needMore;
        }
        else if (data[pos] == '<' && data[pos + 1] != '!' && data[pos + 1] != '/')
        {
            char quote = 0;

            for (auto i = pos + 1; i < size; ++i)
            {
                if (quote != 0)
                {
                    if (data[i] == quote)
                        quote = 0;
                }
                else if (data[i] == '"' || data[i] == '\'')
                {
                    quote = data[i];
                }
                else if (data[i] == '>')
                {
                    end = i + 1;
                    return Scan::complete;
                }
            }

            return Scan::needMore;
        }
        else
        {
            return Scan::refused;
        }
    }
}
} // namespace

//==============================================================================
bool QVPresetFile::isValidName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf ("/\\");
}

bool QVPresetFile::isWritableId (const juce::String& presetId)
{
    if (presetId.startsWith ("U"))
        return isValidName (presetId.substring (1));

    if (presetId.startsWith ("I"))
    {
        const auto rest = presetId.substring (1);
        return isValidName (rest.upToFirstOccurrenceOf ("/", false, false)) &&
               isValidName (rest.fromFirstOccurrenceOf ("/", false, false));
    }

    return false;
}

std::unique_ptr<juce::XmlElement> QVPresetFile::parse (const juce::File& file)
{
    return parseDocumentFile (file);
}

std::optional<QVPresetFile::Header> QVPresetFile::readHeader (const juce::File& file)
{
    const auto text = readOpeningElement (file);
    return text.has_value() ? parseHeader (*text) : std::nullopt;
}

std::optional<std::string> QVPresetFile::readOpeningElement (const juce::File& file)
{
    if (!kiln::RegularFile::isRegularFile (file))
        return std::nullopt;

    juce::FileInputStream in (file);

    if (!in.openedOk())
        return std::nullopt;

    // Read a little at a time: the opening element is usually done within the first few hundred bytes,
    // while the whole file may hold every sound of four layers.
    juce::MemoryBlock bytes;
    size_t end = 0;

    for (auto scan = Scan::needMore; scan != Scan::complete;)
    {
        if (scan == Scan::refused || bytes.getSize() >= (size_t)maxHeaderBytes)
            return std::nullopt;

        char chunk[2048];
        const auto read = in.read (chunk, (int)sizeof (chunk));

        if (read <= 0)
            return std::nullopt;

        bytes.append (chunk, (size_t)read);
        scan = findEndOfOpeningTag (static_cast<const char*> (bytes.getData()), bytes.getSize(), end);
    }

    return std::string (static_cast<const char*> (bytes.getData()), end);
}

std::optional<QVPresetFile::Header> QVPresetFile::parseHeader (const std::string& openingElement)
{
    const auto* data = openingElement.data();
    const auto end = openingElement.size();

    // Text that is no UTF-8 would let the conversion read past its end.
    if (!kiln::Utf8Text::isValid (data, end))
        return std::nullopt;

    // The parser takes a byte-order mark only at the start of a file, not of a text.
    const auto start = juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;
    const auto root = parseOpeningElement (juce::String::fromUTF8 (data + start, (int)end - start));

    if (root == nullptr || !root->hasTagName (QVLibraryManager::presetRootTag))
        return std::nullopt;

    Header header;

    for (int i = 0; i < 3; ++i)
        header.tags[(size_t)i] = (std::uint8_t) (root->getIntAttribute ("t" + juce::String (i), 0) & 0xff);

    for (int i = 0; i < numLayers; ++i)
        header.groups[(size_t)i] = root->getStringAttribute ("g" + juce::String (i));

    return header;
}

bool QVPresetFile::write (const juce::File& file, const juce::XmlElement& document)
{
    return QVGroupManager::writeXmlFile (file, document);
}

bool QVPresetFile::moveToFreeName (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    // File systems without the exclusive rename: a second name for the file, which cannot be made over
    // an existing one, then the old name goes.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return false;

    if (::unlink (from.toRawUTF8()) != 0)
    {
        ::unlink (to.toRawUTF8());
        return false;
    }

    return true;
}

std::optional<juce::File> QVPresetFile::findAnyCase (const juce::File& folder, const juce::String& fileName)
{
    if (const auto exact = folder.getChildFile (fileName); exact.exists())
        return exact;

    std::error_code error;

    for (std::filesystem::directory_iterator it (folder.getFullPathName().toStdString(), error), end;
         !error && it != end; it.increment (error))
    {
        const auto name = juce::String::fromUTF8 (it->path().filename().c_str());

        if (name.equalsIgnoreCase (fileName))
            return folder.getChildFile (name);
    }

    return std::nullopt;
}
