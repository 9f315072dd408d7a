#include "controls/QVCursors.h"

juce::Image QVCursors::draggingHandImage()
{
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);

    // Four bent fingers on top of a rounded palm, the thumb along the left.
    juce::Path hand;
    hand.addRoundedRectangle (3.0f, 6.0f, 10.5f, 8.5f, 3.0f);

    for (int finger = 0; finger < 4; ++finger)
        hand.addRoundedRectangle (4.0f + 2.4f * (float)finger, 3.5f, 2.4f, 5.0f, 1.2f);

    hand.addRoundedRectangle (1.5f, 7.0f, 3.5f, 4.5f, 1.7f);
    hand.setUsingNonZeroWinding (true);

    g.setColour (juce::Colours::black);
    g.strokePath (hand, juce::PathStrokeType (2.2f));
    g.setColour (juce::Colours::white);
    g.fillPath (hand);
    return image;
}

juce::MouseCursor QVCursors::draggingHand()
{
    // Made on each call: a cursor kept past the window system's shutdown would free it too late.
    return juce::MouseCursor (juce::ScaledImage (draggingHandImage(), 1.0), { 8, 7 });
}
