#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiln
{
// A soft shadow described once (colour, blur radius, offset) and drawn for any path. The blurred
// mask is cached, so repainting a shape that has not moved costs one masked image draw. Owned by the
// component that draws it; not shared between threads.
class DropShadow
{
public:
    DropShadow (juce::Colour colour, int radius, juce::Point<int> offset);
    ~DropShadow();

    // Draws the shadow of the path into g, unclipped: the shadow may reach past the shape's
    // component. The mask is rebuilt only when the shadow's area or the path changes.
    void drawForPath (juce::Graphics& g, const juce::Path& path);

    // Stack Blur in place, radius clamped to 2..254. RGB, ARGB (premultiplied, alpha included) and
    // single-channel images are blurred; any other format is left as it is.
    static void blur (juce::Image& image, int radius);

    const juce::Rectangle<int>& getCachedArea() const noexcept { return cachedArea; }
    const juce::Image& getCachedMask() const noexcept { return cachedMask; }

private:
    juce::Colour colour;
    int radius;
    juce::Point<int> offset;
    juce::Path lastPath;
    juce::Rectangle<int> cachedArea;
    juce::Image cachedMask;
};
} // namespace kiln
