#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVStepperSliderLAF.h"

// A numeric box with a title and left and right arrow buttons: the value changes by dragging up and down
// (relative to where the drag began), by typing after a click, or by one step per arrow click. In
// note-name mode the value shows and is typed as a MIDI note name, middle C (60) reading "C3".
//
// Owners set the public members after construction; the layout and the drawing read them each time.
class QVBoxSliderWithArrows : public juce::Component
{
public:
    explicit QVBoxSliderWithArrows (bool noteNames);
    ~QVBoxSliderWithArrows() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Both ends and the slider's range, in whole steps.
    void setRange (int newMinimum, int newMaximum);

    QVStepperSliderLAF& getLookAndFeelOfSlider() noexcept { return lookAndFeel; }
    juce::Slider& getSlider() noexcept { return slider; }
    QVDrawableButton& getLeftArrow() noexcept { return leftArrow; }
    QVDrawableButton& getRightArrow() noexcept { return rightArrow; }
    bool showsNoteNames() const noexcept { return noteNames; }

    bool drawBackground = false;
    juce::Colour backgroundColour{ 0xff25252f };
    float cornerPercent = 13.6f;
    float leftArrowXPercent = 0.0f;
    float rightArrowXPercent = 100.0f;
    float fontHeightPercent = 27.0f;
    float sliderRightPercent = 100.0f;
    float sliderDropPercent = 2.5f;
    float titleXPercent = 0.0f;
    juce::String title;

private:
    // Declared before the slider, which uses it and goes first.
    QVStepperSliderLAF lookAndFeel;
    juce::Slider slider;
    const bool noteNames;
    QVDrawableButton rightArrow{ juce::Colours::transparentBlack };
    QVDrawableButton leftArrow{ juce::Colours::transparentBlack };
    int minimum = 1;
    int maximum = 32;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVBoxSliderWithArrows)
};
