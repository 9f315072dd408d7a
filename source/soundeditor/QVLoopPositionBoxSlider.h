#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVStepperSliderLAF.h"

// A titled box showing a loop position, as a percentage of the sample or, synced to tempo, as bar and
// beat ("1.1" is the first beat). The box is also a toggle: a click beside its value field switches
// between the two (on means beats); the owner wires that click and the value's callbacks.
class QVLoopPositionBoxSlider : public juce::TextButton
{
public:
    // Drags in whole steps; values set any other way are kept as given (the range still snaps them).
    class QVBoxSlider : public juce::Slider
    {
    public:
        QVBoxSlider() = default;

        double snapValue (double attemptedValue, DragMode dragMode) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVBoxSlider)
    };

    explicit QVLoopPositionBoxSlider (const juce::String& title);
    ~QVLoopPositionBoxSlider() override;

    // Chooses how the value reads and shows, without sending a click; the title's colour follows.
    void setSyncMode (bool beats);
    bool isSyncMode() const noexcept { return getToggleState(); }

    juce::Label& getTitle() noexcept { return title; }

    // Beat-mode texts, for the value box: a count of beats as "bar.beat" in bars of four, "MAX" above
    // the limit; and back, "bar.beat" to the count it shows, "MAX" to one past the limit, any other
    // text to its leading whole number of beats.
    static juce::String beatsToText (double beats, int beatLimit);
    static double textToBeats (const juce::String& text, int beatLimit);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    void buttonStateChanged() override;

private:
    void updateTitleColour();

    // Declared before the value box, which uses it and goes first.
    QVStepperSliderLAF valueLook;
    juce::Label title;

public:
    QVBoxSlider valueBox;
    int beatLimit = 100;
    juce::Colour backgroundColour{ 37, 37, 47 };
    juce::Colour boxColour{ 28, 28, 35 };
    float boxCornerRadius = 18.598f;
    float titleTextHeight = 40.0f;

    static inline const juce::Colour beatTitleColour{ 0, 255, 174 };
    static inline const juce::Colour titleColour{ 147, 149, 170 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLoopPositionBoxSlider)
};
