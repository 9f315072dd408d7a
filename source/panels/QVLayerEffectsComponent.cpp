/*
 * Shows one layer's effects and stays in step with the model by listening to both the layer and
 * its effects stack. bind() stores the layer, hands the stack to the parameters and the slot list,
 * registers as listener, then calls the update methods itself to fill the column. Two flags decide
 * what is visible: whether the layer is enabled and whether its stack is active. A change to the
 * slots leads back into bind() for the same layer, which re-reads without unbinding first.
 * unbind() clears the layer pointer, and that pointer is what the callbacks and update methods
 * test before they act.
 */
#include "panels/QVLayerEffectsComponent.h"

#include "core/QVManager.h"
#include "core/QVUndoHistory.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVProportionalBounds.h"
#include "resources/QVImages.h"

QVLayerEffectsComponent::QVLayerEffectsComponent()
{
    setOpaque (true);

    fxSwitch.offText = "FX OFF";
    fxSwitch.onText = "FX ON";
    fxSwitch.pillWidthPercent = 22.58f;
    fxSwitch.offTextXPercent = 3.52f;
    fxSwitch.onTextXPercent = 40.0f;
    fxSwitch.fontHeightPercent = 39.2f;
    fxSwitch.offThumbColour = juce::Colour (0xFF434153);
    fxSwitch.setClickingTogglesState (true);
    // The button has already flipped its toggle state when onClick runs, so getToggleState() gives
    // the newly chosen state.
    fxSwitch.onClick = [this]
    {
        if (layer == nullptr)
            return;

        // The undo push must come before setActive(); afterwards the stack no longer holds the
        // previous on/off state.
        QVUndoHistory::forComponent (this).push();
        layer->getEffectsStack().setActive (fxSwitch.getToggleState()); // off resets the noise generators
        layer->notifyParametersChanged();
        fxSwitch.startTimerHz (QVSwitchButton::animationHz);
    };

    fxOnButton.drawBody = false;
    fxOnButton.showHoverHighlight = false;
    // The synchronous notification runs fxSwitch.onClick, so a click on the column takes the same
    // path as the switch itself, undo push included.
    fxOnButton.onClick = [this]
    {
        if (layer != nullptr)
            fxSwitch.setToggleState (true, juce::sendNotificationSync);
    };

    addAndMakeVisible (fxSwitch);
    addAndMakeVisible (fxOnButton);
    addAndMakeVisible (slotList);
    addAndMakeVisible (parameters);
    // This button covers the whole column, so it has to lie behind the others; in front it would
    // take the clicks meant for the switch.
    fxOnButton.toBack();

    // Both actions look up the layer when they run, not when they are installed, so they survive a
    // change of layer.
    slotList.installStandardActions (
        *this,
        [this] (int slot)
        {
            if (layer != nullptr)
                modulationManager->removeModulationsForLayerEffectSlot (layer->getIndex(), slot);
        },
        [this]
        {
            if (layer != nullptr)
                bind (*modulationManager, *layer);
        },
        true);
}

// Takes this component off the layer's and the stack's listener lists, which would otherwise keep
// a pointer to a destroyed object.
QVLayerEffectsComponent::~QVLayerEffectsComponent()
{
    unbind();
}

void QVLayerEffectsComponent::bind (QVModulationManager& manager, QVLayer& newLayer)
{
    // Only a different layer causes an unbind. Binding the same one again happens inside callbacks
    // of the child controls, and there the existing binding is kept.
    if (layer != nullptr && layer != &newLayer)
        unbind();

    modulationManager = &manager;
    layer = &newLayer;
    auto& stack = newLayer.getEffectsStack();
    const auto index = newLayer.getIndex();

    parameters.bind (manager, stack, index);
    // The callback keeps the index by value but the manager by reference, so the manager must
    // outlive it.
    slotList.bind (&stack, &manager,
                   [&manager, index] (const std::vector<int>& order)
                   { manager.remapLayerEffectSlots (index, order); });
    // Indices count from 0 and titles from 1: index 0 reads "LAYER 1".
    fxSwitch.setButtonText ("LAYER " + juce::String (index + 1));
    slotList.showSlots (false);

    // Both lists keep one entry per listener.
    newLayer.addListener (this);
    stack.addListener (this);

    // Runs the listener callbacks by hand, so the column shows the present state without waiting
    // for a change.
    layerParametersChanged();
    selectedSlotChanged();
    updateColours();
}

