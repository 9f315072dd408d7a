#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVSlider.h"
#include "core/QVLayer.h"
#include "kiln/LiveAnimation.h"

class QVState;

// The amplitude envelope of a layer as four stacked bar sliders: ATTACK, DECAY, SUSTAIN, RELEASE. An
// edit takes one undo step when it starts and reaches every linked layer; each frame shows the live
// modulation of the four parameters.
class QVEnvelopeController : public juce::Component, public QVLayer::Listener
{
public:
    static constexpr int numSliders = 4;

    QVEnvelopeController();
    ~QVEnvelopeController() override;

    void bind (QVState& state, QVLayer& layer);
    void unbind();

    // The layer's colour on the four fills.
    void updateColours();

    // One frame of the display: what modulation and the pad do to the controls. True while any of it
    // moves (then it runs every frame while the controller shows, otherwise a few times a second).
    bool refreshFrame();

    // 0 attack, 1 decay, 2 sustain, 3 release.
    QVSlider& getSlider (int index) noexcept { return *sliders[(size_t)index]; }

    void layerParametersChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVState* state = nullptr;
    QVLayer* layer = nullptr;
    QVHorizontalSliderLAF look;
    std::array<std::unique_ptr<QVSlider>, numSliders> sliders;
    kiln::LiveAnimation frames{ *this, [this] { return refreshFrame(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEnvelopeController)
};
