#pragma once

#include <array>
#include <cstdint>

// One chord type: the semitones of its tones above the played note, rising from 0. The row numbers are
// what states and presets store, so the table's order is fixed.
struct QVChordType
{
    static constexpr int maxIntervals = 5;
    static constexpr int numTypes = 52;

    const char* name;      // shown on the chords page
    const char* shortName; // the chord symbol
    int numIntervals;      // 3..5
    std::array<std::uint8_t, maxIntervals> intervals;

    // Row 0..numTypes-1; constant data, readable from any thread.
    static const QVChordType& get (int row) noexcept;
};
