#pragma once

#include <cstdint>

// The repeating shapes of a modulation engine, and its step sequence. Stored as one byte.
enum class QVModulationShapeTypes : std::uint8_t
{
    sine = 0,
    triangle = 1,
    square = 2,
    saw = 3,
    invertedSaw = 4,
    sequence = 5
};

// How the phase is played: forwards, back and forth, backwards. Stored as one byte.
enum class QVModulationMotion : std::uint8_t
{
    loop = 0,
    pingPong = 1,
    reverse = 2
};

inline constexpr int numModulationMotions = 3;
