#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVHorizontalWithCentredThumbSliderLAF.h"
#include "controls/QVMeter.h"
#include "controls/QVSlider.h"
#include "controls/QVSliderComponent.h"
#include "core/QVLayer.h"
#include "kiln/LiveAnimation.h"

class QVState;

// The volume and pan block of a layer strip: the VOLUME bar with the layer's level meter under it and
// the PAN slider below. An edit takes one undo step when it starts (press, wheel step, double-click
// reset) and reaches every linked layer. Each frame it shows the XY pad's gain for the layer on the
// volume bar while the pad drives the layer, and the live modulation of both parameters.
class QVVolumePanController : public juce::Component, public QVLayer::Listener
{
public:
    QVVolumePanController();
    ~QVVolumePanController() override;

    void bind (QVState& state, QVLayer& layer);

    // Nothing reads the layer afterwards, the meter included: the layer may be about to go.
    void unbind();

    // The layer's colour on both sliders; the pack's button colour on their tracks and the meter.
    void updateColours();

    // One frame of the display: what modulation and the pad do to the controls. True while any of it
    // moves (then it runs every frame while the controller shows, otherwise a few times a second).
    bool refreshFrame();

    QVSliderComponent& getVolumeSlider() noexcept { return volumeSlider; }
    QVSlider& getPanSlider() noexcept { return panSlider; }
    QVMeter& getMeter() noexcept { return meter; }

    void layerParametersChanged() override;
    void resized() override;

private:
    QVState* state = nullptr;
    QVLayer* layer = nullptr;
    QVHorizontalSliderLAF volumeLook;
    QVHorizontalWithCentredThumbSliderLAF panLook;
    QVSliderComponent volumeSlider{ "VOLUME", volumeLook };
    QVSlider panSlider{ "PAN", true };
    QVMeter meter{ 0 };
    kiln::LiveAnimation frames{ *this, [this] { return refreshFrame(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVVolumePanController)
};
