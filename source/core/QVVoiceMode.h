#pragma once

#include <cstdint>

// How a layer's voices follow the keys.
enum class QVVoiceMode : std::uint8_t
{
    MONO = 0,
    LEGATO = 1,
    POLY = 2
};
