// The library page as a whole: its layout, the navigator, the concertina headers, the pack viewport, the
// search and genre boxes, and the page's file choosers and web page.

#include <memory>

#include <gtest/gtest.h>

#include "browser/QVFileChooser.h"
#include "browser/QVLibraryPanel.h"
#include "browser/QVTagSelectorPanel.h"
#include "browser/QVTouchInput.h"
#include "core/QVProcessor.h"
#include "editor/QVEditor.h"
#include "panels/QVMainPanel.h"
#include "library/PackTestFixture.h"
#include "library/QVPackArchive.h"
#include "BrowserTestFixture.h"

using namespace tessellon::test;

namespace
{
using BrowserItem = QVLibraryPanel::BrowserItem;
using Header = QVLibraryPanel::NavigatorHeader;

// Builds the whole library page on a prepared library, without a window, and checks how its parts
// act on each other. A change travels either from a click through the library and back to the
// page, or from the library straight to it, and tests compare the library's browsing state with
// what the page then shows. Tree rows, chooser answers and some button clicks arrive through the
// message loop, and imports and icons run as jobs, so the order of pumpMessages and finishJobs
// matters. ScopedAnswer replaces the file dialogs and records what was asked of them.
juce::StringArray listedIds (const QVPresetList& list)
{
    juce::StringArray ids;
    for (int i = 0; i < list.getNumRows(); ++i)
        ids.add (list.getRow (i)->presetId);
    return ids;
}

// The picker is declared before the page, which holds its address, so the page is destroyed first.
// The page is made on demand because many tests must fill the library before it exists.
struct LibraryPage : BrowserTest
{
    // The bounds are set before refresh because the first refresh sizes the packs' view in tile
    // rows, which depend on the page's size. A second call replaces the page and ends references
    // to the old one.
    QVLibraryPanel& makePage (int width = 1024, int height = 768)
    {
        page = std::make_unique<QVLibraryPanel> (manager(), &selector);
        page->setBounds (0, 0, width, height);
        page->refresh();
        return *page;
    }

    // Packs "P0" ... with one user preset each, read into the library.
    void makePacks (int count)
    {
        // The preset files are written before the library file that names them, so the packs find
        // their presets when the library is read.
        std::vector<PackContent> packs;
        for (int i = 0; i < count; ++i)
        {
            const auto id = "UIn P" + juce::String (i);
            writePresetFile (id);
            packs.push_back ({ "P" + juce::String (i), { id }, {} });
        }
        writeLibrary (packs);
    }

    // Finds the button inside a command row of the tree. It throws when there is none, since a
    // reference cannot be empty, and the test framework reports the exception as a failure. Tests
    // ask for the button again after a click instead of keeping it.
    BrowserItem::BrowserButton& commandButton (int index)
    {
        pumpMessages(); // the tree makes its row components from the message loop
        auto* shown = page->navigator->getItemComponent (&page->getBrowserItem (index));
        auto* button = shown != nullptr && shown->getNumChildComponents() > 0
                           ? dynamic_cast<BrowserItem::BrowserButton*> (shown->getChildComponent (0))
                           : nullptr;
        if (button == nullptr)
            throw std::runtime_error ("no button for the command row");
        return *button;
    }

    // Goes through all five rows instead of asking for one, so a second row left selected by
    // mistake shows up in the comparison.
    juce::Array<int> selectedRows() const
    {
        juce::Array<int> rows;
        for (int i = 0; i < 5; ++i)
            if (page->getBrowserItem (i).isSelected())
                rows.add (i);
        return rows;
    }

