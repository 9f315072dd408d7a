// The save-preset panel and the part of the library page that opens and closes it.

#include "BrowserTestFixture.h"
#include "browser/QVLibraryPanel.h"
#include "browser/QVSavePresetPanel.h"
#include "browser/QVTagSelectorPanel.h"
#include "editor/QVPresetController.h"
#include "library/QVPresetFile.h"

using namespace tessellon::test;

namespace
{
// Adds the panel to the shared browser fixture. onClose only counts here, so a save leaves the
// panel alive and one test can save many times.
struct SavePanel : BrowserTest
{
    SavePanel()
    {
        // This name contains "Bass" without being equal to it, which lets the "Bass" row below
        // show that a partial match asks no question.
        writePresetFile ("IKeys/Deep Bass");
        writeStandardLibrary();
        library().addPresetToPack ("IKeys/Deep Bass", 0);
        makeList();
        panel = std::make_unique<QVSavePresetPanel> (manager(), list.get(), picker.make());
        panel->setBounds (0, 0, 700, 300);
        panel->onClose = [this] { ++closes; };
    }

    // The panel was built from the list and picker of the base fixture, so it has to go while
    // those still exist.
    ~SavePanel() override { panel.reset(); }

    // The preset the library saved last, from its notices.
    juce::String savedId() const
    {
        // The scan runs from the front and stops at the first match, so a test that saves
        // repeatedly clears the events before each save. "loaded:UAlpha" gives "UAlpha".
        for (const auto& event : listener.events)
            if (event.startsWith ("loaded:"))
                return event.fromFirstOccurrenceOf ("loaded:", false, false);
        // Empty stands for "nothing was saved", and the tests compare against it.
        return {};
    }

    std::unique_ptr<QVSavePresetPanel> panel;
    int closes = 0;
};
} // namespace

// Runs a table of typed names through save(). The rows share one library, so a preset saved by one
// row exists for the rows after it.
TEST_F (SavePanel, SavesUnderTheTrimmedNameAskingBeforeItReplacesAPreset)
{
    struct Case
    {
        const char* typed;
        int answer; // -2: no question may be asked
        // The id expected in the notice: "U" begins a user preset, "I" an imported one, and empty
        // means that no save may happen.
        const char* saved;
    };

    const std::vector<Case> cases{
        { "New One", -2, "UNew One" },
        { "  Spaced  ", -2, "USpaced" },
        { "", -2, "" },
        { "   ", -2, "" },
        { "Alpha", QVPopupController::resultYes, "UAlpha" },
        { "Alpha", QVPopupController::resultNo, "" },
        { "Organ", QVPopupController::resultYes, "IKeys/Organ" }, // only an imported preset has the name
        { "Organ", QVPopupController::resultNo, "" },
        { "Bass", -2, "UBass" }, // only "Deep Bass" exists
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.typed + "'");
        listener.events.clear();
        closes = 0;
        // Set anew for each row, so the tags read back from the file have a fixed value to match.
        panel->tags = { 130, 0, 5 };
        panel->nameEditor->setText (c.typed, false);

        panel->save();

        if (c.answer == -2)
        {
            EXPECT_EQ (popups().getNewestPopup(), nullptr);
        }
        else
        {
            // The question must carry the trimmed name, the one that would be written, not the raw
            // text of the field.
            EXPECT_TRUE (isQuestion (QVPopupType::overwritePreset, juce::String (c.typed).trim()));
            EXPECT_EQ (savedId(), "") << "nothing before the answer";
            answer (c.answer);
        }

        const juce::String saved (c.saved);
        EXPECT_EQ (savedId(), saved);
        // A blank name or a "no" leaves the panel open, so the user can type another name.
        EXPECT_EQ (closes, saved.isEmpty() ? 0 : 1);

        if (saved.isNotEmpty())
        {
            // Reading the header back from disk proves that the tags reached the file and were not
            // merely held by the panel.
            EXPECT_EQ (QVPresetFile::readHeader (*library().getIndex().getPresetFile (saved))->tags,
                       (QVLibraryManager::Tags{ 130, 0, 5 }));
            // Replacing "IKeys/Organ" must leave it in pack 0, where it was before.
            EXPECT_EQ (library().findPackIndexOfPreset (saved), saved.startsWith ("I") ? 0 : -1)
                << "no pack selected: a new user preset joins none";
        }

        // The next row may expect no popup at all, so none may be left over from this one.
        closeAllPopups();
    }

    // The "yes" for "Organ" replaced the imported preset in place and must not have made a user
    // preset beside it.
    EXPECT_EQ (library().getIndex().getUserPresets().count ("UOrgan"), 0u);
    EXPECT_TRUE (rowIds().contains ("UNew One")) << "the list was rebuilt";
}

