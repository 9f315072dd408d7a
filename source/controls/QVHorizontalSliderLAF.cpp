/*
 * Formats a slider's value as text and paints the slider as title, value, dots and a thin rounded
 * bar. A paint enters at drawLinearSlider(), which settles unitType, builds valueText from it,
 * lets drawTrack() paint the shared layers and fills the bar last. The free functions at the end
 * are the writing side: they put into a component's properties what the painting code reads back.
 * unitType and valueText are members overwritten during painting, so sliders that share one
 * instance pass through the same two fields.
 */
#include "controls/QVHorizontalSliderLAF.h"

#include <cmath>

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

namespace
{
const juce::Identifier canDrawModulationId ("canDrawModulation");
const juce::Identifier modulationValuesId ("modulationValues");
const juce::Identifier unitTypeId ("unitType");

// The nearest integer, halves to even.
long long nearest (double value)
{
    // nearbyint follows the current rounding mode, by default to even on a half: 2.5 gives 2 and
    // 3.5 gives 4.
    return (long long)std::nearbyint (value);
}

// Fixed decimals, the last one rounded half away from zero.
juce::String fixed (double value, int decimals)
{
    // With one decimal, 0.25 becomes 2.5, rounds to 3 and shows as 0.3. Adding 0.0 turns a
    // negative zero into a plain one, so -0.04 shows as 0.0 without a sign.
    const auto scale = std::pow (10.0, decimals);
    return juce::String (std::round (value * scale) / scale + 0.0, decimals);
}
} // namespace

//==============================================================================
const juce::StringArray& QVHorizontalSliderLAF::getNoteDivisionNames()
{
    // The order is the index that unit 7 stores, in threes of D, plain and T: 6 is "1/4D", 7 is
    // "1/4", 8 is "1/4T". Moving an entry changes the text of existing values.
    static const juce::StringArray names{ "1/1D",  "1/1",   "1/1T", "1/2D",  "1/2",   "1/2T",  "1/4D",
                                          "1/4",   "1/4T",  "1/8D", "1/8",   "1/8T",  "1/16D", "1/16",
                                          "1/16T", "1/32D", "1/32", "1/32T", "1/64D", "1/64",  "1/64T" };
    return names;
}

juce::String QVHorizontalSliderLAF::formatValue (int unit, double v, double minimum, double maximum)
{
    switch (unit)
    {
        case 1:
            return juce::String (nearest (v)) + "ms";
        case 2:
            // The value is a linear gain: 0.5 gives "-6.0db". Zero and negative gains have no
            // logarithm, so they take the floor of -100 directly.
            return fixed (v > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (v)) : -100.0, 1) + "db";
        case 3:
            return juce::String ((long long)v) + "hz";
        case 4:
            // The branch is chosen before rounding: 0.256 gives "0.26hz", 2.54 gives "2.5hz", 12.7
            // is cut to "12hz", and 9.96 still shows as "10.0hz".
            return (v < 1.0 ? fixed (v, 2) : v < 10.0 ? fixed (v, 1) : juce::String ((long long)v)) + "hz";
        case 5:
            return juce::String (nearest (v));
        case 7:
            // The limit is applied before the cast to int, so the index stays within the 21 names.
            return getNoteDivisionNames()[(int)juce::jlimit (0LL, 20LL, nearest (v))];
        case 8:
            return juce::String (nearest (v)) + ":1";
        case 9:
            // The comparison is exact: with a maximum of 16, only 16 itself reads "OFF", while
            // 15.9 reads "16".
            return v == maximum ? juce::String ("OFF") : juce::String (nearest (v));
        default:
        {
            // A range of no length has no proportion to show.
            const auto span = maximum - minimum;
            return juce::String (span != 0.0 ? nearest ((v - minimum) * 100.0 / span) : 0) + "%";
        }
    }
}

