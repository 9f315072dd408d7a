/*
 * Draws one preset row and turns its mouse, touch and button input into selection, drags, renames
 * and library calls. The closed row height is the unit for nearly all sizes in paint and resized.
 * A press goes through mouseDown, then either the hold timer or mouseDrag may start a drag, and
 * mouseUp ends it; the list's isDraggingPresets flag is shared by all rows, so one drag runs at a
 * time. Library changes come back through the listener methods. A list rebuild can delete this
 * component, so delayed work holds the list and a preset id instead of this.
 */
#include "controls/QVCursors.h"
#include "browser/QVPresetComponent.h"

#include "browser/QVGroupButton.h"
#include "browser/QVSoundTags.h"
#include "controls/QVFileNameFilter.h"
#include "kiln/Percent.h"
#include "kiln/ViewportDragScroller.h"
#include "library/QVBrowsingState.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::truncatedPercentOf;

namespace
{
const juce::Colour bandColour (37, 37, 47);
const juce::Colour listColour (28, 28, 35);
const juce::Colour loadedColour (246, 76, 112);
const juce::Colour editorHighlight (76, 76, 76);
// A press held this long without moving far starts a drag.
constexpr int holdToDragMs = 500;

// An image button with no body and no pressed look: only its image changes.
std::unique_ptr<QVDrawableButton> makeImageButton (const char* normal, const char* down, const char* on,
                                                   int inset)
{
    auto button = std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack);
    button->drawBody = false;
    button->ignoreDownState = true;
    button->imageInset = inset;

    // down and on may be null for a button without that picture, and a null name is not looked up.
    auto* normalImage = QVImages::getDrawable (normal);
    auto* downImage = down != nullptr ? QVImages::getDrawable (down) : nullptr;
    auto* onImage = on != nullptr ? QVImages::getDrawable (on) : nullptr;
    button->setImages (normalImage, nullptr, downImage, nullptr, onImage, nullptr, onImage);
    return button;
}
} // namespace

//==============================================================================
QVPresetList::PresetItem::PresetComponent::PresetComponent (PresetItem& i)
    : item (i), libraryManager (i.libraryManager), itemRef (&i)
{
    setMouseCursor (QVCursors::draggingHand());

    // Controls on the row take the colour of the other kind of row, so they stand out on shaded
    // and plain rows alike.
    const auto band = item.shaded ? bandColour : listColour;
    const auto opposite = item.shaded ? listColour : bandColour;

    previewButton = makeImageButton ("play_inactive", "play_active", nullptr, 24);
    previewButton->setComponentID ("PREVIEW");
    // The preview follows the press: mouse down passes this row's preset, mouse up passes an empty
    // id.
    previewButton->onMouseDown = [this] (const juce::MouseEvent&)
    { libraryManager.previewPreset (item.presetId, -1); };
    previewButton->onMouseUp = [this] (const juce::MouseEvent&) { libraryManager.previewPreset ({}, -1); };
    addAndMakeVisible (*previewButton);

    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->setJustification (juce::Justification::centredLeft);
    nameEditor->setColour (juce::TextEditor::backgroundColourId, opposite);
    nameEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    nameEditor->setColour (juce::TextEditor::highlightColourId, editorHighlight);
    // The editor takes ownership of the filter because of the true argument.
    nameEditor->setInputFilter (new QVFileNameFilter (" -_()"), true);
    nameEditor->onReturnKey = [this] { commitRename(); };
    nameEditor->onEscapeKey = [this] { cancelRename(); };
    // Clicking elsewhere keeps the typed name, as Return does; Escape drops it.
    nameEditor->onFocusLost = [this]
    {
        if (nameEditor->isVisible())
            commitRename();
    };
    // Added hidden; startRenaming shows it.
    addChildComponent (*nameEditor);

    editButton = makeImageButton ("edit_inactive", "edit_active", nullptr, 35);
    editButton->onClick = [this] { startRenaming(); };
    addAndMakeVisible (*editButton);

    favoriteButton = makeImageButton ("fav_off", nullptr, "fav_on", 36);
    // The button flips its state before onClick, so applyFavorite reads the new value.
    favoriteButton->setClickingTogglesState (true);
    favoriteButton->setToggleState (item.isFavorite, juce::dontSendNotification);
    favoriteButton->onClick = [this] { applyFavorite(); };
    addAndMakeVisible (*favoriteButton);

    expandButton = makeImageButton ("pointer_down_off", nullptr, "pointer_up_off", 40);
    expandButton->setClickingTogglesState (true);
    expandButton->setTriggeredOnMouseDown (true);
    expandButton->setToggleState (item.isOpen(), juce::dontSendNotification);
    // The row is selected first, then opened or closed to match the arrow's new state.
    expandButton->onClick = [this]
    {
        selectRow();
        item.setOpen (expandButton->getToggleState());
    };
    addAndMakeVisible (*expandButton);

    for (int slot = 0; slot < 3; ++slot)
    {
        auto& button = tagButtons[(size_t)slot];
        button = std::make_unique<QVTextButton> (band);
        button->bodyColour = opposite;
        button->insetX = 0.0f;
        button->insetY = 0.0f;
        button->cornerSize = 20.0f;
        button->setWantsKeyboardFocus (false);
        // A placeholder until showTags fills in the labels of the open preset.
        button->setButtonText ("-");
        button->onClick = [this, slot] { openTagPicker (slot); };
        addAndMakeVisible (*button);
    }

    trashButton = makeImageButton ("trash_off", "trash_on", nullptr, 36);
    trashButton->onClick = [this] { item.list.askToDeletePreset (item.presetId); };
    addAndMakeVisible (*trashButton);

    for (int layer = 0; layer < 4; ++layer)
    {
        auto& button = groupButtons[(size_t)layer];
        button = std::make_unique<GroupButton> (item, (std::uint8_t)layer);
        addAndMakeVisible (*button);
    }

    // A component made for a row that is already open has missed openPresetChanged, so it fetches
    // the tags itself.
    if (item.isOpen())
        openPresetChanged (item.presetId);

    // The row can also be opened or closed by other means than the arrow; this keeps the arrow
    // right without running its onClick.
    item.onOpennessChanged = [this] (bool open)
    { expandButton->setToggleState (open, juce::dontSendNotification); };

    libraryManager.addListener (this);
}

