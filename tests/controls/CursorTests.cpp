// The editor's own dragging-hand cursor: a white hand with a dark edge around its hot spot.

#include <gtest/gtest.h>

#include "controls/QVCursors.h"

TEST (Cursors, TheDraggingHandIsAWhiteHandWithADarkEdgeAroundItsHotSpot)
{
    const auto image = QVCursors::draggingHandImage();
    ASSERT_EQ (image.getWidth(), 16);
    ASSERT_EQ (image.getHeight(), 16);

    const auto palm = image.getPixelAt (8, 7);
    EXPECT_EQ (palm.getAlpha(), 255);
    EXPECT_GT (palm.getBrightness(), 0.9f) << "the hot spot lies on the white palm";

    int dark = 0, clear = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A fully clear pixel can read as black, with brightness 0, so the alpha test keeps it
            // out of the dark count.
            dark += c.getAlpha() > 128 && c.getBrightness() < 0.3f ? 1 : 0;
            clear += c.getAlpha() == 0 ? 1 : 0;
        }

    // Both counts are lower bounds, so the hand's outline may change a little without failing the
    // test.
    EXPECT_GT (dark, 10) << "an edge shows it on light backgrounds";
    EXPECT_GT (clear, 20) << "the corners stay clear";
}
