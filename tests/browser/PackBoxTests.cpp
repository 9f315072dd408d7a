// The pack editor: display and edit modes, the working copy it edits, SAVE and CANCEL, the cover chooser
// and its late answers, and its layout.

#include "BrowserTestFixture.h"
#include "browser/QVPackBox.h"
#include "browser/QVPackThumbnailBox.h"
#include "core/QVPopupController.h"

using namespace tessellon::test;

namespace
{
// What the library page does with the box: it ends any edit when the selected pack changes, shows the
// box while a pack is selected or made, and gives it the column's height when it edits.
struct PageStandIn : juce::Component, QVLibraryManager::Listener
{
    // The listener is added last, so a selection change cannot reach the page before the box has
    // its visibility and bounds. setSize runs resized, which places the box.
    explicit PageStandIn (QVManager& manager) : library (manager.getLibraryManager()), box (manager)
    {
        addChildComponent (box);
        box.setVisible (library.getBrowsing().getSelectedPackIndex() >= 0);
        setSize (520, 700); // the right column of a 1024 x 768 editor
        library.addListener (this);
    }

    // Members are destroyed after this body has run, so the library stops calling the page while
    // the box still exists.
    ~PageStandIn() override { library.removeListener (this); }

    // The edit has to end first: resized asks the box whether it is editing, and would otherwise
    // leave it at full height.
    void selectedPackChanged() override
    {
        box.show (false, false);
        box.setVisible (library.getBrowsing().getSelectedPackIndex() >= 0);
        resized();
    }

    // expandedHeight is set before the bounds, so a layout run by setBounds already sees the new
    // value. Out of edit mode the box gets a quarter of the column in whole pixels: 700 / 4 = 175.
    void resized() override
    {
        box.expandedHeight = getHeight();
        box.setBounds (0, 0, getWidth(), box.isEditing() ? getHeight() : getHeight() / 4);
    }

    // The selection goes first, because its callback ends any edit and hides the box; done after
    // show it would close the new pack's edit at once. resized comes last, when isEditing is true,
    // and gives the box the whole column.
    void createPack()
    {
        library.setSelectedPackIndex (-1);
        box.show (true, true);
        box.setVisible (true);
        resized();
    }

    QVLibraryManager& library;
    QVPackBox box;
};

// A juce::FileOutputStream adds to the end of a file that exists, so the old one is deleted first.
// The stream is closed on return, so the caller gets a complete picture.
juce::File writePng (const juce::File& file, juce::Colour colour)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (makePicture (32, 24, colour), out);
    return file;
}

struct PackBox : BrowserTest
{
    PackBox() { makePage(); }

    // The old page is destroyed before the new one is built. The assignment alone would build
    // first, and for a moment two boxes would work on the same library.
    void makePage()
    {
        page.reset();
        page = std::make_unique<PageStandIn> (manager());
    }

    QVPackBox& box() { return page->box; }
    // This is the copy that an edit changes, held by the library and not by the box. It is null
    // while no edit is open, so a test can use it to see whether one has ended.
    QVLibraryManager::Pack* working() { return library().getCachedPack(); }

    // The whole text is selected first, so the new text replaces it and an empty string clears the
    // field. The insertion passes through the editor's filter and length limit, as typed keys do.
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.selectAll();
        editor.insertTextAtCaret (text);
        pumpMessages(); // the editor tells of changes from the message loop
    }

    // Search... answered with that picture; the cover job is left to run.
    void chooseCover (const juce::File& picture)
    {
        const QVFileChooser::ScopedAnswer answer (picture);
        click (box().coverSearchButton);
        // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
        // test goes on.
        ASSERT_EQ (answer.requests.size(), 1u);
    }

    // Selecting comes first, since the page closes any edit when the selection changes. The button
    // then starts an edit of the pack that is selected.
    void editSelectedPack (short index)
    {
        library().setSelectedPackIndex (index);
        click (box().editButton);
        ASSERT_TRUE (box().isEditing());
    }

    juce::File picturesFolder() { return makeTempDir(); }

    std::unique_ptr<PageStandIn> page;
};
} // namespace

