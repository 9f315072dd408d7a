// The preset list: which rows it shows, stepping through them, rebuilding, and opening rows.

#include "BrowserTestFixture.h"

using namespace tessellon::test;

namespace
{
// GoogleTest builds a new fixture object for each test, so every test here starts from a freshly
// written library and a new list. The library comes first because several tests read the rows
// straight after construction, without a refresh.
struct ListPresets : BrowserTest
{
    ListPresets()
    {
        writeStandardLibrary();
        makeList();
    }
};
} // namespace

TEST_F (ListPresets, ShowsTheFolderAndPackThroughTheFilter)
{
    // The folder is a plain number cast to FolderId, so the table can also hold 3, which lists
    // nothing here. A pack of -1 means no pack is selected, and a category of 0 means no category
    // filter.
    struct Case
    {
        int folder;
        int pack;
        std::uint8_t category;
        juce::StringArray rows;
    };

    const juce::StringArray everything{ "UAlpha",      "UBeta",       "UGamma",
                                        "IKeys/Organ", "IKeys/Piano", "IPads/Warm" };
    // The expected order depends on the view. Folder 0 without a pack puts user presets first,
    // while folder 2 and a selected pack follow the text of the ids, where "I" sorts before "U":
    // pack 0 gives Organ, Piano, then UGamma.
    const std::vector<Case> cases{
        // No pack: user presets first, then each pack's imported ones in pack order.
        { 0, -1, 0, everything },
        { 1, -1, 0, { "UAlpha", "UBeta", "UGamma" } },
        { 2, -1, 0, { "IKeys/Organ", "UBeta" } },
        { 3, -1, 0, {} },
        // A pack index past the end lists by folder alone.
        { 0, 7, 0, everything },
        { 2, 7, 0, { "IKeys/Organ", "UBeta" } },
        // The pack "Keys" holds user and imported presets.
        { 0, 0, 0, { "IKeys/Organ", "IKeys/Piano", "UGamma" } },
        { 1, 0, 0, { "UGamma" } },
        { 2, 0, 0, { "IKeys/Organ" } },
        { 3, 0, 0, {} },
        // The category filter "Bass".
        { 0, -1, 128, { "UAlpha", "IKeys/Piano" } },
        { 1, -1, 128, { "UAlpha" } },
        { 2, -1, 128, {} },
        { 0, 0, 128, { "IKeys/Piano" } },
        { 0, 7, 128, { "UAlpha", "IKeys/Piano" } },
    };

    // Each case sets the folder, the pack and the category, so nothing carries over from the case
    // before and rows can be added to the table anywhere.
    for (const auto& c : cases)
    {
        library().setBrowserFolder ((QVLibraryManager::FolderId)c.folder);
        library().setSelectedPackIndex ((std::int16_t)c.pack);
        library().setPresetFilterCategory (c.category);
        list->refresh (false);

        EXPECT_EQ (rowIds().joinIntoString (","), c.rows.joinIntoString (","))
            << "folder " << c.folder << ", pack " << c.pack << ", category " << (int)c.category;
    }
}

// Unlike the table test above, this one never calls refresh itself: the rows have to follow from
// the library's setters.
TEST_F (ListPresets, FollowsTheLibrarysFolderPackFilterAndFavourites)
{
    library().setSelectedPackIndex (1);
    EXPECT_EQ (rowIds(), juce::StringArray ("IPads/Warm"));

    library().setSelectedPackIndex (-1);
    library().setPresetFilterWildcard ("ta");
    EXPECT_EQ (rowIds(), juce::StringArray ("UBeta"));

    // The wildcard must be cleared first. With "ta" still set, only UBeta could remain among the
    // favourites, and the added UAlpha would not show.
    library().setPresetFilterWildcard ({});
    library().setBrowserFolder (QVLibraryManager::Favorites);
    library().setFavorite ("UAlpha", true);
    EXPECT_EQ (rowIds(), juce::StringArray ({ "IKeys/Organ", "UAlpha", "UBeta" }));
}

