/*
 * Paints a pill with two labels and a highlight whose left edge comes from a step ramp. The toggle
 * state says which half is chosen; the timer moves the ramp towards that half and stops itself on
 * arrival. Nothing here starts the timer, so a new toggle state alone leaves the highlight where
 * it was.
 */
#include "panels/QVSelectorTwo.h"

#include "resources/QVFonts.h"

QVSelectorTwo::QVSelectorTwo (juce::StringArray labelTexts)
    : juce::Button ({}), labels (std::move (labelTexts))
{
    labels.ensureStorageAllocated (2);
    // Missing labels become empty ones, so both halves have an entry.
    while (labels.size() < 2)
        labels.add ({});

    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QVSelectorTwo::setHighlightColour (juce::Colour colour)
{
    if (colour == highlightColour)
        return;

    highlightColour = colour;
    repaint();
}

float QVSelectorTwo::targetForState() const noexcept
{
    return getToggleState() ? (float)getWidth() / 2.0f : 0.0f;
}

void QVSelectorTwo::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto on = getToggleState();

    g.fillAll (juce::Colour (0xFF373645));
    g.setColour (juce::Colour (0xFF25252F));
    g.fillRoundedRectangle (0.0f, 0.0f, w - 0.0056f * w, h, h / 2.0f);

    const auto inset = 0.0833f * h;
    auto area = juce::Rectangle<float> (highlight.getCurrent() + inset, inset,
                                        juce::jmax (0.0f, w / 2.0f - 2.0f * inset),
                                        juce::jmax (0.0f, h - 2.0f * inset));
    if (on)
        area = area.translated (-0.005f * w, 0.0f);

    g.setColour (highlightColour);
    g.fillRoundedRectangle (area, area.getHeight() / 2.0f);

    g.setFont (QVFonts::getSemiBoldFont (0.3364f * h, 0.1f));
    const juce::Colour bright (0xFFFFFFFF), dim (0xFF9395AA);
    g.setColour (on ? dim : bright);
    g.drawText (labels[0], juce::Rectangle<float> (0.0f, 0.0f, w / 2.0f, h), juce::Justification::centred,
                true);
    g.setColour (on ? bright : dim);
    g.drawText (labels[1], juce::Rectangle<float> (w / 2.0f, 0.0f, w / 2.0f, h), juce::Justification::centred,
                true);
}

void QVSelectorTwo::resized()
{
    // A new width moves the target, for example from 100 to 150 when the width goes from 200 to
    // 300, so the highlight jumps there without sliding.
    highlight.jump (targetForState());
}

void QVSelectorTwo::timerCallback()
{
    // Aimed anew on each tick, so a toggle in mid-slide turns the highlight round. The repaint
    // below also runs on the tick that stops the timer, which draws the final position.
    highlight.aim (targetForState());

    if (!highlight.step())
        stopTimer();

    repaint();
}
