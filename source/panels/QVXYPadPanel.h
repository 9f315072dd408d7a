#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVComboBoxLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVHorizontalSliderLAF.h"
#include "controls/QVPage.h"
#include "controls/QVSlider.h"
#include "controls/QVStepperSliderLAF.h"
#include "panels/QVLabelLAF.h"
#include "panels/QVSwitchButton.h"
#include "panels/QVXYPadComponent.h"

class QVManager;

// The VECTOR page: blends the layers by a point on the pad, and moves that point along a shape at a
// free or a synced rate. Every control writes the engine; the page shows the engine's values only
// through its notices, so changes from undo, presets or the movement itself show alike.
class QVXYPadPanel : public QVPage, public QVXYPadEngine::Listener
{
public:
    static constexpr int numShapes = 8;
    static constexpr int radioGroup = 19;

    explicit QVXYPadPanel (QVManager& manager);
    ~QVXYPadPanel() override;

    // The page edits the state's XY pad engine.
    void bind (QVState& state) override;
    void bind (QVXYPadEngine& engine);
    void unbind() override;
    void refresh() override;
    void updateColours() override { repaint(); }

    QVXYPadEngine* getBoundEngine() const noexcept { return engine; }

    QVXYPadComponent& getPad() noexcept { return pad; }
    QVSwitchButton& getVectorSwitch() noexcept { return vectorSwitch; }
    QVSwitchButton& getMovementSwitch() noexcept { return movementSwitch; }
    QVSwitchButton& getSyncSwitch() noexcept { return syncSwitch; }
    juce::ComboBox& getRateBox() noexcept { return rateBox; }
    juce::Slider& getRateSlider() noexcept { return rateSlider; }
    QVSlider& getShapeAmpSlider() noexcept { return shapeAmpSlider; }
    juce::ToggleButton& getLayerToggle (int layer) noexcept { return layerToggles[(size_t)layer]; }
    QVDrawableButton& getShapeButton (int shape) noexcept { return *shapeButtons[(size_t)shape]; }

    void activeChanged (bool active) override;
    void movementActiveChanged (bool active) override;
    void movementSyncActiveChanged (bool active) override;
    void movementShapeChanged (QVMovementShapes shape) override;
    void movementFrequencyChanged (float hz) override;
    void movementLoopLengthRateChanged (QVLoopLength index) override;
    void movementShapeAmplitudChanged (float amplitude) override;
    void layersEnabledChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // Draws the layer toggles: a dark circle, a white dot inside while on, the layer number beside.
    struct LayerToggleLAF : public juce::LookAndFeel_V4
    {
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                               bool down) override;
    };

    void updateMovementControls();
    void pushUndo();

    QVManager& manager;
    QVXYPadEngine* engine = nullptr;

    QVSwitchButton vectorSwitch;
    QVXYPadComponent pad;
    QVSwitchButton movementSwitch, syncSwitch;
    QVComboBoxLAF rateBoxLook;
    QVStepperSliderLAF rateLook;
    juce::ComboBox rateBox;
    juce::Slider rateSlider;
    QVHorizontalSliderLAF shapeAmpLook;
    QVSlider shapeAmpSlider{ "SHAPE AMP", false };
    LayerToggleLAF layerToggleLook;
    std::array<juce::ToggleButton, 4> layerToggles;
    std::array<std::unique_ptr<QVDrawableButton>, numShapes> shapeButtons;
    QVLabelLAF labelLook;
    juce::Label movementLabel{ {}, "MOVEMENT" }, syncLabel{ {}, "SYNC" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXYPadPanel)
};
