/*
 * Takes a name and three tags from the user and saves a preset under them. The fields start from
 * the loaded preset in resetFromLoadedPreset. save turns the name into an id and either goes
 * straight to saveUnder or, when a user or imported preset of that name exists, asks first through
 * a pop-up. Both ways end in savePresetOrReport, which reports a failure in a pop-up of its own.
 * After a successful save the panel, if it still exists, refreshes the list and calls onClose.
 */
#include "browser/QVSavePresetPanel.h"

#include "browser/QVSoundTags.h"
#include "controls/QVFileNameFilter.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "resources/QVResources.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour backgroundColour (28, 28, 35);
const juce::Colour bodyColour (37, 37, 47);
const juce::Colour saveColour (67, 65, 83);
const juce::Colour savePressedColour (25, 85, 73);
const juce::Colour saveTextPressedColour (77, 246, 155);
const juce::Colour selectionColour (147, 149, 170);

std::unique_ptr<QVDrawableButton> makeImageButton (const char* normal, const char* down, int inset)
{
    auto button = std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack);
    button->drawBody = false;
    button->imageInset = inset;
    button->setImages (QVImages::getDrawable (normal), nullptr, QVImages::getDrawable (down));
    return button;
}
} // namespace

QVSavePresetPanel::QVSavePresetPanel (QVManager& m, QVPresetList* list, QVPresetList::TagPicker picker)
    : manager (m), libraryManager (m.getLibraryManager()), presetList (list), tagPicker (std::move (picker))
{
    setOpaque (true);

    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->setJustification (juce::Justification::centredLeft);
    nameEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor->setColour (juce::TextEditor::highlightColourId, selectionColour);
    nameEditor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    nameEditor->setInputFilter (new QVFileNameFilter (" -_()"), true);
    // Goes through the button, so Return and a click run the same save. The button is created
    // further down; the lambda reads the member only when the key is pressed.
    nameEditor->onReturnKey = [this] { saveButton->triggerClick(); }; // runs from the message queue
    addAndMakeVisible (*nameEditor);

    for (int slot = 0; slot < 3; ++slot)
    {
        auto& button = tagButtons[(size_t)slot];
        button = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
        button->insetX = 0.0f;
        button->insetY = 0.0f;
        button->cornerSize = 20.0f;
        button->bodyColour = backgroundColour;
        // Without this, a click on a tag could take the caret out of the name field.
        button->setWantsKeyboardFocus (false);
        button->setTriggeredOnMouseDown (true);
        button->setButtonText (QVSoundTags::getLabel (0));
        button->onClick = [this, slot] { openTagPicker (slot); };
        addAndMakeVisible (*button);
    }

    saveButton = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
    saveButton->insetX = 0.0f;
    saveButton->insetY = 0.0f;
    saveButton->cornerSize = 20.0f;
    saveButton->bodyColour = saveColour;
    saveButton->bodyDownColour = savePressedColour;
    saveButton->textColour = juce::Colours::white;
    saveButton->textOnColour = saveTextPressedColour;
    saveButton->setButtonText ("SAVE");
    saveButton->onClick = [this] { save(); };
    addAndMakeVisible (*saveButton);

    diceButton = makeImageButton ("dice_off", "dice_on", 29);
    diceButton->onClick = [this]
    {
        nameEditor->clear();
        nameEditor->setText (QVResources::getRandomPhrase(), false);
    };
    // Added after the name editor so that it lies above it: resized puts it inside the editor's
    // right end.
    addAndMakeVisible (*diceButton);

    closeButton = makeImageButton ("close_panel", "close", 42);
    addAndMakeVisible (*closeButton);
}

QVSavePresetPanel::~QVSavePresetPanel() = default;

//==============================================================================
void QVSavePresetPanel::resetFromLoadedPreset()
{
    nameEditor->setText (
        QVLibraryManager::getPresetDisplayName (libraryManager.getBrowsing().getLoadedPreset()), true);
    tags = libraryManager.getBrowsing().getLoadedPresetTags();
    updateTagButtons();
}

void QVSavePresetPanel::updateTagButtons()
{
    for (size_t slot = 0; slot < tags.size(); ++slot)
        tagButtons[slot]->setButtonText (QVSoundTags::getLabel (tags[slot]));
}

void QVSavePresetPanel::openTagPicker (int slot)
{
    if (!tagPicker)
        return;

    tagPicker (tags[(size_t)slot],
               [panel = juce::Component::SafePointer<QVSavePresetPanel> (this), slot] (std::uint8_t tag)
               {
                   // The null test must come first, since the panel may have gone while the picker
                   // was open. Picking the tag already set changes nothing.
                   if (panel == nullptr || tag == panel->tags[(size_t)slot])
                       return;

                   panel->tags[(size_t)slot] = tag;
                   panel->updateTagButtons();
               });
}

//==============================================================================
void QVSavePresetPanel::save()
{
    // Trimmed so that " Bass " gives the same id as "Bass", "UBass", and a name of spaces alone
    // counts as empty.
    const auto name = nameEditor->getText().trim();

    if (name.isEmpty())
        return;

    const auto userId = "U" + name;

    if (libraryManager.getIndex().getUserPresets().count (userId) > 0)
    {
        askToOverwrite (name, userId);
        return;
    }

    // Reached only when no user preset has the name. An imported match is passed on under its own
    // id, so a Yes saves to that id instead of making a user preset beside it.
    if (const auto importedId = libraryManager.findImportedPreset (name); importedId.isNotEmpty())
    {
        askToOverwrite (name, importedId);
        return;
    }

    saveUnder (userId);
}

