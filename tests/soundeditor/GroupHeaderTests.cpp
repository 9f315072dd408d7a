// The group header of the sound-editor page: what SAVE, SAVE AS... and CANCEL do with the typed name,
// checked on the group files; the answers that come later; dropped group files; its display states.

#include "soundeditor/SoundPageTestFixture.h"

#include "resources/QVResources.h"

using namespace tessellon::test;

namespace
{
using Files = std::vector<std::pair<juce::String, int>>; // display name, sounds in the file
} // namespace

// Adds to the page fixture a known starting point for the header and two ways to look at the
// result: what the group files hold and whether the name field can be edited.
struct GroupHeader : SoundPageTest
{
    // Groups "Kit" (one sound) and "Pad" (two sounds) on disk; the layer plays "Pad" with a third sound
    // added since, shown by the header.
    void startWithPadEdited()
    {
        manager().initState();
        closePopups();
        // Earlier cases leave their own groups behind, and the tests compare the whole folder.
        groups().getGroupsFolder().deleteRecursively();
        saveGroup ("Kit", 1);
        // The group saved last is the one the layer goes on playing, so "Pad" has to come after
        // "Kit".
        saveGroup ("Pad", 2);
        // The third sound exists only in the layer. A file that holds three sounds was therefore
        // written by the action under test, and a "Pad" with two was left alone.
        addSound (70);
        page->refresh();
    }

    // The tests compare this list element by element, so the expected lists are written in
    // alphabetical order.
    Files filesOnDisk()
    {
        Files files;
        for (const auto& name : groupFilesOnDisk())
            files.emplace_back (name, soundsInGroupFile (name));
        return files;
    }

    // Asks the field itself, so the tests see what the user could do and not just what the group
    // manager has recorded.
    bool naming() { return !field().isReadOnly(); }
};

TEST_F (GroupHeader, SaveDecidesByTheTypedNameAndTheNamingState)
{
    struct Case
    {
        const char* name;
        // Brings the header into the state in which SAVE is clicked. When empty, SAVE is clicked
        // on the unchanged starting point.
        std::function<void (GroupHeader&)> prepare;
        // The questions SAVE must raise. With none expected, the answer below is not used.
        std::vector<QVPopupType> asked;
        // Runs while the question is open, to show that a later change of the field does not alter
        // what was asked.
        std::function<void (GroupHeader&)> beforeAnswer;
        int answer;
        Files files;
        juce::String group; // the layer's, without its "G"
        juce::String text;  // the field's
        bool naming;
    };

    // Clicks the edit button and types, which renames within the layer's present group. The lambda
    // keeps only the pointer, which is enough because the callers pass string literals.
    const auto editAndType = [] (const char* text)
    {
        return [text] (GroupHeader& t)
        {
            t.click (t.header().getEditButton());
            t.type (text);
        };
    };
    // Starts naming a new group on layer 0 instead, where there is no old name to fall back on.
    const auto createAndType = [] (const char* text)
    {
        return [text] (GroupHeader& t)
        {
            t.groups().setCreateGroupActive (true, 0, true);
            t.type (text);
        };
    };
    const auto yes = QVPopupController::resultYes;
    const auto no = QVPopupController::resultNo;
    const std::vector<QVPopupType> overwrite{ QVPopupType::overwriteGroup };
    const Files untouched{ { "Kit", 1 }, { "Pad", 2 } };
    const Files withFresh{ { "Fresh", 3 }, { "Kit", 1 }, { "Pad", 2 } };

    // The rows show three rules. The name is fixed when the question is asked: "Kit" is
    // overwritten although the field says "Other" by the time of the Yes. Spaces around a name do
    // not count, so "  Kit " still meets the existing "Kit". A blank name writes nothing: an edit
    // falls back to "Pad", while a new group stays in naming with an empty field.
    const Case cases[] = {
        { "the group's own name, Yes",
          {},
          overwrite,
          {},
          yes,
          { { "Kit", 1 }, { "Pad", 3 } },
          "Pad",
          "Pad",
          false },
        { "the group's own name, No", {}, overwrite, {}, no, untouched, "Pad", "Pad", false },
        { "another group's name, Yes after the field changed",
          editAndType ("Kit"),
          overwrite,
          [] (GroupHeader& t) { t.type ("Other"); },
          yes,
          { { "Kit", 3 }, { "Pad", 2 } },
          "Kit",
          "Kit",
          false },
        { "another group's name with spaces around it, No",
          editAndType ("  Kit "),
          overwrite,
          {},
          no,
          untouched,
          "Pad",
          "  Kit ",
          true },
        { "save-as under a new name",
          [] (GroupHeader& t)
          {
              // SAVE AS only opens the naming. The SAVE click in the loop below writes "New", and
              // "Pad" keeps its two sounds on disk.
              t.click (t.header().getSaveAsButton());
              t.type ("New");
          },
          {},
          {},
          0,
          { { "Kit", 1 }, { "New", 3 }, { "Pad", 2 } },
          "New",
          "New",
          false },
        { "empty while editing the name", editAndType (""), {}, {}, 0, untouched, "Pad", "Pad", false },
        { "blank while editing the name", editAndType ("   "), {}, {}, 0, untouched, "Pad", "Pad", false },
        { "empty while naming a new group", createAndType (""), {}, {}, 0, untouched, "", "", true },
        { "blank while naming a new group", createAndType ("  "), {}, {}, 0, untouched, "", "", true },
        { "a plain name", editAndType ("Fresh"), {}, {}, 0, withFresh, "Fresh", "Fresh", false },
        { "a name with spaces around it",
          editAndType ("  Fresh  "),
          {},
          {},
          0,
          withFresh,
          "Fresh",
          "Fresh",
          false },
        { "characters no file name holds are never typed",
          editAndType ("Fr/es:h*"),
          {},
          {},
          0,
          withFresh,
          "Fresh",
          "Fresh",
          false },
    };

    for (const auto& c : cases)
    {
        startWithPadEdited();
        if (c.prepare)
            c.prepare (*this);

        click (header().getSaveButton());
        // A fatal check, since the answer below needs exactly this question to be open.
        ASSERT_EQ (popupTypes(), c.asked) << c.name;

        if (!c.asked.empty())
        {
            // The question names the typed name without its spaces.
            EXPECT_TRUE (popupMessage (c.asked.front()).endsWith ("\r\n" + header().getTypedName()))
                << c.name;
            // Comes after the message check, which compares the question with the name still in
            // the field.
            if (c.beforeAnswer)
                c.beforeAnswer (*this);
            answer (c.asked.front(), c.answer);
        }

        EXPECT_EQ (filesOnDisk(), c.files) << c.name;
        // The manager's names carry a "G" in front of the displayed name. A layer without a group
        // has an empty name, not a lone "G".
        EXPECT_EQ (groups().getGroupName (0), c.group.isEmpty() ? juce::String() : "G" + c.group) << c.name;
        EXPECT_EQ (field().getText(), c.text) << c.name;
        EXPECT_EQ (naming(), c.naming) << c.name;
        // The answer must not lead to a further question or an error.
        EXPECT_TRUE (popupTypes().empty()) << c.name;
    }
}

