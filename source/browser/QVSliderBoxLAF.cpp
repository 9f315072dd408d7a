/*
 * Draws a slider as a filled box and its position within the range as text, ignoring the positions
 * and style passed in.
 */
#include "browser/QVSliderBoxLAF.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

juce::String QVSliderBoxLAF::getPercentText (const juce::Slider& slider)
{
    const auto range = slider.getRange();
    // A range from -12 to 12 at 6 gives 18 / 24, so 75; an empty range gives 0 instead of dividing
    // by zero.
    const auto percent =
        range.getLength() > 0.0 ? (slider.getValue() - range.getStart()) / range.getLength() * 100.0 : 0.0;
    return juce::String (percent) + "%";
}

void QVSliderBoxLAF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto b = slider.getLocalBounds().toFloat();
    const auto w = b.getWidth();
    const auto h = b.getHeight();

    g.setColour (boxColour);
    g.fillRoundedRectangle (b, percentOf (h, 20.0f));

    g.setFont (QVFonts::getSemiBoldFont (percentOf (h, 43.0f), 0.1f));
    g.setColour (juce::Colours::white);
    // Shifts the full-width box left so that its right edge, where the text ends, lies at 92.8249%
    // of the width.
    g.drawText (getPercentText (slider), b.withX (percentOf (w, 92.8249f) - w),
                juce::Justification::centredRight, false);
}
