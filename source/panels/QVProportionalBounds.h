#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A child's bounds as fractions of its parent's width and height, each truncated to whole pixels, as
// the pages lay themselves out so that they scale with the editor.
inline juce::Rectangle<int> proportionalBounds (const juce::Component& parent, float x, float y, float width,
                                                float height) noexcept
{
    const auto w = (float)parent.getWidth();
    const auto h = (float)parent.getHeight();
    return { (int)(x * w), (int)(y * h), juce::jmax (0, (int)(width * w)),
             juce::jmax (0, (int)(height * h)) };
}