QVPresetList::PresetItem::PresetComponent::~PresetComponent()
{
    libraryManager.removeListener (this);

    // The row may be gone before its component, so it is reached through itemRef. A drag flag left
    // set would make mouseDown on the remaining rows return early.
    if (auto* row = itemRef.get())
    {
        row->onOpennessChanged = nullptr;

        // Deleted before its drag ended: no mouse-up will come to end it.
        if (startedDrag)
            row->list.isDraggingPresets = false;
    }
}

int QVPresetList::PresetItem::PresetComponent::getClosedHeight() const
{
    return item.list.getRowPixelHeight (closedHeight);
}

//==============================================================================
void QVPresetList::PresetItem::PresetComponent::paint (juce::Graphics& g)
{
    const auto r = getClosedHeight();
    const auto s = item.list.getViewport()->getScrollBarThickness();
    const auto w = getWidth();

    // The band uses the full height, so it also backs the open part, and it stops short of the
    // scroll bar.
    if (item.shaded)
    {
        const auto left = (float)w * 1.5f / 100.0f;
        g.setColour (bandColour);
        g.fillRoundedRectangle (left, 0.0f, juce::jmax (0.0f, (float)(w - s) - left), (float)getHeight(),
                                0.15f * (float)r);
    }

    // The selection dot sits just left of the rename pencil; a name ends a dot's width before it,
    // shortened to the room left there.
    const auto edit = editButton->getBounds().toFloat();
    const auto d = edit.getHeight() * 10.0f / 100.0f;
    // With r = 60, w = 600 and the pencil at x = 328, d is 6: the name may run to 328 - 12 = 316,
    // and starting at 2 * r = 120 it gets 196 pixels. jmax keeps a narrow row from giving a
    // negative width.
    const auto nameWidth = juce::jmax (0, juce::jmin ((int)(edit.getX() - 2.0f * d), w - 2 * r) - 2 * r);
    const auto font = QVFonts::getSemiBoldFont (0.27f * (float)r, 0.1f);
    g.setColour (item.isLoaded ? loadedColour : juce::Colours::white);
    g.setFont (font);
    g.drawText (QVFonts::shortenToWidth (getShownName (item.displayName), font, (float)nameWidth), 2 * r, 0,
                nameWidth, r, juce::Justification::centredLeft, false);

    if (item.isSelected())
    {
        g.setColour (juce::Colours::white);
        // In the same example the dot covers x 322 to 328, leaving 6 pixels after the name.
        g.fillEllipse (edit.getX() - d, edit.getCentreY() - d / 2.0f, d, d);
    }
}

