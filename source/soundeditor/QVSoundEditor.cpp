/*
 * Shows the first selected sound of a bound layer as a panel of controls and turns the user's
 * moves on those controls into edits. Data runs in two directions: updateView reads the sound and
 * writes the controls without notification, while the handlers installed by userChanges send
 * changes mostly to the layer's sound list operations. Callbacks from the layer, its operations
 * and the editor state lead back to updateView. A layer has to be bound first; until then
 * getOperations gives null and the handlers do nothing. Replies that arrive later, such as a
 * chosen file, are checked against the current binding and selection.
 */
#include "soundeditor/QVSoundEditor.h"

#include <cmath>

#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVUndoHistory.h"
#include "kiln/ApproxEqual.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "sampler/QVSamplerSound.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;
using Values = QVSamplerSound::Values;

namespace
{
const juce::Colour darkBody (28, 29, 36);
const juce::Colour labelGrey (147, 149, 170);
const juce::Colour loopGreenBody (25, 85, 73);
const juce::Colour loopGreenText (77, 246, 155);
const juce::Colour modeRedBody (81, 52, 63);
const juce::Colour modeRedText (255, 110, 129);
const juce::Colour buttonGrey (67, 65, 83);
const juce::Colour pageBackground (37, 37, 47);
const juce::Colour panelColour (28, 28, 35);

// paintRows repeats this figure as a percentage of the row height for the plates behind the
// buttons, so a change here has to be made there too if the corners are to match.
constexpr float toggleCorner = 17.78f;
// Alpha for row controls that are disabled; the rebuild methods set it together with the enabled
// state and go back to 1 when the control becomes usable.
constexpr float rowFaded = 0.33f;
// Fraction of the whole sample by which each edge moves per zoom step, so one step changes the
// window's span by up to 0.1. zoomIn also uses it as the limit the new span must exceed.
constexpr float zoomStep = 0.05f;

// Rounds or squares the corners of a button side by side. Two neighbours that are each rounded
// only on their outer side read as one split button.
void setCorners (QVButton& button, bool left, bool right)
{
    button.roundTopLeft = button.roundBottomLeft = left;
    button.roundTopRight = button.roundBottomRight = right;
}

// Without notification the slider's onValueChange stays quiet. updateView depends on this: a
// notifying write would send the displayed value back as an edit.
void setSilently (juce::Slider& slider, double value)
{
    slider.setValue (value, juce::dontSendNotification);
}

// Prefers the name of the local file and falls back to the last part of the URL when the location
// has no local file, as an empty juce::File signals.
juce::String fileNameOf (const kiln::File& location)
{
    const auto local = location.getLocalFile();
    return local != juce::File() ? local.getFileName() : location.getURL().getFileName();
}
} // namespace