void QVSavePresetPanel::askToOverwrite (const juce::String& name, const juce::String& presetId)
{
    // The manager owns the pop-ups, so it is there when the answer comes: a Yes given after the panel
    // has gone still saves what the user asked to save.
    manager.getPopupController().addPopupMessage (
        QVPopupType::overwritePreset, name,
        [owner = &manager, panel = juce::Component::SafePointer<QVSavePresetPanel> (this), presetId,
         chosenTags = tags] (int result)
        {
            // With the panel still there, saveUnder takes the tags as they are when the answer
            // comes; chosenTags, copied when the question was asked, serves only after the panel
            // has gone. No puts the user back in the name field, and any other result does
            // nothing.
            if (panel != nullptr)
            {
                if (result == QVPopupController::resultYes)
                    panel->saveUnder (presetId);
                else if (result == QVPopupController::resultNo)
                    panel->nameEditor->grabKeyboardFocus();
            }
            else if (result == QVPopupController::resultYes)
            {
                savePresetOrReport (*owner, presetId, chosenTags);
            }
        },
        nullptr);
}

// Works from its arguments alone, because the overwrite answer may call it after the panel has
// gone. The pack is the one selected at the moment of saving, not when the question was asked.
bool QVSavePresetPanel::savePresetOrReport (QVManager& manager, const juce::String& presetId,
                                            const QVLibraryManager::Tags& tags)
{
    auto& library = manager.getLibraryManager();

    if (library.savePreset (presetId, tags, library.getBrowsing().getSelectedPackIndex()))
        return true;

    manager.getPopupController().addPopupMessage (
        QVPopupType::savePresetFailed, QVLibraryManager::getPresetDisplayName (presetId), {}, nullptr);
    return false;
}

void QVSavePresetPanel::saveUnder (const juce::String& presetId)
{
    // After a failure the panel does not close and keeps its name and tags, so the user can try
    // again.
    if (!savePresetOrReport (manager, presetId, tags))
        return;

    // Rebuilding at once is possible here: the call comes from this panel's button or a pop-up's
    // answer, not from a row's handler.
    if (presetList != nullptr)
        presetList->refresh (true);

    // Last, so no member is read after the owner has been told to close.
    if (onClose)
        onClose();
}

//==============================================================================
void QVSavePresetPanel::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto scrollBar =
        presetList != nullptr ? (float)presetList->getViewport()->getScrollBarThickness() : 0.0f;

    g.fillAll (backgroundColour);

    const auto left = percentOf (w, 1.5f);
    g.setColour (bodyColour);
    // left is taken off the width too, so the right edge falls at w - scrollBar and the body
    // leaves out a strip as wide as the list's scroll bar.
    g.fillRoundedRectangle (left, percentOf (h, 2.8f), juce::jmax (0.0f, w - left - scrollBar),
                            h - percentOf (h, 4.0f), percentOf (h, 3.0f));

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (nameEditor->getBounds().toFloat(), percentOf (h, 3.5f));

    const auto titleHeight = percentOf (h, 7.35f);
    g.setColour (juce::Colours::white);
    g.setFont (QVFonts::getSemiBoldFont (titleHeight, 0.1f));
    g.drawText ("SAVE NEW PRESET", juce::Rectangle<float> (0.0f, percentOf (h, 11.0f), w, titleHeight),
                juce::Justification::centred, true);
}

void QVSavePresetPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fw = (float)w;
    const auto fh = (float)h;

    const auto closeWidth = truncatedPercentOf (fw, 10.0f);
    closeButton->setBounds (w - closeWidth, 0, closeWidth, truncatedPercentOf (fh, 30.0f));

    const auto column = truncatedPercentOf (fw, 86.5f);
    const auto x0 = (w - column) / 2;
    const auto field = truncatedPercentOf (fh, 14.7f);

    const auto nameY = truncatedPercentOf (fh, 27.54f);
    nameEditor->setBounds (x0, nameY, column, field);
    const auto font = QVFonts::getSemiBoldFont (percentOf ((float)field, 51.77f), 0.1f);
    nameEditor->setFont (font);
    // setFont applies only to text added later, so text already in the field needs this as well.
    nameEditor->applyFontToAllText (font);
    nameEditor->setIndents (truncatedPercentOf ((float)column, 4.112f), 0);

    const auto diceSide = juce::jmax (0, field);
    diceButton->setBounds (nameEditor->getRight() - diceSide, nameY, diceSide, field);

    const auto step = truncatedPercentOf (fw, 29.5f);
    // With column 865 and step 295, each tag is 275 wide with gaps of 20. The third is placed from
    // the right edge, at x0 + 590, so it ends exactly with the name field and the save button.
    const auto tagWidth = juce::jmax (0, column - 2 * step);
    const auto tagY = truncatedPercentOf (fh, 49.3f);
    tagButtons[0]->setBounds (x0, tagY, tagWidth, field);
    tagButtons[1]->setBounds (x0 + step, tagY, tagWidth, field);
    tagButtons[2]->setBounds (x0 + column - tagWidth, tagY, tagWidth, field);

    saveButton->setBounds (x0, truncatedPercentOf (fh, 70.15f), column, field);
}
