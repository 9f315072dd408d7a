#pragma once

#include <cstdint>

// An index into the play head's loop lengths: 1/16, 1/8, 1/4, 1/2, 1, 2, 4, 8 and 16 whole notes.
using QVLoopLength = std::uint8_t;

inline constexpr QVLoopLength numLoopLengths = 9;
