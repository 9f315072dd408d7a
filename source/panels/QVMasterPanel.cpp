/*
 * Connects the master page's controls to whichever state is bound and follows that state as a
 * listener. The FX switch writes to the state and then calls bind again on it, which re-reads
 * everything shown; changes made elsewhere arrive through the listener callbacks and end in the
 * same bind, a selection update or a volume read. The state pointer is null while unbound, and
 * unbind must run while the old state still exists.
 */
#include "panels/QVMasterPanel.h"

#include "core/QVManager.h"
#include "core/QVUndoHistory.h"
#include "modulation/QVModulationManager.h"
#include "panels/QVMasterVolume.h"
#include "panels/QVProportionalBounds.h"
#include "resources/QVImages.h"

QVMasterPanel::QVMasterPanel (QVManager& m) : manager (m), meter (m.getModel(), 24)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, true);

    QVMasterVolume::setUp (volumeSlider, volumeLook, *this, [this] { return state; });
    volumeSlider.setTooltip ("Master Volume");
    addAndMakeVisible (volumeSlider);
    addAndMakeVisible (meter);

    fxSwitch.setButtonText ("MASTER");
    fxSwitch.offText = "FX OFF";
    fxSwitch.onText = "FX ON";
    fxSwitch.pillWidthPercent = 22.58f;
    fxSwitch.offTextXPercent = 3.52f;
    fxSwitch.onTextXPercent = 40.0f;
    fxSwitch.fontHeightPercent = 34.29f;
    fxSwitch.setClickingTogglesState (true);
    fxSwitch.onClick = [this]
    {
        if (state == nullptr)
            return;

        // The undo step is pushed before the stack changes, so it belongs to the setting from
        // before the click. JUCE has already flipped the toggle when onClick runs, so
        // getToggleState gives the new value.
        QVUndoHistory::forComponent (this).push();
        state->getMasterEffects().setActive (fxSwitch.getToggleState()); // off resets the noise generators
        fxSwitch.startTimerHz (QVSwitchButton::animationHz);
        bind (*state);
    };
    addAndMakeVisible (fxSwitch);
    addAndMakeVisible (parameters);

    fxOnButton.drawBody = false;
    fxOnButton.showHoverHighlight = false;
    fxOnButton.onClick = [this]
    {
        // The synchronous notification runs fxSwitch.onClick, so this button shares the switch's
        // undo step and rebind.
        if (state != nullptr)
            fxSwitch.setToggleState (true, juce::sendNotificationSync);
    };
    addAndMakeVisible (fxOnButton);
    // Behind its siblings, because it spans the page's full height and would otherwise take clicks
    // meant for the controls it overlaps.
    fxOnButton.toBack();
    addAndMakeVisible (slotList);

    slotList.installStandardActions (
        *this,
        [this] (int slot)
        {
            if (state != nullptr)
                state->getModulationManager().removeModulationsForMasterEffectSlot (slot);
        },
        [this]
        {
            if (state != nullptr)
                bind (*state);
        },
        false);
}

QVMasterPanel::~QVMasterPanel()
{
    unbind();
    volumeSlider.setLookAndFeel (nullptr);
}

void QVMasterPanel::bind (QVState& newState)
{
    // Binding the state already held skips unbind and works as a full refresh; the FX switch and
    // slotsChanged rely on this.
    if (state != nullptr && state != &newState)
        unbind();

    state = &newState;
    newState.addListener (this); // the framework's list keeps one entry per listener

    auto& stack = newState.getMasterEffects();
    auto& modulations = newState.getModulationManager();
    const auto on = stack.isActive();

    // Silent, since a notification would run onClick, which pushes an undo step and calls bind
    // again.
    fxSwitch.setToggleState (on, juce::dontSendNotification);
    fxSwitch.startTimerHz (QVSwitchButton::animationHz);
    fxOnButton.setVisible (!on);

    parameters.bind (modulations, stack, -1);
    parameters.setVisible (on);
    // The reorder callback lets the modulations follow their effects to the new slots. It holds
    // modulations by reference, so it must not be called once this state is gone.
    slotList.bind (&stack, &modulations,
                   [&modulations] (const std::vector<int>& order)
                   { modulations.remapMasterEffectSlots (order); });
    slotList.setVisible (on);
    slotList.showSlots (true);

    stack.addListener (this);
    selectedSlotChanged();
    readVolume();
    repaint();
}

void QVMasterPanel::unbind()
{
    if (state == nullptr)
        return;

    // Both listener removals go through state, so the pointer is cleared last.
    state->getMasterEffects().removeListener (this);
    parameters.unbind();
    slotList.unbind();
    state->removeListener (this);
    state = nullptr;
}

std::optional<QVModulationDestDescriptor>
QVMasterPanel::getModulationDestination (const juce::Component* c) const
{
    if (isWithin (c, volumeSlider))
        return QVModulationDestDescriptor::MasterVolume{};

    return parameters.getModulationDestination (c);
}

void QVMasterPanel::refresh()
{
    parameters.updateColours();
}

void QVMasterPanel::readVolume()
{
    if (state != nullptr)
        QVMasterVolume::read (volumeSlider, *state);
}

// Also reached when a volume gesture ends, here or in another view, through the listener call in
// QVMasterVolume::setUp.
void QVMasterPanel::stateChanged()
{
    readVolume();
}

void QVMasterPanel::selectedSlotChanged()
{
    if (state != nullptr)
        slotList.showSelection (parameters);
}

void QVMasterPanel::slotsChanged()
{
    if (state != nullptr)
        bind (*state);
}

void QVMasterPanel::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    g.fillAll (juce::Colour (0xFF373645));

    // Shown only while the effects are off, when bind has hidden the list and the parameters. With
    // W 1600 and H 1000 the area is x 410, y 302.5, 780 wide and 180 high.
    if (state != nullptr && !state->getMasterEffects().isActive())
        if (auto* picture = QVImages::getDrawable ("fx_off"))
            picture->drawWithin (g,
                                 juce::Rectangle<float> (0.41f * H, 0.3025f * H,
                                                         juce::jmax (0.0f, W - 0.82f * H),
                                                         juce::jmax (0.0f, 0.18f * H)),
                                 juce::RectanglePlacement::centred, 1.0f);

    g.setColour (juce::Colour (0xFF25252F));
    g.drawRoundedRectangle (getLocalBounds().toFloat(), W * 0.5f / 100.0f, 0.25f);
}

void QVMasterPanel::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    fxSwitch.setBounds (proportionalBounds (*this, 0.4268f, 0.0258f, 0.1399f, 0.06f));
    meter.setBounds (proportionalBounds (*this, 0.853f, 0.0651f, 0.1165f, 0.0324f));
    volumeSlider.setBounds (proportionalBounds (*this, 0.857673f, 0.0716416f, 0.11369f, 0.0828673f));

    // A centred column that runs down to the bottom edge: a page of 1000 by 600 gives x 343, y
    // 202, width 313 and height 398.
    const auto parametersWidth = (int)((float)W * 31.3f / 100.0f);
    const auto parametersY = (int)((float)H * 33.7f / 100.0f);
    parameters.setBounds ((W - parametersWidth) / 2, parametersY, parametersWidth,
                          juce::jmax (0, H - parametersY));

    // The list's top is a share of the page's width, not its height.
    const auto listWidth = (int)((float)W * 28.48f / 100.0f);
    slotList.setBounds ((W - listWidth) / 2, (int)((float)W * 5.17f / 100.0f), listWidth,
                        (int)((float)H * 25.17f / 100.0f));
    fxOnButton.setBounds ((W - listWidth) / 2, 0, listWidth, H);
}