//==============================================================================
QVSoundEditor::QVSoundEditor (QVManager& m) : manager (m)
{
    animator = kiln::Animator::getInstance();

    // The combo boxes keep only a reference to their look, so the editor owns both looks and the
    // destructor detaches them from the boxes.
    roundRobinBoxLook = std::make_unique<QVComboBoxLAF>();
    roundRobinBoxLook->pointerX = 85.0f;
    roundRobinBoxLook->boxColour = darkBody;
    roundRobinBoxLook->cornerSize = toggleCorner;

    speedBoxLook = std::make_unique<QVComboBoxLAF>();
    speedBoxLook->pointerX = 65.0f;
    speedBoxLook->textX = -5.0f;
    speedBoxLook->boxColour = darkBody;
    speedBoxLook->cornerSize = toggleCorner;

    // An opaque component promises to cover its whole area; paint keeps that promise by filling
    // the background first.
    setOpaque (true);

    waveform = std::make_unique<QVThumbnailComponent> (manager);
    addAndMakeVisible (*waveform);
    zoomBar = std::make_unique<QVScrollAndRangeBar>();
    zoomBar->addListener (this);
    addAndMakeVisible (*zoomBar);

    loopButton = makeToggle ("LOOP OFF");
    pingPongButton = makeToggle ("PING-PONG");
    reverseButton = makeToggle ("REVERSE");
    applyToAllButton = makeToggle ("APPLY SETTINGS TO GROUP");

    for (auto* toggle : { loopButton.get(), pingPongButton.get(), reverseButton.get() })
    {
        toggle->bodyOnColour = loopGreenBody;
        toggle->textOnColour = loopGreenText;
    }

    // LOOP and PING-PONG form one split control: only the outer corners are round, and resized
    // leaves a gap of two pixels between them.
    setCorners (*loopButton, true, false);
    setCorners (*pingPongButton, false, true);
    applyToAllButton->bodyOnColour = darkBody;
    applyToAllButton->bodyDownColour = darkBody;
    applyToAllButton->textOnColour = juce::Colours::white;
    applyToAllButton->fontHeight = 35.0f;
    setCorners (*applyToAllButton, true, false);

    // Forms the right end of the APPLY SETTINGS TO GROUP control, hence the square left corners
    // and the same body colour. resized cuts its square out of that control's width.
    groupIconButton = std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack);
    groupIconButton->setImages (QVImages::getDrawable ("reset_mod_off"), nullptr,
                                QVImages::getDrawable ("reset_mod_on"));
    groupIconButton->insetX = 0.0f;
    groupIconButton->insetY = 0.0f;
    groupIconButton->bodyColour = darkBody;
    groupIconButton->bodyDownColour = darkBody;
    groupIconButton->cornerSize = toggleCorner;
    setCorners (*groupIconButton, false, true);
    groupIconButton->imageInset = 20;
    addAndMakeVisible (*groupIconButton);

    // The value description supplies the slider's set-up, and the same descriptions convert many
    // of the values in updateView and userChanges. Adding the box as a child does not pass
    // ownership; the returned pointer must be kept in a member.
    const auto makeBox = [this] (const juce::String& title, const QVValueDescription& value)
    {
        auto box = std::make_unique<QVBoxSliderWithTitle> (title);
        QVValueSlider::setUpBox (box->getSlider(), value);
        addAndMakeVisible (*box);
        return box;
    };

    sampleStartBox = makeBox ("SAMPLE START", Values::start);
    sampleEndBox = makeBox ("SAMPLE END", Values::end);

    // The loop boxes are buttons that contain a slider: clicking the box switches between units
    // and valueBox edits the position. They start out of sync mode until updateView takes the mode
    // from a sound.
    startLoopBox = std::make_unique<QVLoopPositionBoxSlider> ("START LOOP");
    QVValueSlider::setUp (startLoopBox->valueBox, Values::loopStart);
    startLoopBox->setSyncMode (false);
    addAndMakeVisible (*startLoopBox);
    endLoopBox = std::make_unique<QVLoopPositionBoxSlider> ("END LOOP");
    QVValueSlider::setUp (endLoopBox->valueBox, Values::loopEnd);
    endLoopBox->setSyncMode (false);
    addAndMakeVisible (*endLoopBox);

    fadeInBox = makeBox ("FADE IN", Values::fadeIn);
    fadeOutBox = makeBox ("FADE OUT", Values::fadeOut);
    crossfadeBox = makeBox ("X-FADE", Values::loopCrossfade);

    volumeBox = makeBox ("VOLUME", Values::volume);

    tuneBox = makeBox ("TUNE", Values::tune);

    // Pan is displayed as text such as "L30", "C" or "R30". The functions are installed after the
    // slider was set up, so updateText is needed to replace the text it already holds.
    panBox = makeBox ("PAN", Values::pan);
    panBox->getSlider().textFromValueFunction = [] (double value) { return panToText (value); };
    panBox->getSlider().valueFromTextFunction = [] (const juce::String& text) { return textToPan (text); };
    panBox->getSlider().updateText();

    fileNameLabel = std::make_unique<juce::Label>();
    fileNameLabel->setColour (juce::Label::textColourId, labelGrey);
    fileNameLabel->setJustificationType (juce::Justification::centredLeft);
    fileNameLabel->setEditable (false);
    fileNameLabel->setInterceptsMouseClicks (false, false); // presses reach the zoom bar beneath
    addAndMakeVisible (*fileNameLabel);

    const auto makeZoomButton = [this] (const juce::String& text)
    {
        auto button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
        button->setButtonText (text);
        button->drawBody = false;
        button->textColour = juce::Colours::white;
        addAndMakeVisible (*button);
        return button;
    };

    zoomInButton = makeZoomButton ("+");
    zoomOutButton = makeZoomButton ("-");

    velocityBox = std::make_unique<QVRangeSlidersBox> ("VELOCITY");
    QVValueSlider::setUp (velocityBox->lower, Values::velocityMin);
    QVValueSlider::setUp (velocityBox->upper, Values::velocityMax);
    showNewSoundVelocities();
    addAndMakeVisible (*velocityBox);

    // The item order is the stored mode: the handlers pass the item index, 0 to 2, to
    // setRoundRobinMode and the rebuild methods select by that same index. Ids start at 1 because
    // JUCE reserves 0 for no selection.
    const auto makeModeBox = [this]
    {
        auto box = std::make_unique<juce::ComboBox>();
        box->addItem ("SEQUENTIAL", 1);
        box->addItem ("RANDOM NON-REP", 2);
        box->addItem ("RANDOM", 3);
        box->setLookAndFeel (roundRobinBoxLook.get());
        addAndMakeVisible (*box);
        return box;
    };

    // The first box sets how the layer's round-robin layers alternate, the second how the samples
    // inside one sound do.
    roundRobinModeBox = makeModeBox();
    sampleRoundRobinModeBox = makeModeBox();

    syncButton = makeToggle ("SYNC");
    legacyButton = makeToggle ("LEGACY");
    repitchButton = makeToggle ("REPITCH");

    for (auto* toggle : { syncButton.get(), legacyButton.get(), repitchButton.get() })
    {
        toggle->bodyOnColour = modeRedBody;
        toggle->textOnColour = modeRedText;
    }

    setCorners (*legacyButton, true, false);
    setCorners (*repitchButton, false, true);

    // speedItemIndex and speedOfItem rely on this order; adding or moving an item means changing
    // both.
    speedBox = std::make_unique<juce::ComboBox>();
    speedBox->addItem ("X0.5", 1);
    speedBox->addItem ("X1", 2);
    speedBox->addItem ("X2", 3);
    speedBox->setLookAndFeel (speedBoxLook.get());
    addAndMakeVisible (*speedBox);

    bpmBox = makeBox ("BPM", Values::bpm);

    formantAButton = makeToggle ("FORMANT A");
    formantBButton = makeToggle ("FORMANT B");

    for (auto* toggle : { formantAButton.get(), formantBButton.get() })
    {
        toggle->bodyOnColour = darkBody;
        toggle->textOnColour = modeRedText;
    }

    setCorners (*formantAButton, true, false);
    setCorners (*formantBButton, false, true);

    // Kept as a replaceable function so that openSampleChooser needs to know only the question and
    // the answer callback, not the chooser that is used.
    launchSampleChooser = [this] (const juce::String& title, const juce::File& folder,
                                  const juce::String& patterns, std::function<void (const juce::URL&)> answer)
    {
        // Replacing the chooser deletes an earlier one, whose answer then never comes.
        sampleChooser = std::make_unique<QVSampleChooser> (title, folder, patterns, false);
        // A dialog closed without a choice gives an empty list, which is passed on as an empty
        // URL; sampleChosen drops that.
        sampleChooser->launch ([answer = std::move (answer)] (const juce::Array<juce::URL>& results)
                               { answer (results.isEmpty() ? juce::URL() : results.getReference (0)); });
    };

    // The handlers go in before any layer can be bound. No layer exists yet, so updateView returns
    // at once and the controls keep the values set above.
    userChanges();
    updateView();
    manager.getEditorState().addListener (this);
}

// Listeners go first so that no callback reaches a half-destroyed editor. unbind still uses the
// layer, which therefore has to be alive here. The boxes must let go of their looks before those
// are deleted, as JUCE asserts when a look in use is destroyed.
QVSoundEditor::~QVSoundEditor()
{
    manager.getEditorState().removeListener (this);
    unbind();
    animator.reset();

    for (auto* box : { roundRobinModeBox.get(), sampleRoundRobinModeBox.get(), speedBox.get() })
        box->setLookAndFeel (nullptr);
}

// With clicking-toggles-state on, JUCE flips the button before it calls onClick, so the handler in
// wireButton reads the state the user asked for, not the previous one.
std::unique_ptr<QVTextButton> QVSoundEditor::makeToggle (const juce::String& text)
{
    auto button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
    button->setClickingTogglesState (true);
    button->setButtonText (text);
    button->insetX = 0.0f;
    button->insetY = 0.0f;
    button->cornerSize = toggleCorner;
    button->fontHeight = 39.0f;
    button->bodyColour = darkBody;
    addAndMakeVisible (*button);
    return button;
}

//==============================================================================
void QVSoundEditor::bind (QVLayer& newLayer)
{
    // Leaves the old layer before taking the new one, so the editor never stays registered with
    // two layers. Binding the same layer again passes through here as well.
    if (layer != nullptr)
        unbind();

    layer = &newLayer;
    // Gives each binding its own number. A file chooser opened earlier holds the older number, and
    // its answer is then ignored. A rebind raises it twice, which is harmless since only
    // inequality matters.
    ++binding;
    waveform->bind (newLayer);
    layer->addListener (this);
    // Both sources are needed: the layer and its operations report through separate callbacks.
    // bind itself does not call updateView, so the controls follow at the next refresh or
    // callback.
    layer->getSoundListOperations().addListener (this);
}

