#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVBoxSliderWithArrows.h"
#include "controls/QVComboBoxLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVPage.h"
#include "controls/QVStepperSliderLAF.h"
#include "controls/QVTextButton.h"
#include "core/QVState.h"
#include "modulation/QVModulationEngine.h"
#include "panels/QVInfinityComponent.h"
#include "panels/QVModulationList.h"
#include "panels/QVModulationMotionSelector.h"
#include "panels/QVModulationShapeSelector.h"
#include "panels/QVModulationWaveformComponent.h"
#include "panels/QVOutlineButton.h"
#include "panels/QVRetriggerButton.h"

class QVState;

// The MODULATION page: the left half edits one of the four modulation engines (shape, motion, rate or
// synced length, sync, retrigger, bypass, the step sequence and its infinity re-randomisation) with its
// waveform or sequencer in the middle; the right half lists every modulation link.
//
// The engine shown is the state's selectedModulationEngine. Every control's action is installed once, in
// the constructor, and reads the bound state and its selected engine when it runs, so choosing an engine
// (which binds the page again from inside the button's own click) never replaces a running handler.
class QVModulationPanel : public QVPage, public QVModulationEngine::Listener
{
public:
    struct QVLFOEngineSelectorButton : public juce::Button
    {
        QVLFOEngineSelectorButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    static constexpr int engineRadioGroup = 32;

    QVModulationPanel();
    ~QVModulationPanel() override;

    void bind (QVState& state) override;
    void unbind() override;
    void refresh() override;
    void updateList();
    // The list's rows show the pack's colours.
    void updateColours() override { updateList(); }
    QVState* getBoundState() const noexcept { return state; }

    QVLFOEngineSelectorButton& getEngineButton (int index) noexcept { return *engineButtons[(size_t)index]; }
    QVModulationShapeSelector& getShapeSelector() noexcept { return shapeSelector; }
    QVModulationMotionSelector& getMotionSelector() noexcept { return motionSelector; }
    QVOutlineButton& getSyncButton() noexcept { return syncButton; }
    QVRetriggerButton& getRetriggerButton() noexcept { return retriggerButton; }
    QVOutlineButton& getBypassButton() noexcept { return bypassButton; }
    juce::ComboBox& getRateBox() noexcept { return rateBox; }
    juce::Slider& getRateSlider() noexcept { return rateSlider; }
    QVBoxSliderWithArrows& getStepsBox() noexcept { return stepsBox; }
    QVInfinityComponent& getInfinity() noexcept { return infinity; }
    QVDrawableButton& getDiceButton() noexcept { return diceButton; }
    QVDrawableButton& getResetButton() noexcept { return resetButton; }
    QVModulationWaveformComponent& getWaveform() noexcept { return waveform; }
    QVModulationList& getModulationList() noexcept { return modulationList; }
    QVTextButton& getResetAllButton() noexcept { return resetAllButton; }
    QVTextButton& getClearAllButton() noexcept { return clearAllButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void selectedShapeTypeChanged (QVModulationEngine* engine, QVModulationShapeTypes shape) override;
    void syncActiveChanged (QVModulationEngine* engine, bool active) override;
    void loopLengthRateChanged (QVModulationEngine* engine, QVLoopLength length) override;
    void frequencyChanged (QVModulationEngine* engine, float hz) override;
    void retriggerActiveChanged (QVModulationEngine* engine, bool active) override;
    void motionChanged (QVModulationEngine* engine, QVModulationMotion motion) override;
    void sequenceChanged (QVModulationEngine* engine) override;
    void engineLoaded (QVModulationEngine* engine) override;
    void bypassAllActiveChanged (QVModulationEngine* engine, bool active) override;
    void infinityActiveChanged (QVModulationEngine* engine, bool active) override;
    void infinityCounterChanged (QVModulationEngine* engine, std::uint8_t count) override;

private:
    // The selected engine of the bound state; null while unbound.
    QVModulationEngine* getEngine() const noexcept;
    bool isSelected (const QVModulationEngine* engine) const noexcept;

    // Pushes an undo snapshot, then runs the edit on the selected engine; nothing while unbound.
    void edit (const std::function<void (QVModulationEngine&)>& change);

    void userChanges();
    void showSync (bool on);

    QVState* state = nullptr;
    std::array<std::unique_ptr<QVLFOEngineSelectorButton>, QVState::numEngines> engineButtons;
    QVModulationShapeSelector shapeSelector;
    QVComboBoxLAF rateBoxLookAndFeel;
    QVStepperSliderLAF rateSliderLookAndFeel;
    QVOutlineButton syncButton;
    QVRetriggerButton retriggerButton;
    QVOutlineButton bypassButton;
    juce::ComboBox rateBox;
    juce::Slider rateSlider;
    QVBoxSliderWithArrows stepsBox{ false };
    QVInfinityComponent infinity;
    QVDrawableButton diceButton{ juce::Colours::transparentBlack };
    QVDrawableButton resetButton{ juce::Colours::transparentBlack };
    QVModulationWaveformComponent waveform;
    QVModulationList modulationList;
    QVTextButton resetAllButton{ juce::Colours::transparentBlack };
    QVTextButton clearAllButton{ juce::Colours::transparentBlack };
    QVModulationMotionSelector motionSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVModulationPanel)
};
