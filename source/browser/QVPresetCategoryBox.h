#pragma once

#include "browser/QVLibraryThumbnailBox.h"

// The fourteen sound categories as tiles. A tile switched on makes its category the browser's category
// filter; switched off (or a press between tiles), the filter is cleared. The tiles take the filter from
// the library once, when the grid is made.
class QVPresetCategoryBox : public QVLibraryThumbnailBox
{
public:
    QVPresetCategoryBox (QVLibraryManager& libraryManager, kiln::ViewportDragScroller* dragScroller);
    ~QVPresetCategoryBox() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPresetCategoryBox)
};
