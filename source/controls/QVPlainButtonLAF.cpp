/*
 * Paints text buttons and drawable buttons with one shared plate, drawn by drawPlate, and lets
 * drawButtonText add the label. Plate and label apply the same test for the down state, so their
 * colours switch together. Corner radius and font size follow the button's height, and hovering
 * changes nothing.
 */
#include "controls/QVPlainButtonLAF.h"

#include "resources/QVFonts.h"

QVPlainButtonLAF::~QVPlainButtonLAF() = default;

void QVPlainButtonLAF::drawPlate (juce::Graphics& g, juce::Button& button, bool isDown) const
{
    const auto height = (float)button.getHeight();
    const auto down = isDown || button.getToggleState();

    g.setColour (down ? backgroundDownColour : backgroundColour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), (float)cornerPercent * height / 100.0f);
}

// The colour JUCE passes in is unused, so a button's own background colour has no effect on the
// plate.
void QVPlainButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool, bool shouldDrawButtonAsDown)
{
    drawPlate (g, button, shouldDrawButtonAsDown);
}

void QVPlainButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool,
                                           bool shouldDrawButtonAsDown)
{
    drawPlate (g, button, shouldDrawButtonAsDown);
}

juce::Font QVPlainButtonLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // With the default 36 percent, a button 50 high gets a font height of 18.
    return QVFonts::getSemiBoldFont ((float)buttonHeight * (float)fontHeightPercent / 100.0f, 0.1f);
}

void QVPlainButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool,
                                       bool shouldDrawButtonAsDown)
{
    const auto down = shouldDrawButtonAsDown || button.getToggleState();

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (down ? textDownColour : textColour);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}
