#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVMeterMaster.h"
#include "controls/QVPage.h"
#include "controls/QVSlider.h"
#include "controls/QVTextButton.h"
#include "core/QVState.h"
#include "effects/QVEffectsStack.h"
#include "panels/QVAnimatedStack.h"
#include "panels/QVDotSliderWithTransparntBackgroundLAF.h"
#include "panels/QVEffectParameters.h"
#include "panels/QVSwitchButton.h"

class QVManager;

// The MASTER page: the master effect chain's four slots as a reorderable list with the parameters of the
// selected slot, the master FX switch, and the master meter and volume where the top bar has them. The
// volume here and the top bar's edit one parameter; each re-reads it when the other ends a gesture.
//
// Every action is installed once, acts on the bound state when it runs and does nothing while unbound.
class QVMasterPanel : public QVPage, public QVState::Listener, public QVEffectsStack::Listener
{
public:
    explicit QVMasterPanel (QVManager& manager);
    ~QVMasterPanel() override;

    void bind (QVState& state) override;
    void unbind() override;
    void refresh() override;
    QVState* getBoundState() const noexcept { return state; }

    // The volume stands for the master volume, the effect controls for the master effects' parameters.
    std::optional<QVModulationDestDescriptor>
    getModulationDestination (const juce::Component* c) const override;

    QVSlider& getVolumeSlider() noexcept { return volumeSlider; }
    QVMeterMaster& getMeter() noexcept { return meter; }
    QVSwitchButton& getFxSwitch() noexcept { return fxSwitch; }
    QVTextButton& getFxOnButton() noexcept { return fxOnButton; }
    QVEffectParameters& getParameters() noexcept { return parameters; }
    QVAnimatedStack& getSlotList() noexcept { return slotList; }

    void stateChanged() override;
    void selectedSlotChanged() override;
    void slotsChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void readVolume();

    QVManager& manager;
    QVState* state = nullptr;
    QVDotSliderWithTransparntBackgroundLAF volumeLook;
    QVMeterMaster meter;
    QVSlider volumeSlider{ {}, false };
    QVSwitchButton fxSwitch;
    QVEffectParameters parameters;
    QVTextButton fxOnButton{ juce::Colours::transparentBlack };
    QVAnimatedStack slotList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVMasterPanel)
};
