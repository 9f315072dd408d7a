#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An image button drawn at one opacity normally and at another while it is pressed or on (the top
// bar's undo and redo are dim until pressed). The image belongs to the image store.
class QVDrawableButtonWithAlpha : public juce::Button
{
public:
    explicit QVDrawableButtonWithAlpha (juce::Drawable* image);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    // The square the image fills.
    juce::Rectangle<float> getImageBounds() const noexcept;

    int imageInsetPercent = 0;
    int imageOffsetXPercent = 0;
    float alpha = 1.0f;
    float highlightAlpha = 0.2f;
    juce::Drawable* image = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVDrawableButtonWithAlpha)
};
