/*
 * Looks up a scale by its row in a constexpr table and returns a reference that stays valid as
 * long as the program runs. A map is read by indexing it with a pitch class from 0 to 11, and what
 * comes out is again within 0 to 11, so no octave is carried. A tone can move up as well as down:
 * Harmonic Minor sends 9 to 8 but 10 to 11. Chromatic maps each pitch class to itself and so
 * changes nothing.
 */
#include "performance/QVScale.h"

#include <juce_core/juce_core.h>

namespace
{
// clang-format off
constexpr std::array<QVScale, QVScale::numScales> scales{ {
    { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    { "Major", { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 } },
    { "Minor", { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10 } },
    { "Harmonic Minor", { 0, 0, 2, 3, 3, 5, 5, 7, 7, 8, 11, 11 } },
    { "Melodic Minor", { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 11, 11 } },
    { "Pentatonic", { 1, 1, 1, 3, 3, 6, 6, 6, 8, 8, 10, 10 } },
    { "Pentatonic Neutral", { 0, 0, 2, 2, 2, 5, 5, 7, 7, 7, 10, 10 } },
    { "Pentatonic Minor", { 0, 0, 0, 3, 3, 5, 5, 7, 7, 7, 10, 10 } },
    { "Pentatonic Major", { 0, 0, 2, 2, 4, 4, 4, 7, 7, 9, 9, 9 } },
    { "Blues", { 0, 0, 0, 3, 3, 5, 6, 7, 7, 7, 10, 10 } },
    { "Dorian", { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 10, 10 } },
    { "Mixolydian", { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 10, 10 } },
    { "Phrygian", { 0, 1, 1, 3, 3, 5, 5, 7, 8, 8, 10, 10 } },
    { "Lydian", { 0, 0, 2, 2, 4, 4, 6, 7, 7, 9, 9, 11 } },
    { "Locrian", { 0, 1, 1, 3, 3, 5, 6, 6, 8, 8, 10, 10 } },
    { "Dim Half", { 0, 1, 1, 3, 4, 4, 6, 7, 7, 9, 10, 10 } },
    { "Dim Whole", { 0, 0, 2, 3, 3, 5, 6, 6, 8, 9, 9, 11 } },
    { "Augmented", { 0, 0, 0, 3, 4, 4, 6, 6, 8, 8, 8, 11 } },
    { "Roumanian Minor", { 0, 0, 2, 3, 3, 3, 6, 7, 7, 9, 10, 10 } },
    { "Spanish Gypsy", { 0, 1, 1, 1, 4, 5, 5, 7, 8, 8, 10, 10 } },
    { "Diatonic", { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 9 } },
    { "Double Harmonic", { 0, 1, 1, 1, 4, 5, 5, 7, 8, 8, 8, 10 } },
    { "Eight Tone Spanish", { 0, 1, 1, 3, 4, 5, 6, 6, 8, 8, 10, 10 } },
    { "Enigmatic", { 0, 1, 1, 1, 4, 4, 6, 6, 8, 8, 10, 11 } },
    { "Algerian", { 0, 0, 2, 3, 3, 5, 6, 7, 8, 8, 8, 11 } },
    { "Arabian A", { 0, 0, 2, 3, 3, 5, 6, 6, 8, 9, 9, 11 } },
    { "Arabian B", { 0, 0, 2, 2, 4, 5, 6, 6, 8, 8, 10, 10 } },
    { "Balinese", { 0, 1, 1, 3, 3, 3, 7, 8, 8, 8, 8, 8 } },
    { "Byzantine", { 0, 1, 1, 1, 4, 5, 5, 7, 8, 8, 8, 11 } },
    { "Chinese", { 0, 0, 0, 0, 4, 4, 6, 7, 7, 7, 7, 11 } },
    { "Egyptian", { 0, 0, 2, 2, 2, 5, 5, 7, 7, 7, 10, 10 } },
    { "Hindu", { 0, 0, 2, 2, 4, 5, 5, 7, 8, 8, 10, 10 } },
    { "Hirajoshi", { 0, 0, 2, 3, 3, 3, 3, 7, 8, 8, 8, 8 } },
    { "Hungarian Gypsy", { 0, 0, 2, 3, 3, 3, 6, 7, 8, 8, 8, 11 } },
    { "H Gypsy Persian", { 0, 1, 1, 1, 4, 5, 5, 7, 8, 8, 8, 11 } },
    { "Japanese A", { 0, 1, 1, 1, 1, 5, 5, 7, 8, 8, 8, 8 } },
    { "Japanese B", { 0, 0, 2, 2, 2, 5, 5, 7, 8, 8, 8, 8 } },
    { "Persian", { 0, 1, 1, 1, 4, 5, 6, 6, 8, 8, 8, 11 } },
    { "Prometheus", { 0, 0, 2, 2, 4, 4, 6, 6, 6, 9, 10, 10 } },
    { "Six Tone Symetrical", { 0, 1, 1, 1, 4, 5, 5, 5, 8, 9, 9, 9 } },
    { "Super Locrian", { 0, 1, 1, 3, 4, 4, 6, 6, 8, 8, 10, 10 } },
    { "Wholetone", { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 } },
} };
// clang-format on
} // namespace

// The caller gets the shared row itself, not a copy, so the lookup allocates nothing and takes no
// lock. As with the chord types, new rows go at the end and numScales grows with them.
const QVScale& QVScale::get (int row) noexcept
{
    // A bad row is reported in debug builds, and the clamp then picks the nearest valid one: -5
    // gives row 0 and 42 gives row 41. Clamping before the cast matters, since a negative int
    // would become a huge size_t.
    jassert (row >= 0 && row < numScales);
    return scales[(size_t)juce::jlimit (0, numScales - 1, row)];
}
