#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVModulationSequencerVerticalSliderLAF.h"

class QVModulationEngine;
class QVState;

// The step sequence of the modulation page's selected engine: one bar per active step, drawn by pressing
// and dragging across them, with the playing step lit. The steps are sliders that take no mouse: every
// press and drag reaches the sequencer, which writes the engine; the bars follow through refresh.
class QVSequencerComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int numSteps = 32;
    static constexpr int intervalMs = 30;

    QVSequencerComponent();
    ~QVSequencerComponent() override;

    void bind (QVState& state);
    void unbind();
    void refresh();

    // The step under x and the value at y, within the active steps and 0..1.
    int getStepForX (float x) const;
    double getValueForY (float y) const;

    void setCurrentStep (int step);
    int getCurrentStep() const noexcept { return currentStep; }
    juce::Slider& getStepSlider (int index) noexcept { return *stepSliders[(size_t)index]; }

    // Starts the step timer unless it runs. It stops itself while the sequencer is not on screen, until
    // the next start.
    void startStepTimer();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void timerCallback() override;
    void resized() override;

private:
    QVModulationEngine* getEngine() const noexcept;
    int getLength() const noexcept;
    void writeStep (const juce::MouseEvent& e);

    QVState* state = nullptr;
    QVModulationSequencerVerticalSliderLAF look;
    std::array<std::unique_ptr<juce::Slider>, numSteps> stepSliders;
    int currentStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSequencerComponent)
};
