/*
 * Draws an on/off switch and slides its knob, whose position is held apart from the toggle state.
 * resized() works out the track and places the knob at once, while timerCallback() moves it step
 * by step. Colours follow the toggle state directly, so if nobody starts the timer after a change,
 * they switch but the knob stays on its old side.
 */
#include "panels/QVLayerSwitchButton.h"

#include "resources/QVFonts.h"
#include "resources/QVImages.h"

QVLayerSwitchButton::QVLayerSwitchButton() : juce::Button ({})
{
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Gives the knob's left edge: for a track at x = 40, 60 wide and 20 high, it is 80 when on and 40
// when off.
float QVLayerSwitchButton::getKnobTargetX() const noexcept
{
    // The knob is a circle as tall as the track.
    return getToggleState() ? track.getRight() - track.getHeight() : track.getX();
}

void QVLayerSwitchButton::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto p = h * paddingPercent / 100.0f;
    const auto trackWidth = 0.281f * w;
    const auto trackHeight = 0.472f * h;
    // Padding widens the track equally on each side, so its centre stays put.
    track = { (w - trackWidth) / 2.0f - p, (h - trackHeight) / 2.0f - p, trackWidth + 2.0f * p,
              trackHeight + 2.0f * p };
    // Jumps instead of sliding, because the old position belonged to the old track size.
    knob.jump (getKnobTargetX());
}

void QVLayerSwitchButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto on = getToggleState();

    g.setColour (trackColour);
    g.fillRoundedRectangle (track, track.getHeight() / 2.0f);

    const auto inset = 0.04f * h;
    const auto diameter = juce::jmax (0.0f, track.getHeight() - 2.0f * inset);
    g.setColour (on ? knobOnColour : knobOffColour);
    // Knob positions assume a circle of full track height; the inset is added only for drawing.
    g.fillEllipse (knob.getCurrent() + inset, track.getY() + inset, diameter, diameter);

    g.setFont (QVFonts::getSemiBoldFont (h * fontHeightPercent / 100.0f, 0.1f));

    if (getButtonText().isNotEmpty())
    {
        g.setColour (lightTextColour);
        g.drawText (getButtonText(), juce::Rectangle<float> (0.115f * w, 0.0f, h, h),
                    juce::Justification::centred, true);
    }

    g.setColour (on ? lightTextColour : darkTextColour);
    g.drawText (onText, juce::Rectangle<float> (w * onTextXPercent / 100.0f, 0.0f, h, h),
                juce::Justification::centredRight, true);

    if (showIcon)
    {
        if (auto* icon = QVImages::getDrawable ("layer_icon_off"))
        {
            const auto side = juce::jmax (0.0f, h - 0.445692f * h);
            icon->drawWithin (g, { 0.0227f * w, 0.1935937f * h, side, side },
                              juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
        }
    }
    else
    {
        g.setColour (on ? darkTextColour : lightTextColour);
        g.drawText ("OFF", juce::Rectangle<float> (track.getX() - h, 0.0f, h, h),
                    juce::Justification::centred, true);
    }
}

void QVLayerSwitchButton::timerCallback()
{
    // Aiming on every tick lets a toggle in mid-slide turn the knob around.
    knob.aim (getKnobTargetX());

    if (!knob.step())
        stopTimer();

    // Also runs on the tick that stops the timer, so the final position gets drawn.
    repaint();
}
