/*
 * Joins the controls of one arpeggiator page: engine buttons, layer switches, step rows with their
 * tabs, the length slider, the steps strip, the pattern bar and the save panel. User actions
 * arrive through buttonClicked() and the child controls, while changes in the layers, engines and
 * arps manager arrive through the listener overrides. The engine to work on is found through
 * currentEngine() and the manager rather than stored here. bind() and unbind() connect the page to
 * a state and release it, and animationStep() moves what changes with time.
 */
#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVPage.h"
#include "controls/QVStepperSliderLAF.h"
#include "controls/QVTextButton.h"
#include "core/QVLayer.h"
#include "kiln/TimerWhileShowing.h"
#include "panels/QVArpPatternController.h"
#include "panels/QVArpSequencer.h"
#include "panels/QVArpStepsSequencer.h"
#include "panels/QVArpTypeAndRateComponent.h"
#include "panels/QVLayerSwitchButton.h"
#include "panels/QVSaveArpPatternPanel.h"
#include "performance/QVArpEngine.h"
#include "performance/QVArpsManager.h"

class QVManager;
class QVState;

// The ARP page: the four layers' arpeggiators, edited one at a time. Which one, which step row is open,
// the save panel and the copied pattern live in the arps manager, so every control acts on the engine
// current when it runs and the page keeps no navigation of its own.
class QVArpPanel : public QVPage,
                   public QVLayer::Listener,
                   public QVArpEngine::Listener,
                   public QVArpsManager::Listener,
                   public juce::Button::Listener
{
public:
    static constexpr int numEngines = 4;
    static constexpr int numRows = 4;
    static constexpr int stepHz = 50;
    // JUCE makes sibling buttons exclusive when they share a nonzero radio group ID, so one engine
    // button being on turns the others off.
    static constexpr int engineRadioGroup = 33;

    explicit QVArpPanel (QVManager& manager);
    ~QVArpPanel() override;

    void bind (QVState& state) override;
    void unbind() override;
    void updateColours() override;

    // One tick of the page's 50 Hz step: the playing step and the rows' height animation. Its timer
    // runs only while the page shows.
    void animationStep();
    // The timer is held by a pointer that starts empty, so having no timer counts as not running.
    bool isStepTimerRunning() const noexcept { return stepTimer != nullptr && stepTimer->isRunning(); }

    QVState* getBoundState() const noexcept { return state; }
    QVArpTypeAndRateComponent& getTypeAndRate() noexcept { return typeAndRate; }
    // The indexed getters do no bounds check and dereference a pointer that starts null: i must be
    // 0 to 3 and the element must already be created.
    QVTextButton& getEngineButton (int i) noexcept { return *engineButtons[(size_t)i]; }
    QVLayerSwitchButton& getLayerSwitch (int i) noexcept { return *layerSwitches[(size_t)i]; }
    QVLayerSwitchButton& getSequencerSwitch() noexcept { return sequencerSwitch; }
    QVTextButton& getTab (int i) noexcept { return *sequencerTypeButtons[(size_t)i]; }
    QVArpSequencer& getRow (int i) noexcept { return *sequencerRows[(size_t)i]; }
    QVTextButton& getCopyButton() noexcept { return copyButton; }
    QVTextButton& getPasteButton() noexcept { return pasteButton; }
    juce::Slider& getLengthSlider() noexcept { return lengthSlider; }
    QVArpStepsSequencer& getStepsStrip() noexcept { return stepsStrip; }
    QVArpPatternController& getPatternBar() noexcept { return patternBar; }
    QVSaveArpPatternPanel& getSavePanel() noexcept { return savePanel; }

    // QVArpEngine::Listener
    void activeChanged (bool active) override;
    void modeChanged (QVArpeggiatorMode mode) override;
    void swingChanged (int swing) override;
    void noteLengthChanged (QVNoteLength length) override;
    // The per-step callbacks carry an index and no value, so a receiver has to read the value back
    // from an engine, as QVArpSequencer::refreshStep() does.
    void volumeForStepChanged (int step) override;
    void panForStepChanged (int step) override;
    void octIndexForStepChanged (int step) override;
    void densityForStepChanged (int step) override;
    // The whole-sequence callbacks name no step, so the row concerned must be reread from end to
    // end.
    void volumeSequenceChanged() override;
    void panSequenceChanged() override;
    void octSequenceChanged() override;
    void densitySequenceChanged() override;
    void sequencerActiveChanged (bool active) override;
    void sequencerLengthChanged (int length) override;

    // QVArpsManager::Listener
    void copiedPatternChanged (bool available) override;
    void showSaveArpPanelChanged (bool show) override;
    void currentArpEnginePanelChanged (QVArpEnginesPanels panel) override;
    void currentSequencerTypeChanged (QVArpSequencerType type) override;

    // QVLayer::Listener
    void layerParametersChanged() override;

    void buttonClicked (juce::Button* button) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVArpEngine& currentEngine() const;
    void pushUndo();

    // Both managers are held by reference, so they must outlive the page.
    QVManager& manager;
    QVArpsManager& arps;
    // Starts null, so callers of getBoundState() must be ready for a null result.
    QVState* state = nullptr;

    QVArpTypeAndRateComponent typeAndRate;
    std::array<std::unique_ptr<QVTextButton>, numEngines> engineButtons;
    std::array<std::unique_ptr<QVLayerSwitchButton>, numEngines> layerSwitches;
    QVLayerSwitchButton sequencerSwitch;
    std::array<std::unique_ptr<QVTextButton>, numRows> sequencerTypeButtons;
    std::array<std::unique_ptr<QVArpSequencer>, numRows> sequencerRows;
    QVTextButton copyButton{ juce::Colours::transparentBlack };
    QVTextButton pasteButton{ juce::Colours::transparentBlack };
    // Declared before the slider and therefore destroyed after it; a JUCE look-and-feel must
    // outlive the components that use it.
    QVStepperSliderLAF lengthLook;
    juce::Slider lengthSlider;
    QVArpStepsSequencer stepsStrip;
    QVArpPatternController patternBar;
    QVSaveArpPatternPanel savePanel;
    // Declared last, so it is destroyed first and cannot tick into controls that are already gone.
    std::unique_ptr<kiln::TimerWhileShowing> stepTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVArpPanel)
};
