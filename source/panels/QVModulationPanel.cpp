/*
 * Shows one modulation engine at a time and carries values both ways between it and the controls.
 * Binding registers the page as listener on each engine of the state, binds the child components
 * and then copies the selected engine's values into the controls. User actions run handlers
 * installed once by the constructor, which look up the selected engine at that moment and write to
 * it. Engine callbacks travel back the other way, are dropped unless they come from the selected
 * engine, and set controls without notification so that an update never triggers a handler. While
 * no state is bound, the handlers change nothing.
 */
#include "panels/QVModulationPanel.h"

#include "controls/QVValueSlider.h"
#include "core/QVProgramMode.h"
#include "core/QVUndoHistory.h"
#include "modulation/QVModulationManager.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "panels/QVSelectedEngine.h"

namespace
{
// The position in this table is the number cast to QVLoopLength, so the order of the names has to
// follow that enum.
constexpr const char* rateNames[] = { "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
const juce::Colour lineColour (0xFF1C1C23);

// A whole number inside the value's range, which the engine's setters do not keep.
int wholeInside (const QVValueDescription& value, double v)
{
    // The fraction is dropped before clamping, so 7.9 becomes 7. Callers narrow the result to
    // std::uint8_t, and clamping first keeps a value such as 256 from wrapping to 0.
    return juce::jlimit ((int)value.minimum, (int)value.maximum, (int)v);
}

// One stem gives three image names: "dice" looks up dice_off, dice_on and dice_disable. The off
// image fills the first two slots.
void setImages (QVDrawableButton& button, const char* stem, int inset)
{
    const juce::String name (stem);
    auto* off = QVImages::getDrawable (name + "_off");
    button.setImages (off, off, QVImages::getDrawable (name + "_on"),
                      QVImages::getDrawable (name + "_disable"));
    button.drawBody = false;
    button.imageInset = inset;
}

// Clicking flips the toggle before onClick runs, so the handlers of these buttons read
// getToggleState() as the value the user has just asked for.
void styleOutline (QVTextButton& button, const juce::String& text, juce::Colour onBody, juce::Colour onText)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.bodyColour = juce::Colours::transparentBlack;
    button.bodyOnColour = onBody;
    button.textOnColour = onText;
    button.textColour = juce::Colour (0xFF9395AA);
    button.fontHeight = 27.476f;
}

// Toggling is not switched on here, unlike in styleOutline: these buttons report a click and hold
// no state.
void stylePill (QVTextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.insetX = button.insetY = 0.0f;
    button.cornerSize = 50.0f;
    button.bodyColour = juce::Colour (0xFF25252F);
    button.fontHeight = 40.1f;
    button.textColour = juce::Colour (0xFF9395AA);
    button.textOnColour = juce::Colours::white;
}
} // namespace

//==============================================================================
QVModulationPanel::QVLFOEngineSelectorButton::QVLFOEngineSelectorButton() : juce::Button ({})
{
    // Opaque is a promise to cover the whole area, which paintButton keeps by filling it first.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (false);
    // The choice is made on the press, not on the release. Within a radio group, clicking the
    // button that is already on leaves it on.
    setTriggeredOnMouseDown (true);
    setClickingTogglesState (true);
}

void QVModulationPanel::QVLFOEngineSelectorButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto on = getToggleState();
    g.fillAll (on ? juce::Colour (0xFF25252F) : juce::Colour (0xFF434153));

    // Sizes are percentages of the button, so the number scales with the page: a height of 200
    // gives a font height of about 34.4. The same figure is the side of the square that holds the
    // text.
    const auto fontHeight = h * 17.1956f / 100.0f;
    g.setFont (QVFonts::getSemiBoldFont (fontHeight, 0.1f));
    g.setColour (on ? juce::Colours::white : juce::Colour (0xFF25252F));
    g.drawText (getButtonText(),
                juce::Rectangle<float> (w * 9.8124f / 100.0f, h * 9.812f / 100.0f, fontHeight, fontHeight),
                juce::Justification::topLeft, false);

    // Without an image only the number is drawn.
    if (auto* image = QVImages::getDrawable (on ? "lfo_engine_on" : "lfo_engine_off"))
    {
        const auto side = w * 14.1f / 100.0f;
        image->drawWithin (g, getLocalBounds().toFloat().withSizeKeepingCentre (side, side),
                           juce::RectanglePlacement::centred, 1.0f);
    }
}

