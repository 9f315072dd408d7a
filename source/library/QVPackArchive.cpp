#include "library/QVPackArchive.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kiln/RegularFile.h"
#include "kiln/Utf8Text.h"
#include "kiln/XmlReader.h"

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

void QVPackArchive::forEachSampleReference (const juce::XmlElement& document,
                                            const std::function<void (const juce::String&)>& visit)
{
    const auto visitSound = [&visit] (const juce::XmlElement& sound)
    {
        for (int a = 0; a < sound.getNumAttributes(); ++a)
            if (isSampleReference (sound.getAttributeName (a)))
                visit (sound.getAttributeValue (a));
    };

    if (const auto* layers = document.getChildByName ("Layers"))
    {
        for (const auto* layer : layers->getChildIterator())
            if (const auto* sounds = layer->getChildByName ("Sounds"))
                for (const auto* sound : sounds->getChildIterator())
                    visitSound (*sound);

        return;
    }

    for (const auto* sound : document.getChildIterator())
        visitSound (*sound);
}

juce::StringArray QVPackArchive::getLayerGroupNames (const juce::XmlElement& preset)
{
    juce::StringArray names;
    const auto* layers = preset.getChildByName ("Layers");

    for (int position = 0; layers != nullptr && position < 4; ++position)
    {
        const auto* layer = layers->getChildElement (position);

        if (layer == nullptr)
            break;

        if (layer->getChildByName ("Sounds") == nullptr)
            if (const auto group = preset.getStringAttribute ("g" + juce::String (position));
                group.isNotEmpty())
                names.add (group);
    }

    return names;
}

std::unique_ptr<juce::XmlElement> QVPackArchive::parseDocument (const juce::File& file)
{
    return kiln::XmlReader::parseFile (file, maxDocumentBytes);
}

std::unique_ptr<juce::XmlElement> QVPackArchive::parseDocumentHeader (const juce::File& file)
{
    const auto bytes = kiln::RegularFile::load (file, maxDocumentBytes);

    if (!bytes.has_value())
        return nullptr;

    // Only the root element is read, so depth does not matter; a document type still could.
    const auto text = kiln::Utf8Text::decode (bytes->getData(), bytes->getSize());

    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return nullptr;

    return juce::XmlDocument (text).getDocumentElement (true);
}

std::unique_ptr<juce::XmlElement> QVPackArchive::parseDocument (juce::InputStream& stream)
{
    // A stream's stated length may be wrong (a damaged zip entry): the bytes are counted as they come.
    juce::MemoryOutputStream bytes;

    if (bytes.writeFromInputStream (stream, maxDocumentBytes + 1) > maxDocumentBytes)
        return nullptr;

    return kiln::XmlReader::parse (bytes.getData(), bytes.getDataSize());
}

bool QVPackArchive::haveSameBytes (juce::InputStream& a, juce::InputStream& b)
{
    if (a.getTotalLength() != b.getTotalLength())
        return false;

    constexpr int chunkSize = 65536;
    juce::HeapBlock<char> bytesA (chunkSize), bytesB (chunkSize);

    for (;;)
    {
        const auto gotA = a.read (bytesA.get(), chunkSize);
        const auto gotB = b.read (bytesB.get(), chunkSize);

        if (gotA != gotB || gotA < 0)
            return false;

        if (gotA == 0)
            return true;

        if (std::memcmp (bytesA.get(), bytesB.get(), (size_t)gotA) != 0)
            return false;
    }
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

bool QVPackArchive::createFolders (const juce::File& folder, std::vector<juce::File>& created)
{
    juce::Array<juce::File> missing;

    for (auto f = folder; !f.isDirectory() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing.insert (0, f);

    for (const auto& f : missing)
    {
        if (!f.createDirectory().wasOk())
            return false;

        created.push_back (f);
    }

    return true;
}

juce::File QVPackArchive::createNewFolder (const juce::File& parent, const juce::String& name,
                                           const std::function<bool (const juce::String&)>& isClaimed)
{
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        const auto candidate = attempt == 0 ? name : name + "(" + juce::String (attempt) + ")";

        if (!isBareName (candidate))
            return {};

        if (isClaimed (candidate))
            continue;

        const juce::File folder (parent.getFullPathName() + "/" + candidate);

        // Made here or not at all: a folder that exists may hold what another install or the user put there.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) == 0)
            return folder;

        if (errno != EEXIST)
            return {};
    }

    return {};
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
