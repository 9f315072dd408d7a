/*
 * Ties a slider to the master volume inside a state's effects stack. Dragging pushes an undo step,
 * writes each value in normalised form and at the end tells the state's listeners, who can then
 * call read. The callbacks keep references to the slider and the owner, so both must outlive them.
 */
#include "panels/QVMasterVolume.h"

#include "controls/QVValueSlider.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "effects/QVEffectsStack.h"
#include "effects/QVVolumePan.h"

namespace
{
auto& masterVolumeOf (QVState& state)
{
    return state.getMasterEffects().getVolumePanState().getVolume();
}
} // namespace

void QVMasterVolume::setUp (QVSlider& slider, QVDotSliderWithTransparntBackgroundLAF& look,
                            juce::Component& owner, std::function<QVState*()> boundState)
{
    QVValueSlider::setUp (slider, QVEffects::QVVolumePan::Values::masterVolume);
    slider.setComponentID ("VOLUME MASTER");
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xFFFFFFFF));
    slider.setLookAndFeel (&look);

    // A gesture that outlives a state replacement (an undo while dragging) writes nothing into a state
    // that went.
    slider.onValueChange = [&slider, boundState]
    {
        if (auto* state = boundState())
        {
            // Maps the slider's value onto 0 to 1: if the range were -60 to 6, a value of -27
            // would give (-27 + 60) / 66 = 0.5.
            auto& volume = masterVolumeOf (*state);
            volume.setNormalisedValue (
                (float)((slider.getValue() - (double)volume.min) / (double)(volume.max - volume.min)));
        }
    };
    slider.onDragStart = [&owner, boundState]
    {
        if (boundState() != nullptr)
            QVUndoHistory::forComponent (&owner).push();
    };
    slider.onDragEnd = [boundState]
    {
        if (auto* state = boundState())
            state->getListeners().call ([] (QVState::Listener& l) { l.stateChanged(); });
    };
}

void QVMasterVolume::read (juce::Slider& slider, QVState& state)
{
    const auto& volume = masterVolumeOf (state);
    // Reverses the mapping in setUp. It is silent, so showing a value does not write it back to
    // the state.
    slider.setValue ((double)volume.min +
                         (double)(volume.max - volume.min) * (double)volume.getNormalisedValue(),
                     juce::dontSendNotification);
}
