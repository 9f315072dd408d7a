// The rows of the preset list: what they show, renaming, selecting, marking, tagging, loading and
// dragging presets out of a pack. Everything that answers later (a posted call, a question, the tag
// picker) must work on the preset id after the row that asked has gone.

#include "BrowserTestFixture.h"
#include "library/QVPresetFile.h"

using namespace tessellon::test;

namespace
{
using PresetItem = QVPresetList::PresetItem;
using GroupButton = QVPresetList::PresetItem::PresetComponent::GroupButton;

struct PresetRows : BrowserTest
{
    PresetRows()
    {
        writeStandardLibrary();
        makeList();
    }

    // The point lies halfway down a closed row of 40 and left of the preview button, which starts
    // at x 8. The event is passed straight to the row's handlers.
    juce::MouseEvent pressOn (juce::Component& row, juce::ModifierKeys mods = leftButton)
    {
        return mouseEvent (row, { 5.0f, 20.0f }, mods);
    }

    // The indices are strings so that a selection can be joined and compared as one readable text;
    // no selection gives an empty array.
    juce::StringArray selectedIndices() const
    {
        juce::StringArray indices;
        for (int i = 0; i < list->getNumRows(); ++i)
            if (list->getRow (i)->isSelected())
                indices.add (juce::String (i));
        return indices;
    }

    static juce::String text (const juce::File& file) { return file.loadFileAsString(); }
};

// These hold only the key and no mouse button, so a press has to add the left button to them,
// while a release uses them as they are.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys control (juce::ModifierKeys::ctrlModifier);
} // namespace

// Each label has its own limit, checked on both sides of its edge. A preset name is whole up to 43
// characters; from 44 on, its first 44 are followed by two dots.
TEST (PresetRowText, LongNamesGroupNamesAndDragLabelsAreCut)
{
    const auto n = [] (int count) { return juce::String::repeatedString ("n", count); };

    EXPECT_EQ (PresetItem::getShownName (n (43)), n (43));
    EXPECT_EQ (PresetItem::getShownName (n (44)), n (44) + "..");
    EXPECT_EQ (PresetItem::getShownName (n (50)), n (44) + "..");

    EXPECT_EQ (GroupButton::formatGroupName ({}, false), "-");
    EXPECT_EQ (GroupButton::formatGroupName ({}, true), "-");
    // The first letter of a group id is not shown. 28 characters after it fit, while 29 become 27
    // and two dots.
    EXPECT_EQ (GroupButton::formatGroupName ("G" + n (28), false), n (28));
    EXPECT_EQ (GroupButton::formatGroupName ("G" + n (29), false), n (27) + "..");
    EXPECT_EQ (GroupButton::formatGroupName ("GStrings", true), "Strings (edit)");

    // A drag label drops the first letter of the id but keeps the pack name. 30 characters fit,
    // while 31 become 29 and two dots.
    EXPECT_EQ (QVPresetList::getDragLabel ("U" + n (30)), n (30));
    EXPECT_EQ (QVPresetList::getDragLabel ("U" + n (31)), n (29) + "..");
    EXPECT_EQ (QVPresetList::getDragLabel ("IKeys/Organ"), "Keys/Organ");
}

TEST_F (PresetRows, DrawsTheNameCutTheLoadedPresetInItsColourAndADotWhenSelected)
{
    const auto longName = juce::String::repeatedString ("x", 44);
    writePresetFile ("U" + longName);
    // The file was written after the library had been read, so the library has to load its content
    // again before a refresh can give the new preset a row.
    library().loadContent();
    library().setLoadedPreset ("UAlpha");
    list->refresh (false);

    EXPECT_EQ (drawnText (rowComponent ("U" + longName)), longName + "..");

    auto& loaded = rowComponent ("UAlpha");
    const juce::Colour loadedColour (246, 76, 112);
    EXPECT_TRUE (containsColour (paintToImage (loaded), loadedColour));
    EXPECT_FALSE (containsColour (paintToImage (rowComponent ("UBeta")), loadedColour));

    // There is no refresh after this load, and the component painted before is painted again: a
    // row has to look up the loaded preset by itself, or the old row would keep its colour.
    library().loadPreset ("UBeta");
    EXPECT_FALSE (containsColour (paintToImage (loaded), loadedColour)) << "follows the loaded preset";
    EXPECT_TRUE (containsColour (paintToImage (rowComponent ("UBeta")), loadedColour));

    // The selection dot sits just left of the edit button.
    auto& row = rowComponent ("UGamma");
    const auto edit = row.editButton->getBounds();
    // The area is limited to the 6 pixels left of the edit button, because white elsewhere in the
    // row, in its text for instance, would hide a missing dot.
    const juce::Rectangle<int> dotArea (edit.getX() - 6, edit.getY(), 6, edit.getHeight());
    EXPECT_FALSE (containsColour (paintToImage (row), juce::Colours::white, dotArea));
    list->getRow (rowIndex ("UGamma"))->setSelected (true, true);
    EXPECT_TRUE (containsColour (paintToImage (row), juce::Colours::white, dotArea));
}

