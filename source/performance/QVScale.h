#pragma once

#include <array>
#include <cstdint>

// One scale: for each pitch class above C, the pitch class a chord tone is moved to. The row numbers
// are what states and presets store, so the table's order is fixed.
struct QVScale
{
    static constexpr int numScales = 42;

    const char* name;
    std::array<std::uint8_t, 12> map;

    // Row 0..numScales-1; constant data, readable from any thread.
    static const QVScale& get (int row) noexcept;
};