TEST_F (GroupHeader, SaveAsTwiceWithoutANameAsksForOneAndCancelKeepsTheTypedText)
{
    startWithPadEdited();

    // The first click opens the naming and marks the save-as as pending. A second click acts on
    // the typed name, and here that is blank.
    click (header().getSaveAsButton());
    EXPECT_TRUE (naming());
    EXPECT_TRUE (groups().isSaveAsPending());
    type ("   ");
    click (header().getSaveAsButton());
    EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::groupWithoutName });
    answer (QVPopupType::groupWithoutName, QVPopupController::resultOk);
    // The warning wrote no file, and the field stays open for another try.
    EXPECT_EQ (groupFilesOnDisk(), juce::StringArray ({ "Kit", "Pad" }));
    EXPECT_TRUE (naming());

    type ("Draft");
    EXPECT_TRUE (header().isCancelActive());
    click (header().getCancelButton());
    // Cancel ends the naming without putting "Pad" back, so the typed text remains in a field that
    // is read-only again.
    EXPECT_EQ (field().getText(), "Draft");
    EXPECT_FALSE (naming());
    EXPECT_FALSE (groups().isSaveAsPending());
    EXPECT_FALSE (groups().isEditGroupNameActive());
    EXPECT_FALSE (header().isCancelActive());

    // Return in the field saves and Escape cancels, as their buttons do.
    click (header().getSaveAsButton());
    type ("Draft");
    // The key handlers are called directly, and the outcome is read once the pending messages have
    // been handled.
    field().onReturnKey();
    pumpMessages();
    EXPECT_EQ (groups().getGroupName (0), "GDraft");
    EXPECT_FALSE (groups().isSaveAsPending());

    click (header().getSaveAsButton());
    type ("Later");
    field().onEscapeKey();
    pumpMessages();
    EXPECT_FALSE (naming());
    EXPECT_EQ (field().getText(), "Later");
    // "Draft" was saved by Return, while "Later" was cancelled and left no file.
    EXPECT_EQ (groupFilesOnDisk(), juce::StringArray ({ "Draft", "Kit", "Pad" }));
}