//==============================================================================
QVModulationPanel::QVModulationPanel()
{
    setOpaque (true);
    // The page itself lets clicks through, while its children still receive them.
    setInterceptsMouseClicks (false, true);
    setRepaintsOnMouseActivity (false);

    rateBoxLookAndFeel.pointerX = 61.76f;
    rateBoxLookAndFeel.pointerY = 5.314f;
    rateBoxLookAndFeel.fontHeight = 27.56f;
    rateBoxLookAndFeel.textY = 4.27f;
    rateBoxLookAndFeel.title = "Q";
    rateBoxLookAndFeel.boxColour = juce::Colour (0xFF25252F);
    rateSliderLookAndFeel.showUnit = true;

    // The buttons must exist before userChanges() and bind() run, since both index this array
    // without a null check. The shared group id keeps one engine chosen at a time.
    for (size_t i = 0; i < engineButtons.size(); ++i)
    {
        auto& button = *(engineButtons[i] = std::make_unique<QVLFOEngineSelectorButton>());
        button.setButtonText (juce::String ((int)i + 1));
        button.setRadioGroupId (engineRadioGroup);
        addAndMakeVisible (button);
    }

    // Item ids start at 1 because a combo box uses 0 for "nothing selected". Index 2, "1/4",
    // therefore has id 3; refresh() adds the 1 and the box's handler takes it off again.
    for (int i = 0; i < (int)std::size (rateNames); ++i)
        rateBox.addItem (rateNames[i], i + 1);

    rateBox.setLookAndFeel (&rateBoxLookAndFeel);
    rateBox.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rateBox.setJustificationType (juce::Justification::centred);
    rateBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    addAndMakeVisible (rateBox);

    rateSlider.setSliderStyle (juce::Slider::LinearBarVertical);
    rateSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    QVValueSlider::setUp (rateSlider, QVModulationEngine::Values::frequency);
    // With snapping off, a drag moves the value relative to where it began instead of jumping to
    // the mouse. 800 pixels cover the full range, so 400 pixels move through half of it.
    rateSlider.setMouseDragSensitivity (800);
    rateSlider.setSliderSnapsToMousePosition (false);
    rateSlider.setMouseClickGrabsKeyboardFocus (true);
    rateSlider.setLookAndFeel (&rateSliderLookAndFeel);
    addAndMakeVisible (rateSlider);

    addAndMakeVisible (infinity);

    stepsBox.getLookAndFeelOfSlider().justification = juce::Justification (34);
    stepsBox.getLookAndFeelOfSlider().editorOffsetX = -24;
    stepsBox.getLookAndFeelOfSlider().drawEditBox = true;
    stepsBox.getSlider().setColour (juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack);
    stepsBox.title = "STEPS";
    stepsBox.fontHeightPercent = 25.9807f;
    stepsBox.titleXPercent = 27.5696f;
    stepsBox.getLeftArrow().imageInset = 37;
    stepsBox.getRightArrow().imageInset = 37;
    stepsBox.leftArrowXPercent = -3.1776f;
    stepsBox.rightArrowXPercent = 104.206f;
    stepsBox.backgroundColour = juce::Colour (0xFF1E1F26);
    QVValueSlider::setUp (stepsBox.getSlider(), QVModulationEngine::Values::stepsNumber);
    addAndMakeVisible (stepsBox);

    styleOutline (syncButton, "SYNC ON", juce::Colour (0xFF195549), juce::Colour (0xFF4DF69B));
    syncButton.linesOnlyWhenOn = true;
    addAndMakeVisible (syncButton);

    addAndMakeVisible (shapeSelector);

    setImages (diceButton, "dice", 35);
    addAndMakeVisible (diceButton);
    setImages (resetButton, "reset_mod", 33);
    addAndMakeVisible (resetButton);

    styleOutline (retriggerButton, "RETRIGGER", juce::Colour (0xFF434153), juce::Colours::white);
    addAndMakeVisible (retriggerButton);

    addAndMakeVisible (motionSelector);
    addAndMakeVisible (waveform);

    styleOutline (bypassButton, "LFO1 - BYPASS", juce::Colour (0xFF56333A), juce::Colour (0xFFF64C70));
    bypassButton.linesOnlyWhenOn = false;
    addAndMakeVisible (bypassButton);

    addAndMakeVisible (modulationList);

    stylePill (resetAllButton, "RESET ALL");
    addAndMakeVisible (resetAllButton);
    stylePill (clearAllButton, "CLEAR ALL");
    addAndMakeVisible (clearAllButton);

    // Handlers go in last, so none of the set-up above can set one off.
    userChanges();
}