TEST_F (PresetRows, ANameEndsBeforeTheSelectionDotAndTheRenamePencilShortenedWithTwoDots)
{
    // Wide letters, fewer than the characters a name is cut at.
    const auto wide = juce::String::repeatedString ("W", 40);
    // At 40 characters the name stays below the limit of 44, so dots at its end can only come from
    // fitting it to the width of the row.
    writePresetFile ("U" + wide);
    library().loadContent();
    list->refresh (false);
    list->getRow (rowIndex ("U" + wide))->setSelected (true, true);

    for (const auto* id : { "UAlpha", "UWide" })
    {
        const auto name = juce::String (id) == "UWide" ? "U" + wide : juce::String (id);
        auto& row = rowComponent (name);
        const auto edit = row.editButton->getBounds().toFloat();
        // The dot takes a tenth of the row height: with an edit button 40 high, the text must end
        // 4 pixels before the button.
        const auto dotLeft = edit.getX() - edit.getHeight() * 10.0f / 100.0f;
        const auto drawn = drawnTextAndBounds (row);

        EXPECT_LE (drawn.bounds.getRight(), dotLeft) << drawn.text;
        EXPECT_EQ (drawn.text.endsWith (".."), name != "UAlpha") << drawn.text;
    }
}

TEST_F (PresetRows, LaysOutTheBandAndTheOpenPart)
{
    auto& row = rowComponent ("UAlpha");
    // The row is given its open height directly, so the layout can be checked without opening the
    // row or running the animation.
    row.setSize (listWidth, 240);

    // r 40, the grown part 200, the usable width 600 - 8 - scroll bar.
    const auto usable = listWidth - 8 - list->getViewport()->getScrollBarThickness();
    EXPECT_EQ (row.previewButton->getBounds(), juce::Rectangle<int> (8, 0, 72, 40));
    EXPECT_EQ (row.expandButton->getBounds(), juce::Rectangle<int> (usable - 40, 0, 40, 40));
    EXPECT_EQ (row.editButton->getBounds(), juce::Rectangle<int> (usable - 168, 0, 48, 40));
    // The name starts at 80, where the preview button ends (8 + 72), and stops 8 before the edit
    // button. Its 16 pixels are centred in the band: (40 - 16) / 2 = 12.
    EXPECT_EQ (row.nameEditor->getBounds(), juce::Rectangle<int> (80, 12, usable - 168 - 8 - 80, 16));
    // The open part is measured from the full list width, with 45 free at each side, and not from
    // the usable width. Three tags of 162 fill 486 of the 510 pixels and leave 24 for the gaps.
    EXPECT_EQ (row.tagButtons[0]->getBounds(), juce::Rectangle<int> (45, 47, 162, 25));
    EXPECT_EQ (row.tagButtons[2]->getRight(), listWidth - 45);
    EXPECT_EQ (row.groupButtons[0]->getBounds(), juce::Rectangle<int> (45, 82, 510, 37));
    // The fourth group button starts at 193 and ends at 230, still inside the open height of 240.
    EXPECT_EQ (row.groupButtons[3]->getY(), 82 + 3 * 37);
}

