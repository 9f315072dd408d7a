#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiln
{
class ViewportDragScroller;
}

// One tile of the browser's grids: a toggle (its on-state is the tile's selection) with a card, a
// square picture and a label area, laid out with the picture above the label when the tile is tall
// and beside it when it is wide. The click fires on the press itself.
class QVLibraryThumbnail : public juce::Button
{
public:
    // The scroller of the viewport the grid lives in and the grid's shared shadow (either may be null).
    QVLibraryThumbnail (kiln::ViewportDragScroller* dragScroller, juce::Image* sharedShadow);

    // The picture at the size asked for; an invalid image draws none.
    void setImageSource (std::function<juce::Image (int, int)> source);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    float sideMarginPercent = 7.0f;
    float edgeMarginPercent = 2.0f;
    float imagePaddingPercent = 11.8f;
    juce::Colour selectedFillColour{ 19, 19, 24 };
    juce::Colour selectedTextColour = juce::Colours::white;
    float fontHeightPercent = 7.0f;

    // Valid after a layout.
    juce::Rectangle<float> cardArea, imageArea, textArea;
    bool isTall = false;

    kiln::ViewportDragScroller* dragScroller;
    std::function<juce::Image (int, int)> imageSource;
    juce::Image cachedImage;
    juce::Image* sharedShadow;
    bool dragOver = false;

protected:
    // The tile's label in the text area, at most two lines: larger on a wide tile, white while on.
    void drawLabel (juce::Graphics& g, const juce::String& label) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLibraryThumbnail)
};
