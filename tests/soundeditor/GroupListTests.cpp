// The group list floating over the sound-editor page: its grid of names, loading by a click, and the
// commands, with their questions and file choosers answered later.

#include "soundeditor/SoundPageTestFixture.h"

#include "support/FileSizeLimit.h"
#include "support/GroupFixtures.h"

using namespace tessellon::test;

// Each test drives the floating list through the page: it writes group files, presses a button,
// and answers the question or file chooser later by an explicit call. Because nothing is answered
// by itself, a test can change the layer or unbind the page between the press and the answer. The
// helpers compare shown names such as "Kit" with what lies on disk, while the group manager's own
// names carry a leading G, as in "GKit".
struct GroupList : SoundPageTest
{
    // Groups "Kit" (one sound) and "Pad" (two sounds) on disk; the layer plays "Kit" with a second sound
    // added since.
    void startWithKitEdited()
    {
        manager().initState();
        closePopups();
        // Loops call this once per case, so popups and files left by the last case have to go
        // first.
        groups().getGroupsFolder().deleteRecursively();
        // "Pad" is saved before "Kit" because the layer stays on the group saved last; swapped,
        // the layer would play "Pad".
        saveGroup ("Pad", 2);
        saveGroup ("Kit", 1);
        // This sound lives in the layer alone, which lets tests tell the layer (two sounds) from
        // the file of "Kit" (one sound).
        addSound (70);
        page->refresh();
    }

    // Takes the name as shown, without the leading G. An unknown name records a failure and gives
    // null.
    QVTextButton* nameButton (const juce::String& text)
    {
        for (const auto& button : list().getList().getButtons())
            if (button->getButtonText() == text)
                return button.get();
        ADD_FAILURE() << "no button " << text;
        return nullptr;
    }

    // Collects every button that is on instead of stopping at the first, so two lit at once fail a
    // comparison with a single name.
    juce::StringArray onButtons()
    {
        juce::StringArray on;
        for (const auto& button : list().getList().getButtons())
            if (button->getToggleState())
                on.add (button->getButtonText());
        return on;
    }

    // An archive of a group of two sounds that the library no longer holds.
    juce::File makeArchive (const juce::String& displayName)
    {
        saveGroup (displayName, 2);
        const auto archive = folder.getChildFile ("archives").getChildFile (displayName + ".tlgroup");
        groups().exportGroup (archive, 0);
        // The export completes while the message loop runs, so the group may only be removed once
        // the archive exists.
        EXPECT_TRUE (runMessageLoopUntil ([&archive] { return archive.existsAsFile(); }, 20000));
        groups().removeGroup ("G" + displayName);
        return archive;
    }

    // Zip data begins with the letters PK, which is enough to tell a new archive from placeholder
    // text.
    static bool isZipArchive (const juce::File& file) { return file.loadFileAsString().startsWith ("PK"); }
};

TEST_F (GroupList, NamesFormARadioGridWithTheLayersGroupOn)
{
    // A row holds four names: nine groups fill 4 + 4 + 1, hence three rows, and four groups
    // exactly one.
    const struct
    {
        const char* name;
        int groupsOnDisk;
        int rows;
    } cases[] = {
        { "no groups", 0, 0 },
        { "nine groups", 9, 3 },
        { "four groups", 4, 1 },
    };

    for (const auto& c : cases)
    {
        groups().getGroupsFolder().deleteRecursively();
        for (int i = 1; i <= c.groupsOnDisk; ++i)
            writeEmptyGroup (groups(), "Group " + juce::String (i));
        // Only the name is set, nothing is loaded, and it is set before the list opens so that the
        // list can light the matching button.
        groups().setGroupName (c.groupsOnDisk > 0 ? "GGroup 3" : "", 0);
        openList();

        const auto& buttons = list().getList().getButtons();
        ASSERT_EQ ((int)buttons.size(), c.groupsOnDisk) << c.name;
        // With no buttons there is no height to measure; zero rows times zero then demands an
        // empty list of height 0.
        const auto rowHeight = buttons.empty() ? 0 : buttons.front()->getHeight();
        EXPECT_EQ (list().getList().getHeight(), c.rows * rowHeight) << c.name;
        EXPECT_EQ (list().getList().getWidth(), 846) << c.name;

        for (int i = 0; i < c.groupsOnDisk; ++i)
        {
            auto& button = *buttons[(size_t)i];
            // Group numbers stay below ten, so alphabetical and numerical sorting agree on this
            // order.
            EXPECT_EQ (button.getButtonText(), "Group " + juce::String (i + 1)) << c.name;
            EXPECT_EQ (button.getRadioGroupId(), QVGroupsPanel::nameRadioGroup);
            EXPECT_EQ (button.getComponentID(), "GroupPopMenuArea");
            // Every name lies inside the list, so the viewport can show it.
            EXPECT_TRUE (list().getList().getLocalBounds().contains (button.getBounds()))
                << c.name << " " << i;
            // A fifth of 846 is 169.2, and the tolerance of one pixel allows for widths in whole
            // pixels.
            EXPECT_NEAR (button.getWidth(), 846 * 0.2, 1.0) << c.name;
        }

        EXPECT_EQ (onButtons(), c.groupsOnDisk > 0 ? juce::StringArray ("Group 3") : juce::StringArray())
            << c.name;
    }
}