TEST_F (ListPresets, RowsAlternateTheirShadingAndMarkLoadedAndFavouritePresets)
{
    // UBeta is also one of the two favourites of the standard library, so its row has to carry
    // both marks at once. Shading goes by position alone: rows 0, 2 and 4 are shaded.
    library().setLoadedPreset ("UBeta");
    list->refresh (false);

    for (int i = 0; i < list->getNumRows(); ++i)
    {
        const auto* row = list->getRow (i);
        EXPECT_EQ (row->shaded, i % 2 == 0) << i;
        EXPECT_EQ (row->isLoaded, row->presetId == "UBeta") << i;
        EXPECT_EQ (row->isFavorite, row->presetId == "UBeta" || row->presetId == "IKeys/Organ") << i;
        EXPECT_EQ (row->getItemHeight(), 40);
    }
}

// Stepping starts from the loaded preset, not from the selected row. From IPads/Warm at index 5, a
// step of 1 goes past the end to index 0; from UAlpha at 0, a step of -1 goes to index 5. A loaded
// id that has no row leads to the first row in either direction.
TEST_F (ListPresets, StepsThroughTheRowsAndWrapsAtBothEnds)
{
    struct Case
    {
        const char* loaded;
        int step;
        const char* expected;
    };

    // Rows: UAlpha, UBeta, UGamma, IKeys/Organ, IKeys/Piano, IPads/Warm.
    const std::vector<Case> cases{
        { "UBeta", 1, "UGamma" },      { "UBeta", -1, "UAlpha" },
        { "IPads/Warm", 1, "UAlpha" }, { "UAlpha", -1, "IPads/Warm" },
        { "UNotListed", 1, "UAlpha" }, { "UNotListed", -1, "UAlpha" },
        { "", 1, "UAlpha" },
    };

    for (const auto& c : cases)
    {
        library().setLoadedPreset (c.loaded);
        // Row 2 is UGamma. It is selected in every case so that the check below can tell a step
        // that moves only the loaded preset from one that also moves the selection.
        list->getRow (2)->setSelected (true, true);
        list->loadAdjacentPreset ((std::int8_t)c.step);

        EXPECT_EQ (library().getBrowsing().getLoadedPreset(), juce::String (c.expected))
            << c.loaded << " " << c.step;
        EXPECT_EQ (list->getSelectedPresetIds(), juce::StringArray ("UGamma")) << "the selection stays";
    }
}

// With no rows there is no index to wrap to, and taking a remainder by the row count would divide
// by zero. A step must therefore leave the loaded preset as it is and show no popup.
TEST_F (ListPresets, StepsNowhereInAnEmptyList)
{
    library().setLoadedPreset ("UBeta");
    library().setBrowserFolder ((QVLibraryManager::FolderId)3);
    list->refresh (false);
    ASSERT_EQ (list->getNumRows(), 0);

    list->loadAdjacentPreset (1);
    list->loadAdjacentPreset (-1);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBeta");
    EXPECT_EQ (popups().getNewestPopup(), nullptr);

    // The same must hold for a second list that is stepped right after its construction, before
    // the test has refreshed it.
    QVPresetList unfilled (manager(), {});
    unfilled.loadAdjacentPreset (1);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBeta");
}

// The flag given to refresh decides what survives a rebuild: true brings back the selection and
// the open row, false drops both. The scroll position is kept either way.
TEST_F (ListPresets, ARebuildKeepingTheSelectionKeepsTheOpenRowAndTheScroll)
{
    addMorePresets (30);

    const auto openIndex = rowIndex ("UMore 12");
    auto* open = list->getRow (openIndex);
    open->setSelected (true, true);
    open->setOpen (true);
    list->getViewport()->setViewPosition (0, 300);
    ASSERT_EQ (list->getViewport()->getViewPositionY(), 300);

    list->refresh (true);

    // A rebuild replaces the row objects, so the row is fetched again by its index; the pointer
    // taken before the refresh must not be used any more.
    auto* kept = list->getRow (openIndex);
    EXPECT_EQ (kept->presetId, "UMore 12");
    EXPECT_TRUE (kept->isSelected());
    EXPECT_TRUE (kept->isOpen());
    EXPECT_EQ (kept->getItemHeight(), 240) << "open at once, without the animation";
    EXPECT_EQ (list->getSelectedPresetIds().size(), 1);
    EXPECT_EQ (list->getViewport()->getViewPositionY(), 300);
    EXPECT_EQ (library().getBrowsing().getOpenPreset(), "UMore 12");

    list->refresh (false);
    EXPECT_EQ (list->getNumSelectedItems(), 0);
    EXPECT_FALSE (list->getRow (openIndex)->isOpen());
    EXPECT_EQ (list->getViewport()->getViewPositionY(), 300) << "the scroll stays in any case";
}

