#pragma once

#include <cstdint>

#include "browser/QVLibraryThumbnail.h"

// The tile of one sound category: the category's picture and its label in capitals.
class QVPresetCategoryThumbnail : public QVLibraryThumbnail
{
public:
    QVPresetCategoryThumbnail (kiln::ViewportDragScroller* dragScroller, juce::Image* sharedShadow,
                               std::uint8_t categoryIndex);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const std::uint8_t categoryIndex;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPresetCategoryThumbnail)
};
