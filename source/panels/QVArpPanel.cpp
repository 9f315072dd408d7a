/*
 * Runs the arpeggiator page, which shows one engine at a time and edits it. Control callbacks
 * write to whichever engine the manager calls current, and the change notices read that engine
 * again and set the controls silently, so that a refresh does not come back as an edit. The bound
 * state is the switch for most of this: while it is null, the engine controls and most notices do
 * nothing. A timer marks the playing step and moves the sequencer rows towards their target
 * heights by laying the page out again.
 */
#include "panels/QVArpPanel.h"

#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"

namespace
{
const juce::Colour pageColour (0xFF373645);
const char* const rowNames[] = { "VOLUME", "OCTAVE", "PAN", "DENSITY" };

// Acting on the press rather than the release makes these buttons switch the page as soon as they
// are touched.
void setUpPill (QVTextButton& button, float fontHeight)
{
    button.setTriggeredOnMouseDown (true);
    button.insetX = button.insetY = 0.0f;
    button.cornerSize = 50.0f;
    button.downInset = 8.0f;
    button.downCornerSize = 40.0f;
    button.fontHeight = fontHeight;
}

void setUpSwitch (QVLayerSwitchButton& button)
{
    button.showIcon = false;
    button.paddingPercent = 5.5f;
    button.fontHeightPercent = 35.0f;
    button.onTextXPercent = 57.355f;
}
} // namespace

