/*
 * Paints a flat button in three layers: body, two edge lines, then text. On and held look the
 * same, and being disabled overrides only the text colour, while a lit body fades to 80 %. The two
 * text helpers are static and take any QVTextButton, so other button classes can share the
 * lettering without deriving from this one.
 */
#include "panels/QVOutlineButton.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

QVOutlineButton::QVOutlineButton() : QVTextButton (juce::Colours::transparentBlack)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String QVOutlineButton::displayedText (const QVTextButton& button)
{
    return button.getToggleState() && button.onText.isNotEmpty() ? button.onText : button.getButtonText();
}

void QVOutlineButton::drawFittedText (juce::Graphics& g, const QVTextButton& button, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (QVFonts::getMediumFont (percentOf ((float)button.getHeight(), button.fontHeight), 0.1f));
    // Text that is too wide is squeezed to no less than 80 % of its width before JUCE shortens it
    // with an ellipsis.
    g.drawFittedText (displayedText (button), button.getLocalBounds(), juce::Justification::centred, 1, 0.8f);
}

void QVOutlineButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto on = getToggleState();
    const auto lit = on || down;

    if (lit)
        g.fillAll (bodyOnColour.withAlpha (isEnabled() ? 1.0f : 0.8f));
    else
        g.fillAll (bodyColour);

    if (!linesOnlyWhenOn || lit)
    {
        g.setColour (juce::Colour (0xFF1C1C23));
        g.fillRect (0.0f, 0.0f, (float)getWidth(), 0.5f);
        g.fillRect (0.0f, 0.0f, 0.5f, (float)getHeight());
    }

    const auto colour = !isEnabled() ? juce::Colour (0xFF434153) : lit ? textOnColour : textColour;
    drawFittedText (g, *this, colour);
}