TEST_F (PresetRows, RenamesInPlaceCheckingTheNewName)
{
    struct Case
    {
        const char* id;
        const char* typed;
        const char* result;
        std::optional<QVPopupType> popup;
    };

    // The typed name is trimmed before it is compared, so "  Beta " counts as unchanged. Unchanged
    // and blank names end the rename silently, and only a name already taken brings a popup. The
    // prefix of the id stays: "Piano" typed for IKeys/Organ is checked against IKeys/Piano.
    const std::vector<Case> cases{
        { "UBeta", "Beta", "UBeta", {} },
        { "UBeta", "  Beta ", "UBeta", {} },
        { "UBeta", "", "UBeta", {} }, // would be the bare id "U"
        { "UBeta", "   ", "UBeta", {} },
        { "UBeta", "Alpha", "UBeta", QVPopupType::presetNameExists },
        { "IKeys/Organ", "Piano", "IKeys/Organ", QVPopupType::presetNameExists },
        { "IKeys/Organ", " Church Organ ", "IKeys/Church Organ", {} },
        { "UBeta", "Delta", "UDelta", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " -> '" + c.typed + "'");
        // The library is written anew for each case because a successful rename takes away the id
        // that another case starts from: both the first case and the last begin with UBeta.
        writeStandardLibrary();
        list->refresh (false);
        // The contents of the two presets whose names are typed as duplicates are kept, so that a
        // rename which overwrote one of them would be noticed even though the file still exists.
        const auto pianoText = text (*library().getIndex().getPresetFile ("IKeys/Piano"));
        const auto alphaText = text (*library().getIndex().getPresetFile ("UAlpha"));

        auto& row = rowComponent (c.id);
        row.startRenaming();
        ASSERT_TRUE (row.nameEditor->isVisible());
        EXPECT_EQ (row.nameEditor->getText(), QVLibraryManager::getPresetDisplayName (c.id));
        EXPECT_EQ (list->getSelectedPresetIds(), juce::StringArray (c.id));

        row.nameEditor->setText (c.typed, false);
        row.nameEditor->onReturnKey();
        EXPECT_FALSE (row.nameEditor->isVisible());
        // The editor is hidden at once, but the rebuild after a rename is posted, so the rows may
        // only be checked once the messages have run.
        pumpMessages();

        EXPECT_TRUE (rowIds().contains (c.result));
        EXPECT_TRUE (library().getIndex().getPresetFile (c.result)->existsAsFile());
        EXPECT_EQ (list->getSelectedPresetIds(), juce::StringArray (c.result)) << "the row stays selected";
        EXPECT_EQ (newestPopupType(), c.popup);
        EXPECT_EQ (text (*library().getIndex().getPresetFile ("IKeys/Piano")), pianoText) << "never replaced";
        EXPECT_EQ (text (*library().getIndex().getPresetFile ("UAlpha")), alphaText) << "never replaced";

        // Renaming an imported preset must also change the id in the pack's saved list, or the
        // pack would go on naming a preset that no longer exists.
        if (juce::String (c.result).startsWith ("IKeys/") && c.result != juce::String (c.id))
            EXPECT_TRUE (packIdsOnDisk ("Keys").contains (c.result));

        // Popups are closed so that the next case's newestPopupType cannot report one from this
        // case.
        closeAllPopups();
    }
}

TEST_F (PresetRows, EscapeCancelsARenameAndALossOfFocusCommitsIt)
{
    auto& row = rowComponent ("UBeta");
    row.startRenaming();
    row.nameEditor->setText ("Delta", false);
    // Escape has to hide the editor without committing. Losing the focus normally commits, and the
    // editor still exists with its handler, so being hidden is what must stop "Delta" from being
    // applied.
    row.nameEditor->onEscapeKey();
    EXPECT_FALSE (row.nameEditor->isVisible());
    row.nameEditor->onFocusLost(); // hidden: nothing to commit
    pumpMessages();
    EXPECT_TRUE (rowIds().contains ("UBeta"));

    auto& again = rowComponent ("UBeta");
    again.startRenaming();
    again.nameEditor->setText ("Delta", false);
    again.nameEditor->onFocusLost();
    pumpMessages();
    EXPECT_TRUE (rowIds().contains ("UDelta"));
    EXPECT_FALSE (rowIds().contains ("UBeta"));
}

