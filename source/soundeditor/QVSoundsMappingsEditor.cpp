/*
 * Shows a layer's sounds as boxes on a map of keys across and velocities upward, and edits them
 * there. User actions change the bound layer or its sound list operations, whose listener calls
 * come back here to rebuild the boxes, refresh the selection or redo the layout. Layout runs one
 * way: the key range sets the keyboard, the keyboard gives the key columns, and the columns place
 * the boxes. Dragged files and files picked from the menu both end in importFiles. Answers that
 * arrive later are checked against the bound layer or the binding number, which moves on with a
 * new binding and with an unbind.
 */
#include "soundeditor/QVSoundsMappingsEditor.h"

#include <algorithm>
#include <cmath>

#include "controls/QVValueSlider.h"
#include "core/QVEditorState.h"
#include "core/QVLayerRenderer.h"
#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "core/QVPopupController.h"
#include "core/QVUndoHistory.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

const juce::Colour QVSoundsMappingsEditor::backgroundColour{ 28, 28, 35 };
const juce::Colour QVSoundsMappingsEditor::whiteKeyColumnColour{ 40, 41, 49 };
const juce::Colour QVSoundsMappingsEditor::blackKeyColumnColour{ 33, 34, 42 };
const juce::Colour QVSoundsMappingsEditor::accentColour{ 72, 79, 243 };

namespace
{
const juce::Colour controlBodyColour{ 38, 39, 47 };
const juce::Colour previewBodyColour{ 67, 65, 83 };
const juce::Colour lightTextColour{ 205, 209, 227 };
const juce::Colour valueTextColour{ 147, 149, 170 };

const juce::String hintText = "DROP A SAMPLE HERE OR RIGHT-CLICK TO OPEN BROWSER.";

// Gives the three plain buttons of the control row one look. They act on the press, not on the
// release.
void styleRowButton (QVTextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setTriggeredOnMouseDown (true);
    button.insetX = 0.0f;
    button.insetY = 0.0f;
    button.cornerSize = 15.0f;
    button.fontHeight = 42.0f;
    button.bodyColour = controlBodyColour;
}

void styleZoomButton (QVTextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.drawBody = false;
    button.textColour = juce::Colours::white;
    // Holding the button repeats its click, first after 250 ms and then every 50 ms, so a held
    // zoom button moves the range one step per repeat.
    button.setRepeatSpeed (250, 50);
}
} // namespace

//==============================================================================
QVSoundsMappingsEditor::QVPreviewButton::QVPreviewButton() : QVTextButton (juce::Colours::transparentBlack)
{
    setButtonText ("PREVIEW");
    setComponentID ("PREVIEW");
    // The click flips the toggle before onClick runs, so previewClicked reads the new state: on
    // means start, off means stop.
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
    insetX = 0.0f;
    insetY = 0.0f;
    fontHeight = 42.0f;
    cornerSize = 15.0f;
    bodyColour = previewBodyColour;
    bodyOnColour = accentColour;
    textColour = lightTextColour;
}

void QVSoundsMappingsEditor::QVPreviewButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Only the toggle changes the look: never drawn as highlighted or pressed.
    paintBackground (*this, g, false);

    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto on = getToggleState();

    g.setFont (QVFonts::getMediumFont (h * fontHeight / 100.0f, 0.1f));
    g.setColour (on ? textOnColour : textColour);

    // The text is kept clear of the inset and of a further 2 percent of the width on both sides.
    // With no inset and a width of 200, that leaves 4 pixels at either end and 192 for the text,
    // before textOffsetX shifts it.
    const auto m = (int)(h * insetX / 100.0f);
    const auto i = truncatedPercentOf (w, 2.0f);
    const auto x = i + m + truncatedPercentOf (w, textOffsetX);
    const auto width = juce::jmax (juce::jmax (getWidth() - 2 * m, 0) - 2 * i, 0);
    const auto shown = (on && onText.isNotEmpty()) ? onText : getButtonText();
    g.drawFittedText (shown, { x, 0, width, getHeight() }, justification, 1, 1.0f);

    if (auto* icon = QVImages::getDrawable (on ? "preview_stop" : "preview_sound_play"))
    {
        // The icon sits in the right part of the button and scales with it. For 200 by 40, c is
        // 60, so the area starts at x 141.2 and y 14.68 and is 29.6 wide and 9.6 high. A narrow,
        // tall button would give a negative width, hence the floor at zero.
        const auto c = percentOf (w, 30.0f);
        const juce::Rectangle<float> area (w - c + percentOf (h, 38.0f) - percentOf (w - c, 10.0f),
                                           percentOf (h, 38.0f) - percentOf (h, 1.3f),
                                           juce::jmax (c - percentOf (h, 76.0f), 0.0f), percentOf (h, 24.0f));
        icon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }
}

//==============================================================================
QVSoundsMappingsEditor::QVSoundsMappingsEditor (QVManager& m)
    : manager (m), keyboard (*m.getMidiManager().mappingKeyboardState, m, true)
{
    setComponentID ("MAPPINGS");
    setOpaque (true);
    // The page gives the map the focus; its keys then reach the page's commands.
    setWantsKeyboardFocus (true);

    addAndMakeVisible (keyboard);

    rangeBar.addListener (this);
    rangeBar.openBounds = true;
    // The bar works in positions from 0 to 1, where a key is its number divided by 127, so this
    // keeps the two ends at least 20 keys apart.
    rangeBar.setMinimumSpan (20.0f / 127.0f);
    rangeBar.setDefaultMin (keyToBar (QVLayer::defaultMappingRangeLow));
    rangeBar.setDefaultMax (keyToBar (QVLayer::defaultMappingRangeHigh));
    addAndMakeVisible (rangeBar);

    // The controls' callbacks are installed before any layer is bound, so they have to cope with a
    // null layer.
    buildControls();

    lasso.setColour (juce::LassoComponent<QVSoundMappedComponent*>::lassoFillColourId,
                     accentColour.withAlpha (0.5f));
    lasso.setColour (juce::LassoComponent<QVSoundMappedComponent*>::lassoOutlineColourId, accentColour);

    // The menu keeps only a pointer to this look, so the look has to live as long as the menu uses
    // it.
    menuLook.itemHeight = 45;
    menuLook.itemFontHeight = 29.0f;
    menuLook.measureItemWidth = true;
    soundMenu.setLookAndFeel (&menuLook);

    // The held press's component may be gone by now: only its button is read, and the position was
    // kept when it was pressed.
    touchAndHold.callback = [this] (const juce::MouseEvent* e)
    {
        if (e != nullptr && e->mods.isRightButtonDown() && isVisibleInItsWindow())
            openSoundMenu (holdPosition, holdOnBox);
    };

    // The group manager belongs to the manager and not to a layer, so this registration lasts from
    // constructor to destructor and is untouched by bind and unbind.
    manager.getGroupManager().addListener (this);
}