    QVTagSelectorPanel selector;
    std::unique_ptr<QVLibraryPanel> page;
};

//==============================================================================
TEST_F (LibraryPage, LaysOutItsThreeColumnsAtTwoSizes)
{
    writeStandardLibrary();

    // Expected bounds for one page size. The list appears three times: with the column to itself,
    // under the save panel and under a selected pack.
    struct Case
    {
        int width, height;
        juce::Rectangle<int> search, filter, navigator, morePacks, concertina;
        int header, tileRow, scrollBar;
        juce::Rectangle<int> list, listUnderSavePanel, savePanel, listUnderPackBox, packBox;
    };

    // The columns share the width exactly: 204 + 296 + 524 = 1024 and 288 + 417 + 735 = 1440. In
    // the last column the list's bottom stays put while its top moves: at 768 high, 7 + 754, 275 +
    // 486 and 199 + 562 all give 761. The pack box takes a quarter of the height, 768 / 4 = 192,
    // and the list starts 7 below it.
    const Case cases[] = {
        { 1024,
          768,
          { 0, 0, 204, 59 },
          { 0, 59, 204, 192 },
          { 0, 281, 204, 429 },
          { 0, 707, 204, 58 },
          { 204, 0, 296, 768 },
          26,
          238,
          11,
          { 500, 7, 524, 754 },
          { 500, 275, 524, 486 },
          { 500, 0, 524, 268 },
          { 500, 199, 524, 562 },
          { 500, 0, 524, 192 } },
        { 1440,
          900,
          { 0, 0, 288, 70 },
          { 0, 70, 288, 225 },
          { 0, 331, 288, 501 },
          { 0, 828, 288, 68 },
          { 288, 0, 417, 900 },
          31,
          279,
          16,
          { 705, 9, 735, 882 },
          { 705, 324, 735, 567 },
          { 705, 0, 735, 315 },
          { 705, 234, 735, 657 },
          { 705, 0, 735, 225 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // The previous size ended with pack 0 selected. Without this the new page would start with
        // the pack box showing and the list already pushed down.
        library().setSelectedPackIndex (-1);
        auto& p = makePage (c.width, c.height);

        EXPECT_EQ (p.searchBox->getBounds(), c.search);
        EXPECT_EQ (p.filterBox->getBounds(), c.filter);
        EXPECT_EQ (p.navigator->getBounds(), c.navigator);
        EXPECT_EQ (p.morePacksButton->getBounds(), c.morePacks);
        EXPECT_EQ (p.concertina->getBounds(), c.concertina);
        EXPECT_EQ (p.categoriesHeader.getHeight(), c.header);
        EXPECT_EQ (p.packsHeader.getHeight(), c.header);
        EXPECT_EQ (p.getTileRowHeight(), c.tileRow);
        EXPECT_EQ (p.categoryGrid->getBounds().getWidth(), c.concertina.getWidth());
        EXPECT_EQ (p.categoryGrid->getHeight(), 7 * c.tileRow);
        EXPECT_EQ (p.categoriesViewport->getScrollBarThickness(), c.scrollBar);
        EXPECT_EQ (p.getBrowserItem (0).getItemHeight(), c.morePacks.getHeight());
        EXPECT_EQ (p.getPresetList().getBounds(), c.list);
        EXPECT_EQ (p.getPresetList().baseHeight, c.height);
        // A whole-number division: 1024 gives 10 and 1440 gives 14. The concertina's bars have a
        // width of their own, 11 and 16.
        EXPECT_EQ (p.getPresetList().getViewport()->getScrollBarThickness(), c.width / 100);

        // The save panel takes the column's top and pushes the list down.
        p.showSavePresetPanel (true);
        EXPECT_EQ (p.getSavePresetPanel().getBounds(), c.savePanel);
        EXPECT_EQ (p.getPresetList().getBounds(), c.listUnderSavePanel);
        p.showSavePresetPanel (false);
        EXPECT_EQ (p.getPresetList().getBounds(), c.list);

        // A selected pack shows over the list, which moves below it.
        library().setSelectedPackIndex (0);
        EXPECT_TRUE (p.packBox->isVisible());
        EXPECT_EQ (p.packBox->getBounds(), c.packBox);
        EXPECT_EQ (p.packBox->expandedHeight, c.height);
        EXPECT_EQ (p.getPresetList().getBounds(), c.listUnderPackBox);

        // While it edits, it covers the whole column.
        p.packBox->show (true, false);
        p.resized();
        EXPECT_EQ (p.packBox->getBounds(), c.packBox.withHeight (c.height));
    }
}

TEST_F (LibraryPage, PackTilesAreSizedByTheirRowsOrFillAnEmptyView)
{
    auto& p = makePage();
    const auto rowHeight = p.getTileRowHeight();

    // No packs: the tiles fill the view and follow it.
    EXPECT_EQ (p.packTiles->getBounds().getWidth(), p.packsViewport->getWidth());
    EXPECT_EQ (p.packTiles->getHeight(), p.packsViewport->getHeight());
    // False turns the animation off, so the new height can be read on the next line.
    p.concertina->setPanelSize (p.packsViewport.get(), 300, false);
    EXPECT_EQ (p.packsViewport->getHeight(), 300);
    EXPECT_EQ (p.packTiles->getHeight(), 300);
    p.setSize (1440, 900);
    EXPECT_EQ (p.packTiles->getWidth(), p.packsViewport->getWidth());
    EXPECT_EQ (p.packTiles->getHeight(), p.packsViewport->getHeight());

    struct Case
    {
        int packs, rows;
    };
    // Two tiles share a row and an odd one gets a row to itself, so the row count is half the
    // packs rounded up: 3 packs need 2 rows and 5 need 3.
    for (const auto& c : { Case{ 1, 1 }, Case{ 2, 1 }, Case{ 3, 2 }, Case{ 5, 3 } })
    {
        makePacks (c.packs);
        p.packsUpdated(); // as an import tells it
        // The row height is asked for again because the page now has its larger size.
        EXPECT_EQ (p.packTiles->getHeight(), c.rows * p.getTileRowHeight()) << c.packs << " packs";
        EXPECT_EQ (p.packTiles->getWidth(), p.concertina->getWidth());
    }

    juce::ignoreUnused (rowHeight);
}

TEST_F (LibraryPage, TheFirstRefreshGivesThePacksOneRowAndLaterOnesKeepTheUsersSize)
{
    // Three packs need two rows of tiles, yet the view starts with the height of one; the rest is
    // reached by scrolling.
    makePacks (3);
    auto& p = makePage();
    EXPECT_EQ (p.packsViewport->getHeight(), p.getTileRowHeight());
    // The categories get what is left: 768 - 2 * 26 - 238 = 478.
    EXPECT_EQ (p.categoriesViewport->getHeight(),
               768 - 2 * p.categoriesHeader.getHeight() - p.getTileRowHeight());

    // The user drags the border.
    p.concertina->setPanelSize (p.packsViewport.get(), 400, false);
    // A refresh happens each time the page is shown, so sizing the view again here would undo the
    // user's drag.
    p.refresh();
    EXPECT_EQ (p.packsViewport->getHeight(), 400);
}

//==============================================================================
TEST_F (LibraryPage, UserClearsAPackWithoutUserPresetsWhileTheOtherFoldersKeepIt)
{
    writeStandardLibrary(); // Keys holds Gamma (a user preset), Pads only imported ones

    struct Case
    {
        int row;
        short pack;
        short packAfter;
    };
    // Pack 1 is Pads, which the User folder would show as empty, so that choice gives -1. Keys has
    // a user preset and stays, and the other two folders keep whichever pack was selected.
    const Case cases[] = {
        { BrowserItem::user, 1, -1 },     { BrowserItem::user, 0, 0 },      { BrowserItem::sounds, 1, 1 },
        { BrowserItem::favorites, 1, 1 }, { BrowserItem::favorites, 0, 0 },
    };

    auto& p = makePage();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("row " + juce::String (c.row) + ", pack " + juce::String (c.pack));
        // Starts each case on the Sounds row with no pack, so neither the folder nor the pack of
        // the previous case carries over.
        p.getBrowserItem (BrowserItem::sounds).setSelected (true, true);
        library().setSelectedPackIndex (-1);
        p.packTiles->packsUpdated();
        // The tiles run opposite to the pack indexes: with two packs, pack 1 is tile 0 and pack 0
        // is tile 1, hence 1 - pack.
        click (*p.packTiles->getTiles()[1 - (size_t)c.pack]);
        ASSERT_EQ (library().getBrowsing().getSelectedPackIndex(), c.pack);

        // The second true clears the other rows first, as a plain click in the tree would. This
        // runs the row's own handling, unlike a folder change made in the library.
        p.getBrowserItem (c.row).setSelected (true, true);
        EXPECT_EQ (library().getBrowsing().getBrowserFolder(), c.row);
        EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), c.packAfter);
        EXPECT_EQ (p.packBox->isVisible(), c.packAfter >= 0);
        EXPECT_EQ (selectedRows(), juce::Array<int> (c.row));

        // The tiles were rebuilt to show the selection.
        for (size_t i = 0; i < p.packTiles->getTiles().size(); ++i)
            EXPECT_EQ (p.packTiles->getTiles()[i]->getToggleState(), (int)(1 - i) == c.packAfter);
    }
}

