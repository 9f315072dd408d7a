// The category grid: fourteen tiles that set the browser's category filter.

#include "BrowserTestFixture.h"
#include "browser/QVPresetCategoryBox.h"
#include "browser/QVPresetCategoryThumbnail.h"

using namespace tessellon::test;

namespace
{
struct CategoryGrid : BrowserTest
{
    // As the page sizes it: seven rows of two tiles.
    void makeGrid()
    {
        grid = std::make_unique<QVPresetCategoryBox> (library(), nullptr);
        grid->setBounds (0, 0, 600, 7 * 200);
        grid->setVisible (true);
        listener.events.clear();
    }

    QVLibraryThumbnail& tile (int index) { return *grid->getTiles()[(size_t)index]; }

    juce::String tilesOn()
    {
        juce::StringArray on;
        for (size_t i = 0; i < grid->getTiles().size(); ++i)
            if (grid->getTiles()[i]->getToggleState())
                on.add (juce::String ((int)i));
        return on.joinIntoString (" ");
    }

    std::unique_ptr<QVPresetCategoryBox> grid;
};
} // namespace

TEST_F (CategoryGrid, TheTilesTakeTheFilterOnceWhenMade)
{
    makeGrid();
    EXPECT_EQ (grid->getTiles().size(), 14u);
    EXPECT_EQ (tilesOn(), "");

    library().setPresetFilterCategory (128 + 5);
    makeGrid();
    EXPECT_EQ (tilesOn(), "5");

    // Later changes of the filter made elsewhere are not followed.
    library().setPresetFilterCategory (128 + 7);
    EXPECT_EQ (tilesOn(), "5");
}

TEST_F (CategoryGrid, SwitchingTilesSetsTheFilterOnceAndASecondClickClearsIt)
{
    makeGrid();

    pressCentre (tile (3));
    EXPECT_EQ (library().getBrowsing().getPresetFilterCategory(), 128 + 3);
    pressCentre (tile (13));
    EXPECT_EQ (library().getBrowsing().getPresetFilterCategory(), 128 + 13);
    EXPECT_EQ (tilesOn(), "13");
    EXPECT_EQ (listener.events, juce::StringArray ({ "filter", "filter" })) << "one notification per switch";

    pressCentre (tile (13));
    EXPECT_EQ (library().getBrowsing().getPresetFilterCategory(), 0);
    EXPECT_EQ (tilesOn(), "");

    // A click that writes what the library already holds tells nobody.
    library().setPresetFilterCategory (128 + 2);
    listener.events.clear();
    pressCentre (tile (2));
    EXPECT_EQ (tilesOn(), "2");
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST_F (CategoryGrid, APressBetweenTheTilesClearsTheFilter)
{
    makeGrid();
    pressCentre (tile (6));
    listener.events.clear();

    // The columns touch; the grid shows at its edges, right of the second column.
    const auto gap = juce::Point<float> ((float)tile (1).getRight() + 5.0f, 10.0f);
    ASSERT_EQ (grid->getComponentAt (gap.toInt()), grid.get());
    grid->mouseDown (mouseEvent (*grid, gap));

    EXPECT_EQ (library().getBrowsing().getPresetFilterCategory(), 0);
    EXPECT_EQ (tilesOn(), "");
    EXPECT_EQ (listener.events, juce::StringArray ({ "filter" }));
}

TEST_F (CategoryGrid, LabelsAreCapitalsAndWideTilesDrawThemLarger)
{
    makeGrid();

    const auto label = [this] (int index)
    {
        return drawnText (tile (index).getWidth(), tile (index).getHeight(),
                          [&] (juce::Graphics& g) { tile (index).paintButton (g, false, false); });
    };

    EXPECT_EQ (label (2), "DRUMS&PERC");
    EXPECT_EQ (label (3), "GUITAR&PLUCKED");
    EXPECT_EQ (label (0), "BASS");

    // One height, two shapes: the wide tile's label is 1.2 times the tall tile's.
    tile (0).setSize (140, 100);
    ASSERT_TRUE (tile (0).isTall);
    const auto tall = drawnFontHeights (tile (0));
    tile (0).setSize (150, 100);
    ASSERT_FALSE (tile (0).isTall);
    const auto wide = drawnFontHeights (tile (0));

    ASSERT_FALSE (tall.empty());
    ASSERT_FALSE (wide.empty());
    EXPECT_NEAR (wide.front() / tall.front(), 1.2f, 0.001f);
}

TEST_F (CategoryGrid, TilesShowTheirCategorysPicture)
{
    makeGrid();
    const auto picture = paintToImage (tile (0));
    ASSERT_TRUE (tile (0).cachedImage.isValid()) << "category pictures are bitmaps";

    // The picture fills its square: the centre is not the card behind it.
    const auto centre = tile (0).imageArea.getCentre().toInt();
    EXPECT_NE (picture.getPixelAt (centre.x, centre.y), juce::Colour (28, 28, 35));
}
