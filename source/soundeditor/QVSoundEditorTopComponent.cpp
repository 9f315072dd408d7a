/*
 * Runs the header bar of the sound-editor page, where the group of the bound layer is named,
 * saved, loaded by file drop and undone. Clicks and key presses mostly become calls on the group
 * manager, and the manager's notices come back through the listener methods, which set the field
 * and the buttons to match. Naming is a mode: setNaming switches the name field between a click
 * area that opens the group menu and an editable text box. Group names carry a leading "G" in the
 * manager, which is added on the way in and cut off for display. A layer has to be bound before
 * saving or dropping does anything, and a counter of bindings lets a late popup answer notice that
 * the layer has changed.
 */
#include "soundeditor/QVSoundEditorTopComponent.h"

#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVUndoHistory.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "resources/QVResources.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

const juce::Colour QVSoundEditorTopComponent::pageColour{ 28, 28, 35 };
const juce::Colour QVSoundEditorTopComponent::bodyColour{ 37, 37, 47 };
const juce::Colour QVSoundEditorTopComponent::nameBoxColour{ 28, 29, 36 };
// Translucent because paint lays it over the finished page, whose name box has to stay visible
// during a drag.
const juce::Colour QVSoundEditorTopComponent::dropHighlightColour =
    juce::Colour (72, 79, 243).withAlpha (0.2f);

namespace
{
const juce::Colour buttonTextColour{ 147, 149, 170 };
const juce::Colour buttonOnColour{ 25, 85, 73 };
const juce::Colour buttonTextOnColour{ 77, 246, 155 };
// Both the menu icon and the click area over the name carry this component ID, so the two places
// that open the menu can be recognised as one.
const juce::String groupMenuArea = "GroupPopMenuArea";

// The pressed and switched-on bodies share one colour, so a press looks the same as an on state.
// The resting body matches the name box that paint draws.
std::unique_ptr<QVTextButton> makePill (const juce::String& text)
{
    auto button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
    button->setButtonText (text);
    button->insetX = 0.0f;
    button->insetY = 0.0f;
    button->cornerSize = 50.0f;
    button->bodyColour = QVSoundEditorTopComponent::nameBoxColour;
    button->bodyOnColour = buttonOnColour;
    button->bodyDownColour = buttonOnColour;
    button->textOnColour = buttonTextOnColour;
    return button;
}

std::unique_ptr<QVDrawableButton> makeIcon (const char* normal, const char* down, int inset)
{
    auto button = std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack);
    button->setImages (QVImages::getDrawable (normal), nullptr, QVImages::getDrawable (down));
    button->drawBody = false;
    button->imageInset = inset;
    return button;
}

// The comparison is case-sensitive, as String::endsWith is, so an extension in other capitals does
// not count as a group file.
bool isGroupFilePath (const juce::String& path)
{
    return path.endsWith (QVGroupManager::groupExtension);
}

bool isGroupArchivePath (const juce::String& path)
{
    return path.endsWith (QVGroupManager::archiveExtension);
}
} // namespace

