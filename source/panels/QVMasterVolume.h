#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVSlider.h"
#include "panels/QVDotSliderWithTransparntBackgroundLAF.h"

class QVState;

// The master volume slider as the top bar and the MASTER page both show it: one undo step per gesture,
// and at its end the state's listeners re-read the value, so each view follows the other. The callbacks
// act on the state boundState gives when they run, and do nothing while it gives none.
namespace QVMasterVolume
{
void setUp (QVSlider& slider, QVDotSliderWithTransparntBackgroundLAF& look, juce::Component& owner,
            std::function<QVState*()> boundState);

// Shows the state's master volume, without notification.
void read (juce::Slider& slider, QVState& state);
} // namespace QVMasterVolume
