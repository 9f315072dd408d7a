#pragma once

#include <array>
#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

// The tag vocabulary of presets. A tag is one byte: 0 no tag, 1..67 a genre (its index in the genre
// table, whose entry 0 "-" stands for no tag), 128 + c the sound category c. Preset files keep these
// bytes, so the tables are stored data: never reorder them, only append.
class QVSoundTags
{
public:
    static constexpr int numCategories = 14;
    static constexpr int numGenres = 68; // "-" and 67 genres
    static constexpr std::uint8_t categoryBit = 0x80;

    static const std::array<const char*, numCategories> categoryLabels;
    static const std::array<const char*, numCategories> categoryImageNames;
    static const std::array<const char*, numGenres> genreLabels;

    // The label of any byte; a byte with no entry gives an empty text.
    static juce::String getLabel (std::uint8_t tag);

    static constexpr bool isCategory (std::uint8_t tag) noexcept { return (tag & categoryBit) != 0; }
    static constexpr std::uint8_t categoryTag (int category) noexcept
    {
        return (std::uint8_t) (categoryBit + category);
    }

    // The built-in picture of category 0..13; null for any other index.
    static juce::Drawable* getCategoryImage (int category);
};
