/*
 * Checks and repairs UTF-8 one sequence at a time. sequenceLength holds all the encoding rules;
 * isValid and decode both walk the bytes by the length it returns, and 0 means malformed, which
 * ends the check in isValid but costs one replaced byte in decode.
 */
#include "kiln/Utf8Text.h"

#include <cstring>

namespace kiln
{
size_t Utf8Text::sequenceLength (const unsigned char* b, size_t n) noexcept
{
    if (n == 0)
        return 0;

    const auto lead = b[0];

    if (lead < 0x80)
        return 1;

    // The bound comes first, so a sequence cut off by the end of the bytes counts as malformed and
    // nothing past the end is read.
    const auto isContinuation = [&] (size_t i) { return i < n && (b[i] & 0xc0) == 0x80; };

    // The range starts at 0xc2 because 0xc0 and 0xc1 could only begin overlong forms of ASCII
    // characters.
    if (lead >= 0xc2 && lead <= 0xdf)
        return isContinuation (1) ? 2 : 0;

    if (lead >= 0xe0 && lead <= 0xef)
    {
        if (!isContinuation (1) || !isContinuation (2))
            return 0;

        // Overlong forms below U+0800 and the surrogate range are not characters.
        if ((lead == 0xe0 && b[1] < 0xa0) || (lead == 0xed && b[1] >= 0xa0))
            return 0;

        return 3;
    }

    if (lead >= 0xf0 && lead <= 0xf4)
    {
        if (!isContinuation (1) || !isContinuation (2) || !isContinuation (3))
            return 0;

        // After 0xf0 a second byte below 0x90 would be an overlong form of something under
        // U+10000; after 0xf4 one from 0x90 up would pass U+10FFFF.
        if ((lead == 0xf0 && b[1] < 0x90) || (lead == 0xf4 && b[1] >= 0x90))
            return 0;

        return 4;
    }

    return 0;
}

bool Utf8Text::isValid (const char* bytes, size_t numBytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = sequenceLength (b + i, numBytes - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

bool Utf8Text::isValid (const juce::String& text) noexcept
{
    const auto* raw = text.toRawUTF8();
    return isValid (raw, std::strlen (raw));
}

juce::String Utf8Text::decode (const void* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0)
        return {};

    const auto* b = static_cast<const unsigned char*> (bytes);

    // The cut comes before the check because sequenceLength accepts a zero byte as a character of
    // its own.
    if (const auto* zero = static_cast<const unsigned char*> (std::memchr (b, 0, numBytes)))
        numBytes = (size_t)(zero - b);

    if (isValid (reinterpret_cast<const char*> (b), numBytes))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (b), (int)numBytes);

    static constexpr char replacement[] = "\xef\xbf\xbd";
    juce::MemoryOutputStream out (numBytes + 16);

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = sequenceLength (b + i, numBytes - i);

        if (length == 0)
        {
            out.write (replacement, 3);
            // Only one byte is skipped, so a good character after a broken sequence survives: e2
            // 82 41 becomes two replacement characters and "A".
            ++i;
            continue;
        }

        out.write (b + i, length);
        i += length;
    }

    return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int)out.getDataSize());
}
} // namespace kiln
