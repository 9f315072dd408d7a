/*
 * Checks the table that turns a stored tag byte into a label, and the pictures that belong to the
 * categories.
 */
#include <gtest/gtest.h>

#include "browser/QVSoundTags.h"
#include "core/QVProcessor.h"

TEST (SoundTags, EveryByteHasALabelAndBytesWithoutAnEntryGiveNone)
{
    // The rows sit at the ends of the ranges: 0 to 67 are genres, 128 to 141 categories, and the
    // bytes between and above give an empty label.
    const std::vector<std::pair<int, const char*>> cases{
        { 0, "-" },  { 1, "Afro" },   { 18, "Dubstep" },       { 19, "Disco" },  { 67, "World" }, { 68, "" },
        { 127, "" }, { 128, "Bass" }, { 130, "Drums & Perc" }, { 141, "Loops" }, { 142, "" },     { 255, "" },
    };

    for (const auto& [tag, label] : cases)
        EXPECT_EQ (QVSoundTags::getLabel ((std::uint8_t)tag), juce::String (label)) << "tag " << tag;

    // Lookup never fails, whatever the byte.
    for (int tag = 0; tag < 256; ++tag)
        QVSoundTags::getLabel ((std::uint8_t)tag);
}

TEST (SoundTags, EveryCategoryHasItsPictureAndTag)
{
    QVProcessor processor; // holds the image store

    for (int c = 0; c < QVSoundTags::numCategories; ++c)
    {
        auto* image = QVSoundTags::getCategoryImage (c);
        ASSERT_NE (image, nullptr) << c;
        EXPECT_FALSE (image->getDrawableBounds().isEmpty()) << QVSoundTags::categoryImageNames[(size_t)c];
        // Ties three tables together by index: the tag of category c must give the label at c.
        EXPECT_EQ (QVSoundTags::getLabel (QVSoundTags::categoryTag (c)),
                   juce::String (QVSoundTags::categoryLabels[(size_t)c]));
    }

    // The first index past each end must give null rather than read outside the table.
    EXPECT_EQ (QVSoundTags::getCategoryImage (QVSoundTags::numCategories), nullptr);
    EXPECT_EQ (QVSoundTags::getCategoryImage (-1), nullptr);
}