QVModulationPanel::~QVModulationPanel()
{
    // The engines hold this page as a listener, so it has to leave their lists before it is
    // destroyed.
    unbind();
    // The box and the slider only point to these look-and-feel members, so the links are cut while
    // both ends still exist.
    rateBox.setLookAndFeel (nullptr);
    rateSlider.setLookAndFeel (nullptr);
}

// Looked up on each call and never cached, so handlers and callbacks follow the selection as soon
// as it changes.
QVModulationEngine* QVModulationPanel::getEngine() const noexcept
{
    return selectedEngineOf (state);
}

// The page listens to all engines, and this is the filter its callbacks use. The null test
// matters: while unbound getEngine() is null too, and a null argument would otherwise count as
// selected.
bool QVModulationPanel::isSelected (const QVModulationEngine* engine) const noexcept
{
    return engine != nullptr && engine == getEngine();
}

void QVModulationPanel::edit (const std::function<void (QVModulationEngine&)>& change)
{
    if (auto* engine = getEngine())
    {
        // The snapshot comes before the change, so that undo returns to the values as they were.
        // With no engine, no snapshot is pushed.
        QVUndoHistory::forComponent (this).push();
        change (*engine);
    }
}

// May be called again with the state already bound, as each engine button does; that repeats the
// registration and re-reads the values. A different state first releases the old one, so its
// engines stop reporting here.
void QVModulationPanel::bind (QVState& newState)
{
    if (state != nullptr && state != &newState)
        unbind();

    state = &newState;

    for (int i = 0; i < QVState::numEngines; ++i)
    {
        newState.getModulationEngine (i).addListener (this); // the list keeps one entry per listener
        // Without dontSendNotification this would run the button's onClick, which calls bind()
        // again.
        engineButtons[(size_t)i]->setToggleState (i == newState.selectedModulationEngine,
                                                  juce::dontSendNotification);
    }

    // The children are bound before refresh(), which pushes the shape into the selector and asks
    // the waveform to re-read.
    shapeSelector.bind (newState);
    waveform.bind (newState);
    modulationList.bind (newState);
    refresh();
}

// A second call does nothing. The pointer is cleared last because the loop still needs it; from
// then on getEngine() gives null and the handlers fall through, while the controls keep the values
// they last showed.
void QVModulationPanel::unbind()
{
    if (state == nullptr)
        return;

    for (int i = 0; i < QVState::numEngines; ++i)
        state->getModulationEngine (i).removeListener (this);

    modulationList.unbind();
    waveform.unbind();
    shapeSelector.unbind();
    state = nullptr;
}

