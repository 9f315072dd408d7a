/*
 * Places and draws the pill, the thumb and the texts from the button's size, and moves the thumb
 * by a timer. A change of toggle state recolours the texts at the next paint, but the thumb stays
 * put until the timer is started; timerCallback then heads for the new end and stops itself on
 * arrival. A resize skips the glide.
 */
#include "panels/QVSwitchButton.h"

#include "resources/QVFonts.h"

QVSwitchButton::QVSwitchButton() : juce::Button ({})
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> QVSwitchButton::getPill() const noexcept
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto pillWidth = w * pillWidthPercent / 100.0f;
    const auto pillHeight = 0.55f * h;
    return { (w - pillWidth) / 2.0f, (h - pillHeight) / 2.0f, pillWidth, pillHeight };
}

// At 200 by 40 pixels the default pill is 56.2 wide and 22 high from x 71.9, so the thumb's box
// starts at 71.9 when off and at 71.9 + 56.2 - 22 = 106.1 when on.
float QVSwitchButton::getThumbTargetX() const noexcept
{
    const auto pill = getPill();
    return getToggleState() ? pill.getX() + pill.getWidth() - juce::jmax (0.0f, pill.getHeight())
                            : pill.getX();
}

void QVSwitchButton::resized()
{
    thumb.jump (getThumbTargetX());
}

void QVSwitchButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto on = getToggleState();
    const auto pill = getPill();

    g.setColour (juce::Colour (0xFF25252F));
    g.fillRoundedRectangle (pill, pill.getHeight() * 0.5f);

    const auto diameter = juce::jmax (0.0f, pill.getHeight() - 0.08f * h);
    g.setColour (on ? onThumbColour : offThumbColour);
    g.fillEllipse (thumb.getCurrent() + 0.04f * h, pill.getY() + 0.04f * h, diameter, diameter);

    g.setFont (QVFonts::getSemiBoldFont (h * fontHeightPercent / 100.0f, 0.1f));
    const auto box = [w, h] (float xPercent)
    { return juce::Rectangle<float> (w * xPercent / 100.0f, 0.0f, w / 2.0f, h); };
    const auto title = getButtonText();

    if (title.isNotEmpty())
    {
        g.setColour (activeTextColour);
        g.drawText (title, box (offTextXPercent), juce::Justification::centredLeft, true);
        g.drawText (on ? onText : offText, box (onTextXPercent), juce::Justification::centredRight, true);
        return;
    }

    g.setColour (on ? activeTextColour : inactiveTextColour);
    g.drawText (onText, box (onTextXPercent), juce::Justification::centredRight, true);
    g.setColour (on ? inactiveTextColour : activeTextColour);
    g.drawText (offText, box (offTextXPercent), juce::Justification::centredLeft, true);
}

void QVSwitchButton::timerCallback()
{
    // Aimed on each tick, so a toggle during the glide turns the thumb round from where it is,
    // with ten new steps.
    thumb.aim (getThumbTargetX());

    if (!thumb.step())
        stopTimer();

    // Also runs on the tick that stops the timer, or the last step would not be drawn.
    repaint();
}
