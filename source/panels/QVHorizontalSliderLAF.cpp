/*
 * Carries live modulation values to a slider's drawing code through the component's named
 * properties. The store functions write a property and report whether it changed, the setters
 * built on them turn that into a repaint, and drawModulationValues reads the same properties back
 * when the slider paints.
 */
#include "panels/QVHorizontalSliderLAF.h"

namespace
{
const juce::Identifier canDrawModulationId ("canDrawModulation");
const juce::Identifier modulationValuesId ("modulationValues");
const juce::Identifier unitTypeId ("unitType");
} // namespace

void QVHorizontalSliderLAF::drawModulationValues (juce::Graphics& g, const juce::NamedValueSet& properties,
                                                  float trackWidth, float trackHeight, float height) const
{
    // A missing property counts as permission to draw; only a stored zero hides the dots.
    if (const auto* canDraw = properties.getVarPointer (canDrawModulationId))
        if ((double)*canDraw == 0.0)
            return;

    const auto* values = properties.getVarPointer (modulationValuesId);
    if (values == nullptr || !values->isArray())
        return;

    g.setColour (juce::Colours::white);
    const auto y = height * modulationTopPercent / 100.0f;

    for (const auto& value : *values->getArray())
    {
        // Values outside 0..1 are held at the ends. With a track 200 wide and no offset, 0.25
        // gives p = 25 and x = 50, which is the dot's left edge, not its centre.
        const auto p = juce::jlimit (0.0f, 100.0f, (float)(double)value * 100.0f);
        const auto x = trackWidth * (modulationOffsetPercent + p) / 100.0f;
        g.fillEllipse (x, y, trackHeight, trackHeight);
    }
}

bool storeModulationValues (juce::NamedValueSet& properties, const std::vector<float>& values)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int)values.size());
    for (const auto value : values)
        array.add ((double)value);

    const juce::var stored (std::move (array));
    // Arrays in a var compare by content, so storing equal values again reports no change and
    // saves a repaint. A property not stored before counts as a change, even for an empty list.
    if (const auto* previous = properties.getVarPointer (modulationValuesId))
        if (*previous == stored)
            return false;

    properties.set (modulationValuesId, stored);
    return true;
}

bool storeCanDrawModulation (juce::NamedValueSet& properties, const juce::var& canDraw)
{
    if (const auto* previous = properties.getVarPointer (canDrawModulationId))
        if (*previous == canDraw)
            return false;

    properties.set (canDrawModulationId, canDraw);
    return true;
}

void setModulationValues (juce::Component& component, const std::vector<float>& values)
{
    if (storeModulationValues (component.getProperties(), values))
        component.repaint();
}

void setCanDrawModulation (juce::Component& component, float canDraw)
{
    if (storeCanDrawModulation (component.getProperties(), canDraw))
        component.repaint();
}

void setUnitType (juce::Slider& slider, int unitType)
{
    slider.getProperties().set (unitTypeId, unitType);
}