TEST_F (GroupList, AClickLoadsTheGroupAfterOneSnapshot)
{
    startWithKitEdited();
    openList();
    EXPECT_EQ (onButtons(), juce::StringArray ("Kit"));

    click (*nameButton ("Pad"));
    EXPECT_EQ (groups().getGroupName (0), "GPad");
    EXPECT_EQ (layer().getNumSounds(), 2);
    // The load of two sounds counts as a single step, and adding the sound during setup recorded
    // none.
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_EQ (onButtons(), juce::StringArray ("Pad"));
    EXPECT_EQ (field().getText(), "Pad");

    // The button already on loads its group again.
    addSound (80);
    // The sound just added makes three, so a drop back to two proves that the file was really read
    // again.
    click (*nameButton ("Pad"));
    EXPECT_EQ (layer().getNumSounds(), 2);
    EXPECT_EQ (undo().getNumUndoSteps(), 2u);
    EXPECT_EQ (onButtons(), juce::StringArray ("Pad"));

    // Undo brings back what the layer held before each load.
    undo().undo();
    // The second load had replaced Pad's two sounds plus the added one, hence three; the first had
    // replaced the edited "Kit" with two.
    EXPECT_EQ (layer().getNumSounds(), 3);
    undo().undo();
    EXPECT_EQ (layer().getNumSounds(), 2);
    EXPECT_EQ (groups().getGroupName (0), "GKit");
    EXPECT_EQ (field().getText(), "Kit");
}

TEST_F (GroupList, CommandsThatNeedAGroupOrSoundsDoNothingWithout)
{
    manager().initState();
    // A group on disk that the layer does not use gives a wrong delete or duplicate something to
    // show up in.
    writeEmptyGroup (groups(), "Pad");
    openList();

    click (list().getRemoveButton());
    click (list().getDuplicateButton());
    click (list().getExportButton());
    EXPECT_TRUE (popupTypes().empty());
    EXPECT_EQ (groupFilesOnDisk(), juce::StringArray ("Pad"));
    EXPECT_TRUE (choosers.empty());

    // With sounds but no group the chooser opens; the group manager then reports the failed export.
    addSound (60);
    click (list().getExportButton());
    ASSERT_EQ (choosers.size(), 1u);
    // The suggested file name is the group's name plus the extension, and without a group only the
    // extension remains.
    EXPECT_EQ (choosers.back().start.getFileName(), ".tlgroup");
    answerChooser (juce::URL (folder.getChildFile ("out.tlgroup")));
    EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::exportGroupFailed });
    EXPECT_FALSE (folder.getChildFile ("out.tlgroup").exists());
}