void QVSoundEditor::unbind()
{
    // The layer must still exist at this point, since the editor removes itself from it. Calling
    // unbind with nothing bound is allowed and merely raises the number and unbinds the waveform.
    if (layer != nullptr)
    {
        layer->getSoundListOperations().removeListener (this);
        layer->removeListener (this);
        layer = nullptr;
    }

    ++binding;
    waveform->unbind();
}

void QVSoundEditor::refresh()
{
    updateView();
}

// Null stands for no bound layer. Handlers call this each time they run instead of keeping the
// pointer, so they follow a rebind without being wired again.
QVLayerSoundListOperations* QVSoundEditor::getOperations() const noexcept
{
    return layer != nullptr ? &layer->getSoundListOperations() : nullptr;
}

// Callers here push before they make the edit, and once per gesture, not once per value.
void QVSoundEditor::pushUndo()
{
    QVUndoHistory::forComponent (this).push();
}

//==============================================================================
juce::String QVSoundEditor::panToText (double value)
{
    // Only exact zero is the centre; a value of 0.4 still gets a side letter.
    if (value == 0.0)
        return "C";

    // The sign becomes the letter, so only the magnitude is printed. Whole numbers pass through an
    // integer to lose their decimals: 25.0 gives "R25", while -12.5 gives "L12.5".
    const auto magnitude = std::abs (value);
    const auto number = magnitude == std::floor (magnitude) ? juce::String ((juce::int64)magnitude)
                                                            : juce::String (magnitude);
    return (value > 0.0 ? "R" : "L") + number;
}

// Reverses panToText for typed values: "L30" gives -30, "R12.5" gives 12.5 and "C" gives 0. Text
// without a letter is read as a signed number, so "-30" also means 30 to the left. The letters are
// matched in upper case.
double QVSoundEditor::textToPan (const juce::String& text)
{
    if (text == "C")
        return 0.0;
    if (text.startsWithChar ('R'))
        return text.substring (1).getDoubleValue();
    if (text.startsWithChar ('L'))
        return -text.substring (1).getDoubleValue();
    return text.getDoubleValue();
}

// Compares with a tolerance because the factor is a floating-point number. A factor that is near
// neither 0.5 nor 2 is displayed as X1, the middle item.
int QVSoundEditor::speedItemIndex (double factor)
{
    if (kiln::approxEqual (factor, 0.5))
        return 0;
    if (kiln::approxEqual (factor, 2.0))
        return 2;
    return 1;
}

// Counterpart of speedItemIndex for the items of the box: 0, 1 and 2 give 0.5, 1 and 2.
float QVSoundEditor::speedOfItem (int index)
{
    return index == 0 ? 0.5f : index == 1 ? 1.0f : 2.0f;
}

//==============================================================================
// Without a sound the box would keep the last sound's range, or at first the ends of its two sliders
// ("0 - 9"), ranges no sound has: it shows the one a new sound gets.
void QVSoundEditor::showNewSoundVelocities()
{
    const QVSamplerSound::soundDescription newSound;
    setSilently (velocityBox->lower, newSound.velocityMin);
    setSilently (velocityBox->upper, newSound.velocityMax);
}

void QVSoundEditor::updateView()
{
    // With no layer bound the controls stay as they are. The rebuild methods below use the layer
    // without a check of their own and rely on this return.
    auto* operations = getOperations();

    if (operations == nullptr)
        return;

    auto* s = operations->getFirstSelected();
    // This flag belongs to the operations and not to a sound, so it is updated even with nothing
    // selected.
    applyToAllButton->setToggleState (operations->isApplyToAll(), juce::dontSendNotification);

    // The rows are made anew on each update. Their buttons have no bounds until resized runs at
    // the end of this method.
    rebuildRoundRobinRow();
    rebuildSampleRow();

    // These act on or describe one sound's waveform, so they disappear when no sound is selected.
    for (auto* shown : std::initializer_list<juce::Component*>{ zoomBar.get(), zoomInButton.get(),
                                                                zoomOutButton.get(), fileNameLabel.get() })
        shown->setVisible (s != nullptr);

    if (s != nullptr)
    {
        // One flag drives the mode controls: LEGACY and REPITCH light as opposites, and the speed
        // and formant controls are enabled only while repitching.
        const auto repitching = s->getRepitchMode() == QVRepitchMode::repitching;

        loopButton->setToggleState (s->isLoopActive(), juce::dontSendNotification);
        loopButton->setButtonText (s->isLoopActive() ? "LOOP ON" : "LOOP OFF");
        pingPongButton->setToggleState (s->isPingPongActive(), juce::dontSendNotification);

        setSilently (sampleStartBox->getSlider(), Values::start.toControl (s->getStartSoundPosition()));
        setSilently (sampleEndBox->getSlider(), Values::end.toControl (s->getEndSoundPosition()));

        startLoopBox->setSyncMode (s->isLoopPositionSync());
        setSilently (startLoopBox->valueBox, Values::loopStart.toControl (s->getStoredStartLoopPosition()));

        // A slider given the value it already has does not rebuild its text, so a new mode or beat
        // limit alone could leave old text in the box. The text is therefore refreshed explicitly.
        endLoopBox->setSyncMode (s->isLoopPositionSync());
        endLoopBox->beatLimit = s->getLengthInBeats();
        endLoopBox->valueBox.updateText();
        endLoopBox->valueBox.repaint();
        setSilently (endLoopBox->valueBox, Values::loopEnd.toControl (s->getStoredEndLoopPosition()));

        syncButton->setToggleState (s->isTempoSync(), juce::dontSendNotification);
        syncButton->setEnabled (true);
        legacyButton->setToggleState (!repitching, juce::dontSendNotification);
        legacyButton->setEnabled (true);

        // The tooltip explains a disabled REPITCH button; the empty string removes that
        // explanation when the next sound can be stretched.
        const auto stretchable = s->isTimeStretchAvailable();
        repitchButton->setToggleState (repitching, juce::dontSendNotification);
        repitchButton->setEnabled (stretchable);
        repitchButton->setTooltip (stretchable ? juce::String()
                                               : juce::String ("Available for samples up to 60 seconds"));

        speedBox->setSelectedItemIndex (speedItemIndex (s->getSpeedFactor()), juce::dontSendNotification);
        speedBox->setEnabled (repitching);

        // The tempo is kept per sample, so this displays the tempo of the sample chosen in the
        // sample row and changes when another is chosen.
        setSilently (bpmBox->getSlider(), (double)s->getSample (s->getSelectedSample()).bpm.load());
        bpmBox->setEnabled (true);

        // Outside repitching both formant buttons are unlit whatever mode is stored; inside it, A
        // stands for formant mode off and B for on.
        formantAButton->setToggleState (repitching && s->getFormantMode() == QVFormantMode::off,
                                        juce::dontSendNotification);
        formantBButton->setToggleState (repitching && s->getFormantMode() == QVFormantMode::on,
                                        juce::dontSendNotification);
        formantAButton->setEnabled (repitching);
        formantBButton->setEnabled (repitching);

        reverseButton->setToggleState (s->isReverse(), juce::dontSendNotification);

        // Volume and tune go to their sliders unconverted, and their handlers cast back to int.
        // Values passed through toControl here need the matching fromControl in userChanges.
        setSilently (volumeBox->getSlider(), s->getVolume());
        setSilently (tuneBox->getSlider(), s->getTune());
        setSilently (panBox->getSlider(), Values::pan.toControl (s->getPan()));
        panBox->getSlider().updateText();
        setSilently (fadeInBox->getSlider(), Values::fadeIn.toControl (s->getFadeIn()));
        setSilently (fadeOutBox->getSlider(), Values::fadeOut.toControl (s->getFadeOut()));
        setSilently (crossfadeBox->getSlider(), Values::loopCrossfade.toControl (s->getLoopCrossfade()));

        // Written without notification: a notifying call would come back through rangeChanged as
        // another zoom edit. setRange does not check the order of the two ends, so the sound's
        // zoom values are taken as they are.
        zoomBar->setRange (s->getZoomLeft(), s->getZoomRight(), false);
        fileNameLabel->setText (fileNameOf (s->getSample (s->getSelectedSample()).location),
                                juce::dontSendNotification);

        setSilently (velocityBox->lower, s->getMappedVelocityMin());
        setSilently (velocityBox->upper, s->getMappedVelocityMax());
    }
    else
    {
        // Disabling leaves the toggles and numbers as they were. The branch above sets the enabled
        // state of each of these controls again, so the next selected sound restores them.
        for (auto* control : std::initializer_list<juce::Component*>{
                 syncButton.get(), legacyButton.get(), repitchButton.get(), speedBox.get(), bpmBox.get(),
                 formantAButton.get(), formantBButton.get() })
            control->setEnabled (false);

        showNewSoundVelocities();
    }

    // Order matters: resized places the row buttons just created, and paintRows takes the extent
    // of its plates from their positions.
    waveform->repaintWaveformBand();
    resized();
    repaint();
}