QVSoundsMappingsEditor::~QVSoundsMappingsEditor()
{
    // The timer's callback captures this editor. unbind also stops the timer, but returns early
    // when no layer is bound, so it is stopped here in either case.
    touchAndHold.stopTimer();
    manager.getGroupManager().removeListener (this);
    unbind();
    rangeBar.removeListener (this);

    // An open menu draws with this editor's look.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
}

void QVSoundsMappingsEditor::buildControls()
{
    styleRowButton (mapAcrossButton, "MAP SAMPLE ACROSS KEYBOARD");
    styleRowButton (removeButton, "REMOVE SOUND");
    styleRowButton (selectFromMidiButton, "SELECT SOUND FROM MIDI");
    selectFromMidiButton.setClickingTogglesState (true);

    // Installed once; each reads the bound layer and does nothing without one.
    mapAcrossButton.onClick = [this]
    {
        if (layer == nullptr)
            return;

        // The undo step is pushed before the sounds are changed, so that it holds the state from
        // before the mapping.
        QVUndoHistory::forComponent (this).push();
        layer->getSoundListOperations().mapSelectedSoundAcrossKeyboard();
    };

    removeButton.onClick = [this] { soundRemover.askToRemoveSelectedSounds(); };

    selectFromMidiButton.onClick = [this]
    {
        // The layer's operations hold the setting and the button only mirrors it: updateView
        // copies the value back without a notification, so this handler does not run again.
        if (layer != nullptr)
            layer->getSoundListOperations().setSelectSoundFromMidi (selectFromMidiButton.getToggleState());
    };

    QVValueSlider::setUp (rootNoteBox.getSlider(), QVSamplerSound::Values::rootNote);
    rootNoteBox.title = "ROOT NOTE";
    rootNoteBox.drawBackground = true;
    rootNoteBox.backgroundColour = controlBodyColour;
    rootNoteBox.getSlider().setColour (juce::Slider::textBoxTextColourId, valueTextColour);
    rootNoteBox.fontHeightPercent = 40.1f;
    rootNoteBox.titleXPercent = 11.8f;
    rootNoteBox.leftArrowXPercent = 57.0f;
    rootNoteBox.rightArrowXPercent = 97.0f;
    rootNoteBox.sliderRightPercent = 156.5f;
    rootNoteBox.getLookAndFeelOfSlider().labelFontHeight = 33.7f;

    // Runs for each value the slider passes through during a drag. Code that only shows a root
    // note must set the slider with dontSendNotification, or this would write the shown value back
    // into the sounds.
    rootNoteBox.getSlider().onValueChange = [this]
    {
        if (layer != nullptr)
            layer->getSoundListOperations().setRootNote ((int)rootNoteBox.getSlider().getValue());
    };
    // Pushed once as the drag begins, so a drag through many root notes is undone as one step.
    rootNoteBox.getSlider().onDragStart = [this]
    {
        if (layer != nullptr)
            QVUndoHistory::forComponent (this).push();
    };

    previewButton.onClick = [this] { previewClicked(); };

    styleZoomButton (zoomInButton, "+");
    styleZoomButton (zoomOutButton, "-");
    zoomInButton.onClick = [this] { zoomIn(); };
    zoomOutButton.onClick = [this] { zoomOut(); };

    for (auto* child : std::initializer_list<juce::Component*>{
             &previewButton, &mapAcrossButton, &selectFromMidiButton, &rootNoteBox, &removeButton,
             &zoomInButton, &zoomOutButton })
        addAndMakeVisible (child);
}

//==============================================================================
void QVSoundsMappingsEditor::bind (QVLayer& newLayer)
{
    // Moving to another layer goes through unbind first, so the old layer loses its listener and
    // the boxes that refer to its sounds are gone before the new ones are built.
    if (layer != nullptr && layer != &newLayer)
        unbind();

    // Binding the same layer again refreshes the view but keeps the binding number, so a file
    // chooser that is still open stays valid. A move to another layer raises the number twice, in
    // unbind and here: a chooser opened at 4 finds 6 and its answer is dropped.
    const auto fresh = layer == nullptr;
    layer = &newLayer;

    if (fresh)
        ++binding;

    soundRemover.setLayer (layer);

    auto& operations = layer->getSoundListOperations();
    // Set without a notification: otherwise showing the root note on binding would count as an
    // edit and be written to the layer.
    rootNoteBox.getSlider().setValue (operations.getRootNote(), juce::dontSendNotification);

    // The lists ignore a listener they already hold.
    layer->addListener (this);
    operations.addListener (this);

    updateView();
}

// Lets go of the layer and of whatever refers to it. A second call does nothing. The layer must
// still be alive here, since the listeners are taken off through it.
void QVSoundsMappingsEditor::unbind()
{
    if (layer == nullptr)
        return;

    layer->removeListener (this);
    layer->getSoundListOperations().removeListener (this);
    layer = nullptr;
    // Makes an answer from a file chooser opened under this binding arrive too late to import
    // anything.
    ++binding;
    soundRemover.setLayer (nullptr);
    touchAndHold.stopTimer();

    if (isLassoActive())
    {
        // A lasso may be open when the layer goes, and its mouse-up could come after the unbind.
        // Ending it here leaves no half-finished lasso for the next binding.
        lasso.endLasso();
        removeChildComponent (&lasso);
    }

    // The boxes refer to the layer's sounds, which may go with it.
    boxes.clear();
    // The drawing scale is at least 1, so zero never matches it and the cached background is drawn
    // afresh at the next paint.
    backgroundScale = 0.0f;
    repaint();
}