TEST_F (GroupList, RemoveDeletesTheGroupItNamedWhileTheListIsBoundAsAsked)
{
    struct Case
    {
        const char* name;
        // Runs between the question and its answer; left empty when nothing happens in that gap.
        std::function<void (GroupList&)> meanwhile;
        int result;
        juce::StringArray filesLeft;
    };

    const auto yes = QVPopupController::resultYes;
    // The question fixes its target when asked. In the third case the layer is on "Pad" by the
    // time Yes arrives, yet "Kit" is the one deleted. A replaced layer or an unbound page turns
    // the same Yes into no action.
    const Case cases[] = {
        { "Yes", {}, yes, { "Pad" } },
        { "No", {}, QVPopupController::resultNo, { "Kit", "Pad" } },
        { "Yes after the layer loaded another group",
          [] (GroupList& t) { t.groups().loadGroupWithName ("GPad", 0, false); },
          yes,
          { "Pad" } },
        { "Yes after a preset load replaced the layer",
          [] (GroupList& t) { t.manager().initState(); },
          yes,
          { "Kit", "Pad" } },
        { "Yes after the page was unbound", [] (GroupList& t) { t.page->unbind(); }, yes, { "Kit", "Pad" } },
    };

    for (const auto& c : cases)
    {
        // The last case leaves the page unbound, so every round binds it before pressing anything.
        page->bind (layer());
        startWithKitEdited();
        openList();

        click (list().getRemoveButton());
        ASSERT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::deleteGroup }) << c.name;
        EXPECT_EQ (
            popupMessage (QVPopupType::deleteGroup),
            "Are you sure you want to Delete this Group ?\r\n\r\nKit \r\n\r\nThe Group will be permanently "
            "deleted which may affect Presets that are using this Group.")
            << c.name;

        // Calling an empty std::function throws, so cases without an action must skip it.
        if (c.meanwhile)
            c.meanwhile (*this);
        answer (QVPopupType::deleteGroup, c.result);

        EXPECT_EQ (groupFilesOnDisk(), c.filesLeft) << c.name;
        closePopups();
    }
}

TEST_F (GroupList, DuplicateSavesACopyAndCreateNewEmptiesTheLayerForANewName)
{
    startWithKitEdited();
    openList();

    click (list().getDuplicateButton());
    EXPECT_EQ (groupFilesOnDisk(), juce::StringArray ({ "Kit", "Kit Copy", "Pad" }));
    // Two sounds, although the file of "Kit" holds one: the copy is written from the layer, edits
    // included.
    EXPECT_EQ (soundsInGroupFile ("Kit Copy"), 2);
    EXPECT_EQ (groups().getGroupName (0), "GKit Copy");

    // Off screen the open list is not rebuilt for the new group; on screen it is.
    EXPECT_EQ (list().getList().getButtons().size(), 2u);

    // Drops earlier steps so that the count below belongs to Create New alone.
    undo().clear();
    click (list().getCreateNewButton());
    EXPECT_EQ (layer().getNumSounds(), 0);
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_TRUE (groups().isCreateGroupActive());
    EXPECT_FALSE (list().isVisible());
    EXPECT_TRUE (!field().isReadOnly() && field().isEmpty());

    // Create New closed the list, so it has to be opened again before its close button can be
    // tried.
    openList();
    click (list().getCloseButton());
    EXPECT_FALSE (list().isVisible());
    EXPECT_FALSE (groups().isGroupPopupForSoundEditorShown());
}

TEST_F (GroupList, ImportOpensTheChooserAtTheLastFolderAndImportsWhatItAnswers)
{
    manager().initState();
    const auto archive = makeArchive ("Drums");
    // Making the archive left its sounds in the layer. Emptying it, with the group already gone
    // from the library, means that whatever appears later came from the archive.
    layer().installSounds ({}, nullptr);
    undo().clear();
    openList();

    const auto desktop = getTestHome().getChildFile ("Desktop");
    // The remembered folder is the desktop even though none exists here; the fallback to home
    // happens only when a chooser opens.
    EXPECT_EQ (list().getLastFolder(), desktop);

    const struct
    {
        const char* name;
        std::function<void (GroupList&)> answerWith;
        size_t undoSteps;
    } cases[] = {
        { "cancelled", [] (GroupList& t) { t.answerChooser (juce::URL()); }, 0 },
        { "a remote address",
          [] (GroupList& t) { t.answerChooser (juce::URL ("https://example.invalid/a.tlgroup")); }, 0 },
        { "a file that is not there",
          [] (GroupList& t) { t.answerChooser (juce::URL (t.folder.getChildFile ("missing.tlgroup"))); }, 0 },
        { "after the page was unbound",
          [&archive] (GroupList& t)
          {
              // The answer arrives while nothing is bound; binding again afterwards lets the final
              // import work.
              t.page->unbind();
              t.answerChooser (juce::URL (archive));
              t.page->bind (t.layer());
          },
          0 },
    };

    for (const auto& c : cases)
    {
        click (list().getImportButton());
        ASSERT_FALSE (choosers.empty());
        // Copied, so the checks do not depend on what happens to the stored requests afterwards.
        const auto request = choosers.back();
        EXPECT_EQ (request.title, "Import group..");
        EXPECT_EQ (request.start, getTestHome()) << "the desktop, missing here, gives way to home";
        EXPECT_EQ (request.patterns, "*.tlgroup");
        EXPECT_FALSE (request.saving);

        c.answerWith (*this);
        // Gives an import started by mistake the chance to show itself before the checks.
        pumpMessages();
        EXPECT_EQ (groups().getGroupName (0), "") << c.name;
        EXPECT_EQ (undo().getNumUndoSteps(), c.undoSteps) << c.name;
        EXPECT_EQ (list().getLastFolder(), desktop) << c.name;
        EXPECT_TRUE (popupTypes().empty()) << c.name;
    }

    click (list().getImportButton());
    answerChooser (juce::URL (archive));
    // The import finishes in the message loop, and the layer's group name is the sign that it is
    // done.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return groups().getGroupName (0) == "GDrums"; }, 20000));
    EXPECT_EQ (layer().getNumSounds(), 2);
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_EQ (list().getLastFolder(), archive.getParentDirectory());

    // The next chooser starts there.
    click (list().getExportButton());
    // Import and export share one remembered folder, and the file name comes from the group now
    // loaded.
    EXPECT_EQ (choosers.back().start, archive.getParentDirectory().getChildFile ("Drums.tlgroup"));
}

