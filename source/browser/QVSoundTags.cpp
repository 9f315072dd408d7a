/*
 * Looks up tag labels and category pictures by index, checking the bounds first so that an unknown
 * value gives an empty text or null.
 */
#include "browser/QVSoundTags.h"

#include "resources/QVImages.h"

juce::String QVSoundTags::getLabel (std::uint8_t tag)
{
    if (isCategory (tag))
    {
        // Byte 141 gives 13, the last category; 142 gives 14, which has no label.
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