// Brings the whole view in line with the layer: range bar, keyboard range, boxes, toggle and
// layout. It sends no edits back to the layer. The keyboard range has to be set before resized,
// which reads the shown keys from the keyboard.
void QVSoundsMappingsEditor::updateView()
{
    if (layer == nullptr)
        return;

    // The high end is limited from below by the low end, so even a reversed pair gives a usable
    // range: 80 and 60 become 80 and 80.
    const auto low = juce::jlimit (0, 127, layer->getMappingRangeLow());
    const auto high = juce::jlimit (low, 127, layer->getMappingRangeHigh());

    // The bar always shows the layer's range; its refusal of windows touching either end is for the
    // user's drags only.
    rangeBar.openBounds = false;
    rangeBar.setRange (keyToBar (low), keyToBar (high), false);
    rangeBar.openBounds = true;

    keyboard.setAvailableRange (low, high);

    // A box whose sound is still shown is kept: the box being dragged may have caused this rebuild.
    std::vector<QVSamplerSound*> shown;
    // Only the sounds of the current round-robin layer get a box; the sounds of the others stay in
    // the layer but are not on the map.
    const auto roundRobinLayer = layer->getCurrentRoundRobinLayer();
    layer->forEachSound (
        [&shown, roundRobinLayer] (QVSamplerSound* sound)
        {
            if (sound->getRoundRobinLayer() == roundRobinLayer)
                shown.push_back (sound);
        });

    std::vector<std::unique_ptr<QVSoundMappedComponent>> rebuilt;
    rebuilt.reserve (shown.size());

    for (auto* sound : shown)
    {
        // Boxes kept in earlier turns have been moved out of the list and have left null entries
        // behind, which is why the search tests for null before it asks a box for its sound.
        auto found =
            std::find_if (boxes.begin(), boxes.end(),
                          [sound] (const auto& box) { return box != nullptr && &box->getSound() == sound; });

        if (found != boxes.end())
        {
            rebuilt.push_back (std::move (*found));
            continue;
        }

        auto box = std::make_unique<QVSoundMappedComponent> (manager, *layer, *sound);
        // Presses on a box also reach this editor's mouse methods, with the box as the event's
        // component. False leaves out events from children inside the box.
        box->addMouseListener (this, false);
        addAndMakeVisible (*box);
        rebuilt.push_back (std::move (box));
    }

    // The finished list is put in place before the old boxes are destroyed, so boxes holds no null
    // entries or dying components while they go.
    boxes.swap (rebuilt);
    rebuilt.clear(); // boxes of sounds no longer shown

    for (auto& box : boxes)
        box->updateSelectionState();

    // New boxes are added on top of their siblings, so a lasso in progress has to be raised again
    // to stay visible over them.
    if (isLassoActive())
        lasso.toFront (false);

    selectFromMidiButton.setToggleState (layer->getSoundListOperations().isSelectSoundFromMidi(),
                                         juce::dontSendNotification);
    // Places the new boxes and also drops the cached background, whose hint text depends on
    // whether there are any boxes.
    resized();
    repaint();
}

// The lighter refresh for a change of selection: the boxes stay as they are and only their
// selected state and the root note are read again.
void QVSoundsMappingsEditor::updateSelection()
{
    for (auto& box : boxes)
        box->updateSelectionState();

    if (isLassoActive())
        lasso.toFront (false);

    if (layer != nullptr)
        rootNoteBox.getSlider().setValue (layer->getSoundListOperations().getRootNote(),
                                          juce::dontSendNotification);
}

// Gives null for a sound without a box, such as one from another round-robin layer. The pointer
// lasts only until a rebuild drops that box or unbind clears the list.
QVSoundMappedComponent* QVSoundsMappingsEditor::findBox (const QVSamplerSound* sound) const
{
    for (const auto& box : boxes)
        if (&box->getSound() == sound)
            return box.get();

    return nullptr;
}

//==============================================================================
int QVSoundsMappingsEditor::barToKey (float position) noexcept
{
    // Rounds to the nearest key, with halves going up: position 0.5 is 63.5 and gives key 64.
    // Positions outside 0 to 1 end at key 0 or 127.
    return juce::jlimit (0, 127, (int)std::lround (position * 127.0f));
}

// Searches the columns in rising note order, and the first one holding the point wins. Outside the
// map, above or below as well as beside it, the answer is -1, which importFiles takes as no place
// to import to.
int QVSoundsMappingsEditor::getNoteAtPosition (juce::Point<float> position) const
{
    for (const auto& column : keyColumns)
        if (column.getBounds().contains (position))
            return column.note;

    return -1;
}

// Velocity 127 is at the top of the map and 0 at the bottom; positions beyond either edge are held
// at it. With mapY 10 and mapHeight 254 a velocity step is 2 pixels, so y 110 is 100 pixels down
// and gives 127 - 50 = 77.
int QVSoundsMappingsEditor::getVelocityAtY (float y) const
{
    if (mapHeight <= 0)
        return 0;

    const auto scale = (double)mapHeight / 127.0;
    const auto inside = juce::jlimit ((double)mapY, (double)(mapY + mapHeight), (double)y) - (double)mapY;
    return juce::jlimit (0, 127, (int)std::lround (127.0 - inside / scale));
}

// The reverse of getVelocityAtY: with mapY 10 and mapHeight 254, velocity 77 gives 264 - 154 =
// 110. The input is not limited, so a velocity outside 0 to 127 lands outside the map.
int QVSoundsMappingsEditor::getYForVelocity (int velocity) const
{
    return (int)std::lround ((double)mapHeight + (double)mapY - (double)mapHeight / 127.0 * (double)velocity);
}

// The pointer refers into keyColumns, which resized clears and refills, so it must not be kept
// across a layout.
const QVSoundsMappingsEditor::KeyColumn* QVSoundsMappingsEditor::findColumn (int note) const
{
    for (const auto& column : keyColumns)
        if (column.note == note)
            return &column;

    return nullptr;
}

juce::Rectangle<float> QVSoundsMappingsEditor::getKeyColumnBounds (int note) const
{
    const auto* column = findColumn (note);
    // A note outside the shown range gives an empty rectangle rather than an error.
    return column != nullptr ? column->getBounds() : juce::Rectangle<float>();
}

