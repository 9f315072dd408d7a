#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVArpsManager;

// The numbered cells 1 to 32 above the arp page's step rows: they show the sequence length and the
// playing step, and the cell of the last step is a handle that drags the length.
class QVArpStepsSequencer : public juce::Component
{
public:
    static constexpr int numSteps = 32;

    explicit QVArpStepsSequencer (QVArpsManager& arps);

    void setPlayingStep (int step);
    void setLength (int newLength);
    void setActive (bool shouldBeActive);
    void setColour (juce::Colour newColour);

    int getPlayingStep() const noexcept { return playingStep; }
    int getLength() const noexcept { return length; }
    bool isActive() const noexcept { return active; }
    int getStepWidth() const noexcept { return stepWidth; }

    // The length a handle drag gives for a horizontal distance dragged from where it started.
    static int draggedLength (int startLength, float distance, int stepWidth) noexcept;

    // Whether x lies on the length handle: the cell of the last step or the one after it.
    bool isOnHandle (int x) const noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVArpsManager& arps;
    int playingStep = -1;
    int length = 16;
    bool active = true;
    juce::Colour colour = juce::Colours::transparentBlack;
    int stepWidth = 0;
    int dragStartLength = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVArpStepsSequencer)
};
