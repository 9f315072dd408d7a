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

    static constexpr std::array<const char*, numCategories> categoryLabels{
        "Bass", "Brass",   "Drums & Perc", "Guitar & Plucked", "Mallets", "Pads",  "Piano & Keys",
        "Fx",   "Strings", "Synths",       "Vocals",           "Winds",   "Other", "Loops"
    };
    static constexpr std::array<const char*, numCategories> categoryImageNames{
        "Sounds_Menu_BASS",    "Sounds_Menu_BRASS",  "Sounds_Menu_DRUMS_PERC", "Sounds_Menu_GUITAR",
        "Sounds_Menu_MALLETS", "Sounds_Menu_PADS",   "Sounds_Menu_PIANO_KEYS", "Sounds_Menu_FX",
        "Sounds_Menu_STRINGS", "Sounds_Menu_SYNTHS", "Sounds_Menu_VOCALS",     "Sounds_Menu_WINDS",
        "Sounds_Menu_OTHER",   "Sounds_Menu_LOOPS"
    };
    // Alphabetical, except that "Dubstep" comes before "Disco": stored tags depend on this order.
    static constexpr std::array<const char*, numGenres> genreLabels{
        "-",           "Afro",      "Ambient",     "Americana",    "Balkan Music", "Bass Music",
        "Bit Music",   "Bluegrass", "Blues",       "Bossa Nova",   "Breakbeat",    "Breaks",
        "Broken Beat", "Caribbean", "Chill Out",   "Classical",    "Country",      "Dance",
        "Dubstep",     "Disco",     "Downtempo",   "Drone",        "Drum & Bass",  "Dub",
        "EDM",         "Electro",   "Electronica", "Experimental", "Flamenco",     "Folk",
        "Funk",        "Future",    "Garage",      "Glitch",       "Gospel",       "Grime",
        "Hardcore",    "Hip Hop",   "House",       "IDM",          "Indie",        "Industrial",
        "Jazz",        "Jungle",    "Latin",       "Lo-Fi",        "Metal",        "Minimal",
        "Neuro",       "New Age",   "Pop",         "Progressive",  "Psytrance",    "Punk",
        "R&B",         "Reggae",    "Rock",        "Ska",          "Soul",         "Soundtrack",
        "Techno",      "Trance",    "Trap",        "Tribal",       "Trip Hop",     "Tropical",
        "Urban",       "World"
    };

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
