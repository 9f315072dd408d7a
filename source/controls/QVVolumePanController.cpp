/*
 * Connects a volume bar, a pan slider and a meter to one layer at a time. User edits travel from
 * the slider callbacks to the linked layers, while layer changes come back through
 * layerParametersChanged, which sets the sliders silently so that no edit loops back. A separate
 * per-frame path overlays the pad's gain and the modulation without touching the sliders' own
 * values. bind must come before any of this works, and unbind must run before the layer or state
 * goes away, because both are held as plain pointers.
 */
#include "controls/QVVolumePanController.h"

#include "controls/QVLayerParameterEdit.h"
#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "effects/QVEffectsStack.h"
#include "effects/QVVolumePan.h"
#include "kiln/Percent.h"
#include "kiln/TimerWhileShowing.h"
#include "library/QVColourDestinations.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVXYPadEngine.h"

namespace
{
// These accessors are passed as functions to writeToLinkedLayers, so one routine can reach the
// same parameter in different layers.
QVParameterRanged<float>& volumeOf (QVLayer& layer)
{
    return layer.getEffectsStack().getVolumePanState().getVolume();
}

QVParameterRanged<float>& panOf (QVLayer& layer)
{
    return layer.getEffectsStack().getVolumePanState().getPan();
}
} // namespace

QVVolumePanController::QVVolumePanController()
{
    volumeLook.modulationTopPercent = 66.6f;
    panLook.modulationTopPercent = 66.6f;
    panLook.modulationOffsetPercent = 2.0f;

    auto& volume = volumeSlider.getSlider();
    QVValueSlider::setUp (volume, QVEffects::QVVolumePan::Values::volume);
    volume.setValue (0.0, juce::dontSendNotification);

    panSlider.setLookAndFeel (&panLook);
    QVValueSlider::setUp (panSlider, QVEffects::QVVolumePan::Values::pan);
    panSlider.setValue (0.0, juce::dontSendNotification);

    addAndMakeVisible (volumeSlider);
    addAndMakeVisible (panSlider);
    addAndMakeVisible (meter);
}

QVVolumePanController::~QVVolumePanController()
{
    // Unbinding first takes this object off the layer's listener list, which would otherwise keep
    // a dangling pointer.
    unbind();
    panSlider.setLookAndFeel (nullptr);
}

void QVVolumePanController::bind (QVState& newState, QVLayer& newLayer)
{
    // Moving to another layer drops the old one first; otherwise its changes would keep arriving
    // here.
    if (layer != nullptr && layer != &newLayer)
        unbind();

    state = &newState;
    layer = &newLayer;

    const auto pushUndo = [this] { QVUndoHistory::forComponent (this).push(); };
    auto& volume = volumeSlider.getSlider();
    volume.onDragStart = pushUndo;
    panSlider.onDragStart = pushUndo;
    volume.onValueChange = [this]
    {
        if (state != nullptr && layer != nullptr)
            QVLayerParameterEdit::writeToLinkedLayers (*state, *layer, volumeOf, volumeSlider.getValue());
    };
    panSlider.onValueChange = [this]
    {
        if (state != nullptr && layer != nullptr)
            QVLayerParameterEdit::writeToLinkedLayers (*state, *layer, panOf, panSlider.getValue());
    };

    // The sliders take the new layer's values without notification, so the handlers just installed
    // don't write them back to the linked layers.
    layerParametersChanged();
    meter.bindToLayer (newLayer);
    updateColours();
    frames.start();
    newLayer.addListener (this);
}

void QVVolumePanController::unbind()
{
    // With no layer bound there is nothing to deregister from, so the destructor can call this
    // whether or not bind ever ran.
    if (layer != nullptr)
        layer->removeListener (this);

    frames.stop();
    meter.setSources ({}, {});
    state = nullptr;
    layer = nullptr;
    volumeSlider.getSlider().onValueChange = nullptr;
    panSlider.onValueChange = nullptr;
}

void QVVolumePanController::updateColours()
{
    // With no layer bound, the sliders keep their last thumb colour and only the button colour is
    // refreshed.
    if (layer != nullptr)
    {
        const auto layerColour = QVManager::getColourFor (this, layer->getIndex());
        volumeSlider.setColour (juce::Slider::thumbColourId, layerColour);
        panSlider.setColour (juce::Slider::thumbColourId, layerColour);
    }

    const auto buttonColour = QVManager::getColourFor (this, QVColourButton);
    meter.setColour (buttonColour);
    volumeLook.trackColour = buttonColour;
    panLook.trackColour = buttonColour;
    volumeSlider.repaint();
    panSlider.repaint();
}

bool QVVolumePanController::refreshFrame()
{
    if (state == nullptr || layer == nullptr)
        return false;

    const auto index = layer->getIndex();
    const auto& pad = state->getXYPad();
    // Both conditions are needed: an active pad leaves the bar showing its own value if this layer
    // is disabled on it.
    const auto padDrivesLayer = pad.isActive() && pad.isLayerEnabled (index);
    volumeSlider.setCanDrawControl (padDrivesLayer);

    if (padDrivesLayer)
        volumeSlider.setControlValue (pad.getLayerGain (index));

    const auto& modulations = state->getModulationManager();
    const auto volumeValues =
        modulations.getModulationValues (QVModulationDestDescriptor::LayerVolume{ index });
    // An empty result switches the dots off, so values from a link that has ended don't stay on
    // screen.
    volumeSlider.setCanDrawModulation (volumeValues.has_value());

    if (volumeValues.has_value())
        volumeSlider.setModulationValues (*volumeValues);

    const auto panValues = modulations.getModulationValues (QVModulationDestDescriptor::LayerPan{ index });
    setCanDrawModulation (panSlider, panValues.has_value() ? 1.0f : 0.0f);

    if (panValues.has_value())
        setModulationValues (panSlider, *panValues);

    // One source is enough to keep the fast rate: with the pad idle and volume unmodulated, a
    // modulated pan alone returns true.
    return padDrivesLayer || volumeValues.has_value() || panValues.has_value();
}

void QVVolumePanController::layerParametersChanged()
{
    if (layer == nullptr)
        return;

    volumeSlider.setValue (QVLayerParameterEdit::sliderValueOf (volumeOf (*layer)),
                           juce::dontSendNotification);
    panSlider.setValue (QVLayerParameterEdit::sliderValueOf (panOf (*layer)), juce::dontSendNotification);
}

// At 510 by 100, d is 24, t is 50 and e is 6: the volume bar spans x 24 to 486 in the top half,
// and the pan slider below is 6 wider on each side. The meter, at about y 41, overlaps the volume
// bar's lower part and shows on top because it was added last.
void QVVolumePanController::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto d = kiln::truncatedPercentOf ((float)w, 4.8f);
    const auto t = juce::jmin (h, kiln::truncatedPercentOf ((float)h, 50.0f));
    const auto e = kiln::truncatedPercentOf ((float)w, 1.2f);

    volumeSlider.setBounds (d, 0, juce::jmax (0, w - 2 * d), t);
    panSlider.setBounds (d - e, t, juce::jmax (0, w - 2 * d + 2 * e), juce::jmax (0, h - t));
    meter.setBoundsRelative (0.06f, 0.414f, 0.889f, 0.045f);
}