TEST_F (PackBox, ANewPackStartsEmptyWithTheDefaultLook)
{
    page->createPack();

    ASSERT_NE (working(), nullptr);
    EXPECT_TRUE (box().isEditingNewPack());
    // The whole column of 700, and not the quarter of 175 that the box has in display mode.
    EXPECT_EQ (box().getHeight(), 700);
    EXPECT_FALSE (box().editButton.isVisible());
    EXPECT_TRUE (box().nameEditor.isVisible() && box().diceButton.isVisible());

    for (auto* editor : { &box().nameEditor, &box().authorEditor, &box().descriptionEditor })
        EXPECT_TRUE (editor->isEmpty());
    EXPECT_FALSE (box().saveButton.isEnabled());
    EXPECT_EQ (box().opacitySlider.getValue(), 100.0);

    const char* colours[] = { "ff6370", "ffb46b", "70cf97", "6561fc", "434153", "32313e", "25252f" };
    for (size_t i = 0; i < box().colourSelectors.size(); ++i)
        EXPECT_EQ (box().colourSelectors[i]->hexEditor.getText(), colours[i]) << i;

    // The drawn text is compared without its spaces, so the prompts are looked for with their
    // words run together.
    const auto shown = drawnText (box());
    EXPECT_TRUE (shown.contains ("Enterpacknamebeforesaving"));
    EXPECT_TRUE (shown.contains ("Yourname"));
    EXPECT_TRUE (shown.contains ("Shortdescriptiongoeshere"));
    EXPECT_TRUE (shown.contains ("PanelOpacity"));
    EXPECT_TRUE (shown.contains ("CoverImage"));

    type (box().authorEditor, "Me");
    EXPECT_FALSE (drawnText (box()).contains ("Yourname")) << "a prompt goes once its field has text";
}

TEST_F (PackBox, SaveNeedsANameThatIsNotBlank)
{
    page->createPack();

    struct Case
    {
        const char* typed;
        const char* kept;
        bool saveEnabled;
    };

    // Blanks stay in the field but do not enable SAVE. Characters such as / : < > are dropped on
    // entry, so "Pa/ck: <1>" becomes "Pack 1", while brackets, underscore and hyphen are kept.
    for (const auto& c :
         { Case{ "", "", false }, Case{ "   ", "   ", false }, Case{ "Keys", "Keys", true },
           Case{ "Pa/ck: <1>", "Pack 1", true }, Case{ "Keys (old)_2-b", "Keys (old)_2-b", true } })
    {
        type (box().nameEditor, c.typed);
        EXPECT_EQ (box().nameEditor.getText(), c.kept) << c.typed;
        EXPECT_EQ (box().saveButton.isEnabled(), c.saveEnabled) << c.typed;
    }

    // The dice proposes a name, ready to save.
    type (box().nameEditor, "");
    click (box().diceButton);
    EXPECT_TRUE (box().nameEditor.getText().isNotEmpty());
    EXPECT_TRUE (box().saveButton.isEnabled());
}

TEST_F (PackBox, AuthorAndDescriptionTakeThirtyAndAHundredAndTwentyCharacters)
{
    page->createPack();
    type (box().authorEditor, juce::String::repeatedString ("a", 40));
    type (box().descriptionEditor, juce::String::repeatedString ("d", 150));
    // Text that is too long is cut and not refused: of 40 characters the first field keeps 30, and
    // of 150 the second keeps 120.
    EXPECT_EQ (box().authorEditor.getText().length(), 30);
    EXPECT_EQ (box().descriptionEditor.getText().length(), 120);
}