//==============================================================================
void QVSoundEditor::userChanges()
{
    using Ops = QVLayerSoundListOperations;

    // A value box: the edit for every value of a gesture, and one undo step when it starts (typed values,
    // being one gesture each, get one too).
    const auto wireSlider =
        [this] (juce::Slider& slider, bool undoable, std::function<void (Ops&, double)> edit)
    {
        // Runs for the user's changes only, since updateView writes silently. The slider is
        // captured by reference, which holds because the slider itself owns this function.
        slider.onValueChange = [this, &slider, edit = std::move (edit)]
        {
            if (auto* operations = getOperations())
                edit (*operations, slider.getValue());
        };

        // JUCE calls onDragStart before the first value change of a gesture, so the undo step
        // precedes the edit. A slider wired as not undoable, such as BPM, gets no such handler.
        if (undoable)
            slider.onDragStart = [this]
            {
                if (getOperations() != nullptr)
                    pushUndo();
            };
    };

    // A button: one undo step (when asked), then the edit.
    const auto wireButton =
        [this] (juce::Button& button, bool undoable, std::function<void (Ops&, bool)> edit)
    {
        button.onClick = [this, &button, undoable, edit = std::move (edit)]
        {
            auto* operations = getOperations();

            if (operations == nullptr)
                return;

            const auto on = button.getToggleState(); // before the edits refresh it
            if (undoable)
                pushUndo();
            edit (*operations, on);
        };
    };

    wireButton (*loopButton, true, [] (Ops& o, bool on) { o.setLoopActive (on); });
    wireButton (*pingPongButton, true, [] (Ops& o, bool on) { o.setPingPongActive (on); });
    wireButton (*reverseButton, true, [] (Ops& o, bool on) { o.setReverse (on); });
    wireButton (*applyToAllButton, true, [] (Ops& o, bool on) { o.setApplyToAll (on); });

    // fromControl undoes the toControl used in updateView, so a value keeps its meaning on the way
    // to the slider and back. Both sides must name the same description.
    wireSlider (sampleStartBox->getSlider(), true,
                [] (Ops& o, double v) { o.setStartSoundPosition (Values::start.fromControl<float> (v)); });
    wireSlider (sampleEndBox->getSlider(), true,
                [] (Ops& o, double v) { o.setEndSoundPosition (Values::end.fromControl<float> (v)); });
    wireSlider (startLoopBox->valueBox, true,
                [] (Ops& o, double v) { o.setStartLoopPosition (Values::loopStart.fromControl<float> (v)); });
    wireSlider (endLoopBox->valueBox, true,
                [] (Ops& o, double v) { o.setEndLoopPosition (Values::loopEnd.fromControl<float> (v)); });
    // Both boxes write the one flag for loop position sync, so clicking either changes the unit of
    // both at the next update. No undo step is made.
    wireButton (*startLoopBox, false, [] (Ops& o, bool beats) { o.setLoopPositionSync (beats); });
    wireButton (*endLoopBox, false, [] (Ops& o, bool beats) { o.setLoopPositionSync (beats); });
    wireSlider (fadeInBox->getSlider(), true,
                [] (Ops& o, double v) { o.setFadeIn (Values::fadeIn.fromControl<float> (v)); });
    wireSlider (fadeOutBox->getSlider(), true,
                [] (Ops& o, double v) { o.setFadeOut (Values::fadeOut.fromControl<float> (v)); });
    wireSlider (crossfadeBox->getSlider(), true,
                [] (Ops& o, double v) { o.setLoopCrossfade (Values::loopCrossfade.fromControl<float> (v)); });
    // The cast drops decimals towards zero: 3.7 becomes 3 and -3.7 becomes -3.
    wireSlider (volumeBox->getSlider(), true, [] (Ops& o, double v) { o.setVolume ((int)v); });
    wireSlider (tuneBox->getSlider(), true, [] (Ops& o, double v) { o.setTune ((int)v); });
    wireSlider (panBox->getSlider(), true,
                [] (Ops& o, double v) { o.setPan ((float)Values::pan.fromControl (v)); });
    wireSlider (velocityBox->lower, true, [] (Ops& o, double v) { o.setMappedVelocityMin ((int)v); });
    wireSlider (velocityBox->upper, true, [] (Ops& o, double v) { o.setMappedVelocityMax ((int)v); });
    wireSlider (bpmBox->getSlider(), false, [] (Ops& o, double v) { o.setBPM ((int)v); });

    // Fires for the user's choice only, because updateView selects the item without notification.
    speedBox->onChange = [this]
    {
        if (auto* operations = getOperations())
        {
            pushUndo();
            operations->setSpeedFactor (speedOfItem (speedBox->getSelectedItemIndex()));
        }
    };

    // Sync brings other settings with it. Switching on also selects repitching and beat-based loop
    // positions; switching off returns the loop positions to their other unit but leaves the
    // repitch mode alone.
    wireButton (*syncButton, true,
                [] (Ops& o, bool on)
                {
                    o.setTempoSync (on);
                    if (on)
                        o.setRepitchMode (QVRepitchMode::repitching);
                    o.setLoopPositionSync (on);
                });
    // Ignores the button state, so clicking an already lit LEGACY selects resampling again. Tempo
    // and loop sync are dropped as well, which undoes what SYNC had switched on.
    wireButton (*legacyButton, true,
                [] (Ops& o, bool)
                {
                    o.setTempoSync (false);
                    o.setLoopPositionSync (false);
                    o.setRepitchMode (QVRepitchMode::resampling);
                });
    // Acts like a radio button: the toggle state is ignored and a click means repitching. SYNC is
    // left as it is. The formant buttons below work the same way.
    wireButton (*repitchButton, true, [] (Ops& o, bool) { o.setRepitchMode (QVRepitchMode::repitching); });
    wireButton (*formantAButton, true, [] (Ops& o, bool) { o.setFormantMode (QVFormantMode::off); });
    wireButton (*formantBButton, true, [] (Ops& o, bool) { o.setFormantMode (QVFormantMode::on); });

    // The layer's mode is read by the audio thread; nothing listens for it.
    roundRobinModeBox->onChange = [this]
    {
        const auto mode = roundRobinModeBox->getSelectedItemIndex();

        // The index is -1 when the box has nothing selected, and that is not a mode to store.
        if (layer == nullptr || mode < 0)
            return;

        pushUndo();
        layer->setRoundRobinMode (mode);
    };

    sampleRoundRobinModeBox->onChange = [this]
    {
        const auto mode = sampleRoundRobinModeBox->getSelectedItemIndex();
        auto* operations = getOperations();

        if (operations == nullptr || mode < 0)
            return;

        // Written to the first selected sound directly, not through the operations, and without an
        // undo step.
        if (auto* sound = operations->getFirstSelected())
            sound->setRoundRobinMode (mode);
    };

    zoomInButton->onClick = [this] { zoomIn(); };
    zoomOutButton->onClick = [this] { zoomOut(); };
}