QVSoundEditorTopComponent::QVSoundEditorTopComponent (QVManager& m)
    : manager (m), groups (m.getGroupManager())
{
    // Being opaque obliges paint to cover the whole area, which its first fillAll does, including
    // the corners cut from the rounded body.
    setOpaque (true);

    closeButton = makePill ("CLOSE");
    saveButton = makePill ("SAVE");
    saveAsButton = makePill ("SAVE AS...");
    cancelButton = makePill ("CANCEL");

    for (auto* button : { closeButton.get(), saveButton.get(), saveAsButton.get(), cancelButton.get() })
        addAndMakeVisible (*button);

    nameField = std::make_unique<juce::TextEditor>();
    nameField->setJustification (juce::Justification::centredLeft);
    // The field draws no background or outline of its own, since paint draws the box behind it.
    nameField->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameField->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField->setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    nameField->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameField->setColour (juce::TextEditor::highlightColourId, buttonTextColour);
    nameField->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    nameField->setTextToShowWhenEmpty ("CREATE OR LOAD A NEW GROUP...", buttonTextColour.withAlpha (0.5f));
    nameField->setReadOnly (true);
    nameField->setCaretVisible (false);
    nameField->setInterceptsMouseClicks (false, false);
    // Passing false keeps ownership of the filter here. It is a member, so it outlives the field,
    // which the destructor body deletes.
    nameField->setInputFilter (&nameFilter, false);
    nameField->setComponentID ("groupTextEditor");
    // triggerClick posts the click instead of running it at once, so the field has finished
    // handling the key before saving starts and may change its text or focus.
    nameField->onReturnKey = [this] { saveButton->triggerClick(); };
    nameField->onEscapeKey = [this] { cancelButton->triggerClick(); };
    addAndMakeVisible (*nameField);

    diceButton = makeIcon ("dice_off", "dice_on", 30);
    editButton = makeIcon ("edit_inactive", "edit_active", 30);
    undoButton = makeIcon ("undo_off", "undo_on", 32);
    redoButton = makeIcon ("redo_off", "redo_on", 32);

    undoButton->onClick = [this] { manager.getUndoHistory().undo(); };
    redoButton->onClick = [this] { manager.getUndoHistory().redo(); };
    saveButton->onClick = [this] { save(); };
    saveAsButton->onClick = [this] { saveAs(); };
    // The page does not hide itself; it only changes the shared editor state.
    closeButton->onClick = [this] { manager.getEditorState().setPanel (QVEditorPanelNone); };

    groupMenuButton = std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack);
    groupMenuButton->setImages (QVImages::getDrawable ("menu_off"), nullptr, nullptr, nullptr,
                                QVImages::getDrawable ("menu_on"));
    // The toggle state flips before onClick runs, so the handler reads the new state and passes it
    // on as show or hide.
    groupMenuButton->setClickingTogglesState (true);
    groupMenuButton->setToggleState (false, juce::dontSendNotification);
    groupMenuButton->setComponentID (groupMenuArea);
    groupMenuButton->drawBody = false;
    groupMenuButton->imageInset = 32;
    groupMenuButton->onClick = [this]
    { groups.setShowGroupPopupForSoundEditor (groupMenuButton->getToggleState()); };

    nameAreaButton = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
    nameAreaButton->setComponentID (groupMenuArea);
    // It covers the same bounds as the name field, so it has to stay in front to receive the click
    // that opens the menu.
    nameAreaButton->setAlwaysOnTop (true);
    nameAreaButton->drawBody = false;
    // Sending the notification makes the menu button's own onClick run, so both ways of opening
    // the menu share one path.
    nameAreaButton->onClick = [this] { groupMenuButton->setToggleState (true, juce::sendNotification); };

    // Only the manager's flag is changed here. The look of the bar changes in
    // editGroupNameActiveChanged.
    editButton->onClick = [this] { groups.setEditGroupNameActive (!groups.isEditGroupNameActive()); };

    // The field keeps the focus while the dice throws names into it.
    diceButton->setWantsKeyboardFocus (false);
    diceButton->setMouseClickGrabsKeyboardFocus (false);
    diceButton->onClick = [this] { nameField->setText (QVResources::getRandomPhrase(), false); };

    cancelButton->onClick = [this]
    {
        groups.clearSaveAsPending();
        groups.setEditGroupNameActiveFlag (false);
    };

    for (auto* button : { editButton.get(), groupMenuButton.get(), undoButton.get(), redoButton.get() })
        addAndMakeVisible (*button);

    // Added hidden, because the dice belongs to naming mode and setNaming shows it.
    addChildComponent (*diceButton);
    addAndMakeVisible (*nameAreaButton);
    setCancelActive (false);

    // Registered last, as the callbacks use controls that must all exist by then.
    groups.addListener (this);
}

QVSoundEditorTopComponent::~QVSoundEditorTopComponent()
{
    // Comes first, so that no notice from the manager can reach a control that is already deleted.
    groups.removeListener (this);
    layer = nullptr;

    editButton.reset();
    diceButton.reset();
    redoButton.reset();
    undoButton.reset();
    groupMenuButton.reset();
    nameAreaButton.reset();
    cancelButton.reset();
    closeButton.reset();
    nameField.reset();
    saveAsButton.reset();
    saveButton.reset();
}

