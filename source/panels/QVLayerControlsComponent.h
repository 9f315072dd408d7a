#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVEnvelopeController.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVHorizontalWithCentredThumbSliderLAF.h"
#include "controls/QVSlider.h"
#include "controls/QVTextButton.h"
#include "core/QVLayer.h"
#include "kiln/TimerWhileShowing.h"
#include "panels/QVPentaSelector.h"
#include "panels/QVVoiceModeSelector.h"

class QVState;

// One column of the CONTROLS page: a layer's voice mode, glide, transpose, octave and fine tune, and
// its envelope, with the live modulation of transpose, octave and fine tune shown as dots. A column of
// a switched-off layer shows an "off" picture; a click on it switches the layer on.
class QVLayerControlsComponent : public juce::Component, public QVLayer::Listener
{
public:
    static constexpr int modulationHz = 24;

    explicit QVLayerControlsComponent (int layerIndex);
    ~QVLayerControlsComponent() override;

    void bind (QVState& state, QVLayer& layer);
    void unbind();
    void updateColours();

    QVLayer* getBoundLayer() const noexcept { return layer; }
    int getLayerIndex() const noexcept { return index; }

    // One tick of the modulation display; its timer runs while the column is bound and shows.
    void refreshModulation();
    bool isModulationTimerRunning() const noexcept
    {
        return modulationTimer != nullptr && modulationTimer->isRunning();
    }

    QVVoiceModeSelector& getVoiceModeSelector() noexcept { return voiceMode; }
    QVPentaSelector& getOctaveSelector() noexcept { return octave; }
    QVSlider& getGlideSlider() noexcept { return glide; }
    QVSlider& getTransposeSlider() noexcept { return transpose; }
    QVSlider& getFineTuneSlider() noexcept { return fineTune; }
    QVEnvelopeController& getEnvelope() noexcept { return envelope; }
    QVTextButton& getEnableButton() noexcept { return enableButton; }

    // The octave's modulation positions now, and the strip their dots sit on.
    const std::vector<float>& getOctaveModulation() const noexcept { return octaveModulation; }
    bool hasOctaveModulation() const noexcept { return octaveModulated; }
    juce::Rectangle<float> getOctaveStrip() const noexcept;

    void layerParametersChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // Runs the write on the layer and on every layer linked to it, and tells each one.
    template <typename Write>
    void editLinkedLayers (Write&& write);
    void pushUndo();

    QVState* state = nullptr;
    QVLayer* layer = nullptr;
    const int index;
    QVHorizontalWithCentredThumbSliderLAF centredLook;
    QVHorizontalSliderLAF barLook;
    QVEnvelopeController envelope;
    QVPentaSelector octave;
    QVSlider glide{ "GLIDE", false };
    QVSlider transpose{ "TRANSPOSE", true };
    QVSlider fineTune{ "FINE TUNE", true };
    QVTextButton enableButton{ juce::Colours::transparentBlack };
    QVVoiceModeSelector voiceMode;
    bool octaveModulated = false;
    std::vector<float> octaveModulation;
    std::unique_ptr<kiln::TimerWhileShowing> modulationTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLayerControlsComponent)
};