void QVSoundEditor::zoomIn()
{
    auto* operations = getOperations();
    auto* s = operations != nullptr ? operations->getFirstSelected() : nullptr;

    if (s == nullptr)
        return;

    // Both edges move inwards by one step: 0.2 to 0.8 becomes 0.25 to 0.75. They are computed
    // before either edit, since an edit may refresh the view.
    const auto right = s->getZoomRight() - zoomStep;
    const auto left = s->getZoomLeft() + zoomStep;

    // The new span must stay above 0.05, so the old one has to exceed 0.15. From 0.4 to 0.6 a step
    // gives 0.45 to 0.55; another would close the window and is refused. The negated comparison
    // also refuses NaN.
    if (!(right - left > zoomStep))
        return;

    operations->setZoomRight (juce::jlimit (0.1f, 1.0f, right));
    operations->setZoomLeft (juce::jlimit (0.0f, 0.9f, left));
}

// Moves both edges outwards by one step. An edge at its limit stays there while the other goes on:
// 0.02 to 0.5 becomes 0 to 0.55, so the window grows by less than 0.1 and its centre shifts.
void QVSoundEditor::zoomOut()
{
    auto* operations = getOperations();
    auto* s = operations != nullptr ? operations->getFirstSelected() : nullptr;

    if (s == nullptr)
        return;

    // Read both first: the first edit refreshes the view, the second must not see half a step.
    const auto right = s->getZoomRight() + zoomStep;
    const auto left = s->getZoomLeft() - zoomStep;
    operations->setZoomRight (juce::jlimit (0.1f, 1.0f, right));
    operations->setZoomLeft (juce::jlimit (0.0f, 0.9f, left));
}

// Takes one zoom step per wheel event, whatever the size of the movement.
void QVSoundEditor::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY > 0.0f)
        zoomIn();
    else
        zoomOut();
}

//==============================================================================
void QVSoundEditor::minChanged (QVScrollAndRangeBar* bar, float newMin)
{
    // The bar can be compared because the listener interface passes it along, so a second bar
    // could be added without mixing up their windows.
    if (auto* operations = getOperations(); operations != nullptr && bar == zoomBar.get())
        operations->setZoomLeft (newMin);
}

void QVSoundEditor::maxChanged (QVScrollAndRangeBar* bar, float newMax)
{
    if (auto* operations = getOperations(); operations != nullptr && bar == zoomBar.get())
        operations->setZoomRight (newMax);
}

void QVSoundEditor::rangeChanged (QVScrollAndRangeBar* bar, float newMin, float newMax)
{
    // Both ends come from the arguments. If the first edit refreshes the view and rewrites the
    // bar, the second still uses the window the user dragged.
    if (auto* operations = getOperations(); operations != nullptr && bar == zoomBar.get())
    {
        operations->setZoomLeft (newMin);
        operations->setZoomRight (newMax);
    }
}

//==============================================================================
void QVSoundEditor::layerParametersChanged()
{
    // The waveform is refreshed only if the layer has sounds; the controls are updated either way,
    // so they also reflect an empty layer.
    if (layer != nullptr && layer->getNumSounds() > 0)
        waveform->refresh();

    updateView();
}

void QVSoundEditor::layerSoundsChanged()
{
    updateView();
}

void QVSoundEditor::selectionChanged()
{
    // An empty selection skips the waveform refresh but still updates the controls, which then
    // hide the zoom bar and file name.
    if (auto* operations = getOperations(); operations != nullptr && operations->getNumSelected() > 0)
        waveform->refresh();

    updateView();
}

void QVSoundEditor::soundsChanged()
{
    // A sample added, removed or chosen points the summary elsewhere, which then loads.
    waveform->refresh();
    updateView();
}

void QVSoundEditor::mappingChanged()
{
    updateView();
}

void QVSoundEditor::editorPanelChanged (QVEditorPanel panel)
{
    // Brings the controls up to date when this panel is opened; a switch to another panel needs
    // nothing here.
    if (panel == QVEditorPanelSoundEditor)
        refresh();
}

