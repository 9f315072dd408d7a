/*
 * Vets the pictures and XML documents of a pack, visits and rewrites the sample paths its sounds
 * name, and makes new files and folders without replacing existing ones. Documents are parsed
 * first; the resulting elements can then go through forEachSampleReference,
 * rewriteSampleReferences and getLayerGroupNames. isAcceptablePicture relies on readPictureSize,
 * which looks at header bytes instead of decoding. createUniqueFile builds on createNewFile and
 * records the names it gives out in containers the caller owns, so repeated calls for one folder
 * should share them.
 */
#include "library/QVPackArchive.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kiln/RegularFile.h"
#include "kiln/Utf8Text.h"
#include "kiln/XmlAttributes.h"
#include "kiln/XmlReader.h"

// Finds the size without decoding, and returns nothing for other formats or a file that ends
// early. The stream must start at the picture's first byte, because the JPEG branch goes back to
// absolute position 2.
std::optional<std::pair<int, int>> QVPackArchive::readPictureSize (juce::InputStream& in)
{
    juce::uint8 head[24] = {};

    if (in.read (head, 10) != 10)
        return std::nullopt;

    const auto be16 = [] (const juce::uint8* p) { return (p[0] << 8) | p[1]; };
    const auto le16 = [] (const juce::uint8* p) { return p[0] | (p[1] << 8); };

    // PNG: the signature, then the header chunk with the size.
    if (std::memcmp (head, "\x89PNG\r\n\x1a\n", 8) == 0)
    {
        if (in.read (head + 10, 14) != 14 || std::memcmp (head + 12, "IHDR", 4) != 0)
            return std::nullopt;

        const auto width = juce::ByteOrder::bigEndianInt (head + 16),
                   height = juce::ByteOrder::bigEndianInt (head + 20);

        // A size above the int range, such as 0x80000000, would turn negative in the casts below.
        if (width > (juce::uint32)std::numeric_limits<int>::max() ||
            height > (juce::uint32)std::numeric_limits<int>::max())
            return std::nullopt;

        return std::make_pair ((int)width, (int)height);
    }

    // GIF: the decoder makes an image of the first picture's own size.
    if (std::memcmp (head, "GIF87a", 6) == 0 || std::memcmp (head, "GIF89a", 6) == 0)
    {
        juce::uint8 screen[3];

        if (in.read (screen, 3) != 3)
            return std::nullopt;

        // The top bit announces a colour table of 3 bytes per entry, and the low three bits give
        // its length: 7 means 3 << 8, or 768 bytes for 256 colours.
        if ((screen[0] & 0x80) != 0)
            in.skipNextBytes (3 << ((screen[0] & 7) + 1));

        for (;;)
        {
            juce::uint8 block[9];

            if (in.read (block, 1) != 1 || block[0] == ';')
                return std::nullopt;

            if (block[0] == ',')
            {
                if (in.read (block, 9) != 9)
                    return std::nullopt;

                // The larger value of screen and picture counts on each side: a 10 x 10 screen
                // with a 5000 x 20 picture gives 5000 x 20.
                return std::make_pair (std::max (le16 (head + 6), le16 (block + 4)),
                                       std::max (le16 (head + 8), le16 (block + 6)));
            }

            if (block[0] != '!' || in.read (block, 1) != 1)
                return std::nullopt;

            // An extension: sub-blocks until one of length zero.
            for (;;)
            {
                if (in.read (block, 1) != 1)
                    return std::nullopt;

                if (block[0] == 0)
                    break;

                in.skipNextBytes (block[0]);
            }
        }
    }

    // JPEG: segments up to the frame header that gives the size.
    if (head[0] == 0xff && head[1] == 0xd8)
    {
        if (!in.setPosition (2))
            return std::nullopt;

        for (;;)
        {
            juce::uint8 marker[2];

            if (in.read (marker, 1) != 1 || marker[0] != 0xff)
                return std::nullopt;

            do
                if (in.read (marker + 1, 1) != 1)
                    return std::nullopt;
            while (marker[1] == 0xff);

            const auto type = marker[1];

            if (type == 0x01 || (type >= 0xd0 && type <= 0xd8))
                continue; // markers without a segment

            juce::uint8 segment[7];

            // The length counts its own two bytes, so a value below 2 is invalid and would move
            // the stream backwards in the skip further down.
            if (type == 0xd9 || type == 0xda || in.read (segment, 2) != 2 || be16 (segment) < 2)
                return std::nullopt; // the picture data began, or ended, before its size was given

            // 0xc4, 0xc8 and 0xcc lie in the frame range but hold no frame size: Huffman tables, a
            // reserved code and arithmetic coding settings.
            const auto isFrame = type >= 0xc0 && type <= 0xcf && type != 0xc4 && type != 0xc8 && type != 0xcc;

            if (isFrame)
            {
                if (in.read (segment + 2, 5) != 5)
                    return std::nullopt;

                return std::make_pair (be16 (segment + 5), be16 (segment + 3));
            }

            if (!in.setPosition (in.getPosition() + be16 (segment) - 2))
                return std::nullopt;
        }
    }

    return std::nullopt;
}