//==============================================================================
void QVSoundsMappingsEditor::resized()
{
    // Without a layer the old layout stands; bind catches up on a missed size change, as its
    // updateView ends here.
    if (layer == nullptr)
        return;

    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto low = keyboard.getRangeStart();
    const auto high = keyboard.getRangeEnd();

    keyboardAreaLeft = percentOf (w, 8.62f);
    keyboardAreaWidth = percentOf (w, 82.76f);
    const auto keyboardTop = percentOf (h, 55.3f);
    const auto keyboardBottom = keyboardTop + percentOf (h, 33.97f);

    rangeBar.setBounds (juce::roundToInt (percentOf (w, 8.62f)), juce::roundToInt (percentOf (h, 90.9f)),
                        juce::roundToInt (percentOf (w, 82.76f)), juce::roundToInt (percentOf (h, 8.0f)));
    zoomOutButton.setBoundsRelative (0.047f, 0.891f, 0.0423f, 0.11f);
    zoomInButton.setBoundsRelative (0.91f, 0.891f, 0.0423f, 0.11f);

    // The keys take the lower part of the keyboard area. At a height of 1000 the area runs from
    // 553 to 892.7 and the keys from 732.7 down, which leaves them 160 pixels.
    const auto keysTop = keyboardTop + percentOf (h, 17.97f);
    keyboard.setBounds (juce::roundToInt (keyboardAreaLeft), juce::roundToInt (keysTop),
                        juce::roundToInt (keyboardAreaWidth),
                        juce::roundToInt (juce::jmax (keyboardBottom - keysTop, 0.0f)));

    // The key width has to be set before the columns are read from the keyboard below. The lower
    // limit of 1 avoids a division by zero when the range is a single key.
    if (keyboard.getWidth() > 0)
        keyboard.setKeyWidth ((float)keyboard.getWidth() / (float)juce::jmax (1, high - low));

    // At a height of 1010 the map is 569 pixels high and starts at 220 - 67 = 153. fileDragMove
    // works out the same top and height on its own, so the percentages there and here have to
    // change together.
    const auto mapHeightPixels = truncatedPercentOf (h, 56.4f);
    mapY = (getHeight() - mapHeightPixels) / 2 - truncatedPercentOf (h, 6.7f);
    mapX = (getWidth() - keyboard.getWidth()) / 2;
    mapWidth = keyboard.getWidth();
    mapHeight = juce::jmax (mapHeightPixels, 0);

    keyColumns.clear();

    if (keyboard.getWidth() > 0)
    {
        for (int note = low; note <= high; ++note)
        {
            // The keyboard gives each key in its own coordinates. Adding its x turns that into
            // this editor's, which the boxes, mouse positions and drop preview use.
            const auto key = keyboard.getRectangleForKey (note);
            keyColumns.push_back (
                { note, (float)keyboard.getX() + key.getX(), (float)mapY, key.getWidth(), (float)mapHeight });
        }
    }

    // The boxes are placed from keyColumns, so this has to follow the loop that fills them.
    layOutBoxes();
    layOutControlRow();
    // The columns are painted into the cached background, so a new layout makes that image stale.
    backgroundScale = 0.0f;
}

void QVSoundsMappingsEditor::layOutBoxes()
{
    const auto low = keyboard.getRangeStart();
    const auto high = keyboard.getRangeEnd();
    const auto left = keyboardAreaLeft;
    const auto right = keyboardAreaLeft + keyboardAreaWidth;

    for (auto& box : boxes)
    {
        const auto& sound = box->getSound();
        const auto [lo, hi] = sound.getSoundRange();
        const auto shownLow = juce::jlimit (low, high, (int)lo);
        // The upper end of a sound's range counts as one past its last key: with 60 and 64 the box
        // runs from the left edge of column 60 to the right edge of column 63. Both ends are
        // limited to the shown keys, so a sound that reaches past the view is cut off at its edge.
        const auto shownHigh = juce::jlimit (low, high, (int)hi - 1);

        const auto* lowColumn = findColumn (shownLow);
        const auto* highColumn = findColumn (shownHigh);
        const auto leftEdge = juce::jlimit (left, right, lowColumn != nullptr ? lowColumn->x : 0.0f);
        const auto rightEdge = juce::jlimit (left, right,
                                             highColumn != nullptr ? highColumn->x + highColumn->width
                                                                   : (float)keyboard.getWidth());

        // Higher velocities lie further up, so the maximum gives the top edge and the minimum the
        // bottom one.
        const auto top = getYForVelocity (sound.getMappedVelocityMax());
        const auto bottom = getYForVelocity (sound.getMappedVelocityMin());

        // When both velocities fall on the same pixel row the box gets no height, and
        // findLassoItemsInArea then passes over it.
        box->setBounds (juce::roundToInt (juce::jmin (leftEdge, rightEdge)), top,
                        juce::roundToInt (juce::jmax (rightEdge - leftEdge, 0.0f)),
                        bottom - top >= 1 ? bottom - top : 0);
        box->setVisible (hi >= low && lo <= high);
    }
}

void QVSoundsMappingsEditor::layOutControlRow()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    // The five controls and the empty item take 79.5 percent of the width and the row is 82.55
    // percent wide. The remaining 3.05 percent is shared by the five gaps between them, about 0.6
    // percent each.
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    row.alignItems = juce::FlexBox::AlignItems::stretch;
    row.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;

    const auto item = [w] (juce::Component& c, float percent)
    { return juce::FlexItem (c).withWidth (percentOf (w, percent)); };

    row.items.add (item (previewButton, 11.1f));
    row.items.add (item (mapAcrossButton, 17.2f));
    row.items.add (item (selectFromMidiButton, 17.2f));
    row.items.add (item (rootNoteBox, 13.0f));
    // An item without a component: it only holds space, which sets the remove button apart from
    // the others.
    row.items.add (juce::FlexItem().withWidth (percentOf (w, 11.0f)));
    row.items.add (item (removeButton, 10.0f));

    row.performLayout (juce::Rectangle<int> (truncatedPercentOf (w, 8.68f), truncatedPercentOf (h, 3.61f),
                                             truncatedPercentOf (w, 82.55f), truncatedPercentOf (h, 8.0f)));
}