// Under AddressSanitizer: Return is answered from the message queue, and the rebuild that follows a
// rename is posted, so a row deleted in between is never touched.
TEST_F (PresetRows, ARenameByReturnSurvivesItsRowGoingFirst)
{
    auto& row = rowComponent ("UBeta");
    row.startRenaming();
    row.nameEditor->setText ("Delta", false);
    EXPECT_TRUE (row.nameEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // JUCE's text editor answers the Return key through a posted message, and the handler then
    // posts the rebuild. The test therefore waits for the result instead of expecting it after a
    // single round of messages.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return rowIds().contains ("UDelta"); }));

    auto& second = rowComponent ("UAlpha");
    // A SafePointer becomes null when its component is deleted, so it shows exactly when the
    // editor goes: not during its handler, but in the refresh that follows.
    const juce::Component::SafePointer<juce::Component> handler (second.nameEditor.get());
    second.startRenaming();
    second.nameEditor->setText ("Epsilon", false);
    // The handler is called directly here. If it rebuilt the list itself, the editor would be
    // deleted while its own callback was still running.
    second.nameEditor->onReturnKey();
    EXPECT_NE (handler, nullptr) << "the editor outlives its own handler";
    list->refresh (false); // the row and its editor go before the posted rebuild runs
    EXPECT_EQ (handler, nullptr);
    pumpMessages();
    EXPECT_TRUE (rowIds().contains ("UEpsilon"));
}

TEST_F (PresetRows, SelectsWithShiftAndControl)
{
    addMorePresets (4);

    struct Case
    {
        juce::StringArray before;
        int clicked;
        juce::ModifierKeys mods;
        juce::StringArray after;
    };

    // Shift fills the range between the selection and the clicked row in either direction: with 1
    // and 3 selected, a click on 5 gives 1 to 5. With nothing selected it takes the clicked row
    // alone. Control adds a row and does not take away one that is already selected.
    const std::vector<Case> cases{
        { { "2" }, 6, shift, { "2", "3", "4", "5", "6" } },
        { { "6" }, 2, shift, { "2", "3", "4", "5", "6" } },
        { { "1", "3" }, 5, shift, { "1", "2", "3", "4", "5" } },
        { {}, 4, shift, { "4" } },
        { { "2" }, 6, control, { "2", "6" } },
        { { "2" }, 6, {}, { "6" } },
        // A plain click on one of several selected rows leaves it alone on release.
        { { "2", "6" }, 6, {}, { "6" } },
        { { "2", "6" }, 6, control, { "2", "6" } },
        { { "2", "6" }, 6, shift, { "2", "6" } },
    };

    for (const auto& c : cases)
    {
        list->clearSelectedItems();
        // Passing false keeps the rows selected so far; true would leave only the last one of the
        // case's list.
        for (const auto& index : c.before)
            list->getRow (index.getIntValue())->setSelected (true, false);

        auto& row = *rowComponent (c.clicked);
        // Both halves of the click are needed, because a row may change the selection on the press
        // or put it off until the release.
        row.mouseDown (pressOn (row, leftButton.withFlags (c.mods.getRawFlags())));
        row.mouseUp (pressOn (row, c.mods));

        EXPECT_EQ (selectedIndices().joinIntoString (","), c.after.joinIntoString (","))
            << c.before.joinIntoString (",") << " then " << c.clicked << " with " << c.mods.getRawFlags();
    }
}

TEST_F (PresetRows, TheFavouriteIsAppliedFromTheMessageQueue)
{
    auto& row = rowComponent ("UAlpha");
    // The toggle state is set silently and onClick called by hand, which gives the handler the
    // state it would find after a real click and runs it exactly once.
    row.favoriteButton->setToggleState (true, juce::dontSendNotification);
    row.favoriteButton->onClick();

    // The row shows the new state at once, while the library learns of it from a posted call that
    // carries the preset id and so still works after the row has been replaced.
    EXPECT_TRUE (list->getRow (rowIndex ("UAlpha"))->isFavorite);
    EXPECT_FALSE (library().isFavorite ("UAlpha")) << "not inside the click";
    list->refresh (false); // the row goes before the posted call runs
    pumpMessages();
    EXPECT_TRUE (library().isFavorite ("UAlpha"));
    EXPECT_TRUE (list->getRow (rowIndex ("UAlpha"))->isFavorite);

    auto& again = rowComponent ("UAlpha");
    again.favoriteButton->setToggleState (false, juce::dontSendNotification);
    again.favoriteButton->onClick();
    // Here the whole list goes before the posted call runs, and the call must then do nothing.
    // UAlpha stays a favourite although its button was switched off.
    list.reset();
    pumpMessages();
    EXPECT_TRUE (library().isFavorite ("UAlpha")) << "nothing is applied for a list that is gone";
}

TEST_F (PresetRows, TheExpandButtonOpensTheRowAndFollowsIt)
{
    auto& row = rowComponent ("UAlpha");
    row.expandButton->setToggleState (true, juce::dontSendNotification);
    row.expandButton->onClick();

    auto* item = list->getRow (rowIndex ("UAlpha"));
    EXPECT_TRUE (item->isOpen());
    EXPECT_TRUE (item->isSelected());
    EXPECT_EQ (row.tagButtons[0]->getButtonText(), "Bass");
    EXPECT_EQ (row.tagButtons[1]->getButtonText(), "-");

    list->getRow (rowIndex ("UBeta"))->setOpen (true);
    EXPECT_FALSE (item->isOpen());
    // The button was not clicked this time: its state has to follow the row, which closed because
    // another one opened.
    EXPECT_FALSE (row.expandButton->getToggleState());
}

TEST_F (PresetRows, TagsArePickedForTheOpenPreset)
{
    auto* item = list->getRow (rowIndex ("UAlpha"));
    item->setOpen (true);
    auto& row = rowComponent ("UAlpha");

    row.tagButtons[1]->onClick();
    // An empty tag slot, drawn as "-", opens the picker with tag 0.
    EXPECT_EQ (picker.shownTag, 0);
    picker.pick (19);
    EXPECT_EQ (library().getBrowsing().getOpenPresetTags(), (QVLibraryManager::Tags{ 128, 19, 0 }));
    EXPECT_EQ (row.tagButtons[1]->getButtonText(), "Disco");

    // The same tag writes nothing.
    const auto file = *library().getIndex().getPresetFile ("UAlpha");
    // Events from the first pick are cleared, so the check below sees only what picking the same
    // tag again causes.
    listener.events.clear();
    row.tagButtons[0]->onClick();
    EXPECT_EQ (picker.shownTag, 128);
    picker.pick (128);
    EXPECT_TRUE (listener.events.isEmpty());

    // Picked after the row went: the preset still gets it.
    row.tagButtons[2]->onClick();
    // This refresh drops both the row and its open state, so the pick must reach UAlpha by its id.
    // The tags are then read back from the file, which was looked up earlier and does not depend
    // on an open preset.
    list->refresh (false);
    picker.pick (141);
    EXPECT_EQ (QVPresetFile::readHeader (file)->tags, (QVLibraryManager::Tags{ 128, 19, 141 }));
}

TEST_F (PresetRows, ADoubleClickLoadsThePresetWithoutOpeningIt)
{
    auto& row = rowComponent ("UGamma");
    row.mouseDoubleClick (pressOn (row));

    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UGamma");
    // The flag on the row object is updated by the load itself, with no refresh from the test.
    EXPECT_TRUE (list->getRow (rowIndex ("UGamma"))->isLoaded);
    EXPECT_FALSE (list->getRow (rowIndex ("UGamma"))->isOpen());
}

TEST_F (PresetRows, TheDragCarriesTheSelectedIdsInRowOrder)
{
    // The rows are selected out of order to show that the ids come back sorted by row: 0, 2, 4.
    select ({ 4, 0, 2 });
    const auto ids = list->getSelectedPresetIds();
    EXPECT_EQ (ids, juce::StringArray ({ "UAlpha", "UGamma", "IKeys/Piano" }));

    // The drag description is an array with one string per preset, each made of a "p" and the
    // preset id.
    const auto description = QVPresetList::createDragDescription (ids);
    ASSERT_TRUE (description.isArray());
    EXPECT_EQ (description.size(), 3);
    EXPECT_EQ (description[0].toString(), "pUAlpha");
    EXPECT_EQ (description[2].toString(), "pIKeys/Piano");

    // One closed row's height per preset; as wide as the list less 1.2 r and 2 r.
    const auto image = list->createDragImage (ids);
    // With r at 40 the two margins are 48 and 80, which leaves 472 of a list 600 wide.
    EXPECT_EQ (image.getWidth(), listWidth - 48 - 80);
    EXPECT_EQ (image.getHeight(), 3 * 40);
    EXPECT_TRUE (pixelIs (image, 2, 2, juce::Colour (33, 33, 41)));
}

TEST_F (PresetRows, DropsOutOfAPackOnlyOffTheListAndOffEveryTile)
{
    // The values index the targets array in the loop below, so both must keep the same order.
    enum Target
    {
        nothing,
        theList,
        aTile,
        aTilesButton,
        elsewhere
    };

    struct Case
    {
        const char* what;
        int pack;
        Target target;
        int answer; // to the question about the imported preset; -2 when none may be asked
        juce::StringArray keysOnDisk;
    };

    const juce::StringArray untouched{ "IKeys/Organ", "IKeys/Piano", "UGamma" };
    // A user preset leaves the pack without a question and an imported one only after Yes. UGamma
    // is therefore gone from the pack after either answer, while Piano stays after No.
    const std::vector<Case> cases{
        { "in the list", 0, theList, -2, untouched },
        { "on a tile", 0, aTile, -2, untouched },
        { "on a tile's button", 0, aTilesButton, -2, untouched },
        { "over no component", 0, nothing, -2, untouched },
        { "elsewhere without a pack", -1, elsewhere, -2, untouched },
        { "elsewhere, Yes", 0, elsewhere, QVPopupController::resultYes, { "IKeys/Organ" } },
        { "elsewhere, No", 0, elsewhere, QVPopupController::resultNo, { "IKeys/Organ", "IKeys/Piano" } },
    };

    juce::Component tile, tileButton, other;
    // Only the tile has an ID. A drop on its button has to be recognised through the button's
    // parent, or it would count as a drop elsewhere.
    tile.setComponentID ("pT");
    tile.addAndMakeVisible (tileButton);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        finishJobs();
        writeStandardLibrary();
        library().setSelectedPackIndex ((std::int16_t)c.pack);
        list->refresh (false);
        list->getRow (rowIndex ("UGamma"))->setSelected (true, true);
        list->getRow (rowIndex ("IKeys/Piano"))->setSelected (true, false);
        // No real drag takes place, so the flag is set by hand; the drop must clear it whatever
        // the target was.
        list->isDraggingPresets = true;

        juce::Component* targets[] = { nullptr, list.get(), &tile, &tileButton, &other };
        list->dropSelectedPresets (targets[c.target], c.target == theList);
        EXPECT_FALSE (list->isDraggingPresets);

        if (c.answer == -2)
        {
            EXPECT_EQ (popups().getNewestPopup(), nullptr);
        }
        else
        {
            EXPECT_TRUE (isQuestion (QVPopupType::deletePreset, "Piano"));
            answer (c.answer);
        }

        pumpMessages();
        auto onDisk = packIdsOnDisk ("Keys");
        // The ids are sorted because the expected lists are in alphabetical order and the order on
        // disk is not what is being tested.
        onDisk.sort (false);
        EXPECT_EQ (onDisk, c.keysOnDisk);
        EXPECT_EQ (library().getIndex().getPresetFile ("IKeys/Piano")->existsAsFile(),
                   c.keysOnDisk.contains ("IKeys/Piano"));
        EXPECT_TRUE (library().getIndex().getUserPresets().count ("UGamma") > 0)
            << "a user preset stays in the library";

        // Without a pack the list shows UGamma whether or not the pack holds it, so only the cases
        // with the pack selected can show the list following.
        if (c.pack == 0)
            EXPECT_EQ (rowIds().contains ("UGamma"), c.keysOnDisk.contains ("UGamma")) << "the list follows";

        closeAllPopups();
    }
}

