#include "library/QVPackArchive.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Follows the element nesting of a document without parsing it. A document type is refused outright:
// ours never have one, and its entities could expand without bound or read other files.
bool isShallowDocumentWithoutType (const char* text, size_t size, int maxDepth)
{
    const auto startsWith = [&] (size_t at, const char* prefix)
    {
        for (size_t i = 0; prefix[i] != 0; ++i)
            if (at + i >= size || text[at + i] != prefix[i])
                return false;

        return true;
    };

    const auto skipPast = [&] (size_t from, const char* end)
    {
        for (auto at = from; at < size; ++at)
            if (startsWith (at, end))
                return at + strlen (end);

        return size;
    };

    int depth = 0;

    for (size_t at = 0; at < size;)
    {
        if (text[at] != '<')
        {
            ++at;
            continue;
        }

        if (startsWith (at, "<!--"))
        {
            at = skipPast (at + 4, "-->");
        }
        else if (startsWith (at, "<![CDATA["))
        {
            at = skipPast (at + 9, "]]>");
        }
        else if (startsWith (at, "<!"))
        {
            return false;
        }
        else if (startsWith (at, "<?"))
        {
            at = skipPast (at + 2, "?>");
        }
        else if (startsWith (at, "</"))
        {
            --depth;
            at = skipPast (at + 2, ">");
        }
        else
        {
            // A start tag: its end is the first ">" outside a quoted attribute value.
            char quote = 0;
            bool selfClosing = false;
            ++at;

            for (; at < size; ++at)
            {
                const auto c = text[at];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    selfClosing = text[at - 1] == '/';
                    ++at;
                    break;
                }
            }

            if (!selfClosing && ++depth > maxDepth)
                return false;
        }
    }

    return true;
}
} // namespace

bool QVPackArchive::isBareName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return false;

    for (const auto c : name)
        if (c < 0x20 || c == 0x7f)
            return false;

    return name.getNumBytesAsUTF8() <= 255;
}

int QVPackArchive::parseSampleNumber (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return -1;

    return text.getIntValue();
}

void QVPackArchive::rewriteSampleReferences (
    juce::XmlElement& sound, const std::function<std::optional<juce::String> (const juce::String&)>& rewrite)
{
    for (int a = 0; a < sound.getNumAttributes();)
    {
        const auto name = sound.getAttributeName (a);

        if (!isSampleReference (name))
        {
            ++a;
            continue;
        }

        if (const auto value = rewrite (sound.getAttributeValue (a)))
        {
            sound.setAttribute (name, *value);
            ++a;
        }
        else
        {
            sound.removeAttribute (name); // the next attribute moves into this place
        }
    }
}

std::unique_ptr<juce::XmlElement> QVPackArchive::parseDocument (const juce::String& text)
{
    if (!isShallowDocumentWithoutType (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxDocumentDepth))
        return nullptr;

    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> QVPackArchive::parseDocument (const juce::File& file)
{
    // A folder, a device or a pipe is no document, and reading one might never end.
    std::error_code error;

    if (!std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return nullptr;

    juce::FileInputStream in (file);

    if (!in.openedOk())
        return nullptr;

    return parseDocument (in);
}

std::unique_ptr<juce::XmlElement> QVPackArchive::parseDocument (juce::InputStream& stream)
{
    // A stream's stated length may be wrong (a damaged zip entry): the bytes are counted as they come.
    juce::MemoryOutputStream bytes;

    if (bytes.writeFromInputStream (stream, maxDocumentBytes + 1) > maxDocumentBytes)
        return nullptr;

    return parseDocument (juce::String::createStringFromData (bytes.getData(), (int)bytes.getDataSize()));
}

QVPackArchive::Creation QVPackArchive::createNewFile (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        return errno == EEXIST ? Creation::taken : Creation::failed;

    ::close (fd);
    return Creation::made;
}

juce::File QVPackArchive::createUniqueFile (const juce::File& folder, const juce::String& name,
                                            std::unordered_set<juce::String>& given, int firstNumber)
{
    const auto dot = name.lastIndexOfChar ('.');
    const auto base = dot > 0 ? name.substring (0, dot) : name;
    const auto extension = dot > 0 ? name.substring (dot) : juce::String();

    // Enough for any real pack; a bound all the same, so a folder that refuses nothing cannot keep us here.
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        const auto candidate =
            attempt == 0 ? name : base + "(" + juce::String (firstNumber + attempt - 1) + ")" + extension;

        if (given.count (candidate) > 0)
            continue;

        if (!isBareName (candidate))
            return {};

        // Joined as text: a name beginning with "~" is a file name here, not someone's home folder.
        const juce::File file (folder.getFullPathName() + "/" + candidate);

        switch (createNewFile (file))
        {
            case Creation::made:
                given.insert (candidate);
                return file;
            case Creation::taken:
                continue;
            case Creation::failed:
                return {};
        }
    }

    return {};
}
