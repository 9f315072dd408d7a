// The pack grid: tiles in reverse library order, selection, the pack menu and its answers, preset drops.

#include "BrowserTestFixture.h"
#include "browser/QVPackThumbnailBox.h"
#include "kiln/ZipFile.h"

using namespace tessellon::test;

namespace
{
// Tests make their packs first and the grid second, because makeGrid sizes the grid from the pack
// count it finds. Two numberings run side by side: tile() takes a position on screen, while ref(),
// presetsOf() and fillPackMenu() take an index into the library.
struct PackGrid : BrowserTest
{
    // The grid as the page sizes it: two tiles a row, 300 px a row.
    void makeGrid()
    {
        // The new grid is built before the assignment destroys the old one, so a test that calls
        // makeGrid in a loop has two grids on the same manager for a moment.
        grid = std::make_unique<QVPackThumbnailBox> (manager(), nullptr);
        // Adding one before halving rounds up: 5 packs give (5 + 1) / 2 = 3 rows, so 900 px. An
        // empty library gives 0, which jmax lifts to 1 so that the grid still has an area to paint
        // its hint in.
        const auto rows = juce::jmax (1, (library().getNumPacks() + 1) / 2);
        grid->setBounds (0, 0, 600, rows * 300);
    }

    // Position 0 is the newest pack: with n packs, position p shows pack n - 1 - p. The position
    // must be below the number of tiles, as it goes straight into the vector.
    QVPackThumbnail& tile (int position)
    {
        return *dynamic_cast<QVPackThumbnail*> (grid->getTiles()[(size_t)position].get());
    }

    // Reads the menu as the last fillPackMenu call left it, so call that first. Each item becomes
    // its id and its text, which lets one string comparison check ids, wording and order together.
    juce::String menuItems()
    {
        juce::StringArray items;
        juce::PopupMenu::MenuItemIterator iterator (grid->getPackMenu());
        while (iterator.next())
            items.add (juce::String (iterator.getItem().itemID) + " " + iterator.getItem().text);
        return items.joinIntoString (", ");
    }

    // Takes the index as it stands at the time of the call. The result goes on meaning the same
    // pack when removals shift the indices, which the late answer test relies on.
    QVPackRef ref (short index) { return QVPackRef::of (library(), index); }

    juce::StringArray packNames()
    {
        juce::StringArray names;
        for (const auto& pack : library().getIndex().getPacks())
            names.add (pack->name);
        return names;
    }

    // The pack at this index must exist, since the result of getPack is used unchecked. Ids come
    // in the order the pack's own container yields them.
    juce::StringArray presetsOf (short index)
    {
        juce::StringArray ids;
        for (const auto& id : library().getPack (index)->presets)
            ids.add (id);
        return ids;
    }

    // Null until makeGrid has run. As a member of the derived fixture it is destroyed before the
    // members of BrowserTest.
    std::unique_ptr<QVPackThumbnailBox> grid;
};

// Builds what a drag from the preset list carries: an array of strings, each a preset id behind a
// "p", so "ULead" travels as "pULead".
juce::var presetDrag (const juce::StringArray& presetIds)
{
    juce::Array<juce::var> description;
    for (const auto& id : presetIds)
        description.add ("p" + id);
    return description;
}
} // namespace

TEST_F (PackGrid, AnEmptyLibraryAsksForPacks)
{
    makeGrid();
    EXPECT_TRUE (grid->getTiles().empty());
    // drawnText yields the text without its spaces, hence the run-together words.
    EXPECT_EQ (drawnText (*grid), "Createorimportlibrarypacks");
}

TEST_F (PackGrid, FivePacksFillThreeRowsNewestFirst)
{
    // An odd count leaves the last row half full, which checks the rounding as well as the order.
    makePacks ({ { "Pack 0", {} }, { "Pack 1", {} }, { "Pack 2", {} }, { "Pack 3", {} }, { "Pack 4", {} } });
    makeGrid();
    ASSERT_EQ (grid->getTiles().size(), 5u);

    for (int position = 0; position < 5; ++position)
    {
        EXPECT_EQ (tile (position).getPackIndex(), 4 - position);
        EXPECT_EQ (tile (position).getComponentID(), "pT");
        // Integer division puts two neighbours in one row: positions 0 to 4 give 0, 0, 300, 300
        // and 600.
        EXPECT_EQ (tile (position).getY(), 300 * (position / 2));
        EXPECT_EQ (tile (position).getX(), position % 2 == 0 ? 6 : 294);
    }

    EXPECT_EQ (drawnText (tile (0).getWidth(), tile (0).getHeight(),
                          [this] (juce::Graphics& g) { tile (0).paintButton (g, false, false); }),
               "Pack4");
}

