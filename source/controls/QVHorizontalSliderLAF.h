#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the editor's horizontal bar sliders: the title at the top left, the value at the top
// right (formatted by the slider's "unitType" property), the modulation dots, and a thin rounded track
// filled from the left to the value. Owners change the members on their own instance.
struct QVHorizontalSliderLAF : public juce::LookAndFeel_V4
{
    // The value text of each "unitType": 0 percent of the range, 1 milliseconds, 2 decibels, 3 hertz,
    // 4 hertz with adaptive decimals, 5 a plain integer, 7 a note division, 8 a ratio, 9 a number of bits
    // that reads "OFF" at the maximum.
    static juce::String formatValue (int unitType, double value, double minimum, double maximum);

    // The note divisions "1/1D" to "1/64T" that unit 7 names by index.
    static const juce::StringArray& getNoteDivisionNames();

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    // The white dots of the live modulation values, read from the properties "canDrawModulation" and
    // "modulationValues". Each dot is a circle as high as the track, placed along the track width
    // measured from the component's left edge, its top at modulationTopPercent of the height.
    void drawModulationValues (juce::Graphics& g, const juce::NamedValueSet& properties, float trackWidth,
                               float trackHeight, float height) const;

    float trackInsetPercent = 47.3f;
    float fontHeightPercent = 18.8f;
    juce::Colour textColour{ 0xFFFFFFFF };
    juce::Colour trackColour{ 0xFF25252F };
    float textTopPercent = 16.14f;
    float modulationTopPercent = 12.7f;
    float modulationOffsetPercent = 0.0f;
    int unitType = 0;
    juce::String valueText;

protected:
    // The track of a slider whose track starts trackX from its left edge.
    juce::Rectangle<float> getTrack (const juce::Slider& slider, float trackX) const;

    // Takes the slider's unit type when it has one; a slider without keeps the one drawn last.
    void readUnitType (const juce::Slider& slider);

    // The steps both looks share, in order: the background of an opaque slider, the title and
    // valueText (when drawTexts), the modulation dots, then the clip to the rounded track and its fill.
    void drawTrack (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> track, bool drawTexts);
};

// Stores the values (0..1, one per modulation link) as the property "modulationValues"; true when the
// stored array changed.
bool storeModulationValues (juce::NamedValueSet& properties, const std::vector<float>& values);

// Stores whether the dots may be drawn under "canDrawModulation"; true when it changed.
bool storeCanDrawModulation (juce::NamedValueSet& properties, const juce::var& canDraw);

// The property setters the panels use on their sliders: each repaints the component only on a change.
void setModulationValues (juce::Component& component, const std::vector<float>& values);
void setCanDrawModulation (juce::Component& component, float canDraw);
void setUnitType (juce::Slider& slider, int unitType);