TEST_F (GroupHeader, AnOverwriteAnswerActsOnlyWhileTheHeaderIsBoundToTheLayerItAskedFor)
{
    // Each case opens the overwrite question, does something else while it waits and only then
    // answers Yes.
    struct Case
    {
        const char* name;
        std::function<void (GroupHeader&)> meanwhile;
        // 3 when the overwrite took place, 2 when the answer was ignored.
        int soundsInPad;
    };

    const Case cases[] = {
        { "nothing changed", {}, 3 },
        { "a preset load replaced the layer", [] (GroupHeader& t) { t.manager().initState(); }, 2 },
        { "the page was unbound", [] (GroupHeader& t) { t.page->unbind(); }, 2 },
        { "the page moved to layer 1 and back",
          [] (GroupHeader& t)
          {
              // The header ends on the layer it started from, yet the answer is still dropped.
              // Binding again is enough to make the question stale, so comparing layers alone
              // would not do.
              t.page->bind (t.layer (1));
              t.page->bind (t.layer (0));
          },
          2 },
        { "the page was destroyed", [] (GroupHeader& t) { t.page.reset(); }, 2 },
    };

    for (const auto& c : cases)
    {
        // A case may destroy or unbind the page, so each one starts by making sure that a page
        // exists and is bound to the default layer.
        if (page == nullptr)
            page = std::make_unique<QVSoundsEditorPanel> (manager());
        page->bind (layer());
        startWithPadEdited();

        click (header().getSaveButton());
        if (c.meanwhile)
            c.meanwhile (*this);
        // The question outlives the page in the last case, so its answer must not reach into the
        // destroyed header.
        answer (QVPopupType::overwriteGroup, QVPopupController::resultYes);

        EXPECT_EQ (soundsInGroupFile ("Pad"), c.soundsInPad) << c.name;
        closePopups();
    }
}

TEST_F (GroupHeader, DroppedGroupFilesGoWhereTheirKindBelongs)
{
    // One drop: whether the header takes the drag, the popups that follow, and the group, sounds
    // and undo steps the layer ends with.
    struct Case
    {
        const char* name;
        std::function<juce::StringArray (GroupHeader&)> files;
        bool interested;
        std::vector<QVPopupType> popups;
        juce::String group;
        int sounds;
        size_t undoSteps;
    };

    // Returns a function because the copy can be made only once the loop has saved "Pad".
    const auto elsewhere = [] (const char* name, bool copyOfPad)
    {
        return [name, copyOfPad] (GroupHeader& t)
        {
            const auto file = t.folder.getChildFile (name);
            if (copyOfPad)
                t.groupFile ("Pad").copyFileTo (file);
            return juce::StringArray (file.getFullPathName());
        };
    };
    const std::vector<QVPopupType> refused{ QVPopupType::importGroupFailed };

    // The header's interest depends on the name and not on the file: one that is gone is still
    // taken and then refused on the drop, while ".TLGRP" in capitals is not taken at all. Only a
    // file in the library's own folder loads. A refused drop leaves "Kit", its one sound and an
    // empty undo history.
    const Case cases[] = {
        { "the library's own file",
          [] (GroupHeader& t) { return juce::StringArray (t.groupFile ("Pad").getFullPathName()); },
          true,
          {},
          "Pad",
          2,
          1 },
        { "a copy of it from elsewhere", elsewhere ("Pad.tlgrp", true), true, refused, "Kit", 1, 0 },
        { "an unknown group file", elsewhere ("Drums.tlgrp", true), true, refused, "Kit", 1, 0 },
        { "a file of the Groups folder that is gone",
          [] (GroupHeader& t) { return juce::StringArray (t.groupFile ("Gone").getFullPathName()); }, true,
          refused, "Kit", 1, 0 },
        { "the extension in capitals", elsewhere ("Pad.TLGRP", true), false, {}, "Kit", 1, 0 },
        { "a sample first",
          [] (GroupHeader& t)
          {
              // The sample comes first, and the group file behind it does not make the list
              // acceptable.
              juce::StringArray files;
              files.add (t.folder.getChildFile ("a.wav").getFullPathName());
              files.add (t.groupFile ("Pad").getFullPathName());
              return files;
          },
          false,
          {},
          "Kit",
          1,
          0 },
        { "nothing", [] (GroupHeader&) { return juce::StringArray(); }, false, {}, "Kit", 1, 0 },
    };

    for (const auto& c : cases)
    {
        manager().initState();
        closePopups();
        saveGroup ("Pad", 2);
        // Saving "Kit" last leaves the layer on it with one sound, so a load of "Pad" with two
        // cannot be mistaken for no change.
        saveGroup ("Kit", 1);

        const auto files = c.files (*this);
        EXPECT_EQ (header().isInterestedInFileDrag (files), c.interested) << c.name;

        if (c.interested)
        {
            // The highlight must be on between entering and dropping, and the drop has to clear it
            // by itself, as no drag exit follows.
            header().fileDragEnter (files, 10, 10);
            EXPECT_TRUE (header().isDragOver()) << c.name;
            header().filesDropped (files, 10, 10);
            EXPECT_FALSE (header().isDragOver()) << c.name;
        }

        EXPECT_EQ (popupTypes(), c.popups) << c.name;
        EXPECT_EQ (groups().getGroupName (0), "G" + c.group) << c.name;
        EXPECT_EQ (layer().getNumSounds(), c.sounds) << c.name;
        EXPECT_EQ (undo().getNumUndoSteps(), c.undoSteps) << c.name;
    }

    // The load is one undo step: undo brings back the sounds the layer had.
    undo().clear();
    header().filesDropped (juce::StringArray (groupFile ("Pad").getFullPathName()), 0, 0);
    ASSERT_EQ (layer().getNumSounds(), 2);
    undo().undo();
    EXPECT_EQ (layer().getNumSounds(), 1);
    EXPECT_EQ (groups().getGroupName (0), "GKit");
}