//==============================================================================
void QVSoundEditorTopComponent::bind (QVLayer& newLayer)
{
    // Binding the same layer again keeps the count, so a question still open for it stays valid.
    // Another layer raises it: a question asked at 3 is dropped once the count is 4.
    if (layer != &newLayer)
        ++binding;

    layer = &newLayer;
}

void QVSoundEditorTopComponent::unbind()
{
    // Counts only when a layer was bound, so repeated calls change nothing. Unbinding and binding
    // the same layer raises the count twice, which also drops an open question.
    if (layer != nullptr)
        ++binding;

    layer = nullptr;
}

// Falls back to 0 without a layer, which looks like a real index, so callers check for a layer
// before they act on it.
std::uint8_t QVSoundEditorTopComponent::getLayerIndex() const
{
    return (std::uint8_t)juce::jlimit (0, QVGroupManager::numLayers - 1,
                                       layer != nullptr ? layer->getIndex() : 0);
}

void QVSoundEditorTopComponent::refresh()
{
    // Edit mode and the menu are closed in the manager first, then in the controls. The name is
    // read last, and is left alone while a new group is being created.
    groups.setEditGroupNameActive (false);
    groups.setShowGroupPopupForSoundEditor (false);
    createGroupActiveChanged (false);
    setCancelActive (groups.isEditGroupNameActive());

    if (!groups.isCreateGroupActive() && layer != nullptr)
        groupNameChanged (groups.getGroupName (layer->getIndex()));
}

// Surrounding spaces are dropped, so " Pad " becomes "Pad" and is saved as "GPad", while a field
// of spaces counts as empty.
juce::String QVSoundEditorTopComponent::getTypedName() const
{
    return nameField->getText().trim();
}

//==============================================================================
void QVSoundEditorTopComponent::save()
{
    // Every branch below works on the bound layer's group.
    if (layer == nullptr)
        return;

    const auto typed = getTypedName();
    const auto index = getLayerIndex();

    // Checked before the other cases, so a name already in use is asked about even while a save-as
    // is pending. Typing "Pad" asks when "GPad" is in the set.
    if (typed.isNotEmpty() && groups.getGroupNameSet().count ("G" + typed) > 0)
    {
        askToOverwrite (typed);
        return;
    }

    // The manager gets the name as typed here, without the "G" that saveGroupWithName is given
    // below.
    if (groups.isSaveAsPending())
    {
        groups.confirmSaveGroupAs (typed, index);
        return;
    }

    // An emptied field during a rename is taken as giving up: the layer's present name returns and
    // edit mode ends, with nothing saved.
    if (typed.isEmpty() && groups.isEditGroupNameActive() && !groups.isCreateGroupActive())
    {
        groupNameChanged (groups.getGroupName (index));
        groups.setEditGroupNameActive (false);
        return;
    }

    // With no name and no rename under way, SAVE opens the field for typing one, and the next
    // press can then save.
    if (typed.isEmpty())
    {
        createGroupActiveChanged (true);
        return;
    }

    groups.saveGroupWithName ("G" + typed, index);
}

void QVSoundEditorTopComponent::askToOverwrite (const juce::String& displayName)
{
    // The answer saves under the name the question showed, into the layer it was asked for: the field
    // may have changed meanwhile, and a preset load may have replaced the layer.
    manager.getPopupController().addPopupMessage (
        QVPopupType::overwriteGroup, displayName,
        [safe = juce::Component::SafePointer<QVSoundEditorTopComponent> (this), askedFor = binding,
         index = getLayerIndex(), displayName] (int result)
        {
            // The null test has to come first, since the popup can outlast this component and the
            // other tests read its members. Any answer but yes leaves the typed name in the field.
            if (safe == nullptr || safe->binding != askedFor || safe->layer == nullptr ||
                result != QVPopupController::resultYes)
                return;

            safe->groups.saveGroupWithName ("G" + displayName, index);
        },
        nullptr);
}