// Two patterns are used. Buttons and the rate box go through edit(), giving one undo snapshot per
// action. Sliders push a snapshot when a drag starts and then write each value change directly, so
// a whole drag is one undo step and not dozens.
void QVModulationPanel::userChanges()
{
    for (size_t i = 0; i < engineButtons.size(); ++i)
    {
        // Binding again from here only re-reads: no handler is replaced while it runs.
        engineButtons[i]->onClick = [this, i]
        {
            if (state == nullptr)
                return;

            // The radio group also sends a click to the button it switches off; the test keeps
            // that one from storing its own index. Moving from engine 1 to engine 3 ends with
            // index 2 stored by the third button.
            if (engineButtons[i]->getToggleState())
                state->selectedModulationEngine = (int)i;

            bind (*state);
        };
    }

    // The selector's button index is cast straight to the enum, so both must keep the same order.
    shapeSelector.onShapeSelected = [this] (int shape)
    { edit ([shape] (QVModulationEngine& e) { e.setSelectedShapeType ((QVModulationShapeTypes)shape); }); };

    for (int k = 0; k < QVModulationMotionSelector::numMotions; ++k)
    {
        auto& button = motionSelector.getButton (k);
        button.onClick = [this, k, &button]
        {
            // A click that leaves the button off writes nothing and pushes no snapshot.
            if (button.getToggleState())
                edit ([k] (QVModulationEngine& e) { e.setMotion ((QVModulationMotion)k); });
        };
    }

    rateSlider.onDragStart = [this]
    {
        if (state != nullptr)
            QVUndoHistory::forComponent (this).push();
    };
    rateSlider.onValueChange = [this]
    {
        if (auto* engine = getEngine())
            engine->setFrequency ((float)rateSlider.getValue());
    };

    // In standalone mode these two controls get no handler at all, which matches showSync()
    // disabling them there.
    if (!QVProgramMode::isStandalone())
    {
        rateBox.onChange = [this]
        {
            // With nothing selected the id is 0, which would give -1; the lower limit turns that
            // into the first length. Id 3 gives 2, "1/4".
            const auto length = (QVLoopLength)juce::jmax (0, rateBox.getSelectedId() - 1);
            edit ([length] (QVModulationEngine& e) { e.setLoopLengthRate (length); });
        };
        syncButton.onClick = [this]
        {
            const auto on = syncButton.getToggleState();
            edit ([on] (QVModulationEngine& e) { e.setSyncActive (on); });
        };
    }

    retriggerButton.onClick = [this]
    {
        const auto on = retriggerButton.getToggleState();
        edit ([on] (QVModulationEngine& e) { e.setRetriggerActive (on); });
    };
    bypassButton.onClick = [this]
    {
        const auto on = bypassButton.getToggleState();
        edit ([on] (QVModulationEngine& e) { e.setBypassAllActive (on); });
    };
    diceButton.onClick = [this] { edit ([] (QVModulationEngine& e) { e.randomizeSequence(); }); };
    resetButton.onClick = [this] { edit ([] (QVModulationEngine& e) { e.resetSequence(); }); };

    // Arrow clicks and typed values change the value without a drag start, so they push nothing.
    auto& steps = stepsBox.getSlider();
    steps.onDragStart = [this]
    {
        if (state != nullptr)
            QVUndoHistory::forComponent (this).push();
    };
    steps.onValueChange = [this, &steps]
    {
        if (auto* engine = getEngine())
            engine->setSequencerLenghtStepsNumber (
                (std::uint8_t)wholeInside (QVModulationEngine::Values::stepsNumber, steps.getValue()));
    };

    infinity.getButton().onClick = [this]
    {
        const auto on = infinity.getButton().getToggleState();
        edit ([on] (QVModulationEngine& e) { e.setInfinityActive (on); });
    };
    auto& count = infinity.getCountBox().getSlider();
    count.onDragStart = [this]
    {
        if (state != nullptr)
            QVUndoHistory::forComponent (this).push();
    };
    count.onValueChange = [this, &count]
    {
        if (auto* engine = getEngine())
            engine->setInfinityCounter (
                (std::uint8_t)wholeInside (QVModulationEngine::Values::infinityCounter, count.getValue()));
    };

    // This and the next handler act on the links of the whole state, whichever engine is selected,
    // so they go to the manager and push their own snapshot instead of using edit().
    resetAllButton.onClick = [this]
    {
        if (state != nullptr)
        {
            QVUndoHistory::forComponent (this).push();
            state->getModulationManager().resetAllModulations();
        }
    };
    clearAllButton.onClick = [this]
    {
        if (state != nullptr)
        {
            QVUndoHistory::forComponent (this).push();
            state->getModulationManager().removeAllModulations();
        }
    };
}

