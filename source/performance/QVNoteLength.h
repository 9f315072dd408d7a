#pragma once

#include <cstdint>

// An index into the play head's 21 note lengths, "1/1D" (0) to "1/64T" (20); 13 is "1/16".
using QVNoteLength = std::uint8_t;

inline constexpr QVNoteLength numNoteLengths = 21;

// The note length that a code of the older numbering (dotted values of the short lengths, and the
// whole-note triplet, were missing) stands for. Unknown codes give "1/4".
constexpr QVNoteLength noteValueFromLegacyIndex (int legacyCode) noexcept
{
    constexpr QVNoteLength table[] = { 1, 0, 4, 3, 5, 7, 6, 8, 10, 11, 13, 14, 16, 17, 19 };

    if (legacyCode < 0 || legacyCode >= (int)(sizeof (table) / sizeof (table[0])))
        return 7;

    return table[legacyCode];
}