void QVPresetList::PresetItem::PresetComponent::resized()
{
    const auto r = getClosedHeight();
    // The extra height of an open row comes from the two row constants, not from the component's
    // present height.
    const auto x = item.list.getRowPixelHeight (openHeight - closedHeight);
    const auto w = getWidth();
    const auto s = item.list.getViewport()->getScrollBarThickness();
    const auto bandHeight = juce::jmin (r, getHeight());
    const auto usable = juce::jmax (0, w - truncatedPercentOf ((float)w, 1.4f) - s);

    juce::Rectangle<int> band (0, 0, usable, bandHeight);
    const auto left = band.removeFromLeft (juce::jmin (usable, 2 * r));
    const auto previewX = juce::roundToInt (0.2f * (float)r);
    previewButton->setBounds (previewX, 0, juce::jmax (0, left.getWidth() - previewX), bandHeight);

    // Each call cuts its piece off the right end of what is left, so the order here is the order
    // from right to left: arrow, favourite, trash, pencil.
    expandButton->setBounds (band.removeFromRight (r));
    favoriteButton->setBounds (band.removeFromRight (r));
    trashButton->setBounds (band.removeFromRight (r));
    editButton->setBounds (band.removeFromRight (juce::roundToInt (1.2f * (float)r)));

    // The editor covers the name and is 0.4 * r high: with r = 60, 18 pixels are left above and
    // below, which gives 24.
    const auto editorInsetY = juce::roundToInt (0.3f * (float)r);
    const auto editorLeft = previewButton->getRight();
    const auto editorRight = editButton->getX() - juce::roundToInt (0.2f * (float)r);
    nameEditor->setBounds (editorLeft, editorInsetY, juce::jmax (0, editorRight - editorLeft),
                           juce::jmax (0, bandHeight - 2 * editorInsetY));
    const auto font = QVFonts::getSemiBoldFont (0.27f * (float)r, 0.1f);
    // setFont affects text added later; the text already in the editor needs the second call.
    nameEditor->setFont (font);
    nameEditor->applyFontToAllText (font);

    // The open part: zero high while the row is closed, as the row clips it.
    const auto grown = juce::jmin (juce::jmax (0, x), r);
    // The tag row is centred in the first stretch below the closed row. With r = 60 and x = 300,
    // grown is 60 and open is 360; a tag height of 37 puts tagY at 60 + 23 / 2 = 71.
    const auto open = juce::jmax (0, x + r);
    const auto tagHeight = truncatedPercentOf ((float)open, 10.5f);
    const auto margin = truncatedPercentOf ((float)w, 7.5f);
    const auto tagWidth = truncatedPercentOf ((float)w, 27.1f);
    const auto inner = juce::jmax (0, w - 2 * margin);
    const auto tagY = r + (grown - tagHeight) / 2;

    // Left, centre and right of the inner width. With margin 45, inner 510 and tagWidth 162 they
    // start at 45, 219 and 393, 12 pixels apart.
    tagButtons[0]->setBounds (margin, tagY, tagWidth, tagHeight);
    tagButtons[1]->setBounds (margin + (inner - tagWidth) / 2, tagY, tagWidth, tagHeight);
    tagButtons[2]->setBounds (margin + inner - tagWidth, tagY, tagWidth, tagHeight);

    // With open = 360 the gap is 3, so the layer buttons start at 60 + 60 + 3 = 123. Their height
    // is 300 - 3 - 60 = 237 less 1080 / 100 = 10, so 227, which ends 10 pixels above the row's
    // bottom.
    const auto gap = open / 100;
    const auto groupsTop = r + grown + gap;
    const auto groupsHeight = juce::jmax (0, juce::jmax (0, x - gap - grown) - 3 * open / 100);
    const auto buttonHeight = truncatedPercentOf ((float)groupsHeight, 25.0f);
    juce::Rectangle<int> groups (margin, groupsTop, inner, groupsHeight);

    for (auto& button : groupButtons)
        button->setBounds (groups.removeFromTop (buttonHeight));
}

//==============================================================================
void QVPresetList::PresetItem::PresetComponent::selectRow()
{
    // The second argument deselects the other rows.
    item.setSelected (true, true);
}

