#pragma once

#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

// A packed parameter block: fixed-order little-endian fields with no header, saved as the text form of
// juce::MemoryBlock (the byte count, a ".", then JUCE's own 6-bit characters, not RFC base64).
//
// Saved blocks come from documents users exchange, so reading never trusts the count in the text: only
// the bytes the characters actually carry are returned, and a field that does not fit in what is left
// reads as missing, never as zeros or as bytes past the end.
class QVPackedBlock
{
public:
    class Writer
    {
    public:
        void writeByte (std::uint8_t value);
        void writeBool (bool value); // one byte, 1 or 0
        void writeInt32 (std::int32_t value);
        void writeUInt64 (std::uint64_t value);
        void writeFloat (float value);   // IEEE 754 single precision
        void writeDouble (double value); // IEEE 754 double precision

        const juce::MemoryBlock& getBlock() const noexcept { return block; }
        juce::String toText() const { return block.toBase64Encoding(); }

    private:
        void writeLittleEndian (std::uint64_t bits, int numBytes);

        juce::MemoryBlock block;
    };

    class Reader
    {
    public:
        explicit Reader (const juce::MemoryBlock& blockToRead) noexcept : block (blockToRead) {}

        // Each gives nothing when fewer bytes are left than the field needs; the reader then stays at the
        // end, so every later field is missing too.
        std::optional<std::uint8_t> readByte() noexcept;
        std::optional<bool> readBool() noexcept; // any byte but 0 is true
        std::optional<std::int32_t> readInt32() noexcept;
        std::optional<std::uint64_t> readUInt64() noexcept;
        std::optional<float> readFloat() noexcept;
        std::optional<double> readDouble() noexcept;

        size_t getRemaining() const noexcept { return block.getSize() - position; }

    private:
        std::optional<std::uint64_t> readLittleEndian (int numBytes) noexcept;

        const juce::MemoryBlock& block;
        size_t position = 0;
    };

    // The bytes of a block's text form, or nothing when the text is not in that form (no ".", or a
    // count that is not a plain decimal number).
    static std::optional<juce::MemoryBlock> fromText (const juce::String& text);
};