void QVSoundEditorTopComponent::saveAs()
{
    // Works in two steps: without a pending save-as the press only turns name editing on, and with
    // one it confirms under the typed name.
    if (!groups.isSaveAsPending())
    {
        groups.setEditGroupNameActiveFlag (true);
        return;
    }

    if (layer != nullptr)
        groups.confirmSaveGroupAs (getTypedName(), getLayerIndex());
}

//==============================================================================
void QVSoundEditorTopComponent::groupNameChanged (const juce::String& groupName)
{
    // A name notice also ends naming mode, so text being typed is replaced by the name shown
    // below.
    createGroupActiveChanged (false);

    // The notice does not say whose name changed (another layer's, or a failed load's name that the
    // layer did not keep): the field shows what the bound layer holds now.
    const auto shown = layer != nullptr ? groups.getGroupName (layer->getIndex()) : groupName;
    // Cuts the leading "G", so "GPad" shows as "Pad"; an empty name stays empty. The false
    // argument keeps the field from reporting this as a change.
    nameField->setText (shown.substring (1), false);
}

// The click area has to be hidden while naming, or it would take the clicks meant for the field
// beneath it. The edit and dice buttons share one place, so exactly one of them is shown by each
// call.
void QVSoundEditorTopComponent::setNaming (bool active)
{
    nameField->setReadOnly (!active);
    nameField->setCaretVisible (active);
    nameField->setInterceptsMouseClicks (active, active);
    nameAreaButton->setVisible (!active);
    editButton->setVisible (!active);
    diceButton->setVisible (active);
    setCancelActive (active);

    if (active)
        nameField->selectAll();
    else
        nameField->setHighlightedRegion ({});
}

void QVSoundEditorTopComponent::createGroupActiveChanged (bool active)
{
    setNaming (active);

    if (active)
    {
        // A new group starts from an empty field, whereas editGroupNameActiveChanged keeps the old
        // name selected, so that typing replaces it.
        nameField->clear();
        nameField->grabKeyboardFocus();
    }
}

void QVSoundEditorTopComponent::editGroupNameActiveChanged (bool active)
{
    setNaming (active);

    if (active)
        nameField->grabKeyboardFocus();
}

void QVSoundEditorTopComponent::soundEditorGroupPopupVisibilityChanged (bool show)
{
    // Set without a notification, because sending one would run onClick and pass the change back
    // to the manager it came from.
    groupMenuButton->setToggleState (show, juce::dontSendNotification);
    nameAreaButton->setVisible (!show);
}

void QVSoundEditorTopComponent::setCancelActive (bool active)
{
    cancelActive = active;
    cancelButton->setAlpha (active ? 1.0f : 0.5f);
    // This blocks the mouse but does not disable the button, so a click triggered by Escape still
    // gets through.
    cancelButton->setInterceptsMouseClicks (active, active);
}

//==============================================================================
bool QVSoundEditorTopComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only the first of several dragged files decides, and filesDropped likewise uses only that
    // one.
    return !files.isEmpty() && (isGroupFilePath (files[0]) || isGroupArchivePath (files[0]));
}

void QVSoundEditorTopComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void QVSoundEditorTopComponent::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void QVSoundEditorTopComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The highlight is cleared before the early returns, so a drop that is turned down removes it
    // too.
    dragOver = false;
    repaint();

    // juce::File expects an absolute path, so this is tested before one is built from the dropped
    // text.
    if (layer == nullptr || files.isEmpty() || !juce::File::isAbsolutePath (files[0]))
        return;

    const auto& path = files[0];
    const juce::File file (path);
    const auto index = getLayerIndex();

    // An archive brings its samples and becomes a group of the library; that is what import reads.
    if (isGroupArchivePath (path))
    {
        QVUndoHistory::forComponent (this).push();
        groups.importGroup (juce::URL (file), index);
        return;
    }

    if (!isGroupFilePath (path))
        return;

    // A group file names its samples by paths that only mean something inside this library, so only
    // the library's own file is loaded; a copy from elsewhere may differ from the group of that name.
    const auto name = "G" + file.getFileNameWithoutExtension();
    // For a file called "Pad", the library is asked where "GPad" lives, and the load goes on only
    // if that is the very file dropped. The undo step is pushed after this test, so a refused file
    // leaves none.
    const auto own = groups.getFileOfName (name);

    if (!own.has_value() || *own != file || !file.existsAsFile())
    {
        manager.getPopupController().addPopupMessage (QVPopupType::importGroupFailed, {}, {}, nullptr);
        return;
    }

    // Loading replaces the layer's sounds, saved or not.
    QVUndoHistory::forComponent (this).push();
    groups.loadGroupWithName (name, index, false);
}

