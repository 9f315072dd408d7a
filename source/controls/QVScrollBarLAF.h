#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Scroll bars as a rounded track with a rounded thumb, always upright, without arrow buttons. Sizes are
// percentages of the scroll bar's width.
class QVScrollBarLAF : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    juce::Colour trackColour{ 37, 37, 47 };
    juce::Colour thumbColour{ 255, 255, 255 };
    float barWidth = 75.0f;
    float barOffset = 0.0f;
    float corner = 50.0f;
};