TEST_F (LibraryPage, TheFolderRowFollowsTheLibraryWithoutActingAndRefreshSelectsIt)
{
    writeStandardLibrary();
    // The folder is set before the page exists, so the row can only be right if the first refresh
    // reads it from the library.
    library().setBrowserFolder (QVLibraryManager::Favorites);
    auto& p = makePage();
    EXPECT_EQ (selectedRows(), juce::Array<int> (BrowserItem::favorites));
    EXPECT_EQ (listedIds (p.getPresetList()), juce::StringArray ("IKeys/Organ", "UBeta"));

    // From elsewhere: the row follows, alone, and runs nothing of its own.
    library().setSelectedPackIndex (1);
    library().setBrowserFolder (QVLibraryManager::User);
    EXPECT_EQ (selectedRows(), juce::Array<int> (BrowserItem::user));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 1)
        << "the User row's own handling did not run";
}

TEST_F (LibraryPage, CommandRowsNeverStaySelected)
{
    auto& p = makePage();
    const auto before = selectedRows();

    for (auto row : { BrowserItem::importPack, BrowserItem::createPack })
    {
        // Selecting with the others cleared first is the hardest case: the refusal must come
        // before the folder row loses its selection.
        p.getBrowserItem (row).setSelected (true, true);
        EXPECT_EQ (selectedRows(), before);
        EXPECT_FALSE (p.getBrowserItem (row).canBeSelected());
    }

    // An empty file stands for a cancelled dialog. The answer must be in place before the click,
    // or the chooser would open for real.
    const QVFileChooser::ScopedAnswer cancel ({});
    click (commandButton (BrowserItem::importPack));
    EXPECT_EQ (selectedRows(), before);
    EXPECT_FALSE (commandButton (BrowserItem::importPack).getToggleState());
}