//==============================================================================
void QVSoundEditorTopComponent::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.fillAll (pageColour);

    const auto corner = percentOf (w, 0.439252f);
    juce::Path body;
    // The four flags round the top two corners and leave the bottom two square.
    body.addRoundedRectangle (0.0f, 0.0f, w, h, corner, corner, true, true, false, false);
    g.setColour (bodyColour);
    g.fillPath (body);

    // resized computes the name field from the same percentages, so a change here has to be made
    // there as well.
    const auto boxWidth = truncatedPercentOf (w, 38.58f);
    const juce::Rectangle<int> box ((getWidth() - boxWidth) / 2, truncatedPercentOf (h, 36.79f), boxWidth,
                                    truncatedPercentOf (h, 28.84f));
    g.setColour (nameBoxColour);
    g.fillRoundedRectangle (box.toFloat(), percentOf (h, 4.79f));

    if (dragOver)
    {
        g.setColour (dropHighlightColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), percentOf (h, 5.0f));
    }
}

void QVSoundEditorTopComponent::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    const auto boxWidth = truncatedPercentOf (w, 38.58f);
    const auto fieldHeight = truncatedPercentOf (h, 28.84f);
    // The field is a little narrower than the painted box, and the lower limit of 0 keeps the
    // width from going negative.
    const juce::Rectangle<int> field ((getWidth() - boxWidth) / 2, truncatedPercentOf (h, 36.79f),
                                      juce::jmax (0, boxWidth - truncatedPercentOf (w, 3.0f)), fieldHeight);
    nameField->setBounds (field);

    const auto font = QVFonts::getRegularFont (percentOf ((float)fieldHeight, 37.9f), 0.1f);
    nameField->setFont (font);
    // setFont applies to text inserted later, so the text already in the field has to be restyled
    // separately.
    nameField->applyFontToAllText (font);
    nameField->setIndents (truncatedPercentOf ((float)field.getWidth(), 4.112f), 0);
    nameAreaButton->setBounds (field);

    // The pills are placed by fractions of the page. At 1000 by 100, SAVE gets x 80, y 39, width
    // 69 and height 25, ending at 149, and SAVE AS begins at 161.
    const auto place = [this] (QVTextButton& button, double x)
    {
        const auto width = (double)getWidth();
        const auto height = (double)getHeight();
        button.setBounds (juce::roundToInt (x * width), juce::roundToInt (0.389 * height),
                          juce::roundToInt (0.0688 * width), juce::roundToInt (0.2464 * height));
    };
    place (*saveButton, 0.08);
    place (*saveAsButton, 0.161);
    place (*cancelButton, 0.79);
    place (*closeButton, 0.8698);

    const auto side = juce::jmax (0, fieldHeight);
    const auto y = truncatedPercentOf (h, 36.79f);
    editButton->setBounds (truncatedPercentOf (w, 65.9f), y, side, side);
    // Same place as the edit button, which works because setNaming shows one and hides the other.
    diceButton->setBounds (editButton->getBounds());
    groupMenuButton->setBounds (truncatedPercentOf (w, 68.8f), y, side, side);
    undoButton->setBounds (truncatedPercentOf (w, 71.5f), y, side, side);
    redoButton->setBounds (truncatedPercentOf (w, 73.7f), y, side, side);
}
