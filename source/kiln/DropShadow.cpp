/*
 * Draws a path's shadow by filling its shape into a single-channel mask, blurring the mask and
 * painting it in the shadow's colour. The mask, its area and the path it came from are stored
 * together, and a later draw reuses the mask while area and path still match. The blur runs one
 * line routine over the rows and then over the columns; tables computed at compile time replace
 * its division with a multiply and a shift.
 */
#include "kiln/DropShadow.h"

#include <array>

#include "kiln/ApproxEqual.h"

namespace kiln
{
namespace
{
constexpr int minRadius = 2, maxRadius = 254;

// The Stack Blur tables: for each radius r, multiplier / 2^shift approximates 1 / (r + 1)^2. The
// shift is the largest that keeps the rounded-up multiplier within 512.
struct StackBlurTables
{
    std::array<uint32_t, maxRadius + 1> multiplier{};
    std::array<uint32_t, maxRadius + 1> shift{};

    constexpr StackBlurTables()
    {
        for (uint32_t r = 0; r <= (uint32_t)maxRadius; ++r)
        {
            const uint64_t divisor = (uint64_t)(r + 1) * (r + 1);
            uint32_t s = 0;
            // Tests the multiplier the next shift would need. For r = 2 the divisor is 9: 2^12
            // gives 456 and 2^13 would give 911, so the shift stays at 12. The multiplier ends
            // above 256, so rounding it up adds less than 1/256 and a full 255 cannot spill over
            // to 256.
            while ((((uint64_t)1 << (s + 1)) + divisor - 1) / divisor <= 512)
                ++s;
            multiplier[r] = (uint32_t)((((uint64_t)1 << s) + divisor - 1) / divisor);
            shift[r] = s;
        }
    }
};

constexpr StackBlurTables tables;

static_assert (tables.multiplier[1] == 512 && tables.shift[1] == 11);
static_assert (tables.multiplier[2] == 456 && tables.shift[2] == 12);
static_assert (tables.multiplier[3] == 512 && tables.shift[3] == 13);
static_assert (tables.multiplier[4] == 328 && tables.shift[4] == 13);

// One line of `count` pixels, `step` bytes apart, blurred in place for each of `channels` channels.
// `stack` holds 2r+1 entries per channel.
void blurLine (uint8_t* line, int count, int step, int channels, int r, uint8_t* stack)
{
    const int div = 2 * r + 1;
    const uint64_t mul = tables.multiplier[(size_t)r];
    const uint32_t shr = tables.shift[(size_t)r];
    const int last = count - 1;

    for (int c = 0; c < channels; ++c)
    {
        uint8_t* src = line + c;
        // sum is the weighted window: weight r + 1 at the centre, falling to 1 at distance r, (r +
        // 1)^2 in total. sumOut is the plain sum of the centre and the pixels before it, sumIn
        // that of the pixels after it.
        uint64_t sum = 0, sumIn = 0, sumOut = 0;

        // Pixels before the start of the line repeat the first one.
        const auto first = src[0];
        for (int i = 0; i <= r; ++i)
        {
            stack[i] = first;
            sum += (uint64_t)first * (uint64_t)(i + 1);
            sumOut += first;
        }
        for (int i = 1; i <= r; ++i)
        {
            // A line shorter than the radius repeats its last pixel. The line must hold at least
            // one.
            const auto p = src[(size_t)std::min (i, last) * (size_t)step];
            stack[i + r] = p;
            sum += (uint64_t)p * (uint64_t)(r + 1 - i);
            sumIn += p;
        }

        int sp = r;
        int xp = std::min (r, last);

        for (int x = 0; x < count; ++x)
        {
            // Reads run r + 1 pixels ahead of the write, so blurring in place is safe.
            src[(size_t)x * (size_t)step] = (uint8_t)((sum * mul) >> shr);
            sum -= sumOut;

            // The stack is a ring, and the slot r places behind the centre holds the oldest pixel:
            // with r = 2 and sp = 2, 2 + 5 - 2 = 5 wraps to 0. That pixel must leave sumOut before
            // the incoming one takes its slot.
            auto start = sp + div - r;
            if (start >= div)
                start -= div;
            sumOut -= stack[start];

            if (xp < last)
                ++xp;
            const auto incoming = src[(size_t)xp * (size_t)step];
            stack[start] = incoming;
            sumIn += incoming;
            // Pixels ahead of the centre, the incoming one included, gain one in weight, just as
            // those in sumOut lost one above.
            sum += sumIn;

            if (++sp >= div)
                sp = 0;
            // The new centre changes halves, so its weight falls from the next step on.
            const auto centre = stack[sp];
            sumOut += centre;
            sumIn -= centre;
        }
    }
}

bool pathsEqual (const juce::Path& a, const juce::Path& b)
{
    if (a.isUsingNonZeroWinding() != b.isUsingNonZeroWinding())
        return false;
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();

    juce::Path::Iterator ia (a), ib (b);
    for (;;)
    {
        const auto moreA = ia.next(), moreB = ib.next();
        if (moreA != moreB)
            return false;
        if (!moreA)
            return true;
        if (ia.elementType != ib.elementType)
            return false;

        // Only the coordinates this element type defines are compared; a close has none.
        int points = 0;
        switch (ia.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo:
                points = 1;
                break;
            case juce::Path::Iterator::quadraticTo:
                points = 2;
                break;
            case juce::Path::Iterator::cubicTo:
                points = 3;
                break;
            case juce::Path::Iterator::closePath:
                break;
        }

        const float xa[] = { ia.x1, ia.x2, ia.x3 }, ya[] = { ia.y1, ia.y2, ia.y3 };
        const float xb[] = { ib.x1, ib.x2, ib.x3 }, yb[] = { ib.y1, ib.y2, ib.y3 };
        for (int i = 0; i < points; ++i)
            if (!approxEqual (xa[i], xb[i]) || !approxEqual (ya[i], yb[i]))
                return false;
    }
}
} // namespace

DropShadow::DropShadow (juce::Colour colourToUse, int radiusToUse, juce::Point<int> offsetToUse)
    : colour (colourToUse), radius (radiusToUse), offset (offsetToUse)
{
}

DropShadow::~DropShadow() = default;

void DropShadow::drawForPath (juce::Graphics& g, const juce::Path& path)
{
    auto area = path.getBounds().getSmallestIntegerContainer() + offset;
    // Leaves room for the blur to spread. A 10 x 10 path at (0, 0) with offset (0, 2) and radius 4
    // gives a 20 x 20 area at (-5, -3), and the path is filled at (5, 5) in the mask.
    area = area.expanded (radius + 1);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    // The colour is not part of the test, since the mask holds coverage only.
    if (!(cachedMask.isValid() && cachedArea == area && pathsEqual (path, lastPath)))
    {
        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            // The inner scope ends this context before the blur opens the mask's pixels.
            juce::Graphics mg (mask);
            mg.setColour (juce::Colours::white);
            mg.fillPath (path, juce::AffineTransform::translation ((float)(offset.x - area.getX()),
                                                                   (float)(offset.y - area.getY())));
        }
        blur (mask, radius);

        cachedMask = mask;
        cachedArea = area;
        lastPath = path;
    }

    g.setColour (colour);
    // The final true paints the current colour through the mask's alpha.
    g.drawImageAt (cachedMask, area.getX(), area.getY(), true);
}

void DropShadow::blur (juce::Image& image, int radiusToUse)
{
    if (!image.isValid())
        return;

    int channels = 0;
    switch (image.getFormat())
    {
        case juce::Image::RGB:
            channels = 3;
            break;
        case juce::Image::ARGB:
            channels = 4;
            break;
        case juce::Image::SingleChannel:
            channels = 1;
            break;
        case juce::Image::UnknownFormat:
        default:
            return;
    }

    const auto r = juce::jlimit (minRadius, maxRadius, radiusToUse);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // Sized for the largest radius, so the clamp above must stay.
    std::array<uint8_t, 2 * maxRadius + 1> stack{};

    for (int y = 0; y < data.height; ++y)
        blurLine (data.getLinePointer (y), data.width, data.pixelStride, channels, r, stack.data());

    // Works on the rows' result, which makes the blur two-dimensional.
    for (int x = 0; x < data.width; ++x)
        blurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, channels, r, stack.data());
}
} // namespace kiln