TEST_F (PackGrid, NamesLongerThanSeventeenCharactersAreCut)
{
    struct Case
    {
        const char* name;
        const char* shown;
    };

    // The cases sit on both sides of the limit: 17 letters stay whole, while 18 are cut to the
    // first 16 plus two dots.
    for (const auto& c : { Case{ "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ" },
                           Case{ "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOP.." }, Case{ "Short", "Short" } })
    {
        makePacks ({ { c.name, {} } });
        makeGrid();
        EXPECT_EQ (drawnText (tile (0).getWidth(), tile (0).getHeight(),
                              [this] (juce::Graphics& g) { tile (0).paintButton (g, false, false); }),
                   c.shown);
    }
}

TEST_F (PackGrid, TilesShowTheirIconAtTheirSizeOrTheGreyLogo)
{
    makePacks ({ { "Plain", {} }, { "Red", {} } });
    makeGrid();
    // The icon arrives after the grid was built, so the tile can show it only by being told of the
    // change. Pack 1 is the newer of the two and therefore sits at position 0.
    giveIcon (1, juce::Colours::red);

    const auto centreOfPicture = [this] (int position)
    {
        const auto picture = paintToImage (tile (position));
        return picture.getPixelAt ((int)tile (position).imageArea.getCentreX(),
                                   (int)tile (position).imageArea.getCentreY());
    };

    EXPECT_TRUE (sameColour (centreOfPicture (0), juce::Colours::red)) << "the tile heard of the new icon";
    // Read after the tile has been painted above. The cached picture has the width of the image
    // area, not that of the icon's source.
    EXPECT_EQ (tile (0).cachedImage.getWidth(), juce::roundToInt (tile (0).imageArea.getWidth()));
    EXPECT_FALSE (sameColour (centreOfPicture (1), juce::Colours::red));
    EXPECT_FALSE (tile (1).cachedImage.isValid());

    // Indices that name no pack change nothing.
    grid->packIconChanged (-1);
    // With two packs the valid indices are 0 and 1, so these two calls fall just outside either
    // end.
    grid->packIconChanged (2);
}

TEST_F (PackGrid, AClickSelectsAPackAndASecondClickOrAPressBesideTheTilesSelectsNone)
{
    makePacks ({ { "A", {} }, { "B", {} }, { "C", {} } });
    makeGrid();
    // Three packs fill two rows, 600 px; the extra 300 px leave a strip without tiles for the
    // press at y = 850 further down.
    grid->setSize (600, 900);
    // Drops the events that setting up caused, so that the list compared below holds those of the
    // two presses alone.
    listener.events.clear();

    pressCentre (tile (0));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 2);
    pressCentre (tile (2));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 0);
    EXPECT_FALSE (tile (0).getToggleState());
    EXPECT_TRUE (tile (2).getToggleState());
    // Moving the selection from one pack to another sends one event, not one for leaving and one
    // for arriving.
    EXPECT_EQ (listener.events, juce::StringArray ({ "pack", "pack" }));

    pressCentre (tile (2));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), -1);

    pressCentre (tile (1));
    // Without a selection in place first, the press beside the tiles would pass without having
    // cleared anything.
    ASSERT_EQ (library().getBrowsing().getSelectedPackIndex(), 1);
    grid->mouseDown (mouseEvent (*grid, { 300.0f, 850.0f }));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), -1);
    EXPECT_FALSE (tile (1).getToggleState());

    // A rebuild shows the selection the library holds.
    library().setSelectedPackIndex (0);
    grid->packsUpdated();
    EXPECT_TRUE (tile (2).getToggleState());
    EXPECT_FALSE (tile (0).getToggleState());
}

TEST_F (PackGrid, TheMenuOffersExportOnlyForAPackWithPresets)
{
    saveUserPreset ("Lead");
    makePacks ({ { "Empty", {} }, { "Full", { "ULead" } } });
    makeGrid();

    grid->fillPackMenu (1);
    EXPECT_EQ (menuItems(), "1 Export, 2 Export (FLAC), 5 Compact samples, 6 Delete");
    grid->fillPackMenu (0);
    // Without presets both export items are gone, yet the others keep their ids 5 and 6: ids name
    // actions, not places in the menu.
    EXPECT_EQ (menuItems(), "5 Compact samples, 6 Delete");

    // A pack whose sample folder holds only the archive offers to expand it.
    const auto folder = library().getImportedSamplesFolder().getChildFile ("Empty");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("samples.tlsample").replaceWithText ("archive"));
    grid->fillPackMenu (0);
    // The item keeps id 5 and changes only its text, so the handler has to look at the pack's
    // state to know which way to go.
    EXPECT_EQ (menuItems(), "5 Expand samples, 6 Delete");
    EXPECT_TRUE (library().isPackUsingArchivedSamples (0));

    // One loose file beside the archive is enough for the pack to count as not archived.
    ASSERT_TRUE (folder.getChildFile ("loose.wav").replaceWithText ("sound"));
    EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
}

