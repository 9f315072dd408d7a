/*
 * Compares the blur byte for byte with a slow direct calculation, and checks the mask and the
 * painted pixels of shadows drawn for simple paths. The blur works in place, so its tests build a
 * fresh image for each run and compare raw bytes through bytesOf(). The drawing tests call
 * drawForPath() on a small image and then read getCachedArea() and getCachedMask() to see where
 * the mask lies and whether it was built anew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "kiln/DropShadow.h"

namespace
{
// Fills the channels with pseudo-random bytes from a fixed seed, so a failure repeats with the
// same data. In ARGB the bytes need not form valid premultiplied colours; they serve as raw
// channel values.
juce::Image makeImage (juce::Image::PixelFormat format, int w, int h, uint32_t seed)
{
    juce::Image image (format, w, h, true);
    juce::Random random ((juce::int64)seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * data.pixelStride; ++x)
            data.getLinePointer (y)[x] = (uint8_t)random.nextInt (256);
    return image;
}

// Copies the pixels of each row without the padding that may follow them, so images with equal
// pixels compare equal even if their line strides differ.
std::vector<uint8_t> bytesOf (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<uint8_t> bytes;
    for (int y = 0; y < data.height; ++y)
        bytes.insert (bytes.end(), data.getLinePointer (y),
                      data.getLinePointer (y) + data.width * data.pixelStride);
    return bytes;
}

// A direct reading of the blur: each output is the triangle-weighted sum of the 2r+1 neighbours
// (edge pixels repeated), scaled by the Stack Blur multiplier and shift; rows first, then columns.
void referenceBlur (juce::Image& image, int r, uint64_t multiplier, int shift)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const int channels = data.pixelStride;

    // Handles one direction at a time: `at` turns line, position and channel into a byte address,
    // so the same loops serve rows and columns.
    const auto pass = [&] (int lines, int count, auto at)
    {
        std::vector<uint8_t> source ((size_t)count);
        for (int line = 0; line < lines; ++line)
            for (int c = 0; c < channels; ++c)
            {
                // The line is copied first because each output needs the unblurred values on both
                // sides, and the loop below overwrites them in place.
                for (int i = 0; i < count; ++i)
                    source[(size_t)i] = *at (line, i, c);
                for (int i = 0; i < count; ++i)
                {
                    // With r = 2 the weights are 1, 2, 3, 2, 1 and add up to 9. A flat value of
                    // 200 gives 1800, times 456 is 820800, and shifted right by 12 that is 200
                    // again.
                    uint64_t sum = 0;
                    for (int k = -r; k <= r; ++k)
                        sum += (uint64_t)(r + 1 - std::abs (k)) *
                               source[(size_t)juce::jlimit (0, count - 1, i + k)];
                    *at (line, i, c) = (uint8_t)((sum * multiplier) >> shift);
                }
            }
    };

    // The second pass reads what the first one wrote. Each pass rounds down, so swapping them
    // could change single bytes and break the exact comparison.
    pass (data.height, data.width, [&] (int y, int x, int c) { return data.getPixelPointer (x, y) + c; });
    pass (data.width, data.height, [&] (int x, int y, int c) { return data.getPixelPointer (x, y) + c; });
}

juce::Path rectangle (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}
} // namespace

TEST (DropShadow, BlurMatchesTheWeightedSumForEveryFormat)
{
    // Multipliers and shifts of the Stack Blur tables for radii 2 to 4.
    const struct
    {
        int radius;
        uint64_t multiplier;
        int shift;
    } radii[] = { { 2, 456, 12 }, { 3, 512, 13 }, { 4, 328, 13 } };

    for (auto format : { juce::Image::SingleChannel, juce::Image::RGB, juce::Image::ARGB })
        for (auto [radius, multiplier, shift] : radii)
        {
            SCOPED_TRACE (juce::String ((int)format) + " radius " + juce::String (radius));
            // At 23 x 17 the image is larger than the widest window, 9 pixels for radius 4, so
            // both inner pixels and repeated edges are covered.
            auto image = makeImage (format, 23, 17, (uint32_t)(radius * 10 + (int)format));
            // A juce::Image is a handle to shared pixels. Without createCopy() both blurs would
            // work on the same data.
            auto expected = image.createCopy();
            referenceBlur (expected, radius, multiplier, shift);

            kiln::DropShadow::blur (image, radius);
            EXPECT_EQ (bytesOf (image), bytesOf (expected));
        }
}

TEST (DropShadow, BlurKeepsFlatImagesAndClampsTheRadius)
{
    // A flat image stays flat: pixels past the edges repeat the edge, they are not black.
    for (int radius : { 2, 20, 254 })
    {
        juce::Image flat (juce::Image::RGB, 40, 30, true);
        flat.clear (flat.getBounds(), juce::Colour (200, 17, 96));
        kiln::DropShadow::blur (flat, radius);
        for (auto [x, y] : { std::pair{ 0, 0 }, { 39, 29 }, { 20, 15 }, { 0, 29 } })
            EXPECT_EQ (flat.getPixelAt (x, y), juce::Colour (200, 17, 96)) << radius;
    }

    const auto blurred = [] (int radius)
    {
        // The same seed gives the same input each time, so differences come from the radius alone.
        // The width of 600 leaves room for radii 253 and 254 to give different results.
        auto image = makeImage (juce::Image::SingleChannel, 600, 3, 7);
        kiln::DropShadow::blur (image, radius);
        return bytesOf (image);
    };
    // Radii below 2 act as 2 and those above 254 as 254. The last check shows that 254 is not
    // itself cut down to 253.
    EXPECT_EQ (blurred (1), blurred (2));
    EXPECT_EQ (blurred (-5), blurred (2));
    EXPECT_EQ (blurred (300), blurred (254));
    EXPECT_NE (blurred (253), blurred (254));

    // Formats the blur does not know, and null images, are left alone.
    auto unknown = makeImage (juce::Image::UnknownFormat, 10, 10, 3);
    const auto before = bytesOf (unknown);
    kiln::DropShadow::blur (unknown, 5);
    EXPECT_EQ (bytesOf (unknown), before);
    juce::Image null;
    kiln::DropShadow::blur (null, 5);
}

TEST (DropShadow, AreaIsTheGrownBoundsAndTinyAreasDrawNothing)
{
    juce::Image target (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (target);

    juce::Path point;
    point.startNewSubPath (10.0f, 10.0f);
    point.lineTo (10.0f, 10.0f);

    // The path has empty bounds at (10, 10) and the area grows by radius + 1 on each side. Radius
    // 0 gives 2 x 2 and no mask; radius 1 gives 4 x 4 starting at (8, 8).
    kiln::DropShadow none (juce::Colours::black, 0, {});
    none.drawForPath (g, point);
    EXPECT_FALSE (none.getCachedMask().isValid()) << "a 2 x 2 area draws nothing";

    kiln::DropShadow small (juce::Colours::black, 1, {});
    small.drawForPath (g, point);
    EXPECT_TRUE (small.getCachedMask().isValid());
    EXPECT_EQ (small.getCachedArea(), juce::Rectangle<int> (8, 8, 4, 4));

    kiln::DropShadow shifted (juce::Colours::black, 5, { 3, -2 });
    // The bounds are rounded outwards before they are moved and grown: 10.2 to 20.2 becomes 10 to
    // 21, and 20.5 to 30.4 becomes 20 to 31. Both sides are thus 11, plus 6 at each end.
    shifted.drawForPath (g, rectangle (10.2f, 20.5f, 10.0f, 9.9f));
    EXPECT_EQ (shifted.getCachedArea(), juce::Rectangle<int> (10 + 3 - 6, 20 - 2 - 6, 11 + 12, 11 + 12));
    EXPECT_EQ (shifted.getCachedMask().getBounds(), juce::Rectangle<int> (0, 0, 23, 23));
}

TEST (DropShadow, MaskIsCachedUntilTheShapeMoves)
{
    juce::Image target (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (target);
    kiln::DropShadow shadow (juce::Colours::black.withAlpha (0.25f), 15, {});

    const auto shape = rectangle (30.0f, 30.0f, 20.0f, 20.0f);
    shadow.drawForPath (g, shape);
    // Comparing two images compares their handles, not their pixels. Holding this one also keeps
    // the first mask alive, so a new mask cannot be mistaken for it.
    const auto first = shadow.getCachedMask();
    ASSERT_TRUE (first.isValid());

    shadow.drawForPath (g, shape);
    EXPECT_EQ (shadow.getCachedMask(), first) << "same path, same place: no new mask";

    // Coordinates within float tolerance count as the same path.
    auto nearly = rectangle (30.0f, 30.0f, std::nextafter (20.0f, 21.0f), 20.0f);
    shadow.drawForPath (g, nearly);
    EXPECT_EQ (shadow.getCachedMask(), first);

    shadow.drawForPath (g, rectangle (31.0f, 30.0f, 20.0f, 20.0f));
    EXPECT_NE (shadow.getCachedMask(), first) << "moved by one pixel";
    EXPECT_EQ (shadow.getCachedArea().getX(), 31 - 16);

    // Same area, different shape: rebuilt as well.
    const auto beforeShapeChange = shadow.getCachedMask();
    juce::Path rounded;
    rounded.addRoundedRectangle (31.0f, 30.0f, 20.0f, 20.0f, 4.0f);
    shadow.drawForPath (g, rounded);
    EXPECT_NE (shadow.getCachedMask(), beforeShapeChange);

    const auto beforeWinding = shadow.getCachedMask();
    auto evenOdd = rounded;
    // The outline and the area stay the same; the winding rule alone differs. It decides which
    // parts are filled, so it has to count as part of the shape.
    evenOdd.setUsingNonZeroWinding (false);
    shadow.drawForPath (g, evenOdd);
    EXPECT_NE (shadow.getCachedMask(), beforeWinding);
}

TEST (DropShadow, ShadowReachesPastTheClipAndIsSoft)
{
    juce::Image target (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (target);
    g.reduceClipRegion (0, 0, 50, 100);

    kiln::DropShadow shadow (juce::Colours::black, 8, {});
    shadow.drawForPath (g, rectangle (40.0f, 40.0f, 20.0f, 20.0f));

    // The mask covers the whole shadow, clip or not, and only the clipped part is painted.
    EXPECT_EQ (shadow.getCachedArea(), juce::Rectangle<int> (31, 31, 38, 38));
    // This pixel lies inside the rectangle but to the right of the clip, which ends at x = 50.
    EXPECT_EQ (target.getPixelAt (55, 50).getAlpha(), 0);

    // The samples run along y = 50, through the middle of the shape: 45 is inside, 40 is on the
    // left edge, and 34 is outside but within the blur. The one at 20 lies left of the area, which
    // begins at 31.
    const auto inside = target.getPixelAt (45, 50).getAlpha();
    const auto edge = target.getPixelAt (40, 50).getAlpha();
    const auto outside = target.getPixelAt (34, 50).getAlpha();
    EXPECT_GT (inside, edge);
    EXPECT_GT (edge, outside);
    EXPECT_GT (outside, 0);
    EXPECT_EQ (target.getPixelAt (20, 50).getAlpha(), 0);
}
