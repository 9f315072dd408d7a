/*
 * Paints a flat toggle that looks lit while on or held, but only if enabled; a disabled one keeps
 * its toggle state and shows the plain colours.
 */
#include "panels/QVRetriggerButton.h"

#include "panels/QVOutlineButton.h"

QVRetriggerButton::QVRetriggerButton() : QVTextButton (juce::Colours::transparentBlack)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QVRetriggerButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto lit = (getToggleState() || down) && isEnabled();
    g.fillAll (lit ? bodyOnColour : bodyColour);
    QVOutlineButton::drawFittedText (g, *this, lit ? textOnColour : textColour);
}