TEST_F (LibraryPage, ImportPackOpensTheChooserAndImportsTheChosenLocalFile)
{
    auto& p = makePage();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (p.getLastImportFolder(), documents);

    // A cancel does nothing.
    {
        const QVFileChooser::ScopedAnswer cancel ({});
        click (commandButton (BrowserItem::importPack));
        pumpMessages();
        ASSERT_EQ (cancel.requests.size(), 1u);
        EXPECT_EQ (cancel.requests[0].title, "Import pack..");
        EXPECT_EQ (cancel.requests[0].patterns, "*.tlpack");
        EXPECT_EQ (cancel.requests[0].initialLocation, documents);
        // An import would run as a job, so the check for popups waits until the jobs are done;
        // before that, an empty result would prove nothing.
        finishJobs();
        EXPECT_EQ (popups().getNewestPopup(), nullptr);
    }

    // A chosen archive is imported: this one is damaged, which the import reports.
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("packs here");
    const auto archive = folder.getChildFile (juce::String ("Broken") + QVPackArchive::extension);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (archive.replaceWithText ("not an archive"));
    {
        const QVFileChooser::ScopedAnswer chosen (archive);
        click (commandButton (BrowserItem::importPack));
        // The first pump delivers the chooser's answer, finishJobs lets the import run to its end,
        // and the second pump brings its report to the popups.
        pumpMessages();
        finishJobs();
        pumpMessages();
        // The folder is remembered although the import failed, so the next dialog opens where the
        // user last looked.
        EXPECT_EQ (p.getLastImportFolder(), folder);
        EXPECT_NE (popups().getNewestPopup(), nullptr) << "the import ran and reported the damage";
        EXPECT_EQ (library().getNumPacks(), 0);
    }
    folder.deleteRecursively();
}

TEST_F (LibraryPage, CreatePackClearsTheSelectionThenEditsANewPackOverTheColumn)
{
    writeStandardLibrary();
    auto& p = makePage();
    // Tile 1 is pack 0, Keys. A selected pack is needed so that the new pack has a selection to
    // clear.
    click (*p.packTiles->getTiles()[1]);
    ASSERT_EQ (library().getBrowsing().getSelectedPackIndex(), 0);
    ASSERT_TRUE (p.packBox->isVisible());

    click (commandButton (BrowserItem::createPack));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), -1);
    EXPECT_TRUE (p.packBox->isVisible());
    EXPECT_TRUE (p.packBox->isEditingNewPack());
    // The new pack lives in the library's cached pack while it is edited and is not yet one of the
    // numbered packs, which is why the selected index is -1 at the same time.
    EXPECT_NE (library().getCachedPack(), nullptr);
    EXPECT_EQ (p.packBox->getBounds(), juce::Rectangle<int> (500, 0, 524, 768));
    for (const auto& tile : p.packTiles->getTiles())
        EXPECT_FALSE (tile->getToggleState());

    // Ending the edit leaves no empty box behind.
    p.endPackEdit();
    EXPECT_FALSE (p.packBox->isVisible());
    EXPECT_EQ (library().getCachedPack(), nullptr);
}

