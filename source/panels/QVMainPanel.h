#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVMeterMaster.h"
#include "controls/QVPage.h"
#include "controls/QVSlider.h"
#include "controls/QVStepperSliderLAF.h"
#include "core/QVEditorState.h"
#include "core/QVState.h"
#include "panels/QVDotSliderWithTransparntBackgroundLAF.h"
#include "panels/QVDrawableButtonWithAlpha.h"

class QVManager;

// The editor's top bar, laid over the page area of the layers view: the product icon (info panel),
// the settings button, undo and redo, the master meter with the master volume dot over it and, in the
// standalone program, the tempo box. It takes no clicks itself; its children do.
class QVMainPanel : public QVPage, public QVState::Listener, public QVEditorState::Listener
{
public:
    static constexpr int meterSegments = 24;

    explicit QVMainPanel (QVManager& manager);
    ~QVMainPanel() override;

    void bind (QVState& state) override;
    void unbind() override;
    QVState* getBoundState() const noexcept { return state; }

    // The volume dot stands for the master volume.
    std::optional<QVModulationDestDescriptor>
    getModulationDestination (const juce::Component* c) const override;

    // Another view of the master volume finished a gesture: read it again.
    void stateChanged() override;
    void extraPanelChanged (QVExtraPanel panel) override;

    QVDrawableButton& getIconButton() noexcept { return iconButton; }
    QVDrawableButton& getSettingsButton() noexcept { return settingsButton; }
    QVDrawableButtonWithAlpha& getUndoButton() noexcept { return undoButton; }
    QVDrawableButtonWithAlpha& getRedoButton() noexcept { return redoButton; }
    QVMeterMaster& getMeter() noexcept { return meter; }
    QVSlider& getVolumeSlider() noexcept { return volumeSlider; }
    juce::Slider* getTempoBox() const noexcept { return tempoBox.get(); }

    void resized() override;

private:
    void readVolume();

    QVManager& manager;
    QVState* state = nullptr;
    QVDrawableButton settingsButton{ juce::Colours::transparentBlack };
    QVDrawableButton iconButton{ juce::Colours::transparentBlack };
    QVMeterMaster meter;
    QVDotSliderWithTransparntBackgroundLAF volumeLook;
    QVSlider volumeSlider{ {}, false };
    QVDrawableButtonWithAlpha redoButton;
    QVDrawableButtonWithAlpha undoButton;
    QVStepperSliderLAF tempoLook;
    std::unique_ptr<juce::Slider> tempoBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVMainPanel)
};