//==============================================================================
void QVSoundEditor::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    // x and width are fractions of the editor's width; the vertical position and height are common
    // to the row. At a width of 1000, the volume box starts at 10 and is 86 wide.
    struct TopItem
    {
        juce::Component* component;
        float x, width;
    };

    const TopItem top[] = {
        { volumeBox.get(), 0.0102f, 0.0862579f },       { panBox.get(), 0.105531f, 0.0694355f },
        { tuneBox.get(), 0.184009f, 0.0694355f },       { reverseButton.get(), 0.261948f, 0.0628934f },
        { sampleStartBox.get(), 0.334683f, 0.134655f }, { sampleEndBox.get(), 0.481444f, 0.134655f },
        { fadeInBox.get(), 0.627372f, 0.10288f },       { fadeOutBox.get(), 0.743196f, 0.10288f },
        { velocityBox.get(), 0.857944f, 0.131852f }
    };

    for (const auto& item : top)
        item.component->setBoundsRelative (item.x, 0.0338f, item.width, 0.06f);

    // The side margins are derived from the final integer width, so rounding leaves them at most
    // one pixel apart.
    const auto waveWidth = truncatedPercentOf (W, 97.75f);
    waveform->setBounds ((getWidth() - waveWidth) / 2, truncatedPercentOf (H, 12.26f), waveWidth,
                         truncatedPercentOf (H, 56.949f));

    zoomBar->setBoundsRelative (0.0644f, 0.6928f, 0.8676f, 0.0862f);
    zoomOutButton->setBoundsRelative (0.02241f, 0.6891f, 0.0423f, 0.0984f);
    zoomInButton->setBoundsRelative (0.9354f, 0.6891f, 0.0423f, 0.0984f);

    // The label lies over the top strip of the zoom bar, which spans 0.6928 to 0.779 of the
    // height. That is why it has to let mouse presses through.
    fileNameLabel->setBoundsRelative (0.06446f, 0.6965f, 0.8676f, 0.0227f);
    fileNameLabel->setFont (QVFonts::getRegularFont (percentOf (H, 2.241f), 0.1f));

    {
        // Controls have widths in percent of the editor and equal springs share what is left. At a
        // width of 1000, the row is about 980 wide; the controls take 914 and the fixed gap 2, so
        // each of the eight springs gets about 8 pixels.
        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.flexWrap = juce::FlexBox::Wrap::noWrap;
        row.justifyContent = juce::FlexBox::JustifyContent::flexStart;
        row.alignItems = juce::FlexBox::AlignItems::stretch;

        const auto fixed = [&row, W] (juce::Component& c, float percent)
        { row.items.add (juce::FlexItem (c).withWidth (W * percent / 100.0f)); };
        const auto spring = [&row] { row.items.add (juce::FlexItem().withFlex (1.0f)); };

        fixed (*loopButton, 7.0f);
        row.items.add (juce::FlexItem().withWidth (2.0f));
        fixed (*pingPongButton, 7.0f);
        spring();
        fixed (*startLoopBox, 12.0f);
        spring();
        fixed (*endLoopBox, 12.0f);
        spring();
        fixed (*crossfadeBox, 10.0f);
        spring();
        fixed (*syncButton, 6.0f);
        spring();
        // LEGACY and REPITCH have no spring between them so that they touch and look like one
        // control, as do the two formant buttons at the end.
        fixed (*legacyButton, 5.5f);
        fixed (*repitchButton, 5.5f);
        spring();
        fixed (*speedBox, 5.0f);
        spring();
        fixed (*bpmBox, 7.0f);
        spring();
        fixed (*formantAButton, 7.2f);
        fixed (*formantBButton, 7.2f);

        row.performLayout (juce::Rectangle<int> (truncatedPercentOf (W, 0.96f), truncatedPercentOf (H, 82.8f),
                                                 truncatedPercentOf (W, 98.0f),
                                                 truncatedPercentOf (H, 6.0f)));
    }

    const auto groupX = truncatedPercentOf (W, 84.51f);
    const auto groupY = truncatedPercentOf (H, 91.3f);
    const auto c = truncatedPercentOf (W, 14.4f);
    const auto h = truncatedPercentOf (H, 6.0f);
    // The icon is a square as high as the row and the text button gets the rest: with c = 144 and
    // h = 36 the text is 108 wide and the icon 36. The minimum keeps the text width from going
    // negative when the editor is very narrow.
    const auto s = juce::jmin (c, h);
    applyToAllButton->setBounds (groupX, groupY, c - s, h);
    groupIconButton->setBounds (groupX + c - s, groupY, s, h);

    // Has to come last, because it takes the vertical position and height of both rows from
    // applyToAllButton.
    layoutRows();
}

void QVSoundEditor::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    g.fillAll (pageBackground);

    // The panel lies behind the waveform and zoom bar: it runs from about 12 to 80 percent of the
    // height and is centred across the width.
    const auto f = percentOf (W, 97.9f);
    g.setColour (panelColour);
    g.fillRoundedRectangle ((W - f) / 2.0f, percentOf (H, 11.98f), f, percentOf (H, 68.1f),
                            percentOf (H, 1.2f));

    // Painted by the parent, so the plates and titles end up behind the row buttons.
    paintRows (g);
}

//==============================================================================
// Round-robin rows

void QVSoundEditor::styleRowButton (QVTextButton& button)
{
    // These are the resting values a flash returns to. applyFlashStep repeats the inset of 10 and
    // the darkened grey, so the two methods have to be changed together.
    button.insetX = 10.0f;
    button.insetY = 10.0f;
    button.cornerSize = toggleCorner;
    button.fontHeight = 50.0f;
    button.bodyColour = buttonGrey.darker (0.4f);
    button.bodyDownColour = buttonGrey.darker (0.4f);
    button.bodyOnColour = buttonGrey;
    button.textColour = labelGrey;
    button.textDisabledColour = labelGrey;
    button.textOnColour = juce::Colours::white;
}

// Derives the look from the step alone, so steps do not add up. At c = 20 the inset is 5 and the
// colours are brightened by 0.2; at c = 0 the inset is 10 and the amount 0, which is exactly the
// resting look.
void QVSoundEditor::applyFlashStep (QVTextButton& button, int c)
{
    const auto inset = 10.0f - 0.25f * (float)c;
    const auto amount = (float)c / 100.0f;
    button.insetX = inset;
    button.insetY = inset;
    button.bodyColour = buttonGrey.darker (0.4f).brighter (amount);
    button.bodyDownColour = button.bodyColour;
    button.bodyOnColour = buttonGrey.brighter (amount);
    button.repaint();
}