TEST_F (ListPresets, SelectsAPresetAndScrollsItIntoView)
{
    addMorePresets (30);

    list->getRow (0)->setSelected (true, true);
    list->selectPreset ("IPads/Warm");

    EXPECT_EQ (list->getSelectedPresetIds(), juce::StringArray ("IPads/Warm"));
    auto* row = list->getRow (rowIndex ("IPads/Warm"));
    const auto viewY = list->getViewport()->getViewPositionY();
    // Passing false gives the position within the whole tree, unaffected by scrolling. The row is
    // therefore fully visible when it lies between viewY and viewY + listHeight.
    EXPECT_GE (row->getItemPosition (false).getY(), viewY);
    EXPECT_LE (row->getItemPosition (false).getBottom(), viewY + listHeight);

    // An empty id matches no row and must leave the selection alone rather than clear it.
    list->selectPreset ({});
    EXPECT_EQ (list->getSelectedPresetIds(), juce::StringArray ("IPads/Warm"));
}

// Under AddressSanitizer: the tree calls into its old root while it installs a new one, and into its
// root when it goes, so neither may be deleted first.
TEST_F (ListPresets, RebuildsAndGoesWhileRowsAreShown)
{
    list->getRow (1)->setSelected (true, true);
    list->getRow (1)->setOpen (true);
    ASSERT_NE (rowComponent (1), nullptr);

    // The flag runs true, false, true, so the tree is rebuilt both with and without bringing back
    // the open row, each time while row components exist.
    for (int i = 0; i < 3; ++i)
        list->refresh (i % 2 == 0);

    EXPECT_NE (rowComponent (1), nullptr);
    list.reset();
}

TEST_F (ListPresets, OpensOneRowAtATimeWithAnAnimation)
{
    auto* first = list->getRow (0);
    auto* second = list->getRow (1);

    first->setOpen (true);
    EXPECT_EQ (library().getBrowsing().getOpenPreset(), "UAlpha");
    ASSERT_TRUE (first->isAnimating());

    std::vector<int> heights;
    // The timer callback is called by hand, so the test needs no real time. The 200 pixels between
    // a closed row of 40 and an open one of 240 are covered in five steps of 40, and the loop ends
    // when the row reports that it has stopped.
    while (first->isAnimating())
    {
        first->timerCallback();
        heights.push_back (first->getItemHeight());
    }
    EXPECT_EQ (heights, (std::vector<int>{ 80, 120, 160, 200, 240 }));
    pumpMessages();
    EXPECT_EQ (rowComponent (0)->getHeight(), 240) << "the tree lays the row out again";

    second->setOpen (true);
    EXPECT_FALSE (first->isOpen());
    EXPECT_TRUE (first->isAnimating()) << "both rows move at once";
    EXPECT_TRUE (second->isAnimating());
    EXPECT_EQ (library().getBrowsing().getOpenPreset(), "UBeta");
}

TEST_F (ListPresets, ARowThatLeftTheViewClosesWithoutCallingItsGoneComponent)
{
    addMorePresets (30);

    auto* first = list->getRow (0);
    first->setOpen (true);
    while (first->isAnimating())
        first->timerCallback();
    ASSERT_TRUE ((bool)first->onOpennessChanged);

    list->getViewport()->setViewPosition (0, 2000);
    // Row 0 must have lost its component before the rest means anything, which is what the assert
    // below makes sure of. The row object itself lives on, still open, but its callback into the
    // component has to be cleared.
    list->restoreOpennessState (list->opennessState, false);
    ASSERT_EQ (rowComponent (0), nullptr) << "scrolled out of view";
    EXPECT_FALSE ((bool)first->onOpennessChanged);

    // Opening another row closes the first one, which now has no component to tell about it.
    list->getRow (rowIndex ("UMore 20"))->setOpen (true);
    EXPECT_FALSE (first->isOpen());
}