TEST_F (SavePanel, ANewPresetJoinsTheSelectedPack)
{
    // The counterpart of the table above, where no pack was selected and new presets got pack
    // index -1.
    library().setSelectedPackIndex (1);
    panel->nameEditor->setText ("Pad Two", false);
    panel->save();

    EXPECT_EQ (library().findPackIndexOfPreset ("UPad Two"), 1);
    EXPECT_TRUE (rowIds().contains ("UPad Two"));
}

TEST_F (SavePanel, AFailedWriteIsReportedAndKeepsThePanelOpen)
{
    // Common file systems limit a file name to 255 characters or bytes, so 300 make the write fail
    // without any change to permissions.
    const auto tooLong = juce::String::repeatedString ("a", 300);
    panel->nameEditor->setText (tooLong, false);
    panel->save();

    EXPECT_TRUE (isQuestion (QVPopupType::savePresetFailed, tooLong));
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (savedId(), "");
}

// The question can outlive the panel, so the answer must work without touching it: name and tags
// have to be held outside the panel from save() on.
TEST_F (SavePanel, AYesAfterThePanelHasGoneStillSaves)
{
    panel->tags = { 129, 0, 0 };
    panel->nameEditor->setText ("Beta", false);
    panel->save();
    // Destroyed between question and answer, which is the order under test.
    panel.reset();
    answer (QVPopupController::resultYes);

    EXPECT_EQ (savedId(), "UBeta");
    EXPECT_EQ (QVPresetFile::readHeader (*library().getIndex().getPresetFile ("UBeta"))->tags,
               (QVLibraryManager::Tags{ 129, 0, 0 }));
}

// The key handler only queues the save. The check straight after the call finds nothing saved, and
// the save appears once the message loop runs.
TEST_F (SavePanel, ReturnInTheNameFieldSavesFromTheMessageQueue)
{
    panel->nameEditor->setText ("Returned", false);
    panel->nameEditor->onReturnKey();
    EXPECT_EQ (savedId(), "");
    ASSERT_TRUE (runMessageLoopUntil ([this] { return savedId() == "UReturned"; }));
}

TEST_F (SavePanel, TagButtonsPickOneTagEach)
{
    panel->tags = { 0, 19, 0 };
    // Assigning to the tags array cannot change the button texts, so they are brought up to date
    // by hand.
    panel->updateTagButtons();
    EXPECT_EQ (panel->tagButtons[1]->getButtonText(), "Disco");

    panel->tagButtons[1]->onClick();
    // The picker opens on the tag the slot holds now.
    EXPECT_EQ (picker.shownTag, 19);
    picker.pick (130);
    EXPECT_EQ (panel->tags, (QVLibraryManager::Tags{ 0, 130, 0 }));
    EXPECT_EQ (panel->tagButtons[1]->getButtonText(), "Drums & Perc");

    panel->tagButtons[1]->onClick();
    // Tag 0 empties the slot, which then shows a dash.
    picker.pick (0);
    EXPECT_EQ (panel->tags, (QVLibraryManager::Tags{ 0, 0, 0 }));
    EXPECT_EQ (panel->tagButtons[1]->getButtonText(), "-");

    panel->tagButtons[2]->onClick();
    panel.reset();
    picker.pick (128); // answered after the panel went: nothing to do
}

TEST_F (SavePanel, FillsFromTheLoadedPresetAndRollsARandomName)
{
    library().loadPreset ("IKeys/Piano");
    int changes = 0;
    // Counts change notices, to tell a fill from the preset, which gives one, from a roll of the
    // dice, which gives none.
    panel->nameEditor->onTextChange = [&changes] { ++changes; };

    panel->resetFromLoadedPreset();
    pumpMessages(); // the editor tells of changes from the message queue
    EXPECT_EQ (panel->nameEditor->getText(), "Piano");
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (panel->tags, (QVLibraryManager::Tags{ 128, 0, 0 }));
    EXPECT_EQ (panel->tagButtons[0]->getButtonText(), "Bass");

    panel->diceButton->onClick();
    // Delivers any notice still queued, without which the unchanged count below would prove
    // nothing.
    pumpMessages();
    EXPECT_NE (panel->nameEditor->getText(), "Piano");
    EXPECT_TRUE (panel->nameEditor->getText().isNotEmpty());
    EXPECT_EQ (changes, 1) << "the dice notify nothing";
}