// The rate box and the rate slider share one place, and exactly one of them is visible. With sync
// on in a plug-in the box shows and retrigger is disabled; with sync off the slider shows and
// retrigger is enabled. Standalone counts as sync off whatever the argument says.
void QVModulationPanel::showSync (bool on)
{
    const auto standalone = QVProgramMode::isStandalone();
    const auto syncing = on && !standalone;
    syncButton.setVisible (true);
    syncButton.setToggleState (syncing, juce::dontSendNotification);
    syncButton.setButtonText (syncing ? "SYNC ON" : "SYNC OFF");
    syncButton.setEnabled (!standalone);
    rateBox.setVisible (syncing);
    rateBox.setEnabled (!standalone);
    rateSlider.setVisible (!syncing);
    retriggerButton.setEnabled (!syncing);
}

// Copies the engine into the controls. Toggles and values set here use dontSendNotification;
// otherwise merely showing an engine would write back to it and fill the undo history.
void QVModulationPanel::refresh()
{
    auto* engine = getEngine();

    if (engine == nullptr)
        return;

    engineButtons[(size_t)engine->getIndex()]->setToggleState (true, juce::dontSendNotification);
    shapeSelector.setShape ((int)engine->getSelectedShapeType());
    bypassButton.setToggleState (engine->isBypassAllActive(), juce::dontSendNotification);

    showSync (engine->isSyncActive());
    rateBox.setSelectedId ((int)engine->getLoopLengthRate() + 1, juce::dontSendNotification);
    rateSlider.setValue ((double)engine->getFrequency(), juce::dontSendNotification);
    retriggerButton.setToggleState (engine->isRetriggerActive(), juce::dontSendNotification);
    motionSelector.setMotion ((int)engine->getMotion());

    // Dice, reset, steps and infinity apply to the sequence shape alone and are disabled for the
    // others.
    const auto sequence = engine->getSelectedShapeType() == QVModulationShapeTypes::sequence;
    diceButton.setEnabled (sequence);
    resetButton.setEnabled (sequence);
    stepsBox.setEnabled (sequence);
    infinity.setEnabled (sequence);
    infinity.setCountActive (sequence);
    // The button shows on only when the sequence shape is selected as well. The engine's own flag
    // is not touched, so it shows again when the user returns to the sequence.
    infinity.getButton().setToggleState (engine->isInfinityActive() && sequence, juce::dontSendNotification);
    infinity.getCountBox().getSlider().setValue ((double)engine->getInfinityCounter(),
                                                 juce::dontSendNotification);

    // For other shapes the slider keeps the number it last showed.
    if (sequence)
        stepsBox.getSlider().setValue ((double)engine->getSequencerLenghtStepsNumber(),
                                       juce::dontSendNotification);

    stepsBox.repaint();
    waveform.refresh();
}

void QVModulationPanel::updateList()
{
    modulationList.updateContent();
}

//==============================================================================
void QVModulationPanel::selectedShapeTypeChanged (QVModulationEngine* engine, QVModulationShapeTypes)
{
    // The shape decides which controls are enabled, so one setter is not enough and the whole page
    // is read again.
    if (isSelected (engine))
        refresh();
}

void QVModulationPanel::sequenceChanged (QVModulationEngine* engine)
{
    if (isSelected (engine))
        refresh();
}

void QVModulationPanel::syncActiveChanged (QVModulationEngine* engine, bool on)
{
    if (isSelected (engine) && !QVProgramMode::isStandalone())
        showSync (on);
}