//==============================================================================
TEST_F (LibraryPage, HeadersNameTheCategoryAndThePackOnALitFace)
{
    // The names have 19 and 20 characters, the longest that is shown whole and the shortest that
    // is cut.
    writeBrowserLibrary (library(),
                         { { "Nineteen characters", {}, {} }, { "TwentyCharacterNames", {}, {} } });
    auto& p = makePage();

    struct Case
    {
        std::uint8_t category;
        short pack;
        const char* categories;
        const char* packs;
    };
    // Category 0 and pack -1 mean none and leave the bare title. The categories are bytes from 128
    // up, so 128 + 13 is the last of the fourteen, LOOPS. The pack name is cut before the dots are
    // added: 18 characters and two dots keep it at 20.
    const Case cases[] = {
        { 0, -1, "CATEGORIES", "PACKS" },
        { 128 + 2, -1, "CATEGORIES: DRUMS & PERC", "PACKS" },
        { 128 + 13, 0, "CATEGORIES: LOOPS", "PACKS: NINETEEN CHARACTERS" },
        { 0, 1, "CATEGORIES", "PACKS: TWENTYCHARACTERNAM.." },
    };

    const juce::Colour idle (37, 37, 47), lit (67, 65, 83);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.packs);
        // The headers are not refreshed by hand: the title must follow the library on its own.
        library().setPresetFilterCategory (c.category);
        library().setSelectedPackIndex (c.pack);
        EXPECT_EQ (p.categoriesHeader.getTitle(), c.categories);
        EXPECT_EQ (p.packsHeader.getTitle(), c.packs);

        // The face, left of the centred title.
        const auto categories = paintToImage (p.categoriesHeader);
        const auto packs = paintToImage (p.packsHeader);
        EXPECT_TRUE (pixelIs (categories, 6, 8, c.category != 0 ? lit : idle));
        EXPECT_TRUE (pixelIs (packs, 6, 8, c.pack >= 0 ? lit : idle));
        EXPECT_TRUE (pixelIs (packs, 0, 8, juce::Colour (28, 28, 35))) << "the header's edge";
    }

    // Each header is drawn again when what it names changes.
    library().setSelectedPackIndex (-1);
    library().setPresetFilterCategory (0);
    const RepaintCounter categoriesRepaints (p.categoriesHeader);
    const RepaintCounter packsRepaints (p.packsHeader);
    library().setPresetFilterCategory (128 + 1);
    EXPECT_GT (categoriesRepaints.count(), 0);
    library().setSelectedPackIndex (0);
    EXPECT_GT (packsRepaints.count(), 0);

    // The same limit without a page: 19 characters pass unchanged, and of 20 the first 18 are kept
    // and followed by two dots.
    EXPECT_EQ (Header::shortenPackName ("1234567890123456789"), "1234567890123456789");
    EXPECT_EQ (Header::shortenPackName ("12345678901234567890"), "123456789012345678..");
}

TEST_F (LibraryPage, APressBelowThePackTilesClearsThePackAndHidesTheBox)
{
    writeStandardLibrary();
    auto& p = makePage();
    // Two packs fill one row of tiles. A view two rows high therefore has an empty row below them,
    // where a press belongs to the view itself.
    p.concertina->setPanelSize (p.packsViewport.get(), 2 * p.getTileRowHeight(), false);
    click (*p.packTiles->getTiles()[0]);
    ASSERT_EQ (library().getBrowsing().getSelectedPackIndex(), 1);
    ASSERT_TRUE (p.packBox->isVisible());

    // On the tiles' own row nothing changes; below them the pack goes.
    auto& view = *p.packsViewport;
    // The tiles end at 238 on this page, so the two presses at 233 and 243 fall on either side of
    // their lower edge.
    view.mouseDown (mouseEvent (view, { 20.0f, (float)p.getTileRowHeight() - 5.0f }));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 1);
    view.mouseDown (mouseEvent (view, { 20.0f, (float)p.getTileRowHeight() + 5.0f }));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), -1);
    EXPECT_FALSE (p.packBox->isVisible());

    // The category grid is always taller than its view: a press there changes no tile.
    library().setPresetFilterCategory (128 + 3);
    auto& categories = *p.categoriesViewport;
    categories.mouseDown (mouseEvent (categories, { 20.0f, (float)categories.getHeight() - 2.0f }));
    EXPECT_EQ (library().getBrowsing().getPresetFilterCategory(), 128 + 3);
}

