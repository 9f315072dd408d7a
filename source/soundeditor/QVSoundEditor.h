#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVBoxSliderWithTitle.h"
#include "controls/QVComboBoxLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "groups/QVLayerSoundListOperations.h"
#include "kiln/Animator.h"
#include "soundeditor/QVLoopPositionBoxSlider.h"
#include "soundeditor/QVSampleChooser.h"
#include "soundeditor/QVRangeSlidersBox.h"
#include "soundeditor/QVScrollAndRangeBar.h"
#include "soundeditor/QVThumbnailComponent.h"

class QVManager;

// The per-sample editor of the sound-editor page: every setting of the selected sounds of one layer
// (play range, loop and its modes, fades, cross-fade, volume, tune, pan, velocity range, playback mode,
// speed, tempo), their waveform with its zoom, and the rows of round-robin layers and samples, whose
// buttons flash as notes play them. It shows the first selected sound and edits the selected sounds,
// or every sound of the layer while "APPLY SETTINGS TO GROUP" is on, each edit after an undo step.
//
// It owns nothing of the model and changes it only through the layer and its sound-list operations;
// every notification of theirs redraws it from the model. Message thread.
class QVSoundEditor : public juce::Component,
                      private QVLayer::Listener,
                      private QVLayerSoundListOperations::Listener,
                      private QVEditorState::Listener,
                      private QVScrollAndRangeBar::Listener
{
public:
    // How long a press on a numbered round-robin button must last to remove what it stands for.
    static constexpr int removePressMs = 1500;
    static constexpr int flashSteps = 20;

    explicit QVSoundEditor (QVManager& manager);
    ~QVSoundEditor() override;

    void bind (QVLayer& layer);
    void unbind();
    void refresh();

    QVLayer* getBoundLayer() const noexcept { return layer; }

    // The sample chooser: its title, start folder and file patterns, and the answer (the chosen file, or
    // an empty URL when cancelled). Tests replace it, as no dialog opens without a display.
    using SampleChooserLauncher =
        std::function<void (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                            std::function<void (const juce::URL&)> answer)>;
    SampleChooserLauncher launchSampleChooser;

    // One step c (20 down to 0) of a round-robin button's flash: a larger, brighter body that returns to
    // the row's look at c = 0.
    static void applyFlashStep (QVTextButton& button, int c);

    // A row button of either round-robin row, as the rows make it.
    static void styleRowButton (QVTextButton& button);

    // Pan as the box shows it: "C", "R" or "L" and the magnitude; and back.
    static juce::String panToText (double value);
    static double textToPan (const juce::String& text);

    // The speed box's item for a speed factor, and the factor an item passes.
    static int speedItemIndex (double factor);
    static float speedOfItem (int index);

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The controls, for the page's tests and pictures.
    QVThumbnailComponent& getWaveform() noexcept { return *waveform; }
    QVScrollAndRangeBar& getZoomBar() noexcept { return *zoomBar; }
    QVTextButton& getLoopButton() noexcept { return *loopButton; }
    QVTextButton& getPingPongButton() noexcept { return *pingPongButton; }
    QVTextButton& getReverseButton() noexcept { return *reverseButton; }
    QVTextButton& getApplyToAllButton() noexcept { return *applyToAllButton; }
    QVDrawableButton& getGroupIconButton() noexcept { return *groupIconButton; }
    QVTextButton& getZoomInButton() noexcept { return *zoomInButton; }
    QVTextButton& getZoomOutButton() noexcept { return *zoomOutButton; }
    const std::vector<std::unique_ptr<QVTextButton>>& getRoundRobinButtons() const noexcept
    {
        return roundRobinButtons;
    }
    const std::vector<std::unique_ptr<QVTextButton>>& getSampleButtons() const noexcept
    {
        return sampleButtons;
    }
    juce::ComboBox& getRoundRobinModeBox() noexcept { return *roundRobinModeBox; }
    juce::ComboBox& getSampleRoundRobinModeBox() noexcept { return *sampleRoundRobinModeBox; }
    QVBoxSliderWithTitle& getSampleStartBox() noexcept { return *sampleStartBox; }
    QVBoxSliderWithTitle& getSampleEndBox() noexcept { return *sampleEndBox; }
    QVLoopPositionBoxSlider& getStartLoopBox() noexcept { return *startLoopBox; }
    QVLoopPositionBoxSlider& getEndLoopBox() noexcept { return *endLoopBox; }
    QVBoxSliderWithTitle& getCrossfadeBox() noexcept { return *crossfadeBox; }
    QVBoxSliderWithTitle& getFadeInBox() noexcept { return *fadeInBox; }
    QVBoxSliderWithTitle& getFadeOutBox() noexcept { return *fadeOutBox; }
    QVBoxSliderWithTitle& getVolumeBox() noexcept { return *volumeBox; }
    QVBoxSliderWithTitle& getTuneBox() noexcept { return *tuneBox; }
    QVBoxSliderWithTitle& getPanBox() noexcept { return *panBox; }
    QVTextButton& getSyncButton() noexcept { return *syncButton; }
    QVTextButton& getLegacyButton() noexcept { return *legacyButton; }
    QVTextButton& getRepitchButton() noexcept { return *repitchButton; }
    juce::ComboBox& getSpeedBox() noexcept { return *speedBox; }
    QVBoxSliderWithTitle& getBpmBox() noexcept { return *bpmBox; }
    QVTextButton& getFormantAButton() noexcept { return *formantAButton; }
    QVTextButton& getFormantBButton() noexcept { return *formantBButton; }
    QVRangeSlidersBox& getVelocityBox() noexcept { return *velocityBox; }
    juce::Label& getFileNameLabel() noexcept { return *fileNameLabel; }

private:
    // QVLayer::Listener
    void layerParametersChanged() override;
    void layerSoundsChanged() override;
    void blinkRoundRobinLayer (int roundRobinLayer) override;
    void blinkSampleRoundRobinLayer (int sampleIndex) override;

    // QVLayerSoundListOperations::Listener
    void selectionChanged() override;
    void soundsChanged() override;
    void mappingChanged() override;

    // QVEditorState::Listener
    void editorPanelChanged (QVEditorPanel panel) override;

    // QVScrollAndRangeBar::Listener
    void minChanged (QVScrollAndRangeBar* bar, float newMin) override;
    void maxChanged (QVScrollAndRangeBar* bar, float newMax) override;
    void rangeChanged (QVScrollAndRangeBar* bar, float newMin, float newMax) override;

    void updateView();
    void showNewSoundVelocities();
    void userChanges();
    std::unique_ptr<QVTextButton> makeToggle (const juce::String& text);
    QVLayerSoundListOperations* getOperations() const noexcept;
    void pushUndo();
    void zoomIn();
    void zoomOut();

    // Round-robin rows.
    void rebuildRoundRobinRow();
    void rebuildSampleRow();
    void retireRowButtons (std::vector<std::unique_ptr<QVTextButton>>& row);
    void layoutRows();
    void paintRows (juce::Graphics& g);
    void roundRobinButtonReleased (int index, const juce::MouseEvent& e);
    void sampleButtonReleased (int index, const juce::MouseEvent& e);
    void openSampleChooser();
    void sampleChosen (std::uint64_t binding, const QVSamplerSound* sound, const juce::URL& url);
    void flash (QVTextButton& button);

    QVManager& manager;
    QVLayer* layer = nullptr;
    std::uint64_t binding = 0; // changes with every bind and unbind, for answers that arrive later

    std::unique_ptr<QVComboBoxLAF> roundRobinBoxLook;
    std::unique_ptr<QVComboBoxLAF> speedBoxLook;
    std::unique_ptr<QVThumbnailComponent> waveform;
    std::unique_ptr<QVScrollAndRangeBar> zoomBar;
    std::unique_ptr<QVTextButton> loopButton;
    std::unique_ptr<QVTextButton> pingPongButton;
    std::unique_ptr<QVTextButton> reverseButton;
    std::unique_ptr<QVTextButton> applyToAllButton;
    std::unique_ptr<QVDrawableButton> groupIconButton;
    std::unique_ptr<QVTextButton> zoomInButton;
    std::unique_ptr<QVTextButton> zoomOutButton;
    std::vector<std::unique_ptr<QVTextButton>> roundRobinButtons;
    std::unique_ptr<juce::ComboBox> roundRobinModeBox;
    std::vector<std::unique_ptr<QVTextButton>> sampleButtons;
    std::unique_ptr<juce::ComboBox> sampleRoundRobinModeBox;
    std::unique_ptr<QVSampleChooser> sampleChooser;
    std::unique_ptr<QVBoxSliderWithTitle> sampleStartBox;
    std::unique_ptr<QVBoxSliderWithTitle> sampleEndBox;
    std::unique_ptr<QVLoopPositionBoxSlider> startLoopBox;
    std::unique_ptr<QVLoopPositionBoxSlider> endLoopBox;
    std::unique_ptr<QVBoxSliderWithTitle> crossfadeBox;
    std::unique_ptr<QVBoxSliderWithTitle> fadeInBox;
    std::unique_ptr<QVBoxSliderWithTitle> fadeOutBox;
    std::unique_ptr<QVBoxSliderWithTitle> volumeBox;
    std::unique_ptr<QVBoxSliderWithTitle> tuneBox;
    std::unique_ptr<QVBoxSliderWithTitle> panBox;
    std::unique_ptr<QVTextButton> syncButton;
    std::unique_ptr<QVTextButton> legacyButton;
    std::unique_ptr<QVTextButton> repitchButton;
    std::unique_ptr<juce::ComboBox> speedBox;
    std::unique_ptr<QVBoxSliderWithTitle> bpmBox;
    std::unique_ptr<QVTextButton> formantAButton;
    std::unique_ptr<QVTextButton> formantBButton;
    std::unique_ptr<QVRangeSlidersBox> velocityBox;
    std::unique_ptr<juce::Label> fileNameLabel;
    std::shared_ptr<kiln::Animator> animator;

    // Row buttons a refresh replaced while one of them may still be handling its own release; deleted
    // once the message loop runs again.
    std::vector<std::unique_ptr<QVTextButton>> retiredButtons;
    bool retiredCleanupPosted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSoundEditor)
};