void QVSoundEditor::retireRowButtons (std::vector<std::unique_ptr<QVTextButton>>& row)
{
    // A row button's own release may be what rebuilds its row: it must outlive its callback.
    for (auto& button : row)
    {
        // Taking the button out of the parent hides it at once, while ownership moves to
        // retiredButtons so the object lives on for now.
        removeChildComponent (button.get());
        retiredButtons.push_back (std::move (button));
    }

    row.clear();

    // One posted clean-up serves all buttons retired before it runs. updateView retires both rows
    // in a row, and the flag keeps the second call from posting again.
    if (retiredButtons.empty() || retiredCleanupPosted)
        return;

    retiredCleanupPosted = true;
    // The message runs after the current mouse callback has returned to the message loop, when the
    // old buttons can be deleted. The editor may be gone by then, so it is held by a pointer that
    // turns null.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<QVSoundEditor> (this)]
        {
            if (safe == nullptr)
                return;

            safe->retiredButtons.clear();
            safe->retiredCleanupPosted = false;
        });
}

// Creates one numbered button per layer and a "+" after them while there is room: three layers
// give 1, 2, 3 and "+". The "+" thus has an index equal to the layer count, which
// roundRobinButtonReleased relies on. At the maximum there is no "+".
void QVSoundEditor::rebuildRoundRobinRow()
{
    retireRowButtons (roundRobinButtons);

    const auto n = layer->getRoundRobinLayers();
    const auto current = layer->getCurrentRoundRobinLayer();

    for (int i = 0; i < QVLayer::maxRoundRobinLayers; ++i)
    {
        const auto numbered = i < n;
        auto button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
        styleRowButton (*button);
        button->setButtonText (numbered ? juce::String (i + 1) : juce::String ("+"));
        button->setClickingTogglesState (numbered);
        button->setToggleState (i == current, juce::dontSendNotification);
        // Uses the mouse release instead of onClick because the event tells how long the button
        // was held, which separates choosing from removing.
        button->onMouseUp = [this, i] (const juce::MouseEvent& e) { roundRobinButtonReleased (i, e); };
        addAndMakeVisible (*button);
        roundRobinButtons.push_back (std::move (button));

        if (!numbered)
            break;
    }

    // The "+" is counted too: one layer makes two buttons and leaves the mode disabled, two layers
    // and "+" make three and enable it. With a single layer there is nothing to alternate.
    const auto enabled = roundRobinButtons.size() >= 3;
    roundRobinModeBox->setEnabled (enabled);
    roundRobinModeBox->setAlpha (enabled ? 1.0f : rowFaded);
    roundRobinModeBox->setSelectedItemIndex (layer->getRoundRobinMode(), juce::dontSendNotification);
}

void QVSoundEditor::rebuildSampleRow()
{
    retireRowButtons (sampleButtons);

    const auto& operations = layer->getSoundListOperations();
    auto* s = operations.getFirstSelected();
    // Samples are listed only for a single selected sound. With none or several the count is 0, so
    // the loop makes one faded, disabled "+" and stops.
    const auto count = s != nullptr && operations.getNumSelected() == 1 ? s->getNumSamples() : 0;

    for (int i = 0; i < QVLayer::maxRoundRobinLayers; ++i)
    {
        const auto numbered = i < count;
        auto button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
        styleRowButton (*button);
        button->setButtonText (numbered ? juce::String (i + 1) : juce::String ("+"));
        button->setClickingTogglesState (numbered);

        // s may be null when nothing is selected, but a numbered button implies a count above 0
        // and therefore a sound.
        if (numbered)
            button->setToggleState (i == s->getSelectedSample(), juce::dontSendNotification);

        // JUCE still delivers mouse events to a disabled component, so the handler has to check.
        // The raw pointer to the button holds because the button owns this function.
        button->onMouseUp = [this, i, self = button.get()] (const juce::MouseEvent& e)
        {
            if (self->isEnabled())
                sampleButtonReleased (i, e);
        };
        button->setEnabled (count > 0);
        button->setAlpha (count > 0 ? 1.0f : rowFaded);
        addAndMakeVisible (*button);
        sampleButtons.push_back (std::move (button));

        if (!numbered)
            break;
    }

    sampleRoundRobinModeBox->setEnabled (count >= 2);
    sampleRoundRobinModeBox->setAlpha (count >= 2 ? 1.0f : rowFaded);

    // With no single sound to describe, id 0 clears the box so it does not keep the mode of the
    // previous selection.
    if (count > 0)
        sampleRoundRobinModeBox->setSelectedItemIndex (s->getRoundRobinMode(), juce::dontSendNotification);
    else
        sampleRoundRobinModeBox->setSelectedId (0, juce::dontSendNotification);
}

void QVSoundEditor::layoutRows()
{
    const auto W = (float)getWidth();
    const auto y = applyToAllButton->getY();
    const auto h = (float)applyToAllButton->getHeight();
    // Both rows are laid out in this same area, from 13 to 74.8 percent of the width, and grow
    // towards each other from its two ends.
    const juce::Rectangle<float> area (percentOf (W, 13.0f), (float)y,
                                       juce::jmax (percentOf (W, 61.8f), 0.0f), h);

    const auto layoutRow = [h, area] (std::vector<std::unique_ptr<QVTextButton>>& buttons,
                                      juce::ComboBox& box, juce::FlexBox::Direction direction)
    {
        juce::FlexBox row;
        row.flexDirection = direction;
        row.flexWrap = juce::FlexBox::Wrap::noWrap;
        row.justifyContent = juce::FlexBox::JustifyContent::flexStart;
        row.alignItems = juce::FlexBox::AlignItems::stretch;

        // Each button is as wide as the row is high, then follow a gap of a third and a box of
        // five heights. With h = 30, three buttons take 90, the gap 10 and the box 150. If the
        // area is too narrow, flex items shrink, as nothing wraps.
        for (auto& button : buttons)
            row.items.add (juce::FlexItem (*button).withWidth (h));

        row.items.add (juce::FlexItem().withWidth (h / 3.0f));
        row.items.add (juce::FlexItem (box).withWidth (5.0f * h));
        row.performLayout (area);
    };

    layoutRow (roundRobinButtons, *roundRobinModeBox, juce::FlexBox::Direction::row);
    // Reversing the direction puts the first sample button at the right end, with higher numbers
    // and the mode box following to the left.
    layoutRow (sampleButtons, *sampleRoundRobinModeBox, juce::FlexBox::Direction::rowReverse);
}