TEST_F (PackBox, SavingANewPackAppendsItSelectedWithItsCover)
{
    makePacks ({ { "Old", {} } });
    page->createPack();
    type (box().nameEditor, "  Fresh  ");
    type (box().authorEditor, "Me");
    chooseCover (writePng (picturesFolder().getChildFile ("sky.png"), juce::Colours::skyblue));
    // The cover is set by a background job. Without this wait the edit could end before the job
    // does, and a cover that comes late is dropped.
    finishJobs();
    ASSERT_EQ (working()->cover.file, "sky.png");

    // The page answers the selection of the new pack by ending the edit, while the library saves it.
    click (box().saveButton);

    ASSERT_EQ (library().getNumPacks(), 2);
    const auto& fresh = *library().getPack (1);
    EXPECT_EQ (fresh.name, "Fresh") << "names are trimmed";
    EXPECT_EQ (fresh.author, "Me");
    EXPECT_EQ (fresh.cover.file, "sky.png");
    EXPECT_TRUE (imageCache().getChildFile ("sky.png").existsAsFile()) << "the saved pack keeps its cover";
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 1);
    // Saving uses up the working copy: the library has let go of it, and the box is back in
    // display mode at 700 / 4 = 175.
    EXPECT_EQ (working(), nullptr);
    EXPECT_FALSE (box().isEditing());
    EXPECT_TRUE (box().editButton.isVisible());
    EXPECT_EQ (box().getHeight(), 175);
}

TEST_F (PackBox, SavingAnEditedPackOverwritesItInPlace)
{
    makePacks ({ { "A", {} }, { "B", {} } });
    editSelectedPack (0);
    EXPECT_EQ (box().nameEditor.getText(), "A");
    type (box().authorEditor, "Someone");
    // The flag asks for the change to be reported, which is how it gets into the working copy. The
    // slider below reports synchronously for the same reason, so no messages need pumping before
    // the checks.
    box().colourSelectors[QVColourButton]->setColour (juce::Colours::red, true);
    box().opacitySlider.setValue (45.0, juce::sendNotificationSync);

    // Live: the look in force is the working copy's.
    EXPECT_EQ (library().getColour (QVColourButton), juce::Colours::red);
    EXPECT_FLOAT_EQ (library().getCurrentPackPanelAlpha(), 0.45f);
    // Only the working copy has changed so far; the stored pack keeps its empty author until SAVE.
    EXPECT_EQ (library().getPack (0)->author, "");

    click (box().saveButton);
    EXPECT_EQ (library().getNumPacks(), 2);
    EXPECT_EQ (library().getPack (0)->author, "Someone");
    EXPECT_EQ (library().getPack (0)->colours[QVColourButton], juce::Colours::red);
    EXPECT_FLOAT_EQ (library().getPack (0)->panelAlpha, 0.45f);
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 0);
    EXPECT_FALSE (box().isEditing());
}

TEST_F (PackBox, ANameAnotherPackHasIsRefusedWhateverItsLetterCase)
{
    struct Case
    {
        short edited; // -1: a new pack
        const char* name;
        bool refused;
    };

    // Names are compared trimmed and without regard to case, but not with the edited pack's own.
    // So pack 0 may stay "Keys" or become "KEYS", while "pads" meets the other pack and " KEYS "
    // as a new pack meets the first.
    for (const auto& c : { Case{ -1, "keys", true }, Case{ -1, " KEYS ", true }, Case{ 0, "Keys", false },
                           Case{ 0, "KEYS", false }, Case{ 0, "pads", true }, Case{ -1, "Keys 2", false } })
    {
        SCOPED_TRACE (juce::String (c.edited) + " " + c.name);
        makePacks ({ { "Keys", {} }, { "Pads", {} } });
        // The packs have just been replaced, so each case gets a new page and box with nothing
        // left from the case before.
        makePage();

        if (c.edited < 0)
            page->createPack();
        else
            editSelectedPack (c.edited);

        type (box().nameEditor, c.name);
        click (box().saveButton);

        EXPECT_EQ (box().isEditing(), c.refused);
        // Only a new pack that is accepted adds to the two: "Keys 2" makes three. An accepted edit
        // overwrites in place, and a refusal stores nothing.
        EXPECT_EQ (library().getNumPacks(), c.edited < 0 && !c.refused ? 3 : 2);

        const auto* message = popups().getNewestPopup();
        ASSERT_EQ (message != nullptr, c.refused);

        if (message != nullptr)
        {
            EXPECT_EQ (message->type, QVPopupType::packNameExists);
            EXPECT_TRUE (message->message.endsWith (juce::String (c.name).trim()));
            // The next case looks at the newest popup again, so this one has to be answered. The
            // refusal left the edit open, so it is closed here too.
            popups().pressButton (*message, QVPopupController::resultOk);
            box().show (false, false);
        }
    }
}

