/*
 * Switches one box between showing the selected pack and editing the library's cached copy of a
 * pack. show() opens or drops an edit and fills the controls, and showMode() then adapts
 * visibility and height to the mode. Colours, opacity and cover go into the cached copy as soon as
 * they change, while the three texts stay in their editors until save() copies them. save() and
 * cancel() both end with the cached copy released, and the difference lies in the index passed: a
 * real place in the list applies it, -1 drops it.
 */
#include "browser/QVPackBox.h"

#include "browser/QVFileChooser.h"
#include "controls/QVFileNameFilter.h"
#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "resources/QVResources.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour accentBody (67, 65, 83);
const juce::Colour greenBody (25, 85, 73);
const juce::Colour greyText (147, 149, 170);

// Text buttons of the box: no side margin, white text on the accent body.
void styleButton (QVTextButton& button, const juce::String& text, float insetY, float corner,
                  float textHeight)
{
    button.setButtonText (text);
    button.insetX = 0.0f;
    button.insetY = insetY;
    button.cornerSize = corner;
    button.fontHeight = textHeight;
    button.bodyColour = accentBody;
    button.textColour = juce::Colours::white;
}

// EDIT, CANCEL and SAVE: tall rounded ends, green while pressed.
void styleActionButton (QVTextButton& button, const juce::String& text)
{
    styleButton (button, text, 10.0f, 45.0f, 25.0f);
    button.bodyDownColour = greenBody;
}

juce::String colourTitle (int destination)
{
    switch (destination)
    {
        case QVColourPanelTop:
            return "Panel Top";
        case QVColourPanelBottom:
            return "Panel Bottom";
        case QVColourButton:
            return "Button Colour";
        default:
            // Destinations count from 0 and titles from 1, so destination 0 reads "Layer 1
            // Colour".
            return "Layer " + juce::String (destination + 1) + " Colour";
    }
}

} // namespace

//==============================================================================
void QVPackBox::TextEditorLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                         juce::TextEditor&)
{
    g.setColour (juce::Colour (37, 37, 47));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, percentOf ((float)width, 1.5f));
}