void QVSoundEditor::paintRows (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto y = (float)applyToAllButton->getY();
    const auto h = (float)applyToAllButton->getHeight();
    const auto corner = percentOf (h, 17.78f);
    const auto titleFont = QVFonts::getMediumFont (percentOf (h, 40.0f), 0.1f);

    // The plate starts near the left edge and ends just past the last button, so it grows with
    // each added layer. The title has the space before the first button and may be squeezed to
    // half its width.
    if (!roundRobinButtons.empty())
    {
        const auto left = percentOf (W, 0.96f);
        const auto right = (float)roundRobinButtons.back()->getRight() + percentOf (h, 5.0f);
        g.setColour (darkBody);
        g.fillRoundedRectangle (left, y, right - left, h, corner);

        g.setColour (labelGrey);
        g.setFont (titleFont);
        const juce::Rectangle<float> title (left + percentOf (h, 50.0f), y, percentOf (W, 10.5f), h);
        g.drawFittedText ("ROUND ROBIN LAYERS", title.toNearestInt(), juce::Justification::centredLeft, 1,
                          0.5f);
    }

    // This row is reversed: back() is the leftmost button and gives the plate's left edge, while
    // front() is the rightmost and gives the start of the title. The title width is held at 0 or
    // above for narrow editors.
    if (!sampleButtons.empty())
    {
        const auto left = (float)sampleButtons.back()->getX() - percentOf (h, 5.0f);
        const auto right = percentOf (W, 84.05f);
        g.setColour (darkBody);
        g.fillRoundedRectangle (left, y, right - left, h, corner);

        g.setColour (labelGrey);
        g.setFont (titleFont);
        const auto titleLeft = (float)sampleButtons.front()->getRight() + percentOf (h, 5.0f);
        const auto titleRight = right - percentOf (h, 50.0f);
        const juce::Rectangle<float> title (titleLeft, y, juce::jmax (0.0f, titleRight - titleLeft), h);
        g.drawFittedText ("SAMPLE LAYERS", title.toNearestInt(), juce::Justification::centredRight, 1, 0.5f);
    }
}

void QVSoundEditor::roundRobinButtonReleased (int index, const juce::MouseEvent& e)
{
    if (layer == nullptr)
        return;

    // Read once before any edit, as adding or removing changes it. With n = 3, indices 0 to 2 are
    // layers and 3 is the "+"; a higher index matches no branch.
    const auto n = layer->getRoundRobinLayers();

    if (index < n && e.getLengthOfMousePress() >= removePressMs)
    {
        // Removes the layer's sounds with it: undoable.
        pushUndo();
        layer->removeRoundRobinLayer (index);
    }
    else if (index == n)
    {
        layer->addRoundRobinLayer(); // a long press on "+" adds, as a click does
    }
    else if (index < n)
    {
        layer->setCurrentRoundRobinLayer (index);
    }
}

void QVSoundEditor::sampleButtonReleased (int index, const juce::MouseEvent& e)
{
    auto* operations = getOperations();

    // The row describes one sound, so a release is ignored unless exactly one is selected. This
    // also guarantees that getFirstSelected has a sound to return.
    if (operations == nullptr || operations->getNumSelected() != 1)
        return;

    const auto count = operations->getFirstSelected()->getNumSamples();

    // Only numbered buttons react to the length of the press: held long enough they remove their
    // sample, otherwise they select it. On "+" the length is irrelevant and the chooser opens.
    if (index < count && e.getLengthOfMousePress() >= removePressMs)
    {
        pushUndo();
        operations->removeSample (index);
    }
    else if (index == count)
    {
        openSampleChooser();
    }
    else if (index < count)
    {
        operations->setSelectedSample (index);
    }
}

void QVSoundEditor::openSampleChooser()
{
    auto* operations = getOperations();
    auto* sound = operations != nullptr ? operations->getFirstSelected() : nullptr;

    // The answer arrives later, so the request takes along the binding number and the sound it was
    // opened for; sampleChosen compares both with the state at that time.
    if (sound == nullptr || !launchSampleChooser)
        return;

    // The documents folder until a sample was chosen or imported.
    launchSampleChooser (
        "PLEASE SELECT A SAMPLE...",
        QVSampleChooser::startFolder (manager.getEditorState().getSampleFolder(),
                                      juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
        manager.getFormatManager().getWildcardForAllFormats(),
        [safe = juce::Component::SafePointer<QVSoundEditor> (this), chosenFor = binding,
         sound] (const juce::URL& url)
        {
            // The sound is passed only as an identity to compare. It may have been deleted
            // meanwhile and must not be dereferenced before the layer confirms that it still holds
            // it.
            if (safe != nullptr)
                safe->sampleChosen (chosenFor, sound, url);
        });
}

void QVSoundEditor::sampleChosen (std::uint64_t chosenFor, const QVSamplerSound* sound, const juce::URL& url)
{
    // The answer may come after a preset load replaced the layer, or after the sound went or another
    // was selected: it then belongs to nothing on screen.
    if (url.isEmpty() || chosenFor != binding || layer == nullptr || !layer->containsSound (sound))
        return;

    auto& operations = layer->getSoundListOperations();

    // addSample takes no sound argument and works on the operations' own selection. The sound the
    // user was asked about must therefore still be the only one selected.
    if (operations.getNumSelected() != 1 || operations.getFirstSelected() != sound)
        return;

    // A location that is not a local file leaves this empty; the sample is still added by its URL,
    // but the remembered folder stays unchanged.
    const auto local = url.isLocalFile() ? url.getLocalFile() : juce::File();

    // The next chooser opens in this folder, since openSampleChooser asks the editor state for it.
    if (local != juce::File())
        manager.getEditorState().setSampleFolder (local.getParentDirectory());

    operations.addSample (kiln::File (url, local));
}

void QVSoundEditor::flash (QVTextButton& button)
{
    // Ends a flash still running on this button, so that two countdowns do not set its look in
    // turn and the new one starts at full strength.
    animator->stopAnimation (&button);
    // A row rebuild may delete the button during a flash, so the animation holds a pointer that
    // turns null and then ends.
    animator->animate (&button,
                       [safe = juce::Component::SafePointer<QVTextButton> (&button), c = flashSteps]() mutable
                       {
                           if (safe == nullptr)
                               return false;

                           // Counting down before applying makes the first frame flashSteps - 1
                           // and the last one 0. Step 0 is still drawn, which restores the resting
                           // look before the animation stops.
                           --c;
                           applyFlashStep (*safe, c);
                           return c > 0;
                       });
}

void QVSoundEditor::blinkRoundRobinLayer (int roundRobinLayer)
{
    // With one layer there is no alternation to display. The index is checked against the buttons
    // that exist now, since the row may have been rebuilt with fewer.
    if (layer == nullptr || layer->getRoundRobinLayers() == 1 ||
        !juce::isPositiveAndBelow (roundRobinLayer, (int)roundRobinButtons.size()))
        return;

    flash (*roundRobinButtons[(size_t)roundRobinLayer]);
}

void QVSoundEditor::blinkSampleRoundRobinLayer (int sampleIndex)
{
    auto* operations = getOperations();
    auto* sound = operations != nullptr ? operations->getFirstSelected() : nullptr;

    // Follows the same rule for samples: a sound with a single sample does not blink, and an index
    // beyond the current row is ignored.
    if (sound == nullptr || sound->getNumSamples() == 1 ||
        !juce::isPositiveAndBelow (sampleIndex, (int)sampleButtons.size()))
        return;

    flash (*sampleButtons[(size_t)sampleIndex]);
}
