#pragma once

#include <cstdint>

// The order in which the arpeggiator plays the held notes. Stored values outside the list play nothing.
enum class QVArpeggiatorMode : std::uint8_t
{
    up = 0,
    down = 1,
    upDown = 2,
    downUp = 3,
    random = 4,
    all = 5 // every held note at once
};