//==============================================================================
QVPackBox::QVPackBox (QVManager& m)
    : manager (m), library (&m.getLibraryManager()),
      lastCoverFolder (juce::File::getSpecialLocation (juce::File::userPicturesDirectory))
{
    setOpaque (true);

    addChildComponent (editButton);
    editButton.setVisible (getSelectedPack() != nullptr);
    styleActionButton (editButton, "EDIT");
    editButton.onClick = [this] { show (true, false); };

    addChildComponent (nameEditor);
    // The second argument hands ownership of the filter to the editor, which deletes it.
    nameEditor.setInputFilter (new QVFileNameFilter (" -_()"), true);
    nameEditor.setLookAndFeel (&textEditorLookAndFeel);
    nameEditor.onTextChange = [this] { updateSaveButton(); };

    diceButton.drawBody = false;
    diceButton.setImages (QVImages::getDrawable ("dice_off"), nullptr, QVImages::getDrawable ("dice_on"));
    diceButton.imageInset = 29;
    // The button takes no focus itself, so the caret stays in the name editor, where the handler
    // puts it.
    diceButton.setWantsKeyboardFocus (false);
    diceButton.setMouseClickGrabsKeyboardFocus (false);
    diceButton.onClick = [this]
    {
        nameEditor.grabKeyboardFocus();
        // Passing true sends the change message, so onTextChange runs and SAVE becomes available
        // for the new name.
        nameEditor.setText (QVResources::getRandomPhrase(), true);
    };
    addChildComponent (diceButton);

    addChildComponent (authorEditor);
    authorEditor.setInputRestrictions (30);
    authorEditor.setLookAndFeel (&textEditorLookAndFeel);

    addChildComponent (descriptionEditor);
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setInputRestrictions (120);
    descriptionEditor.setLookAndFeel (&textEditorLookAndFeel);

    styleButton (coverSearchButton, "Search...", 0.0f, 24.0f, 40.99f);
    coverSearchButton.onClick = [this] { chooseCover(); };
    addAndMakeVisible (coverSearchButton);

    styleButton (coverRemoveButton, "Remove", 0.0f, 24.0f, 40.99f);
    coverRemoveButton.onClick = [this]
    {
        if (library->getCachedPack() != nullptr)
            library->setCachedPackCoverImage ({}, {});
    };
    addAndMakeVisible (coverRemoveButton);

    for (int i = 0; i < numColourDestinations; ++i)
    {
        auto& row = *(colourSelectors[(size_t)i] = std::make_unique<QVColourSelectorComponent> (
                          manager, (std::uint8_t)i, colourTitle (i)));
        row.onColourChanged = [this, i] (juce::Colour colour)
        {
            // Without an open edit there is no cached pack, and the change is ignored.
            if (auto* pack = library->getCachedPack())
            {
                pack->colours[(size_t)i] = colour;
                library->cachedPackUpdated();
            }
        };
        addAndMakeVisible (row);
    }

    opacitySlider.setSliderStyle (juce::Slider::LinearBarVertical);
    opacitySlider.setSliderSnapsToMousePosition (false);
    // The slider moves in control units. fromControl() below turns them into the stored value and
    // show() goes the other way with toControl(), so both must use the same value description.
    QVValueSlider::setUpBox (opacitySlider, QVLibraryManager::Pack::Values::panelAlpha);
    opacitySlider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The box draws the value itself; its text box only shows while a value is typed.
    opacitySlider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack);
    opacityLookAndFeel.labelFontHeight = 45.0f;
    opacityLookAndFeel.boxColour = juce::Colour (37, 37, 47);
    opacitySlider.setLookAndFeel (&opacityLookAndFeel);
    opacitySlider.onValueChange = [this]
    {
        if (auto* pack = library->getCachedPack())
        {
            pack->panelAlpha =
                (float)QVLibraryManager::Pack::Values::panelAlpha.fromControl (opacitySlider.getValue());
            library->cachedPackUpdated();
        }
    };
    addAndMakeVisible (opacitySlider);

    styleActionButton (cancelButton, "CANCEL");
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible (cancelButton);

    styleActionButton (saveButton, "SAVE");
    saveButton.bodyColour = greenBody;
    saveButton.bodyDownColour = accentBody;
    saveButton.bodyDisabledColour = juce::Colour (37, 37, 47);
    saveButton.textColour = juce::Colour (0, 255, 174);
    saveButton.textDisabledColour = greyText;
    saveButton.onClick = [this] { save(); };
    addAndMakeVisible (saveButton);
}

QVPackBox::~QVPackBox()
{
    // An edit still open when the box goes is dropped, so the library is not left holding its
    // copy.
    if (editMode)
        library->releaseCachedPack (newPack, -1);

    // The slider and the editors do not own their looks, which are members of this box; they let
    // go of them before the members are destroyed.
    opacitySlider.setLookAndFeel (nullptr);

    for (auto* editor : { &nameEditor, &authorEditor, &descriptionEditor })
        editor->setLookAndFeel (nullptr);
}

const QVLibraryManager::Pack* QVPackBox::getSelectedPack() const
{
    return library->getPack (library->getBrowsing().getSelectedPackIndex());
}

// Moves between the two modes. Opening an edit makes the cached pack first and then loads every
// control from it; leaving one releases the cached pack without applying it. Both ways end in
// showMode().
void QVPackBox::show (bool edit, bool isNew)
{
    // Done before the early return, so a call made after the selection changed still updates EDIT
    // when the mode stays the same.
    editButton.setVisible (!edit && getSelectedPack() != nullptr);

    if (edit == editMode)
        return;

    editMode = edit;

    if (edit)
    {
        ++editsOpened;
        const auto selected = library->getBrowsing().getSelectedPackIndex();
        // The reference is taken from the library's own pack, not from the copy, since save()
        // looks for that very object. A new pack gets an empty reference, which matches no pack in
        // the list.
        editedPack = isNew ? QVPackRef{} : QVPackRef::of (*library, selected);
        const auto* pack = library->createCachedPack (isNew ? (short)-1 : selected);

        // The texts are set without a change message, as are the colours and the slider below, so
        // loading does not write back into the copy. This is why updateSaveButton() is called by
        // hand afterwards.
        nameEditor.setText (pack->name, false);
        authorEditor.setText (pack->author, false);
        descriptionEditor.setText (pack->desc, false);

        for (size_t i = 0; i < colourSelectors.size(); ++i)
            colourSelectors[i]->setColour (pack->colours[i], false);

        opacitySlider.setValue (QVLibraryManager::Pack::Values::panelAlpha.toControl (pack->panelAlpha),
                                juce::dontSendNotification);
        updateSaveButton();
    }
    else
    {
        // newPack still describes the edit that is ending here; it takes its new value only after
        // this call.
        library->releaseCachedPack (newPack, -1);
    }

    newPack = isNew;
    showMode();
}

