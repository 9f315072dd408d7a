/*
 * Checks the embedded resource tables: their counts and order, the rule that turns a file name
 * into an identifier, and the lookup functions. allTables puts the five categories into one
 * uniform shape, so the naming and lookup tests can run the same loop over each of them.
 * identifierFor and lookupHash compute names and hashes on the test's side, to be held against the
 * tables. Adding, removing or reordering a resource means updating the literal counts and lists
 * here too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "resources/QVBinaryResources.h"

namespace
{
using Lookup = const char* (*)(const char*, int&);

// One resource category. It owns nothing: the pointers refer to the arrays of the resource
// namespaces.
struct Table
{
    const char* name;
    Lookup lookup;
    // Parallel to fileNames: index i names the same resource in both, for i below count.
    const char** identifiers;
    const char** fileNames;
    int count;
};

// The order matters, because the file name test picks the images by index 1.
std::vector<Table> allTables()
{
    using namespace QVBinaryResources;
    return {
        { "fonts", getFont, Fonts::namedResourceList, Fonts::originalFilenames,
          Fonts::namedResourceListSize },
        { "images", getImage, Images::namedResourceList, Images::originalFilenames,
          Images::namedResourceListSize },
        { "noise", getNoiseSample, NoiseSamples::namedResourceList, NoiseSamples::originalFilenames,
          NoiseSamples::namedResourceListSize },
        { "phrases", getPhraseList, Phrases::namedResourceList, Phrases::originalFilenames,
          Phrases::namedResourceListSize },
        { "patterns", getArpPattern, ArpPatterns::namedResourceList, ArpPatterns::originalFilenames,
          ArpPatterns::namedResourceListSize },
    };
}

// Spaces and full stops become underscores, anything else outside [A-Za-z0-9_] is dropped, and a
// leading digit gets an underscore in front.
std::string identifierFor (const std::string& fileName)
{
    // For "Montserrat-Bold.ttf" the hyphen is dropped and the full stop replaced, which gives
    // "MontserratBold_ttf".
    std::string id;
    for (auto c : fileName)
    {
        if (c == ' ' || c == '.')
            id += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            id += c;
    }
    // Looks at the filtered text, not the file name, so a digit that becomes first because the
    // characters before it were dropped also gets its underscore: "-5.txt" gives "_5_txt". The
    // empty check covers a name of which nothing was kept.
    if (!id.empty() && id[0] >= '0' && id[0] <= '9')
        id.insert (id.begin(), '_');
    return id;
}

// Multiplies by 31 and adds the next character, wrapping modulo 2^32 as unsigned arithmetic does:
// "ab" gives 97 * 31 + 98 = 3105. The cast to signed char makes bytes above 127 count as negative
// on every platform, whether plain char is signed there or not.
uint32_t lookupHash (const char* id)
{
    uint32_t h = 0;
    for (; *id != 0; ++id)
        h = 31u * h + (uint32_t)(int32_t)(signed char)*id;
    return h;
}

// Copies the names into strings, so that comparing two lists compares text and not pointers. The
// count must not exceed the length of the array.
std::vector<std::string> list (const char** names, int count)
{
    return std::vector<std::string> (names, names + count);
}

// The order is part of the check, and it is not alphabetical, so do not sort this list:
// Tessellon_INIT_png stands before Sounds_Menu_BASS_png, and tessellon_icon_grey_svg between
// sine_on_svg and sounds_off_svg. A new image goes in at the position it has in the table.
const std::vector<std::string> expectedImages = {
    "A_Off_svg",
    "A_On_svg",
    "B_Off_svg",
    "B_On_svg",
    "C_Off_svg",
    "C_On_svg",
    "TESSELLON_ICON_svg",
    "TESSELLON_LOGO_svg",
    "TESSELLON_LOGO_text_svg",
    "Tessellon_INIT_png",
    "Sounds_Menu_BASS_png",
    "Sounds_Menu_BRASS_png",
    "Sounds_Menu_DRUMS_PERC_png",
    "Sounds_Menu_FX_png",
    "Sounds_Menu_GUITAR_png",
    "Sounds_Menu_LOOPS_png",
    "Sounds_Menu_MALLETS_png",
    "Sounds_Menu_OTHER_png",
    "Sounds_Menu_PADS_png",
    "Sounds_Menu_PIANO_KEYS_png",
    "Sounds_Menu_STRINGS_png",
    "Sounds_Menu_SYNTHS_png",
    "Sounds_Menu_VOCALS_png",
    "Sounds_Menu_WINDS_png",
    "Z_Off_svg",
    "Z_On_svg",
    "active_off_svg",
    "active_on_svg",
    "all_presets_off_svg",
    "all_presets_on_svg",
    "arp_all_off_svg",
    "arp_all_on_svg",
    "arp_down_off_svg",
    "arp_down_on_svg",
    "arp_down_up_off_svg",
    "arp_down_up_on_svg",
    "arp_off_svg",
    "arp_on_svg",
    "arp_random_off_svg",
    "arp_random_on_svg",
    "arp_up_down_off_svg",
    "arp_up_down_on_svg",
    "arp_up_off_svg",
    "arp_up_on_svg",
    "arrow_down_svg",
    "arrow_down_off_svg",
    "arrow_up_svg",
    "backspace_svg",
    "backspace_down_svg",
    "bluetooth_off_svg",
    "bluetooth_on_svg",
    "chords_off_svg",
    "chords_on_svg",
    "close_svg",
    "close_down_svg",
    "close_panel_svg",
    "color_off_svg",
    "color_on_svg",
    "create_expansion_off_svg",
    "create_expansion_on_svg",
    "create_new_pack_off_svg",
    "create_new_pack_on_svg",
    "dice_svg",
    "dice3_off_svg",
    "dice3_on_svg",
    "dice_disable_svg",
    "dice_down_svg",
    "dice_off_svg",
    "dice_on_svg",
    "edit_active_svg",
    "edit_inactive_svg",
    "editorTool_off_svg",
    "editorTool_on_svg",
    "effects_off_svg",
    "effects_on_svg",
    "erase_active_svg",
    "erase_inactive_svg",
    "expansions_off_svg",
    "expansions_on_svg",
    "fav_off_svg",
    "fav_on_svg",
    "fav_white_svg",
    "fx_off_svg",
    "import_expansion_off_svg",
    "import_expansion_on_svg",
    "infinity_disable_svg",
    "infinity_off_svg",
    "infinity_on_svg",
    "infinity_on_white_svg",
    "info_corvantis_logo_svg",
    "info_email_svg",
    "info_email_hover_svg",
    "info_forum_svg",
    "info_forum_hover_svg",
    "info_manual_svg",
    "info_manual_hover_svg",
    "info_off_svg",
    "info_on_svg",
    "info_support_svg",
    "info_support_hover_svg",
    "info_website_svg",
    "info_website_hover_svg",
    "info_videos_svg",
    "info_videos_hover_svg",
    "info_revurazo_logo_svg",
    "info_revurazo_logo_gray_svg",
    "keyboard_svg",
    "layer_icon_svg",
    "layer_icon_off_svg",
    "lfo_engine_off_svg",
    "lfo_engine_on_svg",
    "magnify_svg",
    "main_off_svg",
    "main_on_svg",
    "master_off_svg",
    "master_on_svg",
    "menu_off_svg",
    "menu_on_svg",
    "midi_off_svg",
    "midi_on_svg",
    "modulation_off_svg",
    "modulation_on_svg",
    "play_active_svg",
    "play_inactive_svg",
    "plus_svg",
    "plus_down_svg",
    "pointer_down_off_svg",
    "pointer_down_on_svg",
    "pointer_left_disable_svg",
    "pointer_left_off_svg",
    "pointer_left_on_svg",
    "pointer_leftright_svg",
    "pointer_right_disable_svg",
    "pointer_right_off_svg",
    "pointer_right_on_svg",
    "pointer_up_off_svg",
    "pointer_up_on_svg",
    "pointer_updown_svg",
    "preset_menu_off_svg",
    "preset_menu_on_svg",
    "preview_play_svg",
    "preview_sound_svg",
    "preview_sound_play_svg",
    "preview_stop_svg",
    "redo_off_svg",
    "redo_on_svg",
    "reset_mod_disable_svg",
    "reset_mod_off_svg",
    "reset_mod_on_svg",
    "reset_off_svg",
    "reset_on_svg",
    "right_active_svg",
    "right_inactive_svg",
    "save_off_svg",
    "save_on_svg",
    "saw_inv_off_svg",
    "saw_inv_on_svg",
    "saw_off_svg",
    "saw_on_svg",
    "seq_off_svg",
    "seq_on_svg",
    "settings_off_svg",
    "settings_on_svg",
    "settings_panel_off_svg",
    "settings_panel_on_svg",
    "sine_off_svg",
    "sine_on_svg",
    "tessellon_icon_grey_svg",
    "sounds_off_svg",
    "sounds_on_svg",
    "squareCircle_svg",
    "square_off_svg",
    "square_on_svg",
    "store_badge_svg",
    "store_link_svg",
    "strum_down_off_svg",
    "strum_down_on_svg",
    "strum_random_off_svg",
    "strum_random_on_svg",
    "strum_up_off_svg",
    "strum_up_on_svg",
    "trash_off_svg",
    "trash_on_svg",
    "triangle_off_svg",
    "triangle_on_svg",
    "undo_off_svg",
    "undo_on_svg",
    "user_off_svg",
    "user_on_svg",
    "vector_svg",
    "vector_off_svg",
    "vector_on_svg",
    "warning_svg",
    "xy_circle_off_svg",
    "xy_circle_on_svg",
    "xy_eigth_off_svg",
    "xy_eigth_on_svg",
    "xy_infinite_off_svg",
    "xy_infinite_on_svg",
    "xy_random_move_off_svg",
    "xy_random_move_on_svg",
    "xy_random_off_svg",
    "xy_random_on_svg",
    "xy_square_off_svg",
    "xy_square_on_svg",
    "xy_tri_invert_off_svg",
    "xy_tri_invert_on_svg",
    "xy_tri_off_svg",
    "xy_tri_on_svg",
    "zy_tri_off_svg",
};
} // namespace

TEST (BinaryResources, TablesHaveTheirCountsAndOrder)
{
    using namespace QVBinaryResources;
    EXPECT_EQ (Fonts::namedResourceListSize, 5);
    EXPECT_EQ (Images::namedResourceListSize, 210);
    EXPECT_EQ (NoiseSamples::namedResourceListSize, 15);
    EXPECT_EQ (Phrases::namedResourceListSize, 1);
    EXPECT_EQ (ArpPatterns::namedResourceListSize, 20);

    // The extra parentheses around the expected vector keep the preprocessor from splitting the
    // macro's arguments at the commas inside the braces. The one-element list for the phrases
    // needs none.
    EXPECT_EQ (list (Fonts::namedResourceList, 5),
               (std::vector<std::string>{ "MontserratBold_ttf", "MontserratLight_ttf", "MontserratMedium_ttf",
                                          "MontserratRegular_ttf", "MontserratSemiBold_ttf" }));
    // Takes the table's own size, so a table that is longer or shorter than the expected list
    // fails here as well as at the count.
    EXPECT_EQ (list (Images::namedResourceList, Images::namedResourceListSize), expectedImages);
    EXPECT_EQ (list (Phrases::namedResourceList, 1), std::vector<std::string>{ "_5000_random_phrases_txt" });

    // The numbers in the names start at 1 and have two digits: index 0 is NOISE01_flac and index
    // 14 is NOISE15_flac.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (std::string (NoiseSamples::namedResourceList[i]),
                   juce::String::formatted ("NOISE%02d_flac", i + 1).toStdString());

    // Only the two ends of the pattern table are pinned; the order between them is not checked
    // here.
    EXPECT_EQ (std::string (ArpPatterns::namedResourceList[0]), "Analog_Clock_tlpat");
    EXPECT_EQ (std::string (ArpPatterns::namedResourceList[19]), "Voltage_Jump_tlpat");

    // Counts within the expected list, not the table: Tessellon_INIT_png and the fourteen
    // Sounds_Menu pictures make 15.
    int png = 0;
    for (auto& id : expectedImages)
        png += juce::String (id).endsWith ("_png") ? 1 : 0;
    EXPECT_EQ (png, 15);
}

TEST (BinaryResources, IdentifiersFollowTheFileNameRule)
{
    // These literal cases test the helper itself before the tables are measured by it. They cover
    // a dropped character, a space and a leading digit.
    EXPECT_EQ (identifierFor ("Montserrat-Bold.ttf"), "MontserratBold_ttf");
    EXPECT_EQ (identifierFor ("Analog Clock.tlpat"), "Analog_Clock_tlpat");
    EXPECT_EQ (identifierFor ("5000_random_phrases.txt"), "_5000_random_phrases_txt");

    for (const auto& table : allTables())
    {
        for (int i = 0; i < table.count; ++i)
            EXPECT_EQ (identifierFor (table.fileNames[i]), table.identifiers[i]) << table.name;
    }

    // Image file names are the identifier with its last underscore turned into a full stop.
    const auto tables = allTables();
    // A reference into tables, which therefore has to stay a named local for as long as images is
    // used.
    const auto& images = tables[1];
    // Going backwards is stricter than the rule above, which gives "a b.svg" and "a_b.svg" the
    // same identifier. This direction fails for an image file name with a space or a dropped
    // character.
    for (int i = 0; i < images.count; ++i)
    {
        auto id = juce::String (images.identifiers[i]);
        // In "A_On_svg" the last underscore is at index 4, so the parts "A_On" and "svg" join to
        // "A_On.svg".
        const auto last = id.lastIndexOfChar ('_');
        EXPECT_EQ (id.substring (0, last) + "." + id.substring (last + 1),
                   juce::String (images.fileNames[i]));
    }
}

TEST (BinaryResources, LookupFindsIdentifiersOnly)
{
    for (const auto& table : allTables())
    {
        // Starts afresh for each table: a hash may recur in another category, which has its own
        // lookup function, but not within one.
        std::set<uint32_t> hashes;
        for (int i = 0; i < table.count; ++i)
        {
            // Adds the identifier to the message of any failure in this pass, since the checks
            // below do not name it.
            SCOPED_TRACE (table.identifiers[i]);
            // insert() reports false in second when the hash is already in the set, which is how a
            // collision shows.
            EXPECT_TRUE (hashes.insert (lookupHash (table.identifiers[i])).second)
                << "hash shared in " << table.name;

            // No lookup should leave -1 behind, so a call that fails to write the size is noticed.
            // Starting from 0 would hide that in the misses below.
            int size = -1;
            const auto* data = table.lookup (table.identifiers[i], size);
            // Has to be fatal, because the data is read through this pointer two checks later.
            ASSERT_NE (data, nullptr);
            EXPECT_GT (size, 0);
            // Reads the byte just past the counted ones: the closing zero is present but not
            // included in size.
            EXPECT_EQ (data[size], 0) << "no zero byte after the data";

            // The file name is not an identifier.
            size = -1;
            // An identifier made by the naming rule has no full stop, so a file name with an
            // extension cannot match one.
            EXPECT_EQ (table.lookup (table.fileNames[i], size), nullptr);
            EXPECT_EQ (size, 0);
        }

        // A null, an empty and an unknown name must all end alike, with a null result and a size
        // of 0. The size goes back to -1 before each call, so that a 0 left by the call before
        // cannot pass.
        int size = -1;
        EXPECT_EQ (table.lookup (nullptr, size), nullptr);
        EXPECT_EQ (size, 0);
        size = -1;
        EXPECT_EQ (table.lookup ("", size), nullptr);
        EXPECT_EQ (size, 0);
        size = -1;
        EXPECT_EQ (table.lookup ("not_a_resource", size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (BinaryResources, NamedConstantsMatchTheLookup)
{
    using namespace QVBinaryResources;
    int size = 0;
    // Compares addresses, not contents: the lookup has to return the very array that the constant
    // names, not a copy of it.
    EXPECT_EQ (getImage ("A_Off_svg", size), Images::A_Off_svg);
    // Each lookup overwrites size, so this check must stay directly after its own call.
    EXPECT_EQ (size, Images::A_Off_svgSize);
    EXPECT_EQ (getFont ("MontserratSemiBold_ttf", size), Fonts::MontserratSemiBold_ttf);
    EXPECT_EQ (size, Fonts::MontserratSemiBold_ttfSize);
    EXPECT_EQ (getNoiseSample ("NOISE15_flac", size), NoiseSamples::NOISE15_flac);
    EXPECT_EQ (size, NoiseSamples::NOISE15_flacSize);
    EXPECT_EQ (getPhraseList ("_5000_random_phrases_txt", size), Phrases::_5000_random_phrases_txt);
    EXPECT_EQ (size, Phrases::_5000_random_phrases_txtSize);
    EXPECT_EQ (getArpPattern ("Analog_Clock_tlpat", size), ArpPatterns::Analog_Clock_tlpat);
    EXPECT_EQ (size, ArpPatterns::Analog_Clock_tlpatSize);

    // The size still holds the pattern's length from the call above, so the 0 expected next must
    // have been written by this miss.
    EXPECT_EQ (getImage ("A_Off.svg", size), nullptr);
    EXPECT_EQ (size, 0);
}