TEST_F (SavePanel, LaysOutItsColumn)
{
    // The column runs from x = 47 to 652. The dice end at 608 + 44 = 652, on top of the name
    // field, and the three tag buttons of 193 leave gaps of 13: 47 + 193 + 13 = 253.
    EXPECT_EQ (panel->closeButton->getBounds(), juce::Rectangle<int> (630, 0, 70, 90));
    EXPECT_EQ (panel->nameEditor->getBounds(), juce::Rectangle<int> (47, 82, 605, 44));
    EXPECT_EQ (panel->diceButton->getBounds(), juce::Rectangle<int> (608, 82, 44, 44));
    EXPECT_EQ (panel->tagButtons[0]->getBounds(), juce::Rectangle<int> (47, 147, 193, 44));
    EXPECT_EQ (panel->tagButtons[1]->getBounds(), juce::Rectangle<int> (253, 147, 193, 44));
    EXPECT_EQ (panel->tagButtons[2]->getBounds(), juce::Rectangle<int> (459, 147, 193, 44));
    EXPECT_EQ (panel->saveButton->getBounds(), juce::Rectangle<int> (47, 210, 605, 44));
    EXPECT_FALSE (panel->closeButton->onClick) << "the preset bar gives it its action";
    // The three dashes are the empty tag slots.
    EXPECT_EQ (drawnText (*panel).removeCharacters (" "), "SAVENEWPRESET---SAVE");
}

//==============================================================================
TEST_F (SavePanel, TheLibraryPageOpensAndClosesThePanelOverTheList)
{
    // Declared before the page, which keeps a pointer to it, so it is destroyed after the page.
    QVTagSelectorPanel selector;
    QVLibraryPanel page (manager(), &selector);
    page.setBounds (0, 0, 1000, 700);
    library().loadPreset ("UGamma");
    page.refresh();

    auto& pageList = page.getPresetList();
    auto& pagePanel = page.getSavePresetPanel();
    EXPECT_EQ (pageList.getSelectedPresetIds(), juce::StringArray ("UGamma"));
    // The list keeps 7 pixels free above and below: 700 - 14 = 686.
    EXPECT_EQ (pageList.getBounds(), juce::Rectangle<int> (490, 7, 510, 686));
    EXPECT_EQ (pageList.baseHeight, 700);

    page.showSavePresetPanel (true);
    EXPECT_TRUE (pagePanel.isVisible());
    EXPECT_EQ (pagePanel.nameEditor->getText(), "Gamma");
    // The panel takes 245 of the 700 pixels, and the list then starts 7 below it, at 252.
    EXPECT_EQ (pagePanel.getBounds(), juce::Rectangle<int> (490, 0, 510, 245));
    EXPECT_EQ (pageList.getY(), 245 + 7);

    // The editor's tag picker serves the panel, one tag at a time.
    pagePanel.tagButtons[0]->onClick();
    EXPECT_TRUE (selector.isVisible());
    EXPECT_TRUE (selector.isSingleTagMode());
    auto& disco = selector.getGenreButton (19);
    // Press and release are both needed, since a single tag is reported on release.
    disco.mouseDown (mouseEvent (disco, { 2.0f, 2.0f }));
    disco.mouseUp (mouseEvent (disco, { 2.0f, 2.0f }, noButton));
    EXPECT_EQ (pagePanel.tags[0], 19);

    pagePanel.nameEditor->setText ("Gamma Two", false);
    pagePanel.save();
    EXPECT_FALSE (pagePanel.isVisible()) << "a save closes it";
    EXPECT_EQ (pageList.getBounds(), juce::Rectangle<int> (490, 7, 510, 686));

    bool listed = false;
    for (int i = 0; i < pageList.getNumRows(); ++i)
        listed = listed || pageList.getRow (i)->presetId == "UGamma Two";
    EXPECT_TRUE (listed) << "the list was rebuilt";
}

TEST_F (SavePanel, ThePresetBarStepsThroughTheListAndClosesThePanel)
{
    // No tag picker is given, and the test presses no tag button.
    QVLibraryPanel page (manager(), nullptr);
    page.setBounds (0, 0, 1000, 700);
    library().loadPreset ("UGamma");
    page.refresh();

    QVPresetController bar (manager(), &page);
    EXPECT_EQ (page.getSavePresetCloseButton(), page.getSavePresetPanel().closeButton.get());

    QVPresetBrowser& browser = page;
    // "IKeys/Deep Bass" follows "UGamma" in the list, so one step forward and one back return to
    // the start.
    browser.loadAdjacentPreset (1);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "IKeys/Deep Bass");
    browser.loadAdjacentPreset (-1);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UGamma");

    browser.showSavePresetPanel (true);
    ASSERT_TRUE (page.getSavePresetPanel().isVisible());
    // An assertion, because calling an empty std::function in the next step would throw.
    ASSERT_TRUE ((bool)page.getSavePresetCloseButton()->onClick)
        << "the bar gives the close button its action";
    page.getSavePresetCloseButton()->onClick();
    EXPECT_FALSE (page.getSavePresetPanel().isVisible());
}