TEST_F (ListPresets, APressBelowTheRowsClearsTheSelection)
{
    select ({ 0, 2 });
    auto* content = list->getViewport()->getViewedComponent();
    // Six closed rows of 40 end at 240, so y is 260, which is 20 pixels below the last row.
    const juce::Point<float> below (100.0f, (float)(list->getNumRows() * 40 + 20));
    list->mouseDown (mouseEvent (*content, below).getEventRelativeTo (content));

    EXPECT_EQ (list->getNumSelectedItems(), 0);
}

TEST_F (ListPresets, TheDeleteKeyAsksOnceForTheSelectedRow)
{
    list->getRow (1)->setSelected (true, true);

    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (popups().getPopups().size(), 1u);
    EXPECT_TRUE (isQuestion (QVPopupType::deletePreset, "Beta"));

    answer (QVPopupController::resultYes);
    // A deletion has to reach three places: the index, the file on disk, whose name lacks the
    // leading "U" of the id, and the rows.
    EXPECT_FALSE (library().getIndex().getUserPresets().count ("UBeta") > 0);
    EXPECT_FALSE (library().getIndex().getUserPresetsFolder().getChildFile ("Beta.tlset").exists());
    EXPECT_EQ (rowIds().indexOf ("UBeta"), -1);
}

TEST_F (ListPresets, TheTrashQuestionDeletesOnlyOnYesAndSavesTheIndex)
{
    struct Case
    {
        int result;
        bool deleted;
    };

    // The deleting answer comes last because each case presses the trash button of the same row,
    // which is gone after a 1.
    for (const auto& c : std::vector<Case>{ { 0, false }, { -1, false }, { 1, true } })
    {
        rowComponent ("IKeys/Organ").trashButton->onClick();
        EXPECT_TRUE (isQuestion (QVPopupType::deletePreset, "Keys/Organ"));
        answer (c.result);

        EXPECT_EQ (rowIds().contains ("IKeys/Organ"), !c.deleted) << c.result;
        EXPECT_EQ (packIdsOnDisk ("Keys").contains ("IKeys/Organ"), !c.deleted) << c.result;
    }

    // Organ was a favourite in the standard library, so deleting it must take its id out of that
    // set too.
    EXPECT_FALSE (library().getIndex().getFavorites().count ("IKeys/Organ") > 0);
}

TEST_F (ListPresets, TheTrashQuestionOutlivesItsRowAndItsList)
{
    rowComponent ("UAlpha").trashButton->onClick();
    list->refresh (false); // the row and its component are gone
    answer (QVPopupController::resultYes);
    EXPECT_FALSE (rowIds().contains ("UAlpha"));

    // As when the editor closes with the question open: the answer still counts.
    rowComponent ("UBeta").trashButton->onClick();
    list.reset();
    answer (QVPopupController::resultYes);
    // The list no longer exists here, so the deletion can only be checked in the library's index.
    EXPECT_FALSE (library().getIndex().getUserPresets().count ("UBeta") > 0);
}

// With no filter the list reads nothing but the library's sets: a search keystroke stays cheap.
TEST_F (ListPresets, ListsWithoutOpeningAPresetFileWhileNoFilterIsSet)
{
    // With the whole presets folder renamed, an attempt to open a preset file would fail, so rows
    // that still appear must come from what the library holds in memory.
    const auto moved = QVLibraryManager::getPresetsFolder().getSiblingFile ("moved away");
    ASSERT_TRUE (QVLibraryManager::getPresetsFolder().moveFileTo (moved));

    list->refresh (false);
    EXPECT_EQ (list->getNumRows(), 6);

    // The wildcard is matched against the pack name as well: "e" finds Organ and Piano through
    // "Keys", while "IPads/Warm" has no "e" and drops out.
    library().setPresetFilterWildcard ("e");
    EXPECT_EQ (rowIds(), juce::StringArray ({ "UBeta", "IKeys/Organ", "IKeys/Piano" }));

    ASSERT_TRUE (moved.moveFileTo (QVLibraryManager::getPresetsFolder()));
}