// May be called repeatedly: with no layer the listener removal is skipped. The stack is reached
// through the layer, so its listener goes before the pointer is cleared. modulationManager keeps
// its old value, which is why other methods test layer instead.
void QVLayerEffectsComponent::unbind()
{
    if (layer != nullptr)
    {
        layer->getEffectsStack().removeListener (this);
        layer->removeListener (this);
        layer = nullptr;
    }

    slotList.unbind();
    parameters.unbind();
}

void QVLayerEffectsComponent::refresh()
{
    if (layer == nullptr)
        return;

    const auto& stack = layer->getEffectsStack();
    const auto on = layer->getEnabled().isOn();
    const auto fx = stack.isActive();
    const auto slot = stack.getSelectedSlot();

    slotList.setVisible (fx && on);
    fxSwitch.setVisible (on);
    // The bypassed look follows the selected slot's own switch, while visibility follows the
    // switch of the whole stack.
    parameters.setBypassedLook (!stack.isSlotActive (slot));
    parameters.setVisible (on && fx);
    parameters.showEffectType (stack.getSlotType (slot));
    parameters.updateFromEffect();
}

void QVLayerEffectsComponent::updateColours()
{
    if (layer == nullptr)
        return;

    fxSwitch.onThumbColour = QVManager::getColourFor (this, layer->getIndex());
    fxSwitch.repaint();
    parameters.updateColours();
}

void QVLayerEffectsComponent::layerParametersChanged()
{
    if (layer == nullptr)
        return;

    const auto on = layer->getEnabled().isOn();
    const auto fx = layer->getEffectsStack().isActive();
    fxSwitch.setVisible (on);
    // With the layer on and FX off, only the switch and this column-wide button show. With the
    // layer off, all four children are hidden and the painted picture remains.
    fxOnButton.setVisible (on && !fx);
    slotList.setVisible (on && fx);
    parameters.setVisible (on && fx);
    // Sent without notification: otherwise onClick would push an undo step and notify the layer
    // again for a change that was only being displayed.
    fxSwitch.setToggleState (fx, juce::dontSendNotification);
    fxSwitch.startTimerHz (QVSwitchButton::animationHz);
    repaint();
}

void QVLayerEffectsComponent::selectedSlotChanged()
{
    if (layer != nullptr)
        slotList.showSelection (parameters);
}

void QVLayerEffectsComponent::slotsChanged()
{
    if (layer != nullptr)
        bind (*modulationManager, *layer);
}

void QVLayerEffectsComponent::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    // The component is opaque, so it must fill its whole area, even when no layer is bound.
    g.fillAll (juce::Colour (0xFF373645));

    if (layer == nullptr)
        return;

    if (!layer->getEnabled().isOn() || !layer->getEffectsStack().isActive())
        if (auto* picture = QVImages::getDrawable ("fx_off"))
        {
            // The inset comes from the height on all four sides: at H = 500 it is 95, so a column
            // narrower than 190 leaves a picture area of width 0.
            const auto inset = 0.19f * H;
            const juce::Rectangle<float> area (inset, inset, juce::jmax (0.0f, W - 2.0f * inset),
                                               juce::jmax (0.0f, H - 2.0f * inset));
            picture->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }

    // Every index except 3 gets a line of at most half a pixel along the right edge.
    if (layer->getIndex() != 3)
    {
        // 0xFF25252F darkened by 0.5.
        const auto width = juce::jmin (W, 0.5f);
        g.setColour (juce::Colour (0xFF18181F));
        g.fillRect (W - width, 0.0814f * H, width, (0.9176f - 0.0814f) * H);
    }
}

void QVLayerEffectsComponent::resized()
{
    const auto W = getWidth();
    const auto H = (float)getHeight();
    fxSwitch.setBounds (proportionalBounds (*this, 0.2165f, 0.03f, 0.581f, 0.0557f));

    // At a height of 600 the list runs from 66 to 217 and the parameters from 230 to the bottom.
    // Both leave one pixel free at each side, and the clamps keep sizes from going negative.
    const auto listY = (int)(H * 11.0f / 100.0f);
    slotList.setBounds (1, listY, juce::jmax (0, W - 2), juce::jmax (0, (int)(H * 25.2f / 100.0f)));

    const auto parametersY = (int)(H * 38.4f / 100.0f);
    parameters.setBounds (1, parametersY, juce::jmax (0, W - 2), juce::jmax (0, getHeight() - parametersY));
    fxOnButton.setBounds (getLocalBounds());
}
