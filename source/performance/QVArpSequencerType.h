#pragma once

#include <cstdint>

// One row of the arpeggiator's step table: the same field of all 32 steps.
enum class QVArpSequencerType : std::uint8_t
{
    volume = 0,
    octave = 1,
    pan = 2,
    density = 3
};