TEST_F (LibraryPage, ATouchBelowTheTilesIsHandedToTheDragScroller)
{
    auto& p = makePage();
    auto& view = *p.packsViewport;
    // Leaves the tiles 10 high, so the presses at y = 40 are below them.
    p.packTiles->setSize (view.getWidth(), 10); // shorter than the view

    struct Case
    {
        bool touch;
        float x;
        bool follows;
    };
    // The mouse is never handed on, and neither is a touch 2 pixels from the right edge. A touch
    // elsewhere on the empty space goes to the scroller.
    for (const auto& c : { Case{ false, 20.0f, false }, Case{ true, 20.0f, true },
                           Case{ true, (float)view.getWidth() - 2.0f, false } })
    {
        const QVTouchInput::Scoped touch (c.touch);
        // Used as a marker: a press that reaches the scroller sets it back to false, so a flag
        // that is still true means the press was not handed on. The mouseUp at the end of the case
        // finishes the press before the next one.
        view.dragScroller.hasDragged = true;
        view.mouseDown (mouseEvent (view, { c.x, 40.0f }));
        EXPECT_EQ (!view.dragScroller.hasDragged, c.follows) << "touch " << c.touch << " at " << c.x;
        view.dragScroller.mouseUp (mouseEvent (view, { c.x, 40.0f }, noButton));
    }
}

//==============================================================================
TEST_F (LibraryPage, TheIconChooserFindsItsPackAgainWhenItAnswers)
{
    writeStandardLibrary();
    auto& p = makePage();
    const auto picture = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("icon.png");
    {
        juce::FileOutputStream out (picture);
        // A FileOutputStream opens an existing file at its end. Going to the start and truncating
        // keeps a picture left by an earlier run from staying in front of this one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (makePicture (30, 30, juce::Colours::orange), out);
    }

    const auto pictures = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
    EXPECT_EQ (p.getLastIconFolder(), pictures);

    // Pads (index 1) is chosen; Keys goes while the dialog is open, so Pads moves to index 0.
    {
        const QVFileChooser::ScopedAnswer chosen (picture);
        // Tile 0 is pack 1, Pads, as the dialog's title confirms below.
        dynamic_cast<QVPackThumbnail&> (*p.packTiles->getTiles()[0]).editButton.onClick();
        ASSERT_EQ (chosen.requests.size(), 1u);
        EXPECT_EQ (chosen.requests[0].title, "Load icon for pack [Pads]..");
        EXPECT_EQ (chosen.requests[0].patterns, "*.jpg;*.jpeg;*.gif;*.png");
        EXPECT_EQ (chosen.requests[0].initialLocation, pictures);
        // The pack goes before the loop runs, so the answer arrives when the index it was asked
        // for is out of date. The page has to look the pack up again instead of using index 1.
        library().removePack (0, false);
        pumpMessages();
        finishJobs();
        pumpMessages();
    }
    ASSERT_EQ (library().getNumPacks(), 1);
    EXPECT_EQ (library().getPack (0)->name, "Pads");
    EXPECT_TRUE (library().getPack (0)->icon.file.isNotEmpty())
        << "the icon went to the pack it was chosen for";
    EXPECT_EQ (p.getLastIconFolder(), picture.getParentDirectory());

    // A pack that has gone gets nothing, and nothing else does.
    writeBrowserLibrary (library(), { { "Keys", {}, {} }, { "Pads", {}, {} } });
    {
        const QVFileChooser::ScopedAnswer chosen (picture);
        // Here the chosen pack itself goes and Pads slides into index 0. An answer that kept only
        // the index would give Pads the icon meant for Keys.
        p.chooseIcon (0);
        library().removePack (0, false);
        pumpMessages();
        finishJobs();
    }
    ASSERT_EQ (library().getNumPacks(), 1);
    EXPECT_TRUE (library().getPack (0)->icon.file.isEmpty());

    // A cancel changes nothing.
    {
        const QVFileChooser::ScopedAnswer cancel ({});
        p.chooseIcon (0);
        pumpMessages();
        finishJobs();
    }
    EXPECT_TRUE (library().getPack (0)->icon.file.isEmpty());
    picture.deleteFile();
}