TEST_F (GroupList, ExportKeepsAnExistingArchiveUntilTheNewOneIsComplete)
{
    startWithKitEdited();
    // Writes the layer back under its own name before the export.
    groups().saveGroupWithName ("GKit", 0);
    openList();

    click (list().getExportButton());
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers.back().title, "Please select a location...");
    // No desktop folder here: home instead.
    EXPECT_EQ (choosers.back().start, getTestHome().getChildFile ("Kit.tlgroup"));
    EXPECT_EQ (choosers.back().patterns, "*.tlgroup");
    EXPECT_TRUE (choosers.back().saving);

    const auto target = folder.getChildFile ("out").getChildFile ("Kit.tlgroup");
    // Plain text stands in for the old archive, so any change to it is easy to see.
    ASSERT_TRUE (target.getParentDirectory().createDirectory() && target.replaceWithText ("the old archive"));

    {
        // The disk fills up part way through the new archive.
        const FileSizeLimit limit (2000);
        // The limit ends with this block, so the second export below runs without it.
        answerChooser (juce::URL (target));
        ASSERT_TRUE (runMessageLoopUntil ([this] { return !popupTypes().empty(); }, 20000));
    }

    EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::exportGroupFailed });
    EXPECT_EQ (target.loadFileAsString(), "the old archive");
    // The folder is remembered even when the export into it fails.
    EXPECT_EQ (list().getLastFolder(), target.getParentDirectory());
    // Clears the failure message, so an empty popup list later speaks for the second export only.
    closePopups();

    click (list().getExportButton());
    answerChooser (juce::URL (target));
    // Waiting for the file to exist would end at once, as the old one is still there; its content
    // has to change.
    ASSERT_TRUE (runMessageLoopUntil ([&target] { return isZipArchive (target); }, 20000));
    EXPECT_TRUE (popupTypes().empty());
    // A single entry means that neither the failed nor the finished export left a temporary file
    // beside the target.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (GroupList, PaintsItsBoxWithTheShadowOnlyInARingAroundIt)
{
    openList();

    // At 1000 x 800 the box is 900 x 640 at (50, 80); the shadow's ring reaches 8.8 pixels out.
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = paintToImage (list(), scale);
        // Turns list coordinates into image pixels: at scale 2 the point (60, 90) is read at (120,
        // 180).
        const auto at = [scale] (int x, int y)
        { return juce::Point<int> ((int)(x * scale), (int)(y * scale)); };

        const auto inside = at (60, 90);
        EXPECT_TRUE (pixelIs (image, inside.x, inside.y, juce::Colour (28, 28, 35))) << scale;

        // Four pixels left of the box, whose ring begins at 50 - 8.8 = 41.2. The shadow must be
        // there, black, and at most a quarter opaque.
        const auto shadow = image.getPixelAt (at (46, 400).x, at (46, 400).y);
        EXPECT_GT (shadow.getAlpha(), 0) << scale;
        EXPECT_LT (shadow.getAlpha(), 64) << scale;
        EXPECT_EQ (shadow.getBrightness(), 0.0f) << scale;

        // These points lie 30 pixels left of the box and 50 above it, past the ring, so they must
        // be fully clear.
        EXPECT_EQ (image.getPixelAt (at (20, 400).x, at (20, 400).y).getAlpha(), 0) << scale;
        EXPECT_EQ (image.getPixelAt (at (500, 30).x, at (500, 30).y).getAlpha(), 0) << scale;
    }
}