bool QVPackArchive::isAcceptablePicture (const juce::File& file)
{
    if (!kiln::RegularFile::isRegularFile (file) || file.getSize() > maxPictureBytes)
        return false;

    juce::FileInputStream in (file);

    if (!in.openedOk())
        return false;

    const auto size = readPictureSize (in);

    // The product is taken in 64 bits, as 65535 x 65535 is 4294836225 and would overflow an int.
    return size.has_value() && size->first > 0 && size->second > 0 && size->first <= maxPictureSide &&
           size->second <= maxPictureSide && (juce::int64)size->first * size->second <= maxPicturePixels;
}

// Returns -1 for anything but one to nine digits, signs and spaces included. Nine digits reach
// 999999999 at most, which fits an int; "007" gives 7.
int QVPackArchive::parseSampleNumber (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return -1;

    return text.getIntValue();
}

// The callback gets the value of each sample reference; returning nothing removes the attribute.
// Other attributes keep their value and order, and a sound with no sample reference is not written
// at all.
void QVPackArchive::rewriteSampleReferences (
    juce::XmlElement& sound, const std::function<std::optional<juce::String> (const juce::String&)>& rewrite)
{
    // Read and written whole: a sound may come with any number of attributes.
    auto attributes = kiln::XmlAttributes::read (sound);
    kiln::XmlAttributes::List rewritten;
    rewritten.reserve (attributes.size());
    bool changed = false;

    for (auto& [name, value] : attributes)
    {
        if (!isSampleReference (name))
        {
            rewritten.emplace_back (std::move (name), std::move (value));
            continue;
        }

        changed = true;

        if (auto newValue = rewrite (value))
            rewritten.emplace_back (std::move (name), std::move (*newValue));
    }

    if (changed)
        kiln::XmlAttributes::replace (sound, rewritten);
}

// Handles two shapes: a preset with Layers, each holding Sounds, and an element whose direct
// children are the sounds.
void QVPackArchive::forEachSampleReference (const juce::XmlElement& document,
                                            const std::function<void (const juce::String&)>& visit)
{
    // Read in one pass: a sound may come with any number of attributes.
    const auto visitSound = [&visit] (const juce::XmlElement& sound)
    {
        for (const auto& [name, value] : kiln::XmlAttributes::read (sound))
            if (isSampleReference (name))
                visit (value);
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

// Lists the groups a preset depends on: those named for layers that lack a Sounds element. With g0
// "Pad" on a layer that has Sounds and g1 "Bass" on one that has none, only "Bass" is listed. Even
// an empty Sounds element keeps the group out.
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

std::unique_ptr<juce::XmlElement> QVPackArchive::parseDocument (const juce::MemoryBlock& bytes)
{
    return kiln::XmlReader::parse (bytes.getData(), bytes.getSize());
}

// Compares from the current positions, so both streams should stand at their start. For 70000
// equal bytes the reads give 65536, then 4464, then 0, which ends the loop with true.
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

// O_EXCL makes the check and the creation one step, so of two callers after the same name only one
// gets it; an existing link counts as taken. The new file is left empty.
QVPackArchive::Creation QVPackArchive::createNewFile (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        return errno == EEXIST ? Creation::taken : Creation::failed;

    ::close (fd);
    return Creation::made;
}

// The stream appends to what a file holds, so it must be missing or empty, or the size check
// fails. The inner scope closes the stream before the size is read.
bool QVPackArchive::writeNewFile (const juce::File& file, const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();

    {
        // No flush(): the framework's would sync the disk, once for each file.
        juce::FileOutputStream out (file, 0);

        if (!out.openedOk() || !out.write (text.toRawUTF8(), bytes))
            return false;
    }

    // A write cut short (a full disk) is not always reported by the stream; the size tells.
    return file.getSize() == (juce::int64)bytes;
}

bool QVPackArchive::createFolders (const juce::File& folder, std::vector<juce::File>& created)
{
    juce::Array<juce::File> missing;

    // Walks outwards until a folder exists or the root is reached, putting each at the front: for
    // /a/b/c with only /a there, the list is /a/b, then /a/b/c.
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

// Tries name, name(1), name(2) and so on, and returns an empty File when it gives up. Claimed
// names are passed over without touching the disk.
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
                                            std::unordered_set<juce::String>& given,
                                            std::unordered_map<juce::String, int>& lastNumbers,
                                            int firstNumber)
{
    // A dot in first place is part of the name, so ".hidden" has no extension; "kick.v2.wav"
    // splits into "kick.v2" and ".wav".
    const auto dot = name.lastIndexOfChar ('.');
    const auto base = dot > 0 ? name.substring (0, dot) : name;
    const auto extension = dot > 0 ? name.substring (dot) : juce::String();
    // The counter outlives the call, so equal names do not count from the start again. With
    // firstNumber 1, three requests for "kick.wav" in an empty folder give kick.wav, kick(1).wav
    // and kick(2).wav.
    auto& next = lastNumbers.try_emplace (base + "(" + extension, firstNumber).first->second;

    // Enough for any real pack; a bound all the same, so a folder that refuses nothing cannot keep us here.
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        const auto candidate = attempt == 0 ? name : base + "(" + juce::String (next++) + ")" + extension;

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
