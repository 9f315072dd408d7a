#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVSequencerComponent.h"

class QVModulationEngine;
class QVState;

// The selected modulation engine of the page: the outline of its shape with a line at its position, or,
// for a step sequence, the sequencer. Exactly one of the two 30 ms timers runs after a refresh.
class QVModulationWaveformComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int intervalMs = 30;

    QVModulationWaveformComponent();
    ~QVModulationWaveformComponent() override;

    void bind (QVState& state);
    void unbind();
    void refresh();

    QVSequencerComponent& getSequencer() noexcept { return sequencer; }

    // The fixed outline of a shape type in an area of that size; empty for the sequence and unknown types.
    static juce::Path createShapePath (int shapeType, juce::Rectangle<float> area);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVModulationEngine* getEngine() const noexcept;

    QVState* state = nullptr;
    QVSequencerComponent sequencer;
    bool inactivePainted = false;
    float drawnPosition = -1.0f; // the position line last drawn; an engine standing still costs no paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVModulationWaveformComponent)
};