TEST_F (PackGrid, TheSamplesItemCompactsThePackAndExpandsItAgain)
{
    makePacks ({ { "Keys", {} } });
    const auto folder = library().getImportedSamplesFolder().getChildFile ("Keys");
    const auto kick = writeWav (folder.getChildFile ("kick.wav"), 220.0, 16);
    makeGrid();

    // The order matters: expanding needs the archive that the compacting pass leaves behind.
    for (const auto compacted : { true, false })
    {
        SCOPED_TRACE (compacted ? "compact" : "expand");
        grid->packMenuItemChosen (QVPackThumbnailBox::samplesItem, ref (0));
        ASSERT_TRUE (
            runMessageLoopUntil ([&] { return library().isPackUsingArchivedSamples (0) == compacted; }));
        // The flag may turn before the work on the files is over, so the jobs are finished before
        // the disk is checked.
        finishJobs();
        EXPECT_EQ (kick.existsAsFile(), !compacted);

        grid->fillPackMenu (0);
        EXPECT_EQ (menuItems(), compacted ? "5 Expand samples, 6 Delete" : "5 Compact samples, 6 Delete");
    }
}

TEST_F (PackGrid, ExportWritesTheArchiveWhereTheUserChoseAndStartsThereNextTime)
{
    makeNightKit();
    makeGrid();
    const auto folder = makeTempDir();

    {
        // An empty file as the answer stands for a cancelled chooser.
        const QVFileChooser::ScopedAnswer cancelled ({});
        grid->packMenuItemChosen (QVPackThumbnailBox::exportItem, ref (0));
        pumpMessages();
        ASSERT_EQ (cancelled.requests.size(), 1u);
        EXPECT_EQ (cancelled.requests[0].title, "Export pack Night Kit..");
        EXPECT_EQ (cancelled.requests[0].initialLocation,
                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                       .getChildFile ("Night Kit.tlpack"));
        EXPECT_EQ (cancelled.requests[0].patterns, "*.tlpack");
        EXPECT_TRUE ((cancelled.requests[0].flags & juce::FileBrowserComponent::saveMode) != 0);
        finishJobs();
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false).isEmpty());
    }

    for (const auto flac : { false, true })
    {
        const auto target = folder.getChildFile (flac ? "flac.tlpack" : "plain.tlpack");
        const QVFileChooser::ScopedAnswer answer (target);
        grid->packMenuItemChosen (flac ? QVPackThumbnailBox::exportFlacItem : QVPackThumbnailBox::exportItem,
                                  ref (0));
        // A file can exist before it is completely written, so the jobs are finished as well
        // before the archive is opened.
        ASSERT_TRUE (runMessageLoopUntil ([&target] { return target.existsAsFile(); }));
        finishJobs();

        kiln::ZipFile zip (target);
        const auto index = readEntryXml (zip, "pack.qvx");
        ASSERT_NE (index, nullptr);
        EXPECT_EQ (childTexts (index->getChildByName ("Sounds"))[0], flac ? "kick.flac" : "kick.wav");
        EXPECT_EQ (grid->getLastExportFolder(), folder);

        if (flac)
        {
            // The second pass starts in the folder chosen in the first, but the suggested name
            // comes from the pack again, not from "plain.tlpack".
            EXPECT_EQ (answer.requests[0].initialLocation, folder.getChildFile ("Night Kit.tlpack"));
        }
    }
}

TEST_F (PackGrid, DeletingAsksFirstAndTheAnswerDecidesWhatGoesWithThePack)
{
    struct Case
    {
        const char* answer;
        // Receives the controller rather than a popup, because the question does not exist yet
        // when the table is built.
        std::function<void (QVPopupController&)> press;
        bool packGoes, presetGoes;
    };

    const std::vector<Case> cases{
        { "Yes",
          [] (QVPopupController& p) { p.pressButton (*p.getNewestPopup(), QVPopupController::resultYes); },
          true, true },
        { "Return", [] (QVPopupController& p) { p.pressReturn(); }, true, true },
        { "No",
          [] (QVPopupController& p) { p.pressButton (*p.getNewestPopup(), QVPopupController::resultNo); },
          true, false },
        { "Cancel",
          [] (QVPopupController& p) { p.pressButton (*p.getNewestPopup(), QVPopupController::resultCancel); },
          false, false },
        { "Escape", [] (QVPopupController& p) { p.pressEscape(); }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // Earlier cases may have deleted the preset and the pack, so each case makes both afresh.
        saveUserPreset ("Lead");
        makePacks ({ { "Keys", { "ULead" } } });
        makeGrid();

        grid->packMenuItemChosen (QVPackThumbnailBox::deleteItem, ref (0));
        const auto* question = popups().getNewestPopup();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->type, QVPopupType::deletePack);
        EXPECT_TRUE (question->message.contains ("Are you sure you want to delete Keys pack?"));

        c.press (popups());
        finishJobs();
        EXPECT_EQ (library().getNumPacks(), c.packGoes ? 0 : 1);
        EXPECT_EQ (userPreset ("Lead").existsAsFile(), !c.presetGoes);
        EXPECT_EQ (grid->getTiles().size(), c.packGoes ? 0u : 1u) << "the tiles follow the library";
    }
}

