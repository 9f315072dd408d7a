#pragma once

#include "controls/QVHorizontalSliderLAF.h"

// The horizontal slider look with a thumb on the track instead of a fill: for values around a centre,
// such as pan and tuning. Its value text is a pan position ("L25", "C", "R50") unless told otherwise.
struct QVHorizontalWithCentredThumbSliderLAF : public QVHorizontalSliderLAF
{
    // "C" for a value that rounds to the centre, else "L" or "R" and the distance from it in 1/50ths.
    static juce::String formatPan (double value);

    // Six significant digits, trailing zeros dropped, exponent form below 1e-4 and from 1e6.
    static juce::String formatGeneral (double value);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    bool panText = true;
    bool drawTexts = true;
    bool fillFromCentre = false;
    float sideInsetPercent = 2.5f;
    float thumbWidthPercent = 5.0f;
};