// The same inset comes off top and bottom, and trackX off both sides, so the track stays centred.
// Sizes stop at zero when the slider is too small for its insets.
juce::Rectangle<float> QVHorizontalSliderLAF::getTrack (const juce::Slider& slider, float trackX) const
{
    const auto w = (float)slider.getWidth();
    const auto h = (float)slider.getHeight();
    const auto y = percentOf (h, trackInsetPercent);
    return { trackX, y, juce::jmax (0.0f, w - 2.0f * trackX), juce::jmax (0.0f, h - 2.0f * y) };
}

void QVHorizontalSliderLAF::readUnitType (const juce::Slider& slider)
{
    if (const auto* unit = slider.getProperties().getVarPointer (unitTypeId))
        unitType = (int)*unit;
}

void QVHorizontalSliderLAF::drawTrack (juce::Graphics& g, juce::Slider& slider, juce::Rectangle<float> track,
                                       bool drawTexts)
{
    const auto w = (float)slider.getWidth();
    const auto h = (float)slider.getHeight();

    // An opaque component promises to cover all its pixels, because what lies behind it is not
    // painted.
    if (slider.isOpaque())
        g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    if (drawTexts)
    {
        g.setColour (textColour);
        g.setFont (QVFonts::getMediumFont (percentOf (h, fontHeightPercent), 0.1f));
        const auto top = percentOf (h, textTopPercent);
        g.drawText (slider.getTitle(), juce::Rectangle<float> (track.getX(), top, 0.75f * w, h),
                    juce::Justification::topLeft, true);
        g.drawText (valueText, juce::Rectangle<float> (track.getRight() - 0.25f * w, top, 0.25f * w, h),
                    juce::Justification::topRight, true);
    }

    // The dots may lie outside the track, so they have to be drawn before the clip below.
    drawModulationValues (g, slider.getProperties(), track.getWidth(), track.getHeight(), h);

    const auto corner = track.getHeight() / 2.0f;
    // The clip stays in force on return. Callers hold a ScopedSaveState around this call and rely
    // on the clip to keep their own fill or thumb inside the rounded ends.
    juce::Path clip;
    clip.addRoundedRectangle (track, corner);
    g.reduceClipRegion (clip);
    g.setColour (trackColour);
    g.fillRoundedRectangle (track, corner);
}

void QVHorizontalSliderLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float sliderPos, float,
                                              float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    readUnitType (slider);
    valueText = formatValue (unitType, slider.getValue(), slider.getMinimum(), slider.getMaximum());

    const juce::Graphics::ScopedSaveState saved (g);
    const auto track = getTrack (slider, percentOf ((float)slider.getWidth(), 1.0f));
    drawTrack (g, slider, track, true);

    // The fill never ends left of 2.5 track heights from the slider's edge, so the minimum still shows.
    const auto end = juce::jmax (2.5f * track.getHeight(), juce::jmin (sliderPos, track.getRight()));
    // When the end lies left of the track, the start moves with it and the width becomes zero, not
    // negative: with a track height of 2, a track at x 10 and a position of 3, both are 5.
    const auto start = juce::jmin (end, track.getX());
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRoundedRectangle ({ start, track.getY(), end - start, track.getHeight() },
                            track.getHeight() / 2.0f);
}

void QVHorizontalSliderLAF::drawModulationValues (juce::Graphics& g, const juce::NamedValueSet& properties,
                                                  float trackWidth, float trackHeight, float height) const
{
    // A missing property counts as permission; only a stored value equal to zero suppresses the
    // dots.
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
        // A value of 0.25 on a track 200 wide with no offset gives x = 50, the dot's left edge and
        // not its centre. The offset is added after the limit, so it shifts the whole range.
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

    // The arrays are compared by content, so equal values in a new vector count as unchanged. An
    // empty vector is stored as an empty array, which draws no dots.
    const juce::var stored (std::move (array));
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
    // repaint() belongs to the message thread, so this setter has to be called there.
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
    // Only the property is written here; readUnitType() picks it up at the next paint.
    slider.getProperties().set (unitTypeId, unitType);
}
