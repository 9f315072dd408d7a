#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The style and callbacks that the text and image buttons share, and their body painter. Sizes are
// percentages of the button's height, so buttons scale with the editor.
class QVButton
{
public:
    explicit QVButton (juce::Colour background) : backgroundColour (background) {}

    // Fills the background when it is opaque, then the rounded body (and an inner body while pressed or
    // on when downInset is set) and the outline.
    void paintBackground (juce::Button& button, juce::Graphics& g, bool down) const;

    // The rounded body (before any inner body of the down state) that paintBackground fills.
    juce::Path getBodyShape (const juce::Component& button) const;

    bool drawBody = true;
    bool square = false;
    bool drawOutline = false;
    bool ignoreDownState = false;
    bool ignoreRightButton = false;
    float insetX = 12.0f;
    float insetY = 12.0f;
    float downInset = 0.0f;
    float cornerSize = 8.0f;
    float downCornerSize = 8.0f;
    float outlineThickness = 2.5f;
    bool roundTopLeft = true;
    bool roundTopRight = true;
    bool roundBottomLeft = true;
    bool roundBottomRight = true;
    juce::Colour backgroundColour;
    juce::Colour bodyColour{ 37, 37, 47 };
    juce::Colour bodyOnColour{ 32, 33, 39 };
    juce::Colour bodyDownColour{ 32, 33, 39 };
    juce::Colour bodyDisabledColour = juce::Colours::transparentBlack;
    juce::Colour outlineColour{ 67, 65, 83 };
    juce::Colour outlineOnColour{ 67, 65, 83 };
    juce::Colour outlineDownColour{ 67, 65, 83 };
    bool showOnBar = false;
    std::function<void (const juce::MouseEvent&)> onMouseDown, onMouseUp, onMouseDrag;

protected:
    // The framework's handler, then the callback, unless the handler deleted the button (a click may
    // rebuild the list that owns it).
    static void handleMouse (juce::Component& button, const juce::MouseEvent& e,
                             const std::function<void()>& frameworkHandler,
                             const std::function<void (const juce::MouseEvent&)>& callback);

private:
    juce::Rectangle<float> getBodyArea (const juce::Component& button) const;
    juce::Path makeBody (juce::Rectangle<float> area, float corner) const;
};
