/*
 * Spreads the buttons over the row and moves a highlight under the chosen one. After a choice the
 * timer has to be started by the derived class or its owner; each tick then aims at the chosen
 * button, advances one step and repaints, until the ramp reports its end. A resize skips the slide
 * and jumps.
 */
#include "panels/QVButtonRowSelector.h"

QVButtonRowSelector::QVButtonRowSelector (int numButtons, int numSteps, juce::Colour highlightFill)
    : highlightColour (highlightFill), highlight (numSteps)
{
    setOpaque (true);

    for (int i = 0; i < numButtons; ++i)
    {
        auto& button =
            *buttons.emplace_back (std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        button.drawBody = false;
        button.setClickingTogglesState (true);
        button.setTriggeredOnMouseDown (true);
        addAndMakeVisible (button);
    }
}

int QVButtonRowSelector::chosenCentre() const noexcept
{
    // Needs at least one button and a valid index; both callers check for an empty row first.
    const auto& button = *buttons[(size_t)getChosenButton()];
    return button.getX() + button.getWidth() / 2;
}

void QVButtonRowSelector::paint (juce::Graphics& g)
{
    const auto h = (float)getHeight();

    g.fillAll (juce::Colour (0xFF373645));
    g.setColour (juce::Colour (0xFF25252F));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h / 2.0f);

    if (buttons.empty())
        return;

    const auto inset = 0.0833f * h;
    const auto bw = (float)buttons[0]->getWidth();
    const auto bh = (float)buttons[0]->getHeight();
    const juce::Rectangle<float> area ((float)highlight.getCurrent() - bw / 2.0f + inset,
                                       (h - bh) / 2.0f + inset, juce::jmax (0.0f, bw - 2.0f * inset),
                                       juce::jmax (0.0f, bh - 2.0f * inset));
    g.setColour (highlightColour.withAlpha (0.3f));
    g.fillRoundedRectangle (area, area.getHeight() / 2.0f);
}

void QVButtonRowSelector::resized()
{
    if (buttons.empty())
        return;

    const auto w = (float)getWidth();
    const auto share = w / (float)buttons.size();
    auto x = 0.0f;

    // x stays unrounded, so pixel rounding does not add up: three buttons in 100 px start at 0, 33
    // and 67, each 33 wide.
    for (auto& button : buttons)
    {
        const auto width = juce::jmax (0.0f, juce::jmin (w - x, share));
        button->setBounds (juce::Rectangle<float> (x, 0.0f, width, (float)getHeight()).toNearestInt());
        x += width;
    }

    highlight.jump (chosenCentre());
}

void QVButtonRowSelector::timerCallback()
{
    // Aiming on each tick lets a choice made during a slide redirect it.
    if (!buttons.empty())
        highlight.aim (chosenCentre());

    if (!highlight.step())
        stopTimer();

    repaint();
}
