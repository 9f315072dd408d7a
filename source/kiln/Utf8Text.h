#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

namespace kiln
{
// Text bytes from files and host states. The framework's strings step over UTF-8 by the lead byte alone,
// so a broken sequence makes them swallow the next character (a "/", a quote, the terminating zero) and
// every later step misreads the text. Such bytes never get that far.
class Utf8Text
{
public:
    // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
    static bool isValid (const char* bytes, size_t numBytes) noexcept;

    // Whether the string's own bytes are well-formed: a string made from unchecked bytes may not be.
    static bool isValid (const juce::String& text) noexcept;

    // The text of the bytes up to the first zero byte, each malformed sequence replaced by U+FFFD; valid
    // text comes through byte for byte.
    static juce::String decode (const void* bytes, size_t numBytes);

private:
    // The length of the well-formed sequence at the start of the bytes, or 0 when it is malformed.
    static size_t sequenceLength (const unsigned char* bytes, size_t numBytes) noexcept;
};
} // namespace kiln
