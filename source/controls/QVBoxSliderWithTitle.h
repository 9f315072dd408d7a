#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVStepperSliderLAF.h"

// A titled numeric box: a dark rounded box with a grey title on the left and, on the right, a value
// that changes by whole numbers while dragged up or down (relative to where the drag began) and can be
// typed after a click.
class QVBoxSliderWithTitle : public juce::Component
{
public:
    class QVBoxSlider : public juce::Slider
    {
    public:
        QVBoxSlider() = default;

        // A right press belongs to the box (its owner shows a menu there), not to the value.
        void mouseDown (const juce::MouseEvent& e) override;
        double snapValue (double attemptedValue, DragMode dragMode) override;

        juce::Colour backgroundColour{ 37, 37, 47 };
        juce::Colour boxColour{ 28, 28, 35 };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVBoxSlider)
    };

    explicit QVBoxSliderWithTitle (const juce::String& title);
    ~QVBoxSliderWithTitle() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // What every titled box lays out alike: the title from the left, the value field at the right.
    static void layOutTitleAndValue (juce::Label& title, juce::Component& value, int width, int height,
                                     float titleFontHeight);

    QVBoxSlider& getSlider() noexcept { return slider; }
    juce::Label& getTitle() noexcept { return title; }
    QVStepperSliderLAF& getLookAndFeelOfSlider() noexcept { return lookAndFeel; }

    float cornerSize = 18.598f;
    float titleFontHeight = 40.0f;

private:
    // Declared before the slider, which uses it and goes first.
    QVStepperSliderLAF lookAndFeel;
    juce::Label title;
    QVBoxSlider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVBoxSliderWithTitle)
};