void QVPresetList::PresetItem::PresetComponent::mouseDown (const juce::MouseEvent& e)
{
    auto& list = item.list;

    // Further fingers are ignored, and so is a press while a drag is running.
    if (e.source.getIndex() != 0 || list.isDraggingPresets)
        return;

    // A press on a selected row leaves the selection alone, so that several rows can be dragged
    // together; mouseUp narrows it if no drag came.
    if (!item.isSelected())
    {
        const auto shift = e.mods.isShiftDown();
        const auto control = e.mods.isCommandDown();

        if (shift && list.getNumSelectedItems() > 0)
        {
            int first = -1;

            for (int i = 0; i < list.getNumRows() && first < 0; ++i)
                if (list.getRow (i)->isSelected())
                    first = i;

            // The range runs from the topmost selected row to this one, leaving out that row as it
            // is already selected. With first = 2 and here = 5 it adds 3 to 5; with first = 4 and
            // here = 1 it adds 1 to 3.
            const auto here = item.getIndexInParent();
            const auto from = here > first ? first + 1 : here;
            const auto to = here > first ? here : first - 1;

            for (int i = from; i <= to; ++i)
                list.getRow (i)->setSelected (true, false);
        }

        // Shift and command add to the selection; a plain press replaces it.
        item.setSelected (true, !(shift || control));
    }

    if (e.source.isTouch())
    {
        // A touch may turn out to be a scroll, so the scroller gets it first. The event is kept to
        // end that scroll if a drag takes over.
        list.dragScroller->beginDrag();
        touchPress.emplace (e);
    }

    // Kept in screen coordinates, as the row itself can move under the finger while the list
    // scrolls.
    pressScreenPosition = e.getScreenPosition().toFloat();
    startTimer (holdToDragMs);
}

void QVPresetList::PresetItem::PresetComponent::timerCallback()
{
    // One shot for each press.
    stopTimer();

    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    const auto limit = (float)item.list.getWidth() * 10.0f / 100.0f;

    // The pointer must still be down and within a tenth of the list's width from the press, 40
    // pixels for a list of 400. A finger that went further is scrolling.
    if (source.isDragging() && source.getScreenPosition().getDistanceFrom (pressScreenPosition) < limit)
        startDraggingSelection (getLocalPoint (nullptr, source.getScreenPosition()).roundToInt(), &source);
}

void QVPresetList::PresetItem::PresetComponent::mouseDrag (const juce::MouseEvent& e)
{
    // A moving finger scrolls the list, so touch starts a drag through the timer and not from
    // here.
    if (e.source.getIndex() != 0 || item.list.isDraggingPresets || e.source.isTouch())
        return;

    // A mouse need not wait for the timer once it has moved more than a tenth of the list's width.
    if (e.getDistanceFromDragStart() > (int)((double)item.list.getWidth() * 10.0 / 100.0))
        startDraggingSelection (e.getPosition(), &e.source);
}

void QVPresetList::PresetItem::PresetComponent::startDraggingSelection (juce::Point<int> mousePosition,
                                                                        const juce::MouseInputSource* source)
{
    auto& list = item.list;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    const auto ids = list.getSelectedPresetIds();

    // Without a container above this component or a selected preset there is nothing to drag, and
    // the gesture goes on as it was.
    if (container == nullptr || ids.isEmpty())
        return;

    // The drag takes the gesture over from the list's scrolling.
    if (touchPress.has_value())
    {
        list.dragScroller->mouseUp (*touchPress);
        touchPress.reset();
    }

    // Negated so that the image hangs from this row's corner: grabbed at (30, 12), it is placed at
    // (-30, -12) from the mouse.
    const juce::Point<int> offset (-mousePosition.x, -mousePosition.y);
    container->startDragging (QVPresetList::createDragDescription (ids), this,
                              juce::ScaledImage (list.createDragImage (ids), 1.0), false, &offset, source);
    // mouseDrag can get here before the hold time is over, and the timer must not start a second
    // drag.
    stopTimer();

    // The container refuses a drag without a pressed mouse behind it.
    if (container->isDragAndDropActive())
    {
        list.isDraggingPresets = true;
        // Marks this component as the one that must clear the list's flag if it is deleted in
        // mid-drag.
        startedDrag = true;
    }
}

void QVPresetList::PresetItem::PresetComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;

    // A release before the hold time is a click, not a drag.
    stopTimer();
    touchPress.reset();
    auto& list = item.list;

    // The list's flag is tested, not startedDrag, and the list gets the drop point in screen
    // coordinates.
    if (list.isDraggingPresets)
    {
        startedDrag = false;
        list.endPresetDrag (e.getScreenPosition());
        return;
    }

    // A plain click on one of several selected rows ends with that row alone selected.
    if (list.getNumSelectedItems() >= 2 && !e.mods.isShiftDown() && !e.mods.isCommandDown())
        item.setSelected (true, true);
}

void QVPresetList::PresetItem::PresetComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    libraryManager.loadPreset (item.presetId);
}

//==============================================================================
void QVPresetList::PresetItem::PresetComponent::loadedPresetChanged (juce::String presetId)
{
    // The message reaches the component of each row, so the comparison also clears the mark on the
    // row loaded before.
    item.isLoaded = presetId == item.presetId;
    repaint();
}

