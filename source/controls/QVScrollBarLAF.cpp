/*
 * Draws the track and then the thumb over it, as rounded rectangles with the same left edge, width
 * and corner radius, all taken from the scroll bar's own bounds.
 */
#include "controls/QVScrollBarLAF.h"

#include "kiln/Percent.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

void QVScrollBarLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int, int, int, int, bool,
                                    int thumbStartPosition, int thumbSize, bool, bool)
{
    const auto b = scrollbar.getLocalBounds();
    const auto wb = juce::jmax (0, truncatedPercentOf ((float)b.getWidth(), barWidth));
    const auto xb = truncatedPercentOf ((float)b.getWidth(), barOffset);
    const auto c = percentOf ((float)wb, corner);

    g.setColour (trackColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (xb, b.getY(), wb, b.getHeight()).toFloat(), c);

    // With no thumb to show, the bare track stays visible.
    if (thumbSize <= 0)
        return;

    g.setColour (thumbColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (xb, thumbStartPosition, wb, thumbSize).toFloat(), c);
}