TEST_F (PackGrid, LateAnswersActOnThePackTheyWereAskedForOrOnNone)
{
    saveUserPreset ("Lead");
    makePacks ({ { "A", {} }, { "B", { "ULead" } }, { "C", {} } });
    makeGrid();
    const auto b = ref (1);

    // The question about B is answered after A went: B goes, not C, which now has B's old place.
    grid->packMenuItemChosen (QVPackThumbnailBox::deleteItem, b);
    // B moves from index 1 to 0 and C from 2 to 1. An answer that used the remembered index would
    // delete C.
    library().removePack (0, false);
    popups().pressButton (*popups().getNewestPopup(), QVPopupController::resultNo);
    EXPECT_EQ (packNames(), juce::StringArray ({ "C" }));

    // Answers about a pack that has gone do nothing: the menu, the chooser, the question.
    const auto target = makeTempDir().getChildFile ("late.tlpack");
    // Any chooser that opened would be answered with this target, so an export that should not
    // happen would leave a request or a file behind.
    const QVFileChooser::ScopedAnswer answer (target);
    grid->packMenuItemChosen (QVPackThumbnailBox::exportItem, b);
    grid->packMenuItemChosen (QVPackThumbnailBox::deleteItem, b);
    EXPECT_EQ (popups().getNewestPopup(), nullptr);
    EXPECT_TRUE (answer.requests.empty());

    const auto c = ref (0);
    grid->packMenuItemChosen (QVPackThumbnailBox::exportItem, c);
    // The pack goes after the export was asked for but before messages are pumped, so the
    // chooser's answer finds no pack.
    library().removePack (0, false);
    pumpMessages();
    finishJobs();
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (popups().getNewestPopup(), nullptr) << "no export was even tried";
}

TEST_F (PackGrid, DroppedUserPresetsJoinThePackAndImportedOnesStay)
{
    saveUserPreset ("Lead");
    saveUserPreset ("Pad");
    writePreset (*library().getIndex().getPresetFile ("IOther/Thing"));
    makePacks ({ { "A", { "ULead", "IOther/Thing" } }, { "B", {} } });
    makeGrid();
    library().setSelectedPackIndex (0);

    auto& a = tile (1);
    auto& b = tile (0);
    // Mixes three kinds: a user preset that pack A holds, an imported one that A holds, and a user
    // preset in neither pack.
    const juce::DragAndDropTarget::SourceDetails drag (presetDrag ({ "ULead", "IOther/Thing", "UPad" }),
                                                       nullptr, {});

    EXPECT_FALSE (a.isInterestedInDragSource (drag)) << "the selected pack";
    EXPECT_TRUE (b.isInterestedInDragSource (drag));

    // Refused in turn: no value, an empty array, a valid entry that is not inside an array, an
    // empty drag, and an entry without the leading "p".
    for (const auto& description : { juce::var(), juce::var (juce::Array<juce::var>()), juce::var ("pULead"),
                                     presetDrag ({}), juce::var (juce::Array<juce::var>{ "GGroup" }) })
        EXPECT_FALSE (b.isInterestedInDragSource ({ description, nullptr, {} })) << description.toString();

    b.itemDragEnter (drag);
    EXPECT_TRUE (b.dragOver);
    b.itemDropped (drag);
    EXPECT_FALSE (b.dragOver);
    finishJobs();

    // ULead moved from A to B instead of being copied, and UPad joined from outside; the imported
    // preset is still in A.
    EXPECT_EQ (presetsOf (1), juce::StringArray ({ "ULead", "UPad" }));
    EXPECT_EQ (presetsOf (0), juce::StringArray ({ "IOther/Thing" }));

    // Reads the library file back from disk, after finishJobs, to show that the change was saved
    // and not only made in memory.
    const auto index = juce::parseXML (library().getIndex().getLibraryFile());
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (childTexts (index->getChildByName ("Packs")->getChildElement (1)),
               juce::StringArray ({ "ULead", "UPad" }));
}