// Under AddressSanitizer: the questions of a drag out of a pack are answered after the rows that asked
// have gone.
TEST_F (PresetRows, ADragOutSurvivesItsRowsGoingBeforeTheAnswers)
{
    library().setSelectedPackIndex (0);
    select ({ 0, 1 }); // IKeys/Organ, IKeys/Piano
    juce::Component elsewhere;

    auto& row = rowComponent ("IKeys/Organ");
    list->isDraggingPresets = true;
    // The release ends the drag and clears the flag even when there is nowhere to drop. No
    // question may come of it, so the two counted below belong to the drop alone.
    row.mouseUp (pressOn (row, {})); // off-screen the mouse is over nothing: no drop
    EXPECT_FALSE (list->isDraggingPresets);
    EXPECT_EQ (popups().getNewestPopup(), nullptr);

    const juce::Component::SafePointer<juce::Component> dragged (&row);
    list->dropSelectedPresets (&elsewhere, false);
    EXPECT_NE (dragged, nullptr) << "the row that ends a drag outlives its mouse-up";
    // Both selected presets are imported, so each gets its own question, and both stay open while
    // the list is rebuilt.
    ASSERT_EQ (popups().getPopups().size(), 2u);
    list->refresh (false);
    pumpMessages();

    // The newest popup is answered first, so the questions are answered in the reverse of the
    // order they were asked in: Piano with a rebuilt list, Organ with no list at all.
    answer (QVPopupController::resultYes); // Piano, asked last
    list.reset();
    answer (QVPopupController::resultYes); // Organ, after the list has gone
    // UGamma was not among the selected rows, so it is the one preset left in the pack.
    EXPECT_EQ (packIdsOnDisk ("Keys"), juce::StringArray ("UGamma"));
    EXPECT_FALSE (library().getIndex().getPresetFile ("IKeys/Organ")->existsAsFile());
}