void QVModulationPanel::loopLengthRateChanged (QVModulationEngine* engine, QVLoopLength length)
{
    if (isSelected (engine) && !QVProgramMode::isStandalone())
        rateBox.setSelectedId ((int)length + 1, juce::dontSendNotification);
}

void QVModulationPanel::frequencyChanged (QVModulationEngine* engine, float hz)
{
    if (isSelected (engine))
        rateSlider.setValue ((double)hz, juce::dontSendNotification);
}

void QVModulationPanel::retriggerActiveChanged (QVModulationEngine* engine, bool on)
{
    if (isSelected (engine))
        retriggerButton.setToggleState (on, juce::dontSendNotification);
}

void QVModulationPanel::motionChanged (QVModulationEngine* engine, QVModulationMotion motion)
{
    if (isSelected (engine))
        motionSelector.setMotion ((int)motion);
}

void QVModulationPanel::engineLoaded (QVModulationEngine* engine)
{
    if (isSelected (engine))
        modulationList.updateContent();
}

void QVModulationPanel::bypassAllActiveChanged (QVModulationEngine* engine, bool on)
{
    if (isSelected (engine))
        bypassButton.setToggleState (on, juce::dontSendNotification);
}

void QVModulationPanel::infinityActiveChanged (QVModulationEngine* engine, bool on)
{
    if (isSelected (engine))
        infinity.getButton().setToggleState (on, juce::dontSendNotification);
}

void QVModulationPanel::infinityCounterChanged (QVModulationEngine* engine, std::uint8_t count)
{
    if (isSelected (engine))
        infinity.getCountBox().getSlider().setValue ((double)count, juce::dontSendNotification);
}

//==============================================================================
void QVModulationPanel::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    g.fillAll (lineColour);
    g.setColour (juce::Colour (0xFF25252F));
    g.fillRect (0.0f, 0.0f, W - W * 0.5f, H);

    g.setColour (lineColour);
    // Both helpers draw half-pixel rules and limit the length to zero, so a cramped layout with
    // swapped ends draws nothing.
    auto vertical = [&g] (float x, float top, float bottom)
    { g.fillRect (x, top, 0.5f, juce::jmax (0.0f, bottom - top)); };
    auto horizontal = [&g] (float y, float left, float right)
    { g.fillRect (left, y, juce::jmax (0.0f, right - left), 0.5f); };

    const auto bypass = bypassButton.getBounds().toFloat();
    const auto motion = motionSelector.getBounds().toFloat();
    const auto dice = diceButton.getBounds().toFloat();
    const auto sync = syncButton.getBounds().toFloat();
    const auto retrigger = retriggerButton.getBounds().toFloat();

    vertical (bypass.getX(), 0.0f, H);
    horizontal (motion.getBottom(), 0.0f, W);
    vertical (dice.getRight(), dice.getY(), dice.getBottom());
    horizontal (sync.getY(), sync.getX(), bypass.getRight());
    vertical (sync.getRight(), sync.getY(), bypass.getY());
    horizontal (dice.getY(), motion.getX(), retrigger.getRight());
    vertical (retrigger.getX(), retrigger.getY(), bypass.getY());

    // Drawn after the rules, so it hides the right half of the one that spans the full width.
    g.setColour (juce::Colour (0xFF373645));
    g.fillRect (W * 0.5f, 0.0f, W - W * 0.5f, H);

    g.setColour (juce::Colours::white);
    g.setFont (QVFonts::getSemiBoldFont (H * 2.723f / 100.0f, 0.1f));
    // The box width is taken from the height, like the font. The text stays on one line and may be
    // squeezed to half its width before it is cut.
    g.drawFittedText (
        "MODULATION ASSIGNED PARAMETERS",
        juce::Rectangle<float> (W * 51.5f / 100.0f, H * 4.6f / 100.0f, H * 56.0f / 100.0f, H * 6.0f / 100.0f)
            .toNearestInt(),
        juce::Justification::topLeft, 1, 0.5f);
}