void QVPresetList::PresetItem::PresetComponent::openPresetChanged (juce::String presetId)
{
    // The browsing state holds the tags of the open preset, so other rows must not show them.
    if (presetId != item.presetId)
        return;

    showTags (libraryManager.getBrowsing().getOpenPresetTags());

    for (auto& button : groupButtons)
        button->repaint();
}

void QVPresetList::PresetItem::PresetComponent::showTags (const QVLibraryManager::Tags& tags)
{
    for (size_t slot = 0; slot < tags.size(); ++slot)
        tagButtons[slot]->setButtonText (QVSoundTags::getLabel (tags[slot]));
}

void QVPresetList::PresetItem::PresetComponent::openTagPicker (int slot)
{
    auto& list = item.list;
    // The id is taken now and travels with the answer, so the tags go to this preset even if
    // another is opened while the picker is up.
    const auto id = libraryManager.getBrowsing().getOpenPreset();

    if (!list.tagPicker || id.isEmpty())
        return;

    const auto tags = libraryManager.getBrowsing().getOpenPresetTags();

    list.tagPicker (
        tags[(size_t)slot],
        [safeList = juce::Component::SafePointer<QVPresetList> (&list), id, tags, slot] (std::uint8_t tag)
        {
            // Picking the tag the slot already has writes nothing.
            if (safeList == nullptr || tag == tags[(size_t)slot])
                return;

            // One slot changes and the others keep their values from when the picker opened: tags
            // 4, 7, 0 with slot 1 set to 9 become 4, 9, 0.
            auto changed = tags;
            changed[(size_t)slot] = tag;
            safeList->libraryManager.setTagsForPreset (id, changed);
        });
}

void QVPresetList::PresetItem::PresetComponent::applyFavorite()
{
    selectRow();
    const auto favourite = favoriteButton->getToggleState();
    // The row is updated at once, ahead of the posted library call.
    item.isFavorite = favourite;

    // Posted: the favourites change rebuilds the list, which deletes this component.
    juce::MessageManager::callAsync (
        [list = juce::Component::SafePointer<QVPresetList> (&item.list), id = item.presetId, favourite]
        {
            if (list != nullptr)
                list->libraryManager.setFavorite (id, favourite);
        });
}

//==============================================================================
std::optional<juce::String>
QVPresetList::PresetItem::PresetComponent::getRenamedId (const juce::String& presetId,
                                                         const juce::String& text)
{
    // A name of nothing but spaces counts as empty and gives no new id.
    const auto name = text.trim();

    if (name.isEmpty())
        return std::nullopt;

    juce::String prefix ("U");

    if (presetId.startsWith ("I"))
        prefix = presetId.containsChar ('/') ? presetId.upToLastOccurrenceOf ("/", true, false) : presetId;

    const auto renamed = prefix + name;

    // An unchanged name gives no id, so the library is not asked to rename a preset to itself.
    if (renamed == presetId)
        return std::nullopt;

    return renamed;
}

void QVPresetList::PresetItem::PresetComponent::startRenaming()
{
    selectRow();
    nameEditor->setText (item.displayName, juce::sendNotification);
    // commitRename does nothing until this is set. The editor must be visible before it can take
    // the keyboard focus.
    renaming = true;
    nameEditor->setVisible (true);
    nameEditor->toFront (false);
    nameEditor->grabKeyboardFocus();
    nameEditor->selectAll();
}

void QVPresetList::PresetItem::PresetComponent::commitRename()
{
    if (!renaming)
        return;

    // Cleared before the editor is hidden, because hiding it can take its focus away and call back
    // here; the second call then returns at once.
    renaming = false;
    nameEditor->setVisible (false);

    const auto renamed = getRenamedId (item.presetId, nameEditor->getText());

    // With no usable name, or when the library refuses the rename, the row keeps its old id and
    // name.
    if (!renamed.has_value() || !libraryManager.renamePreset (item.presetId, *renamed))
        return;

    // The row takes the new id at once, so the rebuild keeps it selected (and open).
    item.presetId = *renamed;
    item.displayName = QVLibraryManager::getPresetDisplayName (*renamed);
    // The loaded mark depends on the id, so it is worked out again for the new one.
    item.isLoaded = item.presetId == libraryManager.getBrowsing().getLoadedPreset();
    repaint();

    item.list.postRefresh (true);
}

void QVPresetList::PresetItem::PresetComponent::cancelRename()
{
    // Cleared first, so that losing the focus while being hidden does not commit the text.
    renaming = false;
    nameEditor->setVisible (false);
}
