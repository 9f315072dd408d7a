/*
 * Pins the chord type and scale tables by row number: sampled rows are compared with literal names
 * and contents, then a loop over the whole table checks rules that hold for each row. Two helpers
 * copy a row into a vector, so that rows compare by value and print when they differ. The row
 * counts are asserted first and end the test on a mismatch, because the loops use the same numbers
 * as their bounds.
 */
#include <vector>

#include <gtest/gtest.h>

#include "performance/QVChordEngine.h"

namespace
{
std::vector<int> intervalsOf (int row)
{
    // Only the first numIntervals entries count as the chord, so whatever fills the rest of the
    // row stays out of the comparison.
    const auto& type = QVChordType::get (row);
    return { type.intervals.begin(), type.intervals.begin() + type.numIntervals };
}

std::vector<int> mapOf (int row)
{
    const auto& map = QVScale::get (row).map;
    return { map.begin(), map.end() };
}

TEST (ChordTables, ChordTypeRowsAreWhereStatesExpectThem)
{
    ASSERT_EQ (QVChordEngine::getNumChordTypes(), 52);

    struct Row
    {
        int row;
        const char* name;
        const char* shortName;
        std::vector<int> intervals;
    };
    // The ninth is stored above the octave as 14, but the added 13 is stored as 9 and so sorts
    // before the seventh: row 34 reads 0, 4, 7, 9, 10.
    const Row rows[] = { { 0, "Major Scale", "maj", { 0, 4, 7 } },
                         { 4, "Minor Scale", "min", { 0, 3, 7 } },
                         { 5, "Minor/Major7", "M7", { 0, 3, 7, 11 } },
                         { 15, "Augmented7(7#5)", "aug7", { 0, 4, 8, 10 } },
                         { 21, "HalfDiminished7(m7b5)", "m7b5", { 0, 3, 6, 10 } },
                         { 26, "Dominant9", "9", { 0, 4, 7, 10, 14 } },
                         { 34, "7add13", "13", { 0, 4, 7, 9, 10 } },
                         { 39, "m7add13", "m13", { 0, 3, 7, 9, 10 } },
                         { 42, "Maj7add13", "M13", { 0, 4, 7, 9, 11 } },
                         { 44, "mMaj7add13#Suspended", "mM13", { 0, 3, 7, 9, 11 } },
                         { 51, "Maj9Sus4", "M9sus4", { 0, 5, 7, 11, 14 } } };

    for (const auto& r : rows)
    {
        EXPECT_EQ (QVChordEngine::getChordTypeName (r.row), r.name);
        // Compares the text; EXPECT_EQ on two char pointers would compare their addresses.
        EXPECT_STREQ (QVChordType::get (r.row).shortName, r.shortName);
        EXPECT_EQ (intervalsOf (r.row), r.intervals) << r.name;
    }

    // Every row: 3 to 5 rising intervals from 0, and a name of its own.
    juce::StringArray names;
    for (int row = 0; row < 52; ++row)
    {
        const auto intervals = intervalsOf (row);
        EXPECT_TRUE (intervals.size() >= 3 && intervals.size() <= 5) << row;
        EXPECT_EQ (intervals.front(), 0) << row;
        EXPECT_TRUE (std::is_sorted (intervals.begin(), intervals.end())) << row;
        names.add (QVChordEngine::getChordTypeName (row));
    }
    // The false keeps case significant, so names that differ only in case still count as two.
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), 52);
}

TEST (ChordTables, ScaleRowsAndTheirMaps)
{
    ASSERT_EQ (QVChordEngine::getNumScales(), 42);

    struct Row
    {
        int row;
        const char* name;
        std::vector<int> map;
    };
    // The maps follow no single rounding rule, so they are spelled out: Major sends index 6 down
    // to 5, while Pentatonic sends index 0 up to 1.
    const Row rows[] = { { 0, "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
                         { 1, "Major", { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 } },
                         { 2, "Minor", { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10 } },
                         { 3, "Harmonic Minor", { 0, 0, 2, 3, 3, 5, 5, 7, 7, 8, 11, 11 } },
                         { 5, "Pentatonic", { 1, 1, 1, 3, 3, 6, 6, 6, 8, 8, 10, 10 } },
                         { 27, "Balinese", { 0, 1, 1, 3, 3, 3, 7, 8, 8, 8, 8, 8 } },
                         { 39, "Six Tone Symetrical", { 0, 1, 1, 1, 4, 5, 5, 5, 8, 9, 9, 9 } },
                         { 41, "Wholetone", { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 } } };

    for (const auto& r : rows)
    {
        EXPECT_EQ (QVChordEngine::getScaleName (r.row), r.name);
        EXPECT_EQ (mapOf (r.row), r.map) << r.name;
    }

    // In every row the entries lie in 0..11 and never fall.
    for (int row = 0; row < 42; ++row)
    {
        const auto map = mapOf (row);
        // Repeated entries are normal here, and sorted order makes back() the largest, so one
        // comparison bounds the row from above.
        EXPECT_TRUE (std::is_sorted (map.begin(), map.end())) << row;
        EXPECT_LE (map.back(), 11) << row;
    }
}
} // namespace