//==============================================================================
void QVSoundsMappingsEditor::drawBackground (juce::Graphics& g) const
{
    // Drawn at the scale it is shown at, so text and column edges stay sharp on dense screens.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The background is kept as an image and redrawn only when the scale changes or a layout or
    // unbind has reset backgroundScale to zero. Anything new that is drawn into it needs the same
    // reset when it changes.
    if (backgroundScale != scale || !background.isValid())
    {
        background =
            juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float)getWidth() * scale)),
                         juce::jmax (1, juce::roundToInt ((float)getHeight() * scale)), true);
        juce::Graphics ig (background);
        // From here on the drawing uses the editor's own coordinates while the image holds
        // physical pixels: 800 by 300 at scale 2 is drawn into 1600 by 600.
        ig.addTransform (juce::AffineTransform::scale (scale));
        ig.fillAll (backgroundColour);
        ig.reduceClipRegion (getMapArea());

        const auto low = keyboard.getRangeStart();
        const auto high = keyboard.getRangeEnd();

        for (const auto& column : keyColumns)
        {
            if (column.note < low || column.note > high)
                continue;

            ig.setColour (juce::MidiMessage::isMidiNoteBlack (column.note) ? blackKeyColumnColour
                                                                           : whiteKeyColumnColour);
            ig.fillRect (column.x, column.y, column.width, juce::jmax (column.height - 1.0f, 0.0f));
        }

        if (boxes.empty())
        {
            const auto w = (float)getWidth();
            const auto h = (float)getHeight();
            ig.setColour (juce::Colours::white);
            ig.setFont (QVFonts::getRegularFont (percentOf (h, 2.96f), 0.1f));
            const auto width = percentOf (w, 50.0f);
            ig.drawText (hintText,
                         juce::Rectangle<float> ((w - width) / 2.0f, (float)truncatedPercentOf (h, 41.0f),
                                                 width, (float)truncatedPercentOf (h, 10.0f)),
                         juce::Justification::centred, false);
        }

        // Marks the image as current for this scale, which ends the reset made by resized or
        // unbind.
        backgroundScale = scale;
    }

    g.drawImage (background, getLocalBounds().toFloat());
}

// Shows where the dragged files would land, using keysPerSample and dropKey from the last
// fileDragMove. Its two layouts mirror those of importFiles, so a change to one belongs in the
// other as well.
void QVSoundsMappingsEditor::drawDropPreview (juce::Graphics& g) const
{
    const auto dropColumn = std::find_if (keyColumns.begin(), keyColumns.end(),
                                          [this] (const KeyColumn& c) { return c.note == dropKey; });

    if (dropColumn == keyColumns.end() || draggedFileCount <= 0)
        return;

    const auto h = (float)getHeight();
    const auto gap = percentOf (h, 0.8f);
    const auto corner = percentOf (h, 0.4f);
    const auto n = draggedFileCount;
    const auto dropIndex = (size_t)std::distance (keyColumns.begin(), dropColumn);

    for (int j = 0; j < n; ++j)
    {
        juce::Rectangle<float> area;

        // From 1 to 12 the files lie side by side, each that many keys wide; 0 and 13 stack them
        // by velocity on the one key under the mouse.
        if (keysPerSample >= 1 && keysPerSample <= 12)
        {
            if (dropIndex + (size_t)j >= keyColumns.size())
                continue;

            const auto& column = keyColumns[dropIndex + (size_t)j];
            const auto w = column.width;
            // The column of file j is already j keys to the right, so only the other keys per file
            // are added. With 3 keys of 10 pixels and a drop column at 100, file 2 starts at 120 +
            // 40 = 160, right after file 1, which covers 130 to 160.
            area = { column.x + (float)j * (float)(keysPerSample - 1) * w, (float)mapY,
                     (float)keysPerSample * w, (float)mapHeight };
        }
        else
        {
            // Each file gets an equal slice, counted up from the bottom: with two files in 200
            // pixels, slice 0 is the lower 100 and slice 1 the upper 100.
            const auto slice = (float)mapHeight / (float)n;
            const auto bottom = (float)(mapY + mapHeight) - (float)j * slice;
            const auto top = juce::jmax ((float)mapY, bottom - slice);
            area = { dropColumn->x, top, dropColumn->width, bottom - top };
        }

        area.setHeight (juce::jmax (area.getHeight() - gap, 0.0f));
        g.setColour (accentColour);
        g.fillRoundedRectangle (area, corner);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRoundedRectangle (area, corner, 0.5f);
    }
}

void QVSoundsMappingsEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    drawBackground (g);

    if (draggedFileCount > 0)
    {
        // The blocks of later files can reach past the last key, so the preview is clipped to the
        // map, and the saved state keeps that clip from outlasting it.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (getMapArea());
        drawDropPreview (g);
    }
}

//==============================================================================
void QVSoundsMappingsEditor::mouseDown (const juce::MouseEvent& e)
{
    if (layer == nullptr)
        return;

    // Presses on the boxes arrive here too, through the listener added in updateView. The
    // component ID tells them from presses on the empty map.
    pressedOnBox = e.eventComponent != nullptr && e.eventComponent->getComponentID() == "SoundMappedBox";

    if (e.mods.isRightButtonDown())
    {
        // A right press can open the menu in two ways: by being held until the timer fires, or by
        // being released before that, in mouseUp. The position is stored in this editor's
        // coordinates, since the box under it may be gone when the timer fires.
        touchAndHold.store (e);
        holdPosition = e.getEventRelativeTo (this).position;
        holdOnBox = pressedOnBox;
        touchAndHold.startTimer (holdMilliseconds);
        return;
    }

    if (e.mods.isLeftButtonDown() && e.eventComponent == this)
    {
        // A press on the empty map starts from an empty selection. The lasso then only ever adds,
        // so without this it would extend the old selection.
        layer->getSoundListOperations().clearSelection();
        // beginLasso expects the lasso to have a parent already. It is added hidden and appears
        // with the first drag, so a plain click only clears the selection.
        addChildComponent (lasso);
        lasso.toFront (false);
        lasso.beginLasso (e, this);
    }
}

void QVSoundsMappingsEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Moving further than the allowed distance turns the press into a drag, which should not end
    // with a menu.
    if (touchAndHold.isTimerRunning() && e.getDistanceFromDragStart() > holdCancelDistance)
        touchAndHold.stopTimer();

    if (isLassoActive() && e.eventComponent == this && !e.mods.isRightButtonDown())
        lasso.dragLasso (e);
}