// Builds all children before registering with the manager, so a notice finds every row and button
// in place. No engine is read here; that waits for bind.
QVArpPanel::QVArpPanel (QVManager& m)
    : manager (m), arps (m.getArpsManager()), typeAndRate (arps), stepsStrip (arps), patternBar (arps),
      savePanel (arps, m.getPopupController())
{
    setOpaque (true);
    // Clicks on the bare page pass through to whatever lies beneath it, while the child controls
    // still receive theirs.
    setInterceptsMouseClicks (false, true);

    // Installed once for the page's whole life; each acts on the engine current when it runs.
    typeAndRate.getRateSlider().onValueChange = [this]
    {
        if (state != nullptr)
            currentEngine().setArpeggiatorNoteLength (
                (QVNoteLength)juce::roundToInt (typeAndRate.getRateSlider().getValue()), true);
    };
    typeAndRate.getSwingSlider().onValueChange = [this]
    {
        if (state != nullptr)
            currentEngine().setSwing (juce::roundToInt (typeAndRate.getSwingSlider().getValue()), true);
    };
    for (int mode = 0; mode < QVArpTypeAndRateComponent::numModes; ++mode)
    {
        typeAndRate.getModeButton (mode).onClick = [this, mode]
        {
            // The group also reports the button it turned off; a press on the chosen mode still counts.
            if (state == nullptr || !typeAndRate.getModeButton (mode).getToggleState())
                return;

            // Pushed before the engine changes, so that the step holds the mode being left.
            pushUndo();
            currentEngine().setArpeggiatorMode ((QVArpeggiatorMode)mode, true);
        };
    }
    addAndMakeVisible (typeAndRate);

    for (int i = 0; i < numEngines; ++i)
    {
        auto& button =
            *(engineButtons[(size_t)i] = std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        button.setButtonText ("ARP " + juce::String (i + 1));
        button.setClickingTogglesState (true);
        // The radio group turns the other engine buttons off and reports those as clicks too,
        // which is why buttonClicked checks the toggle state before it switches engines.
        button.setRadioGroupId (engineRadioGroup);
        setUpPill (button, 43.0f);
        button.addListener (this);
        addAndMakeVisible (button);

        auto& layerSwitch = *(layerSwitches[(size_t)i] = std::make_unique<QVLayerSwitchButton>());
        setUpSwitch (layerSwitch);
        layerSwitch.addListener (this);
        addAndMakeVisible (layerSwitch);
    }

    setUpSwitch (sequencerSwitch);
    sequencerSwitch.addListener (this);
    addAndMakeVisible (sequencerSwitch);

    const auto currentType = (int)arps.getCurrentSequencerType();
    for (int i = 0; i < numRows; ++i)
    {
        auto& tab = *(sequencerTypeButtons[(size_t)i] =
                          std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        tab.setButtonText (rowNames[i]);
        tab.setToggleState (i == currentType, juce::dontSendNotification);
        setUpPill (tab, 41.0f);
        // Opening a row is navigation, not an edit.
        tab.onClick = [this, i]
        {
            // A press on the tab that is already open does nothing. The lit tab is set by
            // currentSequencerTypeChanged, not here.
            if (!sequencerTypeButtons[(size_t)i]->getToggleState())
                arps.setCurrentSequencerType ((QVArpSequencerType)i);
        };
        addAndMakeVisible (tab);

        auto& row = *(sequencerRows[(size_t)i] =
                          std::make_unique<QVArpSequencer> ((QVArpSequencerType)i, arps, i == currentType));
        addAndMakeVisible (row);
    }

    for (auto* button : { &copyButton, &pasteButton })
    {
        button->drawBody = false;
        button->fontHeight = 22.0f;
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    copyButton.setButtonText ("COPY");
    pasteButton.setButtonText ("PASTE");
    // Stays disabled until copiedPatternChanged reports a pattern; bind also asks the manager, in
    // case one was copied before.
    pasteButton.setEnabled (false);

    addAndMakeVisible (stepsStrip);

    lengthSlider.setSliderStyle (juce::Slider::LinearBarVertical);
    lengthSlider.setSliderSnapsToMousePosition (false);
    lengthSlider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    QVValueSlider::setUp (lengthSlider, QVArpEngine::Values::sequencerLength);
    lengthSlider.setTextBoxStyle (juce::Slider::TextBoxAbove, true, 0, 0);
    lengthSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    lengthLook.labelFontHeight = 37.0f;
    lengthLook.justification = juce::Justification::centred;
    lengthLook.showSquareCircle = true;
    lengthLook.squareCircleInset = 18.0f;
    // The slider only refers to this look, so the destructor has to take it off again before the
    // look is destroyed.
    lengthSlider.setLookAndFeel (&lengthLook);
    lengthSlider.onValueChange = [this]
    {
        if (state != nullptr)
            currentEngine().setSequencerLength ((int)lengthSlider.getValue(), true);
    };
    // One undo step for a whole drag, pushed before its first value arrives; pushing in
    // onValueChange would make a step for each value passed on the way.
    lengthSlider.onDragStart = [this]
    {
        if (state != nullptr)
            pushUndo();
    };
    addAndMakeVisible (lengthSlider);

    addAndMakeVisible (patternBar);
    // Added without being made visible: showSaveArpPanelChanged shows and hides it.
    addChildComponent (savePanel);

    arps.listeners.add (this);
}

// The listeners go first, while the bound state can still be reached, then the timer, whose
// callback uses this page and its rows. The state must therefore still exist when the page is
// destroyed while bound.
QVArpPanel::~QVArpPanel()
{
    unbind();
    stepTimer.reset();
    arps.listeners.remove (this);
    lengthSlider.setLookAndFeel (nullptr);
}

// Asked of the manager at every call and not stored, so the callbacks installed in the constructor
// follow a change of engine without being set up again.
QVArpEngine& QVArpPanel::currentEngine() const
{
    return arps.getCurrentArpEngine();
}

void QVArpPanel::pushUndo()
{
    QVUndoHistory::forComponent (this).push();
}

// A different state already bound is released first and so must still exist at this point. Binding
// the same state again simply refreshes the page.
void QVArpPanel::bind (QVState& newState)
{
    if (state != nullptr && state != &newState)
        unbind();

    // Has to be set before the calls below, because activeChanged and currentArpEnginePanelChanged
    // return early while it is null.
    state = &newState;
    activeChanged (currentEngine().isActive());
    currentArpEnginePanelChanged (arps.getCurrentArpEnginePanel());
    copiedPatternChanged (arps.getCopiedPattern() != nullptr);

    for (int i = 0; i < numEngines; ++i)
    {
        auto& layer = newState.getLayer (i);
        layer.addListener (this);
        layer.getArpEngine().listeners.add (this);
    }

    // Made at the first bind and kept through unbind; animationStep copes with a null state by
    // showing no playing step.
    if (stepTimer == nullptr)
        stepTimer = std::make_unique<kiln::TimerWhileShowing> (*this, stepHz, [this] { animationStep(); });
}

// Reaches the layers through the state to remove the listeners, so it has to run before that state
// is destroyed. A second call does nothing.
void QVArpPanel::unbind()
{
    if (state == nullptr)
        return;

    for (int i = 0; i < numEngines; ++i)
    {
        auto& layer = state->getLayer (i);
        layer.removeListener (this);
        layer.getArpEngine().listeners.remove (this);
    }

    state = nullptr;
}

// Each engine button and switch takes the colour of its own index, while the tabs, the strip and
// the sequencer switch share the colour of the engine on show. That is why a change of engine has
// to call this again.
void QVArpPanel::updateColours()
{
    typeAndRate.updateColours();

    for (int i = 0; i < numEngines; ++i)
    {
        const auto colour = QVManager::getColourFor (this, i);
        auto& button = *engineButtons[(size_t)i];
        button.bodyOnColour = button.bodyDownColour = colour.withAlpha (0.3f);
        button.textOnColour = colour;
        layerSwitches[(size_t)i]->knobOnColour = colour;
    }

    const auto colour = QVManager::getColourFor (this, (int)arps.getCurrentArpEnginePanel());
    for (int i = 0; i < numRows; ++i)
    {
        sequencerRows[(size_t)i]->updateColours();
        auto& tab = *sequencerTypeButtons[(size_t)i];
        tab.textOnColour = colour;
        tab.bodyOnColour = tab.bodyDownColour = colour.withAlpha (0.3f);
    }
    stepsStrip.setColour (colour);
    sequencerSwitch.knobOnColour = colour;
    repaint();
}

void QVArpPanel::animationStep()
{
    // Minus one stands for no playing step. It is kept when nothing is bound, when the sequencer
    // is off and when the engine has no step notes, so that an old marker does not stay lit.
    auto playing = -1;
    if (state != nullptr)
    {
        const auto& engine = currentEngine();
        if (engine.isSequencerActive() && engine.getStepNoteCount() > 0)
            playing = engine.getSequencerPosition();
    }

    for (auto& row : sequencerRows)
        row->setCurrentStep (playing);
    stepsStrip.setPlayingStep (playing);

    auto moved = false;
    for (auto& row : sequencerRows)
    {
        if (row->heightPercent == row->targetHeightPercent)
            continue;

        const auto step = QVArpSequencer::heightStepPercent;
        // The limit keeps the last move from overshooting. With a step of 4, a row going from 10
        // to 17 would pass 14 and then land on 17 exactly, which the equality test above needs in
        // order to stop.
        row->heightPercent = row->heightPercent < row->targetHeightPercent
                                 ? juce::jmin (row->targetHeightPercent, row->heightPercent + step)
                                 : juce::jmax (row->targetHeightPercent, row->heightPercent - step);
        moved = true;
    }

    // A new layout is needed for the whole page, as a row that changes height shifts the rows
    // below it. It is skipped once every row has reached its target.
    if (moved)
        resized();
}

// The argument is ignored because the notice does not say which engine sent it. All the switches
// are read again from their own engines, and the type and rate controls follow the current one.
void QVArpPanel::activeChanged (bool)
{
    if (state == nullptr)
        return;

    for (int i = 0; i < numEngines; ++i)
    {
        layerSwitches[(size_t)i]->setToggleState (state->getLayer (i).getArpEngine().isActive(),
                                                  juce::dontSendNotification);
        layerSwitches[(size_t)i]->startTimerHz (QVLayerSwitchButton::animationHz);
    }
    typeAndRate.setActive (currentEngine().isActive());
}

void QVArpPanel::modeChanged (QVArpeggiatorMode)
{
    // The notice may come from another engine: the page shows the current one's mode.
    if (state == nullptr)
        return;

    const auto mode = (int)currentEngine().getArpeggiatorMode();
    for (int i = 0; i < QVArpTypeAndRateComponent::numModes; ++i)
        typeAndRate.getModeButton (i).setToggleState (i == mode, juce::dontSendNotification);
}

// Reads the current engine instead of the argument, as the notice may come from another one.
// Without dontSendNotification the slider would write the value straight back to the engine.
void QVArpPanel::swingChanged (int)
{
    if (state != nullptr)
        typeAndRate.getSwingSlider().setValue (currentEngine().getSwing(), juce::dontSendNotification);
}

void QVArpPanel::noteLengthChanged (QVNoteLength)
{
    if (state != nullptr)
        typeAndRate.getRateSlider().setValue (currentEngine().getArpeggiatorNoteLength(),
                                              juce::dontSendNotification);
}

// The row indices in these handlers follow rowNames: 0 volume, 1 octave, 2 pan, 3 density. The
// constructor casts the same index to QVArpSequencerType, so the names, that type's order and
// these handlers must change together.
void QVArpPanel::volumeForStepChanged (int step)
{
    if (state != nullptr)
        sequencerRows[0]->refreshStep (step);
}

void QVArpPanel::octIndexForStepChanged (int step)
{
    if (state != nullptr)
        sequencerRows[1]->refreshStep (step);
}

void QVArpPanel::panForStepChanged (int step)
{
    if (state != nullptr)
        sequencerRows[2]->refreshStep (step);
}

void QVArpPanel::densityForStepChanged (int step)
{
    if (state != nullptr)
        sequencerRows[3]->refreshStep (step);
}

void QVArpPanel::volumeSequenceChanged()
{
    if (state != nullptr)
        sequencerRows[0]->refreshAllSteps();
}

void QVArpPanel::octSequenceChanged()
{
    if (state != nullptr)
        sequencerRows[1]->refreshAllSteps();
}

void QVArpPanel::panSequenceChanged()
{
    if (state != nullptr)
        sequencerRows[2]->refreshAllSteps();
}

void QVArpPanel::densitySequenceChanged()
{
    if (state != nullptr)
        sequencerRows[3]->refreshAllSteps();
}

// Alpha only dims the tabs and the length slider; they still take the mouse while the sequencer is
// off.
void QVArpPanel::sequencerActiveChanged (bool)
{
    if (state == nullptr)
        return;

    const auto active = currentEngine().isSequencerActive();
    sequencerSwitch.setToggleState (active, juce::dontSendNotification);
    sequencerSwitch.startTimerHz (QVLayerSwitchButton::animationHz);

    for (int i = 0; i < numRows; ++i)
    {
        sequencerRows[(size_t)i]->setSequencerActive (active);
        sequencerTypeButtons[(size_t)i]->setAlpha (active ? 1.0f : 0.5f);
    }

    stepsStrip.setActive (active);
    lengthSlider.setAlpha (active ? 1.0f : 0.5f);
    // Sent again after the rows and the strip were switched on, so that they end up with the
    // engine's present length.
    if (active)
        sequencerLengthChanged (currentEngine().getSequencerLength());
}

void QVArpPanel::sequencerLengthChanged (int)
{
    if (state == nullptr)
        return;

    const auto length = currentEngine().getSequencerLength();
    lengthSlider.setValue (length, juce::dontSendNotification);
    for (auto& row : sequencerRows)
        row->setSequencerLength (length);
    stepsStrip.setLength (length);
}

void QVArpPanel::copiedPatternChanged (bool available)
{
    pasteButton.setEnabled (available);
}

void QVArpPanel::showSaveArpPanelChanged (bool show)
{
    if (show)
    {
        // The name is fetched at each opening, since the current engine or its loaded pattern may
        // have changed since the last one.
        savePanel.setName (arps.getLoadedPattern ((int)arps.getCurrentArpEnginePanel()));
        savePanel.toFront (false);
    }
    savePanel.setVisible (show);
}

// Refreshes everything that depends on the chosen engine by calling the page's own notice
// handlers, so each control is set in one place whether its value or the engine changed.
void QVArpPanel::currentArpEnginePanelChanged (QVArpEnginesPanels panel)
{
    if (state == nullptr)
        return;

    const auto& engine = currentEngine();
    modeChanged (engine.getArpeggiatorMode());
    noteLengthChanged (engine.getArpeggiatorNoteLength());
    swingChanged (engine.getSwing());

    const auto number = juce::String ((int)panel + 1);
    // The same two sliders serve every engine, so their IDs have to name the layer they stand for
    // now: panel 0 gives "ARP RATE LAYER 1".
    typeAndRate.getRateSlider().setComponentID ("ARP RATE LAYER " + number);
    typeAndRate.getSwingSlider().setComponentID ("ARP SWING LAYER " + number);

    // Silent, because a click notice would lead buttonClicked to set the engine panel again from
    // inside this notice.
    for (int i = 0; i < numEngines; ++i)
        engineButtons[(size_t)i]->setToggleState (i == (int)panel, juce::dontSendNotification);

    for (auto& row : sequencerRows)
        row->refreshAllSteps();

    activeChanged (engine.isActive());
    sequencerLengthChanged (engine.getSequencerLength());
    sequencerActiveChanged (engine.isSequencerActive());
    layerParametersChanged();
    updateColours();
}

// Needs no bound state: it touches the page's own tabs and rows and reads nothing from an engine.
void QVArpPanel::currentSequencerTypeChanged (QVArpSequencerType type)
{
    for (int i = 0; i < numRows; ++i)
    {
        sequencerTypeButtons[(size_t)i]->setToggleState (i == (int)type, juce::dontSendNotification);
        sequencerRows[(size_t)i]->setSelected (i == (int)type);
    }
}

// Hides the editing controls when the shown engine's layer is off. The engine buttons and their
// switches are left out on purpose of this list, so that another engine can still be chosen.
void QVArpPanel::layerParametersChanged()
{
    if (state == nullptr)
        return;

    const auto visible = state->getLayer ((int)arps.getCurrentArpEnginePanel()).getEnabled().isOn();

    for (auto* child :
         { (juce::Component*)&typeAndRate, (juce::Component*)&patternBar, (juce::Component*)&stepsStrip,
           (juce::Component*)&copyButton, (juce::Component*)&pasteButton, (juce::Component*)&lengthSlider,
           (juce::Component*)&sequencerSwitch })
        child->setVisible (visible);

    for (int i = 0; i < numRows; ++i)
    {
        sequencerTypeButtons[(size_t)i]->setVisible (visible);
        sequencerRows[(size_t)i]->setVisible (visible);
    }
}

// Finds the control by address. The sequencer tabs and the mode buttons have their own onClick and
// are not handled here. A switch has already flipped when this runs, so its toggle state is the
// value to store.
void QVArpPanel::buttonClicked (juce::Button* button)
{
    if (state == nullptr)
        return;

    if (button == &sequencerSwitch)
    {
        pushUndo();
        currentEngine().setSequencerActive (sequencerSwitch.getToggleState(), true);
        return;
    }

    if (button == &copyButton)
    {
        arps.copyCurrentArpPattern();
        return;
    }

    if (button == &pasteButton)
    {
        pushUndo();
        arps.pasteCurrentArpPattern();
        return;
    }

    for (int i = 0; i < numEngines; ++i)
    {
        if (button == engineButtons[(size_t)i].get())
        {
            if (button->getToggleState())
                arps.setCurrentArpEnginePanel ((QVArpEnginesPanels)i);
            return;
        }

        // Switching an arpeggiator on or off is not an edit to undo.
        if (button == layerSwitches[(size_t)i].get())
        {
            state->getLayer (i).getArpEngine().setActive (button->getToggleState(), true);
            return;
        }
    }
}

void QVArpPanel::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void QVArpPanel::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // Drops the fraction, so neighbouring edges may differ by a pixel from the exact proportions.
    const auto px = [] (float v) { return (int)v; };

    savePanel.setBounds (getLocalBounds());
    typeAndRate.setBounds (px (0.005f * w), 0, px (0.25f * w), getHeight());

    for (int i = 0; i < numEngines; ++i)
    {
        const auto x = px (0.0445794f * w + (float)i * 0.25f * w);
        engineButtons[(size_t)i]->setBounds (x, px (0.0828972f * h), px (0.0913083f * w),
                                             px (0.0539249f * h));
        layerSwitches[(size_t)i]->setBounds (x + px (0.0965421f * w), px (0.0828972f * h),
                                             px (0.0913083f * w), px (0.0539249f * h));
    }

    // The sequencer area starts at L and is R wide, and C is its inner margin. A page of 1000 by
    // 800 gives 265, 715 and about 30.2, so the pattern bar and the tabs start at x 295.
    const auto L = 0.265f * w;
    const auto R = 0.98f * w - L;
    const auto C = 0.002f * h + 0.04f * R;

    patternBar.setBounds (px (L + C), px (0.2f * h), px (0.3315f * w), px (0.0567f * h));
    sequencerSwitch.setBounds (px (0.6567f * w), px (0.2028f * h), px (0.0913083f * w), px (0.0539249f * h));
    copyButton.setBounds (px (0.8685f * w), px (0.19f * h), px (0.0539f * w), px (0.0767f * h));
    pasteButton.setBounds (px (0.9139f * w), px (0.19f * h), px (0.0539f * w), px (0.0767f * h));
    // Starts a little left of L and ends where the strip begins: at width 1000 it runs from 256 to
    // 293, and the strip starts at 293.
    lengthSlider.setBounds (px (L - 0.012f * R), px (0.31f * h), px (0.04f * R + 0.012f * R), px (0.05f * h));
    stepsStrip.setBounds (px (L + 0.04f * R), px (0.31f * h), px (R - 0.08f * R), px (0.05f * h));

    // The rows stack below the strip, each under its tab, within what the page has left.
    auto y = px (0.375f * h);
    auto left = juce::jmax (0, getHeight() - px (0.05f * h) - px (0.015f * h));
    // Hands out height from what is left and never more: with 30 left, a wish for 40 gets 30 and
    // later wishes get 0. Rows that no longer fit shrink to nothing instead of getting a negative
    // height.
    const auto take = [&left] (int wanted)
    {
        const auto taken = juce::jlimit (0, juce::jmax (0, left), wanted);
        left -= taken;
        return taken;
    };

    for (int i = 0; i < numRows; ++i)
    {
        auto& row = *sequencerRows[(size_t)i];
        const auto tabHeight = take (px (0.05f * h));
        sequencerTypeButtons[(size_t)i]->setBounds (
            px (L + C), y, juce::jmin (px (0.08f * w), juce::jmax (0, px (R - 2.0f * C))), tabHeight);
        y += tabHeight;
        y += take (px (0.005f * h));

        // The height follows heightPercent, which animationStep changes a little per tick: 20 on a
        // page 800 high asks for 160 pixels. As y adds up from row to row, those below slide
        // along.
        const auto rowHeight = take (px ((float)row.heightPercent / 100.0f * h));
        row.setBounds (px (L), y, px (R), rowHeight);
        y += rowHeight;
        y += take (px (0.015f * h));
    }
}
