#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// The proportions and colours of the editor's horizontal bar sliders, and the modulation dots they
// draw. Owners change the members on their own instance.
struct QVHorizontalSliderLAF : public juce::LookAndFeel_V4
{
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