void QVSoundsMappingsEditor::mouseUp (const juce::MouseEvent& e)
{
    // Read before the timer is stopped, since the release needs to know whether the hold was still
    // waiting, that is, neither cancelled by movement nor ended otherwise.
    const auto heldTimerWasRunning = touchAndHold.isTimerRunning();
    touchAndHold.stopTimer();

    // A JUCE mouse-up still reports the button that was let go, so this recognises the end of a
    // right press.
    if (e.mods.isRightButtonDown())
    {
        if (layer != nullptr && !e.mouseWasDraggedSinceMouseDown() && heldTimerWasRunning)
            showSoundPopup (e);
        return;
    }

    if (isLassoActive())
    {
        lasso.endLasso();
        removeChildComponent (&lasso);
    }
}

// Follows the chain of parents and answers false at the first hidden one. The topmost component
// has no parent and is not tested itself.
bool QVSoundsMappingsEditor::isVisibleInItsWindow() const
{
    // A hidden page tells its children nothing, so a hold ending while one is hidden looks here.
    for (const juce::Component* c = this; c != nullptr && c->getParentComponent() != nullptr;
         c = c->getParentComponent())
        if (!c->isVisible())
            return false;

    return true;
}

// A hold that has begun must not open a menu over an editor that is no longer on screen.
// parentHierarchyChanged does the same for an editor taken out of its window.
void QVSoundsMappingsEditor::visibilityChanged()
{
    if (!isShowing())
        touchAndHold.stopTimer();
}

void QVSoundsMappingsEditor::parentHierarchyChanged()
{
    if (!isShowing())
        touchAndHold.stopTimer();
}

// Called by the lasso as it is dragged. The result array is left empty: the boxes go straight into
// the layer's selection, and this method takes none out again, so a box once touched stays
// selected when the lasso shrinks.
void QVSoundsMappingsEditor::findLassoItemsInArea (juce::Array<QVSoundMappedComponent*>&,
                                                   const juce::Rectangle<int>& area)
{
    if (layer == nullptr || area.isEmpty())
        return;

    auto& operations = layer->getSoundListOperations();
    std::vector<QVSoundMappedComponent*> touched;

    for (auto& box : boxes)
        if (box->isVisible() && !box->getBounds().isEmpty() && box->getBounds().intersects (area) &&
            !operations.isSelected (&box->getSound()))
            touched.push_back (box.get());

    // The boxes were gathered first, so the walk over the list is finished before a change of
    // selection can call back into this editor.
    for (auto* box : touched)
        if (operations.addToSelection (&box->getSound()))
            box->repaint();
}

//==============================================================================
void QVSoundsMappingsEditor::showSoundPopup (const juce::MouseEvent& e)
{
    const auto onBox = e.eventComponent != nullptr && e.eventComponent->getComponentID() == "SoundMappedBox";
    openSoundMenu (e.getEventRelativeTo (this).position, onBox);
}

// Both routes to the menu meet here, and menuShowing keeps a second one from opening over the
// first. The key under the position is noted now, because it is where samples chosen through this
// menu will be placed.
void QVSoundsMappingsEditor::openSoundMenu (juce::Point<float> position, bool onBox)
{
    if (layer == nullptr || menuShowing)
        return;

    targetKey = getNoteAtPosition (position);
    soundMenu.clear();

    if (onBox)
    {
        soundMenu.addItem (duplicateItem, "DUPLICATE");
        soundMenu.addItem (removeItem, "REMOVE");
    }
    else
    {
        soundMenu.addItem (importSamplesItem, "IMPORT SAMPLES...");
    }

    // Cleared again in handleSoundPopupResult, which also runs when the menu is dismissed without
    // a choice.
    menuShowing = true;
    launchSoundMenu (position.toInt());
}

void QVSoundsMappingsEditor::launchSoundMenu (juce::Point<int> position)
{
    // The menu is shown inside this editor, but its target is given in screen coordinates: a
    // square of one pixel at the press.
    const auto options = juce::PopupMenu::Options().withParentComponent (this).withTargetScreenArea (
        localAreaToGlobal (juce::Rectangle<int> (position, position + juce::Point<int> (1, 1))));

    soundMenu.showMenuAsync (options,
                             [safe = juce::Component::SafePointer<QVSoundsMappingsEditor> (this)] (int result)
                             {
                                 if (safe != nullptr)
                                     safe->handleSoundPopupResult (result);
                             });
}

void QVSoundsMappingsEditor::handleSoundPopupResult (int result)
{
    // Cleared before the layer is tested: if the layer went while the menu was open, returning
    // first would keep every later menu from opening.
    menuShowing = false;

    if (layer == nullptr)
        return;

    switch (result)
    {
        case importSamplesItem:
        {
            const SampleChooserRequest request{ "PLEASE SELECT SOUNDS...",
                                                QVSampleChooser::startFolder (
                                                    manager.getEditorState().getSampleFolder(),
                                                    juce::File::getSpecialLocation (
                                                        juce::File::userDesktopDirectory)),
                                                manager.getFormatManager().getWildcardForAllFormats() };

            // The answer may come after a preset load replaced the layer, or after another was bound.
            launchSampleChooser (request,
                                 [safe = juce::Component::SafePointer<QVSoundsMappingsEditor> (this),
                                  askedBinding = binding] (const juce::Array<juce::URL>& results)
                                 {
                                     if (safe != nullptr && safe->binding == askedBinding)
                                         safe->importChosenFiles (results);
                                 });
            break;
        }

        case duplicateItem:
            duplicateSelectedSounds();
            break;

        case removeItem:
            soundRemover.askToRemoveSelectedSounds();
            break;

        default:
            break;
    }
}

void QVSoundsMappingsEditor::launchSampleChooser (const SampleChooserRequest& request,
                                                  std::function<void (const juce::Array<juce::URL>&)> done)
{
    // launch returns before the user has answered, so the chooser is held in a member. Opening
    // another one destroys the one before it.
    fileChooser = std::make_unique<QVSampleChooser> (request.title, request.folder, request.patterns, true);
    fileChooser->launch (std::move (done));
}

