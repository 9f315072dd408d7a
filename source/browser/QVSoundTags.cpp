#include "browser/QVSoundTags.h"

#include "resources/QVImages.h"

const std::array<const char*, QVSoundTags::numCategories> QVSoundTags::categoryLabels{
    "Bass", "Brass",   "Drums & Perc", "Guitar & Plucked", "Mallets", "Pads",  "Piano & Keys",
    "Fx",   "Strings", "Synths",       "Vocals",           "Winds",   "Other", "Loops"
};

const std::array<const char*, QVSoundTags::numCategories> QVSoundTags::categoryImageNames{
    "Sounds_Menu_BASS",    "Sounds_Menu_BRASS",  "Sounds_Menu_DRUMS_PERC", "Sounds_Menu_GUITAR",
    "Sounds_Menu_MALLETS", "Sounds_Menu_PADS",   "Sounds_Menu_PIANO_KEYS", "Sounds_Menu_FX",
    "Sounds_Menu_STRINGS", "Sounds_Menu_SYNTHS", "Sounds_Menu_VOCALS",     "Sounds_Menu_WINDS",
    "Sounds_Menu_OTHER",   "Sounds_Menu_LOOPS"
};

// Alphabetical, except that "Dubstep" comes before "Disco": stored tags depend on this order.
const std::array<const char*, QVSoundTags::numGenres> QVSoundTags::genreLabels{
    "-",         "Afro",        "Ambient",     "Americana",  "Balkan Music", "Bass Music",  "Bit Music",
    "Bluegrass", "Blues",       "Bossa Nova",  "Breakbeat",  "Breaks",       "Broken Beat", "Caribbean",
    "Chill Out", "Classical",   "Country",     "Dance",      "Dubstep",      "Disco",       "Downtempo",
    "Drone",     "Drum & Bass", "Dub",         "EDM",        "Electro",      "Electronica", "Experimental",
    "Flamenco",  "Folk",        "Funk",        "Future",     "Garage",       "Glitch",      "Gospel",
    "Grime",     "Hardcore",    "Hip Hop",     "House",      "IDM",          "Indie",       "Industrial",
    "Jazz",      "Jungle",      "Latin",       "Lo-Fi",      "Metal",        "Minimal",     "Neuro",
    "New Age",   "Pop",         "Progressive", "Psytrance",  "Punk",         "R&B",         "Reggae",
    "Rock",      "Ska",         "Soul",        "Soundtrack", "Techno",       "Trance",      "Trap",
    "Tribal",    "Trip Hop",    "Tropical",    "Urban",      "World"
};

juce::String QVSoundTags::getLabel (std::uint8_t tag)
{
    if (isCategory (tag))
    {
        const auto index = tag - categoryBit;
        return index < numCategories ? juce::String (categoryLabels[(size_t)index]) : juce::String();
    }

    return tag < numGenres ? juce::String (genreLabels[tag]) : juce::String();
}

juce::Drawable* QVSoundTags::getCategoryImage (int category)
{
    if (category < 0 || category >= numCategories)
        return nullptr;

    return QVImages::getDrawable (categoryImageNames[(size_t)category]);
}