TEST_F (PackBox, CancelDropsTheEditAndANewPacksCover)
{
    makePacks ({ { "A", {} } });
    page->createPack();
    chooseCover (writePng (picturesFolder().getChildFile ("new.png"), juce::Colours::green));
    finishJobs();
    ASSERT_TRUE (imageCache().getChildFile ("new.png").existsAsFile());

    click (box().cancelButton);
    EXPECT_FALSE (box().isVisible()) << "nothing is selected: the box goes";
    EXPECT_EQ (working(), nullptr);
    // The picture was copied into the cache for a pack that will never exist, so the copy goes
    // with the edit.
    EXPECT_FALSE (imageCache().getChildFile ("new.png").exists());
    EXPECT_EQ (library().getNumPacks(), 1);

    // An existing pack stays as it was, and so does the box.
    editSelectedPack (0);
    type (box().authorEditor, "Changed");
    click (box().cancelButton);
    EXPECT_TRUE (box().isVisible());
    EXPECT_FALSE (box().isEditing());
    EXPECT_EQ (library().getPack (0)->author, "");
}

TEST_F (PackBox, SelectingAnotherTileDropsTheEdit)
{
    makePacks ({ { "A", {} }, { "B", {} } });
    // The grid is not part of the page. The two share only the manager, so the press reaches the
    // box by way of the library's selection callback.
    QVPackThumbnailBox grid (manager(), nullptr);
    grid.setBounds (0, 0, 600, 300);

    editSelectedPack (1);
    type (box().authorEditor, "Unsaved");
    // The tiles run in the opposite order to the library: with two packs, tile 1 is index 0. The
    // press therefore moves the selection away from B, which is being edited.
    pressCentre (*grid.getTiles()[1]); // pack A

    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 0);
    EXPECT_FALSE (box().isEditing());
    EXPECT_EQ (working(), nullptr);
    EXPECT_EQ (library().getPack (1)->author, "");
    EXPECT_EQ (box().getHeight(), 175);
}

TEST_F (PackBox, RemoveThenSaveLeavesThePackWithoutACover)
{
    makeNightKit();
    // A copy of the name, as the pack's own is empty by the time the file is checked for the last
    // time.
    const auto cover = library().getPack (0)->cover.file;
    ASSERT_TRUE (imageCache().getChildFile (cover).existsAsFile());

    editSelectedPack (0);
    click (box().coverRemoveButton);
    // Only the working copy loses its cover here. The file has to stay, because the stored pack
    // still names it until SAVE.
    EXPECT_TRUE (working()->cover.file.isEmpty());
    EXPECT_TRUE (imageCache().getChildFile (cover).existsAsFile()) << "kept until the edit is saved";

    click (box().saveButton);
    EXPECT_TRUE (library().getPack (0)->cover.file.isEmpty());
    EXPECT_FALSE (imageCache().getChildFile (cover).exists());
}

