/*
 * Looks up a chord type by its row in a constexpr table, so the data exists before the program
 * runs and the reference that is handed out stays valid until it ends. A row always has five
 * interval slots, but just the first numIntervals of them are tones; the zeros after them are
 * padding, and a reader that ignored the count would take them for repeated roots. Major7 counts
 * four, 0, 4, 7 and 11, and leaves one slot of padding.
 */
#include "performance/QVChordType.h"

#include <juce_core/juce_core.h>

namespace
{
// clang-format off
constexpr std::array<QVChordType, QVChordType::numTypes> chordTypes{ {
    { "Major Scale", "maj", 3, { 0, 4, 7, 0, 0 } },
    { "Major6", "maj6", 4, { 0, 4, 7, 9, 0 } },
    { "Major7", "maj7", 4, { 0, 4, 7, 11, 0 } },
    { "Major9", "maj9", 5, { 0, 4, 7, 11, 14 } },
    { "Minor Scale", "min", 3, { 0, 3, 7, 0, 0 } },
    { "Minor/Major7", "M7", 4, { 0, 3, 7, 11, 0 } },
    { "Minor6", "m6", 4, { 0, 3, 7, 9, 0 } },
    { "Minor7", "m7", 4, { 0, 3, 7, 10, 0 } },
    { "Minor9", "m9", 5, { 0, 3, 7, 10, 14 } },
    { "Minor7#5", "m7#5", 4, { 0, 3, 8, 10, 0 } },
    { "Minor7b9", "m7b9", 5, { 0, 3, 7, 10, 13 } },
    { "Minor/Major9", "mM9", 5, { 0, 3, 7, 11, 14 } },
    { "Augmented", "aug", 3, { 0, 4, 8, 0, 0 } },
    { "Augmented9", "aug9", 5, { 0, 4, 8, 10, 14 } },
    { "AugmentedMajor7", "augM7", 4, { 0, 4, 8, 11, 0 } },
    { "Augmented7(7#5)", "aug7", 4, { 0, 4, 8, 10, 0 } },
    { "AugmentedMajor9", "augM9", 5, { 0, 4, 8, 11, 14 } },
    { "Diminished", "dim", 3, { 0, 3, 6, 0, 0 } },
    { "Diminished7", "dim7", 4, { 0, 3, 6, 9, 0 } },
    { "Diminished9", "dim9", 5, { 0, 3, 6, 9, 14 } },
    { "DiminishedMinor9", "dim7b9", 5, { 0, 3, 6, 9, 13 } },
    { "HalfDiminished7(m7b5)", "m7b5", 4, { 0, 3, 6, 10, 0 } },
    { "HalfDiminished9", "m9b5", 5, { 0, 3, 6, 10, 14 } },
    { "HalfDimMinor9", "m7b5b9", 5, { 0, 3, 6, 10, 13 } },
    { "Dominant", "7b5", 4, { 0, 4, 6, 10, 0 } },
    { "Dominant7", "7", 4, { 0, 4, 7, 10, 0 } },
    { "Dominant9", "9", 5, { 0, 4, 7, 10, 14 } },
    { "Dominant7b9", "7b9", 5, { 0, 4, 7, 10, 13 } },
    { "Dominant7#9", "7#9", 5, { 0, 4, 7, 10, 15 } },
    { "Dominant7#5b9", "7#5b9", 5, { 0, 4, 8, 10, 13 } },
    { "add9", "add9", 4, { 0, 4, 7, 14, 0 } },
    { "add11", "add11", 4, { 0, 4, 7, 17, 0 } },
    { "6add9", "6/9", 5, { 0, 4, 7, 9, 14 } },
    { "7add11", "11", 5, { 0, 4, 7, 10, 17 } },
    { "7add13", "13", 5, { 0, 4, 7, 9, 10 } },
    { "madd9", "madd9", 4, { 0, 3, 7, 14, 0 } },
    { "madd11", "madd11", 4, { 0, 3, 7, 17, 0 } },
    { "m6add9", "m6/9", 5, { 0, 3, 7, 9, 14 } },
    { "m7add11", "m11", 5, { 0, 3, 7, 10, 17 } },
    { "m7add13", "m13", 5, { 0, 3, 7, 9, 10 } },
    { "maj7add11", "M11", 5, { 0, 4, 7, 11, 17 } },
    { "mMaj7add11", "mM11", 5, { 0, 3, 7, 11, 17 } },
    { "Maj7add13", "M13", 5, { 0, 4, 7, 9, 11 } },
    { "Maj7Sus4", "sus4M7", 4, { 0, 5, 7, 11, 0 } },
    { "mMaj7add13#Suspended", "mM13", 5, { 0, 3, 7, 9, 11 } },
    { "Sus2", "sus2", 3, { 0, 2, 7, 0, 0 } },
    { "Sus4", "sus4", 3, { 0, 5, 7, 0, 0 } },
    { "6Sus4", "6sus4", 4, { 0, 5, 7, 9, 0 } },
    { "7Sus4", "7sus4", 4, { 0, 5, 7, 10, 0 } },
    { "7Sus4b9", "7sus4b9", 5, { 0, 5, 7, 10, 13 } },
    { "9Sus4", "9sus4", 5, { 0, 5, 7, 10, 14 } },
    { "Maj9Sus4", "M9sus4", 5, { 0, 5, 7, 11, 14 } },
} };
// clang-format on
} // namespace

// Position is the sole key, so a new type belongs at the end, with numTypes raised to match. A
// surplus row fails to compile, while a missing one leaves a zero-filled entry with a null name.
const QVChordType& QVChordType::get (int row) noexcept
{
    // The assertion reports a bad row in debug builds; in release builds the clamp alone keeps the
    // read inside the table. Row -1 gives row 0 and row 52 gives row 51.
    jassert (row >= 0 && row < numTypes);
    return chordTypes[(size_t)juce::jlimit (0, numTypes - 1, row)];
}