TEST_F (GroupHeader, ADroppedArchiveIsImportedAndClosesTheList)
{
    saveGroup ("Drums", 2);
    const auto archive = folder.getChildFile ("Drums.tlgroup");
    groups().exportGroup (archive, 0);
    // The export finishes some time after the call, so the message loop runs for up to 20 seconds
    // until the archive exists.
    ASSERT_TRUE (runMessageLoopUntil ([&archive] { return archive.existsAsFile(); }, 20000));
    // With the group's file, the layer's sounds and the history all gone, whatever is found at the
    // end must have come from the archive.
    groups().removeGroup ("GDrums");
    layer().installSounds ({}, nullptr);
    undo().clear();
    // The list is opened so that its closing can be seen. Both the list and the toggle of its menu
    // button are checked.
    openList();

    const juce::StringArray files (archive.getFullPathName());
    ASSERT_TRUE (header().isInterestedInFileDrag (files));
    header().filesDropped (files, 0, 0);

    // The import also ends later. The layer's new group name is the sign to wait for, and the rest
    // is checked after it.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return groups().getGroupName (0) == "GDrums"; }, 20000));
    EXPECT_EQ (layer().getNumSounds(), 2);
    EXPECT_TRUE (groupFile ("Drums").existsAsFile());
    EXPECT_FALSE (list().isVisible());
    EXPECT_FALSE (header().getGroupMenuButton().getToggleState());
    // Loading the imported group counts as a single undo step.
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_EQ (field().getText(), "Drums");
}