void QVPackBox::showMode()
{
    editButton.setVisible (!editMode && getSelectedPack() != nullptr);

    for (auto* child : std::initializer_list<juce::Component*>{ &nameEditor, &diceButton, &authorEditor,
                                                                &descriptionEditor })
        child->setVisible (editMode);

    // A hidden box keeps its size. A visible one takes one of two heights, for example 800
    // expanded and 200 collapsed; collapsedHeight is worked out in resized(), so it is 0 before
    // the first layout.
    if (isShowing())
        setSize (getWidth(), juce::jmax (0, editMode ? expandedHeight : collapsedHeight));

    repaint();
}

void QVPackBox::updateSaveButton()
{
    // A name of spaces alone would be saved as an empty one.
    saveButton.setEnabled (nameEditor.getText().trim().isNotEmpty());
}

// Checks everything before it writes anything: a refused name leaves the box in edit mode with the
// cached pack's texts untouched, and the user can go on typing.
void QVPackBox::save()
{
    auto* pack = library->getCachedPack();
    const auto name = nameEditor.getText().trim();

    if (!editMode || pack == nullptr || name.isEmpty())
        return;

    // Imported presets carry their pack's name in their ids, so two packs of one name would share them.
    const auto editedIndex = editedPack.find (*library);

    // The edited pack is skipped so that it can keep its own name. Case is ignored: "Keys" is
    // refused while another pack is called "keys".
    for (int i = 0; i < library->getNumPacks(); ++i)
        if (i != editedIndex && library->getPack (i)->name.equalsIgnoreCase (name))
        {
            manager.getPopupController().addPopupMessage (QVPopupType::packNameExists, name, {}, nullptr);
            return;
        }

    pack->name = name;
    pack->author = authorEditor.getText();
    pack->desc = descriptionEditor.getText();

    // An edit of a pack that went meanwhile is kept as a new pack.
    const auto index = editedIndex >= 0 ? editedIndex : (short)library->getNumPacks();
    // With 12 packs in the list a new one gets index 12, one past the last. The flag is copied
    // because it is reset before the release that needs it.
    const auto wasNew = newPack;

    // The edit ends before the library applies it: the library's listeners (the page selecting the new
    // pack) may ask this box to leave edit mode, which must then find nothing left to drop.
    editMode = false;
    newPack = false;
    library->releaseCachedPack (wasNew, index);

    // If a listener opened another edit during the release, show() has already arranged the box
    // for it and the collapsed look must not be forced on it.
    if (!editMode)
        showMode();
}

void QVPackBox::cancel()
{
    // With no pack selected there is nothing to show collapsed, so the box hides and the parent
    // lays itself out again. Being hidden, it also keeps its size when show() runs below.
    if (library->getBrowsing().getSelectedPackIndex() < 0)
    {
        setVisible (false);

        if (auto* parent = getParentComponent())
            parent->resized();
    }

    show (false, false);
}

void QVPackBox::chooseCover()
{
    QVFileChooser::Request request;
    request.title = "Load cover image for pack [" + nameEditor.getText() + "]..";
    request.initialLocation = lastCoverFolder;
    request.patterns = "*.jpg;*.jpeg;*.gif;*.png";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The answer may come after the box has gone or another edit has begun, so the callback holds
    // a weak reference and the number of this edit. A chooser opened in edit 3 and answered in
    // edit 4 changes nothing.
    QVFileChooser::launch (
        coverChooser, request,
        [weak = juce::WeakReference<QVPackBox> (this), edit = editsOpened] (const juce::File& file)
        {
            // A cover chosen for an edit that has ended belongs to no pack.
            if (weak == nullptr || !file.existsAsFile() || !weak->editMode || weak->editsOpened != edit)
                return;

            weak->library->setCachedPackCoverImage (file, {});
            // Remembered only after a cover was accepted, as the folder the next chooser starts
            // in.
            weak->lastCoverFolder = file.getParentDirectory();
        });
}