TEST_F (PackBox, ACoverArrivingAfterItsEditEndedIsNotApplied)
{
    makePacks ({ { "A", {} } });

    struct Case
    {
        const char* endedBy;
        std::function<void (PackBox&)> end;
    };

    const std::vector<Case> cases{
        { "CANCEL", [] (PackBox& t) { click (t.box().cancelButton); } },
        { "SAVE", [] (PackBox& t) { click (t.box().saveButton); } },
        { "another EDIT",
          [] (PackBox& t)
          {
              click (t.box().cancelButton);
              click (t.box().editButton);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.endedBy);
        const auto before = imageCacheFiles();
        editSelectedPack (0);

        {
            // The blocker holds up the pool, so the cover job cannot finish while the edit that
            // asked for it is open. It goes at the end of this scope, after the edit has ended,
            // and finishJobs then lets the late job run out.
            PoolBlocker blocker;
            chooseCover (writePng (picturesFolder().getChildFile ("late.png"), juce::Colours::red));
            c.end (*this);
        }

        finishJobs();
        EXPECT_EQ (imageCacheFiles(), before) << "the copied file is removed";
        EXPECT_TRUE (library().getPack (0)->cover.file.isEmpty());

        // Only the "another EDIT" case has a working copy here. It is for the same pack as before,
        // so an index alone could not tell the late cover that its edit is over.
        if (auto* copy = working())
        {
            EXPECT_TRUE (copy->cover.file.isEmpty());
        }

        box().show (false, false);
    }

    // A chooser answered after its edit ended starts nothing.
    editSelectedPack (0);
    {
        const QVFileChooser::ScopedAnswer answer (
            writePng (picturesFolder().getChildFile ("late.png"), juce::Colours::red));
        // The handler is called directly, so the answer is still waiting when the edit is closed
        // and a second one opened. It then arrives while an edit is open, but not the one that
        // asked.
        box().coverSearchButton.onClick();
        box().show (false, false);
        box().show (true, false);
        pumpMessages(); // the answer
    }
    finishJobs();
    EXPECT_TRUE (working()->cover.file.isEmpty());
    EXPECT_TRUE (imageCacheFiles().isEmpty());
}

TEST_F (PackBox, TheCoverChooserStartsInPicturesThenWhereTheLastCoverCameFrom)
{
    makePacks ({ { "A", {} } });
    editSelectedPack (0);
    type (box().nameEditor, "Night");
    const auto folder = picturesFolder();

    {
        const QVFileChooser::ScopedAnswer answer (
            writePng (folder.getChildFile ("one.png"), juce::Colours::red));
        click (box().coverSearchButton);
        ASSERT_EQ (answer.requests.size(), 1u);
        // The title has the name as typed in the edit, "Night", and not the stored "A".
        EXPECT_EQ (answer.requests[0].title, "Load cover image for pack [Night]..");
        EXPECT_EQ (answer.requests[0].initialLocation,
                   juce::File::getSpecialLocation (juce::File::userPicturesDirectory));
        EXPECT_EQ (answer.requests[0].patterns, "*.jpg;*.jpeg;*.gif;*.png");
    }

    // An empty file stands for a chooser that was cancelled. The first answer has left its scope,
    // so this one alone takes the second request.
    const QVFileChooser::ScopedAnswer cancelled ({});
    click (box().coverSearchButton);
    // The folder is checked before finishJobs, so it is remembered from the choice and does not
    // wait for the cover job.
    EXPECT_EQ (cancelled.requests[0].initialLocation, folder);
    finishJobs();
    EXPECT_EQ (working()->cover.file, "one.png") << "a cancelled chooser changes nothing";
}

TEST_F (PackBox, DisplayModeShowsTheSelectedPacksTextsOnSingleLines)
{
    makePacks ({ { "Vintage", {} } });
    // The texts are stored without the box: a working copy of pack 0 is filled in and released
    // back to index 0. The selection comes after that, so the box shows the finished texts.
    auto* copy = library().createCachedPack (0);
    copy->author = "Sam";
    copy->desc =
        "First line\nsecond line of a description far longer than the header is wide, so it ends early";
    library().releaseCachedPack (false, 0);
    library().setSelectedPackIndex (0);

    EXPECT_TRUE (box().isVisible());
    EXPECT_FALSE (box().nameEditor.isVisible());
    const auto shown = drawnText (box());
    EXPECT_TRUE (shown.contains ("Sam"));
    EXPECT_TRUE (shown.contains ("Vintage"));
    // The line break is gone, so the second line follows on the first. "early" is near the end of
    // the text, so its absence below shows that the rest was cut off.
    EXPECT_TRUE (shown.contains ("Firstlinesecond")) << shown.toStdString();
    EXPECT_TRUE (shown.contains ("...")) << "cut with an ellipsis";
    EXPECT_FALSE (shown.contains ("early"));
}

TEST_F (PackBox, TheLayoutFollowsTheColumnAndSurvivesNoHeight)
{
    page->createPack();

    // 520 x 700: margins of 26, EDIT 18 % of the content wide, rows of 31 from y 203 on.
    EXPECT_EQ (box().getCollapsedHeight(), 175);
    // 5 % of 520 is 26, which leaves 468 between the margins. 18 % of that is 84, so the button
    // starts at 520 - 26 - 84 = 410, and the editors take the 384 from 26 up to there.
    EXPECT_EQ (box().editButton.getBounds(), juce::Rectangle<int> (410, 28, 84, 49));
    EXPECT_EQ (box().authorEditor.getBounds(), juce::Rectangle<int> (26, 16, 384, 31));
    EXPECT_EQ (box().nameEditor.getBounds(), juce::Rectangle<int> (26, 51, 384, 38));
    EXPECT_EQ (box().descriptionEditor.getBounds(), juce::Rectangle<int> (26, 93, 384, 80));
    // The dice lies over the right end of the name field and reaches 2 pixels past it above, below
    // and on the right.
    EXPECT_EQ (box().diceButton.getBounds(), juce::Rectangle<int> (363, 49, 49, 42));
    EXPECT_EQ (box().coverSearchButton.getBounds(), juce::Rectangle<int> (137, 203, 74, 31));
    EXPECT_EQ (box().coverRemoveButton.getBounds(), juce::Rectangle<int> (410, 203, 84, 31));
    EXPECT_EQ (box().colourSelectors[QVColourPanelTop]->getBounds(), juce::Rectangle<int> (31, 283, 463, 31));
    // Rows that follow each other are 38 apart, 31 and a gap of 7: 283, 321, 359. Layer 3 is three
    // such steps below layer 0, 477 + 114 = 591.
    EXPECT_EQ (box().colourSelectors[QVColourPanelBottom]->getBounds(),
               juce::Rectangle<int> (31, 321, 463, 31));
    EXPECT_EQ (box().opacitySlider.getBounds(), juce::Rectangle<int> (137, 359, 74, 31));
    EXPECT_EQ (box().colourSelectors[QVColourButton]->getBounds(), juce::Rectangle<int> (31, 418, 463, 31));
    EXPECT_EQ (box().colourSelectors[QVColourLayer0]->getBounds(), juce::Rectangle<int> (31, 477, 463, 31));
    EXPECT_EQ (box().colourSelectors[QVColourLayer3]->getBounds(), juce::Rectangle<int> (31, 591, 463, 31));
    EXPECT_EQ (box().saveButton.getBounds(), juce::Rectangle<int> (410, 637, 84, 49));
    EXPECT_EQ (box().cancelButton.getBounds(), juce::Rectangle<int> (312, 637, 84, 49));

    // The box is still editing, so it gets the column's full height, now 0. The fixed gaps must
    // not give a child a negative or left-over height, and painting at this size has to get
    // through as well.
    page->setSize (520, 0);
    EXPECT_EQ (box().getCollapsedHeight(), 0);
    for (auto* child : box().getChildren())
        EXPECT_EQ (child->getHeight(), 0);
    paintToImage (*page);
}

TEST_F (PackBox, EditsWithoutAWorkingCopyChangeNothing)
{
    makePacks ({ { "A", {} } });
    library().setSelectedPackIndex (0);
    listener.events.clear();

    const auto before = library().getPack (0)->colours[0];
    // The pack is selected but not being edited, so there is no working copy. The controls still
    // report their changes, and the handlers have to drop them without an event or a write to the
    // stored pack.
    box().colourSelectors[0]->setColour (juce::Colours::red, true);
    box().opacitySlider.setValue (10.0, juce::sendNotificationSync);
    click (box().coverRemoveButton);

    EXPECT_TRUE (listener.events.isEmpty());
    EXPECT_EQ (library().getPack (0)->colours[0], before);
}

TEST_F (PackBox, GoingWhileEditingANewPackDropsItAndItsCover)
{
    page->createPack();
    chooseCover (writePng (picturesFolder().getChildFile ("gone.png"), juce::Colours::blue));
    finishJobs();
    ASSERT_TRUE (imageCache().getChildFile ("gone.png").existsAsFile());

    // The box is destroyed in the middle of an edit, with neither SAVE nor CANCEL, and has to give
    // up the copy and its cover itself. From here on box() has no page to reach, but working()
    // asks the library and still can be called.
    page.reset();
    EXPECT_EQ (working(), nullptr);
    EXPECT_FALSE (imageCache().getChildFile ("gone.png").exists());
}