TEST_F (LibraryPage, AChooserAnsweredAfterThePageWentDoesNothing)
{
    writeStandardLibrary();
    makePage();
    const auto archive = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("a.tlpack");
    ASSERT_TRUE (archive.replaceWithText ("x"));
    {
        // Both choosers are open when the page goes, and their answers come with the pump after
        // it. The archive is not a valid one, so an import that still ran would leave a popup,
        // which the check below would find.
        const QVFileChooser::ScopedAnswer chosen (archive);
        page->importPack();
        page->chooseIcon (0);
        page.reset();
        pumpMessages();
        finishJobs();
    }
    EXPECT_EQ (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (library().getNumPacks(), 2);
    archive.deleteFile();
}

TEST_F (LibraryPage, BrowseMorePacksOpensOnlyAnAddressThatIsSet)
{
    auto& p = makePage();
    juce::Array<juce::URL> opened;
    // Takes the place of opening a browser, so the test can read the addresses and nothing leaves
    // the program.
    p.openPage = [&] (const juce::URL& url) { opened.add (url); };

    // The address is empty until it is set, and the button must then stay without effect instead
    // of opening an empty page.
    EXPECT_TRUE (p.morePacksPage.isEmpty());
    click (*p.morePacksButton);
    EXPECT_TRUE (opened.isEmpty());

    p.morePacksPage = juce::URL ("https://packs.example/more");
    click (*p.morePacksButton);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0].toString (false), "https://packs.example/more");
}

TEST_F (LibraryPage, BrowseMorePacksShowsItsPictureInsideItsBodyOnly)
{
    auto& button = *makePage().morePacksButton;
    ASSERT_FALSE (button.getBounds().isEmpty());
    const auto image = paintToImage (button);
    const auto body = button.getBodyShape (button);
    const juce::Colour column (37, 37, 47), bodyColour (67, 65, 83);

    // Two counts are kept because either alone could be met by a bad picture: an image drawn past
    // the body fails the first, and one not drawn at all fails the second.
    int outsideMarked = 0, insidePicture = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // The body is a shape with fractional edges, so each pixel is tested at its centre,
            // half a pixel in from its corner. A pixel counts as outside only if a short diagonal
            // through that centre does not meet the body either.
            const juce::Point<float> centre ((float)x + 0.5f, (float)y + 0.5f);
            const auto pixel = image.getPixelAt (x, y);

            // Away from the body's antialiased edge: the column's colour outside, the picture inside.
            if (!body.contains (centre) &&
                !body.intersectsLine ({ centre.translated (-1.5f, -1.5f), centre.translated (1.5f, 1.5f) }))
                outsideMarked += sameColour (pixel, column) ? 0 : 1;
            else if ((float)x > 0.7f * (float)image.getWidth() && !sameColour (pixel, bodyColour, 4))
                ++insidePicture;
        }

    EXPECT_EQ (outsideMarked, 0) << "the keyboard stands out of the button";
    EXPECT_GT (insidePicture, 0) << "the keyboard shows inside it";
}

TEST_F (LibraryPage, TheSavePanelOpenedDuringAPackEditEndsTheEditAndFillsFromTheLoadedPreset)
{
    writeStandardLibrary();
    auto& p = makePage();
    // The preset is loaded before the edit starts, so the panel has a name to show. The id
    // "UGamma" becomes "Gamma" in the field, without its leading letter.
    library().loadPreset ("UGamma");
    library().setSelectedPackIndex (0);
    p.packBox->show (true, false);
    ASSERT_TRUE (p.packBox->isEditing());

    // The library holds one cached pack for editing, so opening the panel has to end the edit and
    // release it; the box then falls back to showing the selected pack.
    p.showSavePresetPanel (true);
    EXPECT_FALSE (p.packBox->isEditing());
    EXPECT_EQ (library().getCachedPack(), nullptr);
    EXPECT_TRUE (p.packBox->isVisible()) << "the selected pack still shows";
    EXPECT_EQ (p.getSavePresetPanel().nameEditor->getText(), "Gamma");
    EXPECT_TRUE (p.getSavePresetPanel().isVisible());
}