// Copies the selected sounds into the current round-robin layer and leaves the copies selected in
// place of the originals.
void QVSoundsMappingsEditor::duplicateSelectedSounds()
{
    if (layer == nullptr)
        return;

    QVUndoHistory::forComponent (this).push();

    auto& operations = layer->getSoundListOperations();
    std::vector<QVSamplerSound*> originals;
    // The originals are collected before anything is added, so neither the new sounds nor a change
    // of selection can disturb the walk.
    operations.forEachSelected ([&originals] (QVSamplerSound* sound) { originals.push_back (sound); });

    std::vector<QVSamplerSound*> copies;
    const auto roundRobinLayer = layer->getCurrentRoundRobinLayer();

    for (auto* original : originals)
    {
        QVSamplerSound::soundDescription description;
        QVSamplerSound::readSettingsFromBase64 (original->toBase64(), description);

        // The settings travel through the sound's own text form, while the samples are added from
        // the original one at a time with their location, file and tempo.
        for (int i = 0; i < original->getNumSamples(); ++i)
        {
            const auto& sample = original->getSample (i);
            description.samples.push_back ({ sample.location, sample.file, sample.bpm.load() });
        }

        // Overrides the layer read from the original, so the copies belong to the round-robin
        // layer that updateView shows.
        description.roundRobinLayer = roundRobinLayer;

        // A sound that could not be added is left out and the others go on; with no copies at all
        // the selection stays as it was.
        if (auto* copy = layer->addSound (description, original->getRoundRobinMode(), roundRobinLayer, true))
        {
            copy->setSelectedSample (original->getSelectedSample());
            copy->setZoomLeft (original->getZoomLeft());
            copy->setZoomRight (original->getZoomRight());
            copy->updateThumbnail();
            copies.push_back (copy);
        }
    }

    if (copies.empty())
        return;

    // Sent once after all copies are in. It brings this editor to updateView, so the copies have
    // their boxes before they are selected below.
    layer->getListeners().call (&QVLayer::Listener::layerSoundsChanged);

    operations.selectOnly (copies.front());

    for (size_t i = 1; i < copies.size(); ++i)
        operations.addToSelection (copies[i]);
}

//==============================================================================
void QVSoundsMappingsEditor::zoomIn()
{
    // Takes one key off both ends, but only while more than 24 keys lie between the new ends: 36
    // to 63 becomes 37 to 62, whereas 36 to 62 would leave 24 and stays as it is.
    if (layer == nullptr)
        return;

    const auto low = juce::jlimit (0, 126, layer->getMappingRangeLow() + 1);
    const auto high = juce::jlimit (1, 127, layer->getMappingRangeHigh() - 1);

    if (high - low > 24)
    {
        layer->setMappingRangeLow (low);
        layer->setMappingRangeHigh (high);
    }
}

void QVSoundsMappingsEditor::zoomOut()
{
    if (layer == nullptr)
        return;

    // Worked out before the low end is set, so both new ends come from the same old range. An end
    // at its limit stays there while the other moves on: 0 to 100 becomes 0 to 101.
    const auto high = juce::jlimit (1, 127, layer->getMappingRangeHigh() + 1);
    layer->setMappingRangeLow (juce::jlimit (0, 126, layer->getMappingRangeLow() - 1));
    layer->setMappingRangeHigh (high);
}

void QVSoundsMappingsEditor::previewClicked()
{
    if (layer == nullptr)
        return;

    auto& renderer = layer->getRenderer();
    auto* first = layer->getSoundListOperations().getFirstSelected();

    // With nothing selected there is no sound to play, so switching the button on then stops any
    // preview just as switching it off does.
    if (previewButton.getToggleState() && first != nullptr)
        renderer.startPreview (first);
    else
        renderer.stopPreview();
}

//==============================================================================
// Listeners
void QVSoundsMappingsEditor::layerParametersChanged()
{
    updateView();
}

void QVSoundsMappingsEditor::layerSoundsChanged()
{
    // The remover hears of the change before the boxes are rebuilt.
    soundRemover.layerSoundsChanged();
    updateView();
}

void QVSoundsMappingsEditor::selectionChanged()
{
    updateSelection();
    repaint();
}

void QVSoundsMappingsEditor::soundsChanged()
{
    updateView();
}

// The same sounds with new key or velocity ranges: the boxes are only placed again, so no rebuild
// is needed.
void QVSoundsMappingsEditor::mappingChanged()
{
    resized();
    repaint();
}

void QVSoundsMappingsEditor::minChanged (QVScrollAndRangeBar* bar, float x)
{
    if (bar == &rangeBar && layer != nullptr)
        layer->setMappingRangeLow (barToKey (x));
}

void QVSoundsMappingsEditor::maxChanged (QVScrollAndRangeBar* bar, float x)
{
    if (bar == &rangeBar && layer != nullptr)
        layer->setMappingRangeHigh (barToKey (x));
}

void QVSoundsMappingsEditor::rangeChanged (QVScrollAndRangeBar* bar, float newMin, float newMax)
{
    if (bar != &rangeBar || layer == nullptr)
        return;

    layer->setMappingRangeLow (barToKey (newMin));

    // Setting the low end can set off listeners that unbind this editor, so the layer is tested
    // again before the high end is set.
    if (layer != nullptr)
        layer->setMappingRangeHigh (barToKey (newMax));
}

void QVSoundsMappingsEditor::groupNameChanged (const juce::String&)
{
    updateView();
}

//==============================================================================
// Import
bool QVSoundsMappingsEditor::isAudioFileName (const juce::String& path, const juce::String& wildcards)
{
    // The extension includes its dot, as does a pattern once its star is taken off: for Kick.WAV,
    // the pattern *.wav leaves .wav, which matches because case is ignored. A name without an
    // extension is refused.
    const auto extension = juce::File (path).getFileExtension();

    if (extension.isEmpty())
        return false;

    for (auto pattern : juce::StringArray::fromTokens (wildcards, ";,", {}))
    {
        pattern = pattern.trim();
        if (pattern.startsWithChar ('*') && pattern.substring (1).equalsIgnoreCase (extension))
            return true;
    }

    return false;
}

bool QVSoundsMappingsEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (layer == nullptr || files.isEmpty())
        return false;

    // The first path decides.
    if (juce::File (files[0]).isDirectory())
        return files.size() == 1;

    return isAudioFileName (files[0], manager.getFormatManager().getWildcardForAllFormats());
}

void QVSoundsMappingsEditor::fileDragEnter (const juce::StringArray& files, int, int)
{
    // The count doubles as the sign that a drag is under way: paint draws the preview and
    // filesDropped accepts a drop only while it is above zero.
    draggedFileCount = files.size();
    resized();
    repaint();
}

