/*
 * Turns typed values into bytes and back, and decodes the text form of a block. Each write ends in
 * Writer::writeLittleEndian and each read in its Reader counterpart, so byte order and the bounds
 * check sit in one place. Nothing in the bytes marks a field's type, so a reader must ask for the
 * same types in the order they were written. fromText works out how many bytes the characters can
 * fill before JUCE decodes them.
 */
#include "core/QVPackedBlock.h"

#include <algorithm>
#include <cstring>
#include <limits>

void QVPackedBlock::Writer::writeByte (std::uint8_t value)
{
    writeLittleEndian (value, 1);
}

void QVPackedBlock::Writer::writeBool (bool value)
{
    writeLittleEndian (value ? 1 : 0, 1);
}

void QVPackedBlock::Writer::writeInt32 (std::int32_t value)
{
    // Negative values go out as their two's complement pattern: -2 becomes FE FF FF FF, which
    // readInt32 casts back.
    writeLittleEndian ((std::uint32_t)value, 4);
}

void QVPackedBlock::Writer::writeUInt64 (std::uint64_t value)
{
    writeLittleEndian (value, 8);
}

void QVPackedBlock::Writer::writeFloat (float value)
{
    static_assert (sizeof (float) == 4 && std::numeric_limits<float>::is_iec559);

    std::uint32_t bits;
    // The bit pattern is copied, not the number converted: 1.0f is 0x3F800000 and goes out as 00
    // 00 80 3F.
    std::memcpy (&bits, &value, sizeof (bits));
    writeLittleEndian (bits, 4);
}

void QVPackedBlock::Writer::writeDouble (double value)
{
    static_assert (sizeof (double) == 8 && std::numeric_limits<double>::is_iec559);

    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    writeLittleEndian (bits, 8);
}

void QVPackedBlock::Writer::writeLittleEndian (std::uint64_t bits, int numBytes)
{
    std::uint8_t bytes[8];

    // Shifting gives the same order on any host. numBytes may be at most 8, the size of the array.
    for (int i = 0; i < numBytes; ++i)
        bytes[i] = (std::uint8_t) (bits >> (8 * i));

    block.append (bytes, (size_t)numBytes);
}

std::optional<std::uint8_t> QVPackedBlock::Reader::readByte() noexcept
{
    if (const auto bits = readLittleEndian (1))
        return (std::uint8_t)*bits;
    return std::nullopt;
}

std::optional<bool> QVPackedBlock::Reader::readBool() noexcept
{
    // Tests that a byte was there, not its value, so a stored 0 reads as false and not as missing.
    if (const auto bits = readLittleEndian (1))
        return *bits != 0;
    return std::nullopt;
}

std::optional<std::int32_t> QVPackedBlock::Reader::readInt32() noexcept
{
    if (const auto bits = readLittleEndian (4))
        return (std::int32_t) (std::uint32_t)*bits;
    return std::nullopt;
}

std::optional<std::uint64_t> QVPackedBlock::Reader::readUInt64() noexcept
{
    return readLittleEndian (8);
}

std::optional<float> QVPackedBlock::Reader::readFloat() noexcept
{
    if (const auto bits = readLittleEndian (4))
    {
        const auto low = (std::uint32_t)*bits;
        float value;
        std::memcpy (&value, &low, sizeof (value));
        return value;
    }
    return std::nullopt;
}

std::optional<double> QVPackedBlock::Reader::readDouble() noexcept
{
    if (const auto bits = readLittleEndian (8))
    {
        double value;
        std::memcpy (&value, &*bits, sizeof (value));
        return value;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> QVPackedBlock::Reader::readLittleEndian (int numBytes) noexcept
{
    if (getRemaining() < (size_t)numBytes)
    {
        // With 3 bytes left, a failed readInt32 uses them up; otherwise a following readByte would
        // return a byte from the middle of a field.
        position = block.getSize();
        return std::nullopt;
    }

    std::uint64_t bits = 0;

    // Without the cast to an unsigned byte, 0x80 could widen as a negative char and set all the
    // higher bits.
    for (int i = 0; i < numBytes; ++i)
        bits |= (std::uint64_t) (std::uint8_t)block[position + (size_t)i] << (8 * i);

    position += (size_t)numBytes;
    return bits;
}

std::optional<juce::MemoryBlock> QVPackedBlock::fromText (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return std::nullopt;

    const auto countText = text.substring (0, dot).trim();
    // containsOnly accepts an empty string, hence the separate check. A sign is refused, so "-4"
    // gives nothing.
    if (countText.isEmpty() || !countText.containsOnly ("0123456789"))
        return std::nullopt;

    // The characters JUCE's decoder takes: each carries six bits, and a byte counts only when all eight
    // of its bits arrived. Anything else in the text is skipped by the decoder and so is not counted.
    const auto characters = text.substring (dot + 1);
    size_t numCarried = 0;

    for (auto p = characters.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = (int)*p - 43;
        if (c >= 0 && c < 80)
            ++numCarried;
    }

    // Rounds down: 3 characters carry 18 bits, which make 2 whole bytes.
    const auto carriedBytes = numCarried * 6 / 8;

    // The count may be any size; only its comparison with what the text carries matters, so long
    // counts are cut down before they are parsed.
    const auto countDigits = countText.trimCharactersAtStart ("0");
    const auto declared = countDigits.length() > 18
                              ? carriedBytes
                              : (size_t)std::max<juce::int64> (0, countDigits.getLargeIntValue());

    // Four characters carry 3 bytes: a count of 100 gives 3, a count of 2 gives 2.
    const auto numBytes = std::min (declared, carriedBytes);

    // JUCE does the decoding, given a count it can safely allocate and fill.
    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String ((juce::uint64)numBytes) + "." + characters);
    jassert (block.getSize() == numBytes);
    return block;
}
