/*
 * Draws a label's text on a single line in a font that scales with the label, at half opacity
 * while it is disabled.
 */
#include "panels/QVLabelLAF.h"

#include "resources/QVFonts.h"

QVLabelLAF::QVLabelLAF()
{
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
}

juce::Font QVLabelLAF::getLabelFont (juce::Label& label)
{
    return QVFonts::getSemiBoldFont ((float)label.getHeight() * fontHeightPercent / 100.0f, 0.1f);
}

void QVLabelLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While the label is edited its text editor shows the text, so drawing it here would put a
    // second copy behind.
    if (label.isBeingEdited())
        return;

    g.setColour (textColour.withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, 1.0f);
}