void QVSoundsMappingsEditor::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    // Outside the map zone this stays 0, the setting for a stack by velocity.
    keysPerSample = 0;

    const auto zoneWidth = truncatedPercentOf (w, 82.04f);
    const auto zoneLeft = (getWidth() - zoneWidth) / 2;
    const auto mapPixels = truncatedPercentOf (h, 56.4f);
    const auto top = (getHeight() - mapPixels) / 2 - truncatedPercentOf (h, 6.7f);
    const auto bottom = top + mapPixels;

    // The height of the mouse picks one of 14 bands, from 0 at the bottom to 13 at the top. With
    // top 100 and bottom 240, y 239 gives 0, y 170 gives 14 * 70 / 140 = 7, and y 100 gives 14,
    // which is held at 13. Multiplying before the integer division is what keeps the bands apart.
    if (zoneLeft <= x && x < zoneLeft + zoneWidth && top <= y && y < bottom && top != bottom)
        keysPerSample = juce::jlimit (0, 13, 14 * (y - bottom) / (top - bottom));

    dropKey = getNoteAtPosition ((float)x, (float)y);
    repaint();
}

void QVSoundsMappingsEditor::fileDragExit (const juce::StringArray&)
{
    dropKey = -1;
    draggedFileCount = 0;
    repaint();
}

void QVSoundsMappingsEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (draggedFileCount == 0)
        return;

    // The key comes from the drop point itself, while the number of keys per file is still that of
    // the last fileDragMove.
    targetKey = getNoteAtPosition ((float)x, (float)y);

    filesToImport.clear();
    for (const auto& path : files)
        filesToImport.emplace_back (path);

    importFiles (filesToImport);
    draggedFileCount = 0;
    dropKey = -1;
    repaint();
}

void QVSoundsMappingsEditor::importChosenFiles (const juce::Array<juce::URL>& results)
{
    if (layer == nullptr)
        return;

    filesToImport.clear();
    for (const auto& url : results)
        filesToImport.emplace_back (url, url.isLocalFile() ? url.getLocalFile() : juce::File());

    // Chosen files have no mouse height to read, so they take one key each, going up from the key
    // where the menu was opened.
    keysPerSample = 1;
    importFiles (filesToImport);
}

// Splits the velocities into adjoining slices. For three files the step is 42.33, which gives 0 to
// 41, 42 to 83 and 84 to 127; the last slice is set to end at 127 so that rounding leaves nothing
// over. With more files than velocities a slice could end below its start, so the end is raised to
// the start.
std::pair<int, int> QVSoundsMappingsEditor::getVelocitySlice (int index, int count)
{
    const auto step = 127.0 / (double)juce::jmax (1, count);
    const auto low = (int)((double)index * step);
    const auto high = index == count - 1 ? 127 : (int)((double)(index + 1) * step) - 1;
    return { low, juce::jmax (low, high) };
}

// Adds the files as sounds from targetKey upward, or stacked on that key by velocity. The list is
// taken by value, so reversing it leaves the caller's list alone.
void QVSoundsMappingsEditor::importFiles (std::vector<kiln::File> files)
{
    if (files.empty() || layer == nullptr)
        return;

    // Kept for comparison after each added sound: a listener could bind another layer, and then
    // testing for null alone would let the rest of the files go into it.
    const auto boundTo = binding;
    importKey = targetKey;
    auto k = keysPerSample;

    // In the top band the first file gets the highest velocities instead of the lowest. After the
    // reversal 13 is treated like 0.
    if (k == 13)
        std::reverse (files.begin(), files.end());

    if (k == 0 || k == 13)
        k = 0;

    // Skipped files are counted too: when stacking, such a file leaves its velocity slice empty,
    // but side by side it uses up no key.
    const auto count = (int)files.size();
    juce::StringArray unreadable;

    for (int i = 0; i < count; ++i)
    {
        const auto& location = files[(size_t)i];
        const auto file = location.getLocalFile();

        if (!file.existsAsFile())
        {
            // A folder in the list is passed over quietly; a file that has gone is reported.
            if (file != juce::File() && !file.isDirectory())
                unreadable.add (file.getFullPathName());
            continue;
        }

        // A key of -1 means the position was on no column, so nothing is imported. Past key 127
        // the rest of the list is dropped: from key 120 with 3 keys each, files land on 120, 123
        // and 126, and 129 ends the loop.
        if (importKey < 0 || importKey > 127)
            break;

        QVSamplerSound::soundDescription description;
        description.samples.push_back ({ location, file, 0 });
        description.rootNote = importKey;
        description.baseKey = importKey;
        // The second number is the key where the next file starts: with k 3 from key 60 the ranges
        // are 60 to 63, then 63 to 66. When stacking, both numbers are the same key.
        description.keyRange = { importKey, juce::jmax (importKey, importKey + k) };
        description.repitchMode = QVRepitchMode::repitching;
        description.formantMode = QVFormantMode::off;
        description.tempoSync = false;
        description.speedFactor = 1.0;
        description.loopPositionSync = false;

        // The import menu starts its chooser from this folder the next time.
        manager.getEditorState().setSampleFolder (file.getParentDirectory());

        if (k == 0)
            std::tie (description.velocityMin, description.velocityMax) = getVelocitySlice (i, count);

        if (!addImportedSound (description, i, count))
            unreadable.add (file.getFullPathName());

        // A listener may have unbound this editor.
        if (layer == nullptr || binding != boundTo)
            break;

        // Does nothing when stacking, as k is 0 there and every file stays on the same key.
        importKey += k;
    }

    // All failed files are reported in one message. It goes through the manager, so it still
    // appears when the loop ended because the layer was unbound.
    if (!unreadable.isEmpty())
        manager.getPopupController().addPopupMessage (QVPopupType::missingSamples,
                                                      unreadable.joinIntoString ("\r\n"), {}, nullptr);
}

// Needs a bound layer, which importFiles makes sure of before each call. Listeners are told after
// each file, even a failed one, and may unbind this editor, so afterwards the sound's pointer is
// only compared with null and the layer is not touched again.
bool QVSoundsMappingsEditor::addImportedSound (const QVSamplerSound::soundDescription& description, int, int)
{
    auto* sound = layer->addSound (description, 0, layer->getCurrentRoundRobinLayer(), true);
    layer->getListeners().call (&QVLayer::Listener::layerSoundsChanged);
    return sound != nullptr;
}
