#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"
#include "panels/QVStepRamp.h"

// What the row selectors (the five-way selector, the voice modes) share: text buttons side by side on a
// dark pill, and a translucent highlight behind the chosen one that slides there in a fixed number of
// steps at 100 Hz once the timer is started.
class QVButtonRowSelector : public juce::Component, public juce::Timer
{
public:
    static constexpr int animationHz = 100;

    QVButtonRowSelector (int numButtons, int numSteps, juce::Colour highlight);

    QVTextButton& getButton (int index) noexcept { return *buttons[(size_t)index]; }
    int getNumButtons() const noexcept { return (int)buttons.size(); }

    // The centre of the highlight now and where it heads.
    int getHighlightCentre() const noexcept { return highlight.getCurrent(); }
    int getHighlightTarget() const noexcept { return highlight.getTarget(); }

    // Fills the page colour and the pill, then the highlight (its colour at 30 %) as large as the first
    // button, centred on the highlight's centre and inset by 8.33 % of the height.
    void paint (juce::Graphics& g) override;

    // The buttons from the left, each as wide as the rest allows up to an equal share, at full height,
    // to the nearest pixel; the highlight jumps to the chosen one.
    void resized() override;

    void timerCallback() override;

protected:
    // The button the highlight belongs under.
    virtual int getChosenButton() const noexcept = 0;

    std::vector<std::unique_ptr<QVTextButton>> buttons;
    juce::Colour highlightColour;

private:
    int chosenCentre() const noexcept;

    QVStepRamp<int> highlight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVButtonRowSelector)
};