TEST_F (GroupHeader, ItsStatesFollowTheGroupManager)
{
    // A snapshot of what the header shows, compared as a whole so that a step which disturbs
    // another control fails too.
    struct State
    {
        bool naming, nameArea, edit, dice, cancel, menuOn, listOpen;
        juce::String text;

        bool operator== (const State& o) const
        {
            // A new member must be added to both ties, or a difference in it would go unnoticed.
            return std::tie (naming, nameArea, edit, dice, cancel, menuOn, listOpen, text) ==
                   std::tie (o.naming, o.nameArea, o.edit, o.dice, o.cancel, o.menuOn, o.listOpen, o.text);
        }
    };

    // Reads the controls afresh on each call, so one lambda serves for every step.
    const auto state = [this]
    {
        auto& h = header();
        return State{ naming(),
                      h.getNameAreaButton().isVisible(),
                      h.getEditButton().isVisible(),
                      h.getDiceButton().isVisible(),
                      h.isCancelActive(),
                      h.getGroupMenuButton().getToggleState(),
                      list().isVisible(),
                      field().getText() };
    };

    saveGroup ("Pad", 1);
    page->refresh();

    // The steps build on each other: each starts from the state the one before it left, so their
    // order matters. The values follow the members of State. While a name is being edited, the
    // dice and cancel take the place of the name area and the edit button. While the list is open,
    // the name area is hidden and the menu button is on.
    const struct
    {
        const char* name;
        std::function<void (GroupHeader&)> action;
        State expected;
    } steps[] = {
        { "shown", {}, { false, true, true, false, false, false, false, "Pad" } },
        { "the name opens the list",
          [] (GroupHeader& t) { t.click (t.header().getNameAreaButton()); },
          { false, false, true, false, false, true, true, "Pad" } },
        { "the menu button closes it",
          [] (GroupHeader& t) { t.click (t.header().getGroupMenuButton()); },
          { false, true, true, false, false, false, false, "Pad" } },
        { "edit opens the name",
          [] (GroupHeader& t) { t.click (t.header().getEditButton()); },
          { true, false, false, true, true, false, false, "Pad" } },
        { "a refresh closes it",
          [] (GroupHeader& t) { t.page->refresh(); },
          { false, true, true, false, false, false, false, "Pad" } },
        { "CREATE NEW empties the field for a name",
          [] (GroupHeader& t)
          {
              // The CREATE NEW button sits in the list, which the step before left closed.
              t.openList();
              t.click (t.list().getCreateNewButton());
          },
          { true, false, false, true, true, false, false, "" } },
        { "a save shows the saved name",
          [] (GroupHeader& t)
          {
              // Continues the naming that CREATE NEW began, and the save ends it.
              t.type ("Fresh");
              t.click (t.header().getSaveButton());
          },
          { false, true, true, false, false, false, false, "Fresh" } },
        { "another layer's group changing leaves the shown name",
          [] (GroupHeader& t) { t.groups().setGroupName ("GPad", 2); },
          { false, true, true, false, false, false, false, "Fresh" } },
    };

    for (const auto& step : steps)
    {
        if (step.action)
            step.action (*this);
        EXPECT_TRUE (state() == step.expected) << step.name;
    }
}

TEST_F (GroupHeader, TheDiceProposesANameWithoutTakingTheFocusAndTheOtherButtonsDoTheirOneThing)
{
    // Starts the naming of a new group, the state in which the dice is shown.
    groups().setCreateGroupActive (true, 0, true);
    auto& dice = header().getDiceButton();
    // Both settings are needed: the first concerns focus in general, the second a mouse click. The
    // focus can then stay in the name field while names are rolled.
    EXPECT_FALSE (dice.getWantsKeyboardFocus());
    EXPECT_FALSE (dice.getMouseClickGrabsKeyboardFocus());
    click (dice);
    EXPECT_TRUE (field().getText().isNotEmpty());
    // A proposed name has no spaces at its ends, so it equals its trimmed form.
    EXPECT_EQ (field().getText(), field().getText().trim());

    // Undo and redo are always enabled and reach the instrument's history.
    EXPECT_TRUE (header().getUndoButton().isEnabled() && header().getRedoButton().isEnabled());
    // Emptying the history and pushing one step gives the two buttons exactly one thing to move:
    // undo turns it into a redo step, and redo turns it back.
    undo().clear();
    undo().push();
    click (header().getUndoButton());
    EXPECT_EQ (undo().getNumRedoSteps(), 1u);
    click (header().getRedoButton());
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);

    click (header().getCloseButton());
    // Closing the page is seen in the editor's state, which no longer names any panel.
    EXPECT_EQ (manager().getEditorState().getPanel(), QVEditorPanelNone);
}

TEST_F (GroupHeader, PaintsItsBodyNameBoxAndDropHighlight)
{
    auto& h = header();
    const auto image = paintToImage (h);
    const auto box = field().getBounds();
    // Each probe tests one area: just inside the left edge of the name box, the body two pixels
    // above the bottom, and the top left corner, where the colour of the page shows and not that
    // of the body.
    EXPECT_TRUE (pixelIs (image, box.getX() + 3, box.getCentreY(), QVSoundEditorTopComponent::nameBoxColour));
    EXPECT_TRUE (pixelIs (image, 20, h.getHeight() - 2, QVSoundEditorTopComponent::bodyColour));
    EXPECT_TRUE (pixelIs (image, 0, 0, QVSoundEditorTopComponent::pageColour, 40));

    // An empty list is enough here, because entering sets the highlight without looking at the
    // files again.
    h.fileDragEnter ({}, 0, 0);
    const auto highlighted = paintToImage (h);
    // The highlight is laid over the body, so the expected colour is the blend of the two.
    EXPECT_TRUE (pixelIs (
        highlighted, 20, h.getHeight() - 2,
        QVSoundEditorTopComponent::bodyColour.overlaidWith (QVSoundEditorTopComponent::dropHighlightColour)));
    // Leaving without a drop must clear the highlight as well.
    h.fileDragExit ({});
    EXPECT_FALSE (h.isDragOver());
}
