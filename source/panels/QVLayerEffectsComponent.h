#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"
#include "core/QVLayer.h"
#include "effects/QVEffectsStack.h"
#include "panels/QVAnimatedStack.h"
#include "panels/QVEffectParameters.h"
#include "panels/QVSwitchButton.h"

class QVModulationManager;

// One layer's column of the EFFECTS page: the layer title with the FX on/off switch, the four effect
// slots as a reorderable list and the parameters of the selected slot. A switched-off layer shows only
// the "fx_off" picture; with its FX off, a click anywhere in the column turns them on.
//
// Every control's action is installed once and acts on the bound layer when it runs: the type box, the
// on/off buttons and the switch bind the column again from inside their own callbacks, which only
// re-reads.
class QVLayerEffectsComponent : public juce::Component,
                                public QVLayer::Listener,
                                public QVEffectsStack::Listener
{
public:
    QVLayerEffectsComponent();
    ~QVLayerEffectsComponent() override;

    void bind (QVModulationManager& manager, QVLayer& layer);
    void unbind();
    void refresh();
    void updateColours();
    QVLayer* getBoundLayer() const noexcept { return layer; }

    QVEffectParameters& getParameters() noexcept { return parameters; }
    QVAnimatedStack& getSlotList() noexcept { return slotList; }
    QVSwitchButton& getFxSwitch() noexcept { return fxSwitch; }
    QVTextButton& getFxOnButton() noexcept { return fxOnButton; }

    void layerParametersChanged() override;
    void selectedSlotChanged() override;
    void slotsChanged() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVModulationManager* modulationManager = nullptr;
    QVLayer* layer = nullptr;
    QVEffectParameters parameters;
    QVAnimatedStack slotList;
    QVSwitchButton fxSwitch;
    QVTextButton fxOnButton{ juce::Colours::transparentBlack };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLayerEffectsComponent)
};