//==============================================================================
TEST_F (LibraryPage, TheSearchBoxFiltersByNameAndClearsItself)
{
    writeStandardLibrary();
    auto& p = makePage();
    auto& box = *p.searchBox;
    auto& editor = *box.editor;
    EXPECT_FALSE (box.clearButton->isVisible());

    editor.insertTextAtCaret ("G");
    pumpMessages();
    EXPECT_TRUE (box.clearButton->isVisible()) << "with the first character";
    EXPECT_EQ (library().getBrowsing().getPresetFilterWildcard(), "G");

    // Characters a file name cannot hold are refused.
    editor.insertTextAtCaret ("a/m*m:a?");
    pumpMessages();
    EXPECT_EQ (editor.getText(), "Gamma");
    EXPECT_EQ (library().getBrowsing().getPresetFilterWildcard(), "Gamma");
    EXPECT_EQ (listedIds (p.getPresetList()), juce::StringArray ("UGamma"));

    // True sends the change notification, so the box hears of the cleared text just as it does of
    // typing.
    editor.setText ({}, true);
    pumpMessages();
    EXPECT_FALSE (box.clearButton->isVisible()) << "hidden again when empty";

    editor.insertTextAtCaret ("Be");
    pumpMessages();
    // The button clears both the text and the library's wildcard. If only the field were emptied,
    // the list would stay filtered by "Be" and not return to its six rows.
    click (*box.clearButton);
    pumpMessages();
    EXPECT_EQ (editor.getText(), "");
    EXPECT_EQ (library().getBrowsing().getPresetFilterWildcard(), "");
    EXPECT_FALSE (box.clearButton->isVisible());
    EXPECT_EQ (p.getPresetList().getNumRows(), 6);
}

TEST_F (LibraryPage, TheSearchBoxStartsFromTheLibrarysWildcard)
{
    // The wildcard is set before the box is made; the box reads it on construction, so the clear
    // button has to show without any typing.
    library().setPresetFilterWildcard ("Org");
    QVSearchBox box (manager());
    EXPECT_EQ (box.editor->getText(), "Org");
    EXPECT_TRUE (box.clearButton->isVisible());
}
//==============================================================================
TEST_F (LibraryPage, TheEditorShowsThePageWhileTheLibraryIsOpenAndRefreshesItEachTime)
{
    writeStandardLibrary();
    library().loadPreset ("IKeys/Piano");
    auto& state = manager().getEditorState();
    // Hidden before the editor is made, so the first showing below is a real change of state. The
    // page gets its bounds even while it is hidden.
    state.setLibraryVisible (false);

    QVEditor editor (*processor);
    auto& libraryPage = editor.getLibraryPanel();
    EXPECT_FALSE (libraryPage.isVisible());
    EXPECT_EQ (libraryPage.getBounds(), editor.getPageArea());
    EXPECT_EQ (editor.getTagSelector().getBounds(), editor.getLocalBounds());

    state.setLibraryVisible (true);
    EXPECT_TRUE (libraryPage.isVisible());
    EXPECT_FALSE (editor.getMainPanel().isVisible());
    EXPECT_EQ (libraryPage.getPresetList().getSelectedPresetIds(), juce::StringArray ("IKeys/Piano"));

    // The genre box opens the editor's own picker.
    libraryPage.filterBox->triggerClick();
    pumpMessages();
    EXPECT_TRUE (editor.getTagSelector().isVisible());
    editor.getTagSelector().setVisible (false);

    // Hiding the page ends a pack edit; showing it again brings it up to date.
    click (*libraryPage.packTiles->getTiles()[1]);
    libraryPage.packBox->show (true, false);
    state.setLibraryVisible (false);
    EXPECT_FALSE (libraryPage.isVisible());
    EXPECT_FALSE (libraryPage.packBox->isEditing());
    EXPECT_EQ (library().getCachedPack(), nullptr);

    // The preset changes while the page is hidden, so the new selection shows that showing the
    // page again refreshes it. The list of the selected pack contains Gamma, or there would be no
    // row to select.
    library().loadPreset ("UGamma"); // in Keys, the pack still selected
    state.setLibraryVisible (true);
    EXPECT_EQ (libraryPage.getPresetList().getSelectedPresetIds(), juce::StringArray ("UGamma"));
}
} // namespace
