/*
 * Draws a horizontal track with a window on it, whose ends are the fractions min and max of the
 * width, and lets the mouse move either end or the whole window. A press picks a zone, and each
 * drag event turns pixels into fractions and hands them to a setter. The setters accept or refuse
 * the values, repaint and, when asked, tell the listeners. The zones are worked out again from
 * min, max and bounds before each hit test and paint, so the setters needn't update them.
 */
#include "controls/QVCursors.h"
#include "soundeditor/QVScrollAndRangeBar.h"

#include <cmath>

namespace
{
const juce::Colour trackColour (38, 39, 47);
const juce::Colour windowColour (147, 150, 170);
} // namespace

QVScrollAndRangeBar::QVScrollAndRangeBar() = default;

void QVScrollAndRangeBar::setMin (float x, bool notify)
{
    // A value out of bounds is refused, not clamped: min stays as it was and no listener hears of
    // it. With max at 0.8 and a minimum span of 0.1, 0.75 is refused.
    if (x < 0.0f || x > max - minimumSpan)
        return;

    min = x;
    repaint();

    if (notify)
        listeners.call (&Listener::minChanged, this, x);
}

void QVScrollAndRangeBar::setMax (float x, bool notify)
{
    if (x > 1.0f || x < min + minimumSpan)
        return;

    max = x;
    repaint();

    if (notify)
        listeners.call (&Listener::maxChanged, this, x);
}

void QVScrollAndRangeBar::setRange (float newMin, float newMax, bool notify)
{
    // With open bounds the window may not touch either edge, and a range that does is dropped
    // whole. Otherwise both ends are stored as given, so the caller keeps them in order and apart.
    // Listeners get one rangeChanged, not a call per end.
    if (openBounds && (newMin <= 0.0f || newMax >= 1.0f))
        return;

    min = newMin;
    max = newMax;
    repaint();

    if (notify)
        listeners.call (&Listener::rangeChanged, this, newMin, newMax);
}

//==============================================================================
float QVScrollAndRangeBar::pixelOf (float fraction) const noexcept
{
    return (float)bounds.getX() + (float)bounds.getWidth() * fraction;
}

float QVScrollAndRangeBar::fractionOf (float pixel) const noexcept
{
    // A bar without width would divide by zero below.
    if (bounds.getWidth() <= 0)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (pixel - (float)bounds.getX()) / (float)bounds.getWidth());
}

void QVScrollAndRangeBar::updateZones()
{
    // Square zones as wide as the bar is high, centred on the ends of the window; the window is the gap.
    const auto H = getHeight();
    const auto h2 = (int)((float)H * 50.0f / 100.0f);
    const auto side = juce::jmax (H, 0);

    // With a height of 20, a width of 200, min 0.25 and max 0.75, the handles cover 40 to 60 and
    // 140 to 160, and the window 60 to 140. An odd height puts its spare pixel on the inner side
    // of both handles.
    minHandle = { (int)pixelOf (min) - h2, bounds.getY(), side, bounds.getHeight() };
    maxHandle = { (int)pixelOf (max) + h2 - side, bounds.getY(), side, bounds.getHeight() };

    // The gap is negative when the handles overlap; the window then has no width and can't be hit.
    const auto gap = maxHandle.getX() - minHandle.getRight();
    window = { juce::jmin (maxHandle.getX(), minHandle.getRight()), bounds.getY(), juce::jmax (0, gap),
               bounds.getHeight() };
}

int QVScrollAndRangeBar::getZoneAt (juce::Point<int> position)
{
    updateZones();

    // At the bar's vertical centre, so that a bar of any height can be grabbed; the minimum handle wins
    // where the handles overlap.
    const juce::Point<int> probe (position.x, bounds.getCentreY());

    if (minHandle.contains (probe))
        return minZone;
    if (maxHandle.contains (probe))
        return maxZone;
    if (window.contains (probe))
        return windowZone;
    return noZone;
}

//==============================================================================
void QVScrollAndRangeBar::mouseMove (const juce::MouseEvent& e)
{
    switch (getZoneAt (e.getPosition()))
    {
        case minZone:
        case maxZone:
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            break;
        case windowZone:
            setMouseCursor (QVCursors::draggingHand());
            break;
        default:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
    }
}

void QVScrollAndRangeBar::mouseDown (const juce::MouseEvent& e)
{
    dragZone = getZoneAt (e.getPosition());
    // A window drag is measured from these positions, not from the previous event, so clamping and
    // refused steps don't add up.
    minPixelAtDown = pixelOf (min);
    maxPixelAtDown = pixelOf (max);
}

void QVScrollAndRangeBar::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = (float)e.getPosition().x;

    switch (dragZone)
    {
        case minZone:
            // The end goes to the mouse itself, wherever in the handle the press was.
            setMin (fractionOf (x), true);
            break;

        case maxZone:
            setMax (fractionOf (x), true);
            break;

        case windowZone:
        {
            const auto d = (float)e.getDistanceFromDragStartX();
            auto newMin = fractionOf (minPixelAtDown + d);
            auto newMax = fractionOf (maxPixelAtDown + d);

            // At an edge the window stops at the default there, its other end where it last was.
            if (!openBounds)
            {
                // Rounding down to hundredths makes the edges differ: a minimum of 0.009 already
                // counts as 0, while a maximum of 0.999 becomes 0.99 and must reach 1 to count.
                if (std::floor (newMin * 100.0f) / 100.0f <= 0.0f)
                {
                    newMin = defaultMin;
                    newMax = max;
                }

                if (std::floor (newMax * 100.0f) / 100.0f >= 1.0f)
                {
                    newMax = defaultMax;
                    newMin = min;
                }
            }

            // With open bounds, a window pushed to an edge arrives here clamped to 0 or 1 and is
            // refused, so it stays where it last was.
            setRange (newMin, newMax, true);
            break;
        }

        default:
            break;
    }
}

void QVScrollAndRangeBar::mouseUp (const juce::MouseEvent&)
{
    dragZone = noZone;
}

void QVScrollAndRangeBar::mouseDoubleClick (const juce::MouseEvent&)
{
    setRange (defaultMin, defaultMax, true);
}

//==============================================================================
void QVScrollAndRangeBar::paint (juce::Graphics& g)
{
    updateZones();

    const auto H = (float)getHeight();
    const auto hh = H * 50.0f / 100.0f;
    // The bar is drawn much thinner than the area that can be grabbed: a height of 20 leaves 20 -
    // 2 * 9.06 = 1.88.
    const auto inset = H * 45.3f / 100.0f;

    const auto top = (float)window.getY() + inset;
    const auto height = juce::jmax (0.0f, (float)window.getHeight() - 2.0f * inset);
    const auto corner = height / 2.0f;

    juce::Path track;
    track.addRoundedRectangle (0.0f, top, (float)getWidth(), height, corner);
    // The clip keeps the window inside the track's rounded ends when it reaches an edge.
    g.reduceClipRegion (track);

    g.setColour (trackColour);
    g.fillPath (track);

    g.setColour (windowColour);
    // The window zone stops at the handles, so half a bar height is added on each side to reach
    // min and max: 60 to 140 is drawn as 50 to 150.
    g.fillRoundedRectangle ((float)window.getX() - hh, top,
                            juce::jmax (0.0f, (float)window.getWidth() + 2.0f * hh), height, corner);
}

void QVScrollAndRangeBar::resized()
{
    bounds = getLocalBounds();
}
