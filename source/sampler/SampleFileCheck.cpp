/*
 * Walks the raw bytes of a sample file before a decoder is made for it, and either refuses the
 * file or lists the bytes to replace. createReader goes through inspect, which runs the WAV, FLAC
 * and AIFF walks in turn over the same stream, rewinding between them. Each walk recognises its
 * own format by its opening bytes and lets other content through, so the caller need not know the
 * format. An accepted stream is wrapped with its replacements, if there are some, and then handed
 * to the format manager.
 */
#include "sampler/SampleFileCheck.h"

#include <cstring>

#include "kiln/Utf8Text.h"
#include "kiln/XmlReader.h"
#include "sampler/FiniteSampleReader.h"

namespace
{
bool readExactly (juce::InputStream& stream, void* destination, int numBytes)
{
    return stream.read (destination, numBytes) == numBytes;
}

// The first character lands in the lowest byte, as in a little-endian read of the file: "RIFF"
// gives 0x46464952.
constexpr juce::uint32 fourCC (const char* name) noexcept
{
    return (juce::uint32) (unsigned char)name[0] | ((juce::uint32) (unsigned char)name[1] << 8) |
           ((juce::uint32) (unsigned char)name[2] << 16) | ((juce::uint32) (unsigned char)name[3] << 24);
}

// The CRC-8 of a FLAC frame header (polynomial x^8 + x^2 + x + 1).
std::uint8_t crc8 (const std::uint8_t* bytes, size_t numBytes) noexcept
{
    std::uint8_t crc = 0;

    for (size_t i = 0; i < numBytes; ++i)
    {
        crc ^= bytes[i];

        // Works from the top bit down; the bit shifted out stands for x^8, and 0x07 holds the
        // remaining terms. A single byte 0x01 gives 0x07.
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    return crc;
}

// The channel count of the frame header at the start of the bytes, or 0 when they do not start a valid
// header (wrong sync, reserved values, or a CRC that does not match, as the decoder would find).
int frameHeaderChannels (const std::uint8_t* h, size_t available) noexcept
{
    // Six bytes are the shortest header: four fixed, one for the number, one for the CRC. The mask
    // leaves the lowest bit of the second byte free, since both blocking strategies are valid.
    if (available < 6 || h[0] != 0xff || (h[1] & 0xfe) != 0xf8)
        return 0;

    const auto blockSizeCode = h[2] >> 4;
    const auto sampleRateCode = h[2] & 0x0f;
    const auto assignment = h[3] >> 4;
    const auto sampleSizeCode = (h[3] >> 1) & 0x07;

    if (blockSizeCode == 0 || sampleRateCode == 0x0f || assignment > 10 || sampleSizeCode == 3 ||
        (h[3] & 1) != 0)
        return 0;

    // The coded frame or sample number: UTF-8-like, one to seven bytes.
    size_t length = 4;
    // The leading one bits give the length of the number: 0xe2 means two more bytes. A
    // continuation byte such as 0x80 cannot lead and ends in the refusal below.
    const auto lead = h[length];
    int extra = 0;

    if (lead < 0x80)
        extra = 0;
    else if ((lead & 0xe0) == 0xc0)
        extra = 1;
    else if ((lead & 0xf0) == 0xe0)
        extra = 2;
    else if ((lead & 0xf8) == 0xf0)
        extra = 3;
    else if ((lead & 0xfc) == 0xf8)
        extra = 4;
    else if ((lead & 0xfe) == 0xfc)
        extra = 5;
    else if (lead == 0xfe)
        extra = 6;
    else
        return 0;

    length += 1 + (size_t)extra;
    // Block size codes 6 and 7 and sample rate codes 12 to 14 store their value after the number.
    // With a one-byte number, block code 7 and rate code 12, length is 4 + 1 + 2 + 1 = 8, so the
    // CRC is h[8].
    length += blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2 : 0;
    length += sampleRateCode == 12 ? 1 : (sampleRateCode == 13 || sampleRateCode == 14) ? 2 : 0;

    // The size test comes first, so that neither the CRC loop nor h[length] reads past the
    // available bytes.
    if (available < length + 1 || crc8 (h, length) != h[length])
        return 0;

    // Assignments 0 to 7 are the channel count less one; 8 to 10 are the stereo modes that code a
    // side channel, hence two.
    return assignment < 8 ? assignment + 1 : 2;
}
} // namespace

bool SampleFileCheck::isSafeToDecode (juce::InputStream& stream)
{
    return inspect (stream).has_value();
}

std::optional<SampleFileCheck::Patches> SampleFileCheck::inspect (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    std::optional<Patches> verdict;

    // A rewind that fails refuses the file too, because the next walk would start at the wrong
    // place.
    if (isSafeWav (stream) && stream.setPosition (start) && isSafeFlac (stream) && stream.setPosition (start))
        verdict = limitAiffCounts (stream);

    // Done on refusal as well; createReader passes this same stream on to the decoders.
    stream.setPosition (start);
    return verdict;
}

std::unique_ptr<juce::AudioFormatReader>
SampleFileCheck::createReader (juce::AudioFormatManager& formatManager,
                               std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;

    auto patches = inspect (*stream);

    if (!patches.has_value())
        return nullptr;

    if (!patches->empty())
        stream = std::make_unique<PatchedInputStream> (std::move (stream), std::move (*patches));

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return nullptr;

    return std::make_unique<FiniteSampleReader> (std::move (reader));
}

bool SampleFileCheck::isSafeWav (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    juce::uint32 header[3]{};

    // Too short for a WAV header, so this walk has nothing to object to.
    if (!readExactly (stream, header, sizeof (header)))
        return true;

    const auto riff = juce::ByteOrder::swapIfBigEndian (header[0]);
    const auto isRF64 = riff == fourCC ("RF64");

    if ((riff != fourCC ("RIFF") && !isRF64) ||
        juce::ByteOrder::swapIfBigEndian (header[2]) != fourCC ("WAVE"))
        return true;

    // A negative total means the length is unknown; the walk then ends at the first failed read.
    const auto total = stream.getTotalLength();
    auto position = start + 12;
    juce::int64 rf64DataLength = 0;

    // Every chunk the decoder could reach, and past the declared end too: a walk that goes further
    // than the decoder only refuses more.
    while (total < 0 || position + 8 <= total)
    {
        juce::uint32 chunk[2]{};

        if (!stream.setPosition (position) || !readExactly (stream, chunk, sizeof (chunk)))
            break;

        const auto type = juce::ByteOrder::swapIfBigEndian (chunk[0]);
        const auto length = (juce::int64)juce::ByteOrder::swapIfBigEndian (chunk[1]);
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        auto chunkEnd = position + 8 + length + (length & 1);

        if (isRF64 && type == fourCC ("ds64") && length >= 28)
        {
            // The chunk opens with two 64-bit sizes, the whole file's and then the data's; the
            // second replaces the 32-bit length of a data chunk that follows.
            juce::int64 sizes[2]{};

            if (readExactly (stream, sizes, sizeof (sizes)))
                rf64DataLength = (juce::int64)juce::ByteOrder::swapIfBigEndian ((juce::uint64)sizes[1]);
        }
        else if (isRF64 && type == fourCC ("data") && rf64DataLength > 0)
        {
            chunkEnd = position + 8 + rf64DataLength + (rf64DataLength & 1);
        }
        else if (type == fourCC ("iXML") || type == fourCC ("axml"))
        {
            // Tested on the declared length, before memory is taken for the text.
            if (length > maxXmlChunkBytes)
                return false;

            juce::MemoryBlock text;
            stream.readIntoMemoryBlock (text, (ssize_t)length);

            // The decoder reads the chunk as UTF-8 text up to its first zero byte.
            const auto* bytes = static_cast<const char*> (text.getData());
            // The size actually read, which is below the declared length when the file ends inside
            // the chunk.
            const auto size = text.getSize();
            const auto* zero = size > 0 ? static_cast<const char*> (std::memchr (bytes, 0, size)) : nullptr;
            const auto textBytes = zero != nullptr ? (size_t)(zero - bytes) : size;

            // The encoding is tested first, because fromUTF8 expects valid UTF-8.
            if (!kiln::Utf8Text::isValid (bytes, textBytes) ||
                !kiln::XmlReader::measureDepth (juce::String::fromUTF8 (bytes, (int)textBytes)).has_value())
                return false;
        }

        if (chunkEnd <= position)
            break;

        position = chunkEnd;
    }

    return true;
}

bool SampleFileCheck::isSafeFlac (juce::InputStream& stream)
{
    std::uint8_t marker[10]{};

    if (!readExactly (stream, marker, 4))
        return true;

    // An ID3v2 tag before the stream, which the decoder skips.
    if (marker[0] == 'I' && marker[1] == 'D' && marker[2] == '3')
    {
        if (!readExactly (stream, marker + 4, 6))
            return true;

        // Each size byte carries seven bits: 00 00 02 01 means 2 * 128 + 1 = 257. The size leaves
        // out the ten-byte tag header, already read here, and the optional ten-byte footer.
        const auto tagSize = ((juce::int64) (marker[6] & 0x7f) << 21) |
                             ((juce::int64) (marker[7] & 0x7f) << 14) |
                             ((juce::int64) (marker[8] & 0x7f) << 7) | (juce::int64) (marker[9] & 0x7f);
        const auto footer = (marker[5] & 0x10) != 0 ? 10 : 0;

        if (!stream.setPosition (stream.getPosition() + tagSize + footer) || !readExactly (stream, marker, 4))
            return true;
    }

    if (std::memcmp (marker, "fLaC", 4) != 0)
        return true;

    int declaredChannels = 0;

    for (bool last = false; !last;)
    {
        std::uint8_t blockHeader[4]{};

        if (!readExactly (stream, blockHeader, 4))
            return true; // cut short: the decoder finds no frame to write

        last = (blockHeader[0] & 0x80) != 0;
        const auto type = blockHeader[0] & 0x7f;
        const auto length = ((int)blockHeader[1] << 16) | ((int)blockHeader[2] << 8) | (int)blockHeader[3];
        // Taken before the stream info is read, so the seek below lands on the next block however
        // much of this one was consumed.
        const auto next = stream.getPosition() + length;

        if (type == 0 && length >= 34)
        {
            std::uint8_t info[34]{};

            if (!readExactly (stream, info, 34))
                return true;

            // Three bits above the lowest hold the channel count less one: 0x42 gives 1, so two
            // channels.
            declaredChannels = ((info[12] >> 1) & 0x07) + 1;
        }

        if (!stream.setPosition (next))
            return true;
    }

    if (declaredChannels == 0)
        return true;

    // The decoder skips to the first valid frame header, however far away. A file with more than this
    // before its first frame is no sample anyone made, and is refused rather than searched further.
    constexpr int searchBytes = 1 << 16;
    // The extra 32 bytes let a header that starts at the end of the search range be seen whole;
    // the longest takes 16.
    juce::HeapBlock<std::uint8_t> window (searchBytes + 32, true);
    const auto got = stream.read (window, searchBytes + 32);

    for (int i = 0; i + 1 < got; ++i)
        if (const auto channels = frameHeaderChannels (window + i, (size_t)(got - i)))
            return channels == declaredChannels;

    return got <= 0; // no audio at all: nothing is ever written
}

SampleFileCheck::Patches SampleFileCheck::limitAiffCounts (juce::InputStream& stream)
{
    Patches patches;
    const auto start = stream.getPosition();
    char header[12]{};

    if (!readExactly (stream, header, 12) || std::memcmp (header, "FORM", 4) != 0 ||
        (std::memcmp (header + 8, "AIFF", 4) != 0 && std::memcmp (header + 8, "AIFC", 4) != 0))
        return patches;

    const auto total = stream.getTotalLength();
    auto position = start + 12;

    while (total < 0 || position + 8 <= total)
    {
        char chunk[8]{};

        if (!stream.setPosition (position) || !readExactly (stream, chunk, 8))
            break;

        const auto* b = reinterpret_cast<const std::uint8_t*> (chunk);
        // AIFF lengths are big-endian, unlike those of WAV.
        const auto length = (juce::int64) (((juce::uint32)b[4] << 24) | ((juce::uint32)b[5] << 16) |
                                           ((juce::uint32)b[6] << 8) | b[7]);
        const auto dataStart = position + 8;

        // A marker takes at least 8 bytes (identifier, position, an empty padded name), and so does a
        // comment (time, marker, an empty text).
        if (std::memcmp (chunk, "MARK", 4) == 0 || std::memcmp (chunk, "COMT", 4) == 0)
        {
            std::uint8_t count[2]{};

            if (readExactly (stream, count, 2))
            {
                const auto claimed = ((int)count[0] << 8) | count[1];
                // The count itself takes two bytes: a chunk of 34 holds at most (34 - 2) / 8 = 4
                // entries, so a claim of 1000 becomes 4. Chunks too short for an entry give 0.
                const auto capacity = (int)juce::jlimit<juce::int64> (0, 0xffff, (length - 2) / 8);

                // Only the two count bytes are replaced, so offsets in the file stay as they are.
                if (claimed > capacity)
                    patches.push_back ({ dataStart, { (char)(capacity >> 8), (char)(capacity & 0xff) } });
            }
        }

        const auto chunkEnd = dataStart + length;
        // The next chunk starts at an even position: an end at 55 moves on to 56.
        position = chunkEnd + (chunkEnd & 1);
    }

    return patches;
}