// The order matters: each step reads bounds set by an earlier one, from the engine buttons to the
// selectors, the bypass button, the lower row and then the upper row.
void QVModulationPanel::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    auto pct = [] (int extent, float percent) { return (int)((float)extent * percent / 100.0f); };

    const auto rowStep = pct (H, 25.0f);
    const auto engineWidth = pct (W, 16.385f);

    // Percentages are cut to whole pixels. At a height of 803 the step is 200, so the first three
    // buttons start at 0, 200 and 400 and are 199 high, leaving a one-pixel gap.
    for (int i = 0; i < 3; ++i)
        engineButtons[(size_t)i]->setBounds (0, i * rowStep, engineWidth, juce::jmax (0, rowStep - 1));

    // The last button takes what rounding left over: in the same example it runs from 600 to 803.
    engineButtons[3]->setBounds (0, 3 * rowStep, engineWidth, juce::jmax (0, H - 3 * rowStep));

    // "Engine button 1" is the first one, labelled 1: the shapes take the top quarter.
    const auto& engine1 = *engineButtons[0];
    const auto left = engine1.getRight();
    shapeSelector.setBounds (left, 0, juce::jmax (0, pct (W, 50.0f) - left), engine1.getBottom());
    motionSelector.setBounds (left, engine1.getBottom(), shapeSelector.getWidth(), pct (H, 7.26f));
    auto relative = [this] (float x, float y, float w, float h)
    {
        return juce::Rectangle<int> ((int)(x * (float)getWidth()), (int)(y * (float)getHeight()),
                                     (int)(w * (float)getWidth()), (int)(h * (float)getHeight()));
    };
    waveform.setBounds (relative (0.187f, 0.398f, 0.29f, 0.324f));

    const auto bypassHeight = juce::jmax (0, motionSelector.getHeight() - pct (H, 0.5f));
    bypassButton.setBounds (left, H - bypassHeight, motionSelector.getWidth(), bypassHeight);

    // Three columns under LOOP, PING-PONG and REVERSE, two rows above the bypass button.
    std::array<juce::Rectangle<int>, 3> columns;

    // The button bounds are relative to the motion selector, so its position is added to bring
    // them into page coordinates. The selector must already have its size, since that lays out its
    // buttons.
    for (size_t k = 0; k < 3; ++k)
        columns[k] = motionSelector.getButton ((int)k).getBounds() + motionSelector.getPosition();

    const auto rowHeight = juce::jmax (0, columns[0].getHeight() - pct (H, 0.43f));
    const auto lowerY = bypassButton.getY() - rowHeight;
    auto lower = [&] (size_t k) { return columns[k].withY (lowerY).withHeight (rowHeight); };

    // removeFromLeft() shrinks the rectangle, so the second button gets the rest: a width of 113
    // splits into 56 and 57.
    auto loop = lower (0);
    diceButton.setBounds (loop.removeFromLeft (loop.getWidth() / 2));
    resetButton.setBounds (loop);
    stepsBox.setBounds (lower (1));
    infinity.setBounds (lower (2));

    // Stacked on the lower row, so infinity must have been placed first.
    const auto upperY = infinity.getY() - rowHeight;
    auto upper = [&] (size_t k) { return columns[k].withY (upperY).withHeight (rowHeight); };
    syncButton.setBounds (upper (0));
    rateBox.setBounds (upper (1));
    retriggerButton.setBounds (upper (2));
    // The slider takes the box's place, moved down by 8 percent of its height: 4 pixels for a
    // height of 50.
    rateSlider.setBounds (rateBox.getBounds().translated (0, pct (rateBox.getHeight(), 8.0f)));

    resetAllButton.setBounds (relative (0.7982f, 0.0334f, 0.0879f, 0.0448f));
    clearAllButton.setBounds (relative (0.897f, 0.0334f, 0.0879f, 0.0448f));
    modulationList.setBounds (relative (0.503f, 0.131f, 0.488f, 0.85f));
}
