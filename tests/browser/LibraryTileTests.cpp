// The tile and grid bases, through a bare tile and the pack grid.

#include "BrowserTestFixture.h"
#include "browser/QVLibraryThumbnail.h"
#include "browser/QVPackThumbnailBox.h"
#include "browser/QVTouchInput.h"
#include "kiln/ViewportDragScroller.h"

using namespace tessellon::test;

// The limit itself counts as wide: 150 x 100 is not tall, nor is 0 x 0, as 0 is not below 0. At
// height 101 the limit of 151.5 goes up to 152; cut to 151 it would make the third case wide.
TEST (LibraryTile, IsTallBelowOneAndAHalfTimesItsHeightRounded)
{
    struct Case
    {
        int width, height;
        bool tall;
    };

    // round (1.5 x 101) = 152.
    for (const auto& c : { Case{ 149, 100, true }, Case{ 150, 100, false }, Case{ 151, 101, true },
                           Case{ 152, 101, false }, Case{ 0, 0, false } })
    {
        QVLibraryThumbnail tile (nullptr, nullptr);
        tile.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (tile.isTall, c.tall) << c.width << " x " << c.height;

        // Whatever the shape, the picture is square and lies on the card.
        EXPECT_FLOAT_EQ (tile.imageArea.getWidth(), tile.imageArea.getHeight());
        // The slack of 0.01 takes up float rounding at the card's edge. An empty picture has
        // nothing to contain and passes.
        EXPECT_TRUE (tile.cardArea.expanded (0.01f).contains (tile.imageArea) || tile.imageArea.isEmpty());
    }
}

TEST (LibraryTile, TallTilesStackThePictureOverTheLabelAndWideOnesSetItBeside)
{
    QVLibraryThumbnail tile (nullptr, nullptr);

    // 100 is below 150, so this is the tall form. The card is inset by 7 at the sides and by 2
    // above and below.
    tile.setBounds (0, 0, 100, 100);
    EXPECT_EQ (tile.cardArea, juce::Rectangle<float> (7.0f, 2.0f, 86.0f, 96.0f));
    EXPECT_FLOAT_EQ (tile.textArea.getY(), tile.imageArea.getBottom());
    EXPECT_FLOAT_EQ (tile.textArea.getBottom(), tile.cardArea.getBottom());
    EXPECT_FLOAT_EQ (tile.imageArea.getCentreX(), tile.cardArea.getCentreX());

    // The same tile is now wide, so the resize has to work its areas out again. The card is
    // centred, 21 + 58 + 21 = 100, and the picture starts 11.8 % of the card's height in from its
    // left edge.
    tile.setBounds (0, 0, 300, 100);
    EXPECT_EQ (tile.cardArea, juce::Rectangle<float> (6.0f, 21.0f, 288.0f, 58.0f));
    EXPECT_FLOAT_EQ (tile.imageArea.getX(), 6.0f + 58.0f * 0.118f);
    EXPECT_FLOAT_EQ (tile.textArea.getX(), tile.imageArea.getRight());
    EXPECT_FLOAT_EQ (tile.textArea.getRight(), tile.cardArea.getRight());
}

namespace
{
struct TileGrid : BrowserTest
{
    // The packs are made first, so the library already holds them when the grid is built;
    // setBounds then gives the tiles their places.
    std::unique_ptr<QVPackThumbnailBox> makeGrid (int packCount, int width, int height)
    {
        std::vector<std::pair<juce::String, juce::StringArray>> packList;
        for (int i = 0; i < packCount; ++i)
            packList.push_back ({ "Pack " + juce::String (i), {} });
        makePacks (packList);

        auto grid = std::make_unique<QVPackThumbnailBox> (manager(), nullptr);
        grid->setBounds (0, 0, width, height);
        return grid;
    }
};
} // namespace

TEST_F (TileGrid, ThreeTilesMakeTwoRowsBetweenMarginsOfOneAndThreePercent)
{
    const auto grid = makeGrid (3, 1000, 600);
    const auto& tiles = grid->getTiles();

    ASSERT_EQ (tiles.size(), 3u);
    // 1000 less 10 on the left and 30 on the right leaves 960, so two columns of 480. The two rows
    // share the height of 600.
    EXPECT_EQ (tiles[0]->getBounds(), juce::Rectangle<int> (10, 0, 480, 300));
    EXPECT_EQ (tiles[1]->getBounds(), juce::Rectangle<int> (490, 0, 480, 300));
    EXPECT_EQ (tiles[2]->getBounds(), juce::Rectangle<int> (10, 300, 480, 300));
}

TEST_F (TileGrid, TheShadowIsDrawnOncePerLayoutAndSharedByTheTiles)
{
    const auto grid = makeGrid (3, 1000, 600);
    const auto shadow = grid->getShadowImage(); // kept, so a new one cannot take its place in memory
    ASSERT_TRUE (shadow.isValid());
    EXPECT_EQ (shadow.getBounds(), grid->getTiles()[0]->getLocalBounds());

    // Painting draws the one shadow into every tile that is off, and makes no new one.
    const auto picture = paintToImage (*grid);
    // Copies of a juce::Image share their pixel data, so equal pointers mean the same image and
    // not just an equal one.
    EXPECT_EQ (grid->getShadowImage().getPixelData(), shadow.getPixelData());

    for (const auto& tile : grid->getTiles())
    {
        // Just outside the picture's rounded box, where the shadow is darkest.
        const auto at =
            tile->getBounds().getTopLeft() + tile->imageArea.getTopLeft().toInt() + juce::Point<int> (2, -3);
        // Brightness is the largest channel, so the pixel has to be darker than 35 / 255, about
        // 0.137.
        EXPECT_LT (picture.getPixelAt (at.x, at.y).getBrightness(),
                   juce::Colour (28, 28, 35).getBrightness());
    }

    // By the same margins a width of 800 leaves 768, so tiles of 384: the old shadow no longer
    // fits and a new one has to be drawn.
    grid->setSize (800, 600);
    EXPECT_NE (grid->getShadowImage().getPixelData(), shadow.getPixelData());
    EXPECT_EQ (grid->getShadowImage().getBounds(), grid->getTiles()[0]->getLocalBounds());
}

TEST_F (TileGrid, APressOnTheGridTurnsEveryTileOffThroughItsClickHandler)
{
    const auto grid = makeGrid (3, 1000, 900);
    // With three packs index 1 is the middle tile, from whichever end the grid counts.
    library().setSelectedPackIndex (1);
    grid->packsUpdated();
    ASSERT_TRUE (grid->getTiles()[1]->getToggleState());
    listener.events.clear();

    // Below the rows the grid itself is hit.
    grid->setSize (1000, 1000);
    grid->mouseDown (mouseEvent (*grid, { 500.0f, 995.0f }));

    for (const auto& tile : grid->getTiles())
        EXPECT_FALSE (tile->getToggleState());
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), -1);
    // Three tiles are told to go off, but only one selection changed, so one event is heard.
    EXPECT_EQ (listener.events, juce::StringArray ({ "pack" }));

    // Kept: the one tile stays on and nobody hears of the others.
    grid->getTiles()[0]->setToggleState (true, juce::dontSendNotification);
    grid->getTiles()[2]->setToggleState (true, juce::dontSendNotification);
    listener.events.clear();
    grid->setSelectedIndex (false, 2);
    EXPECT_FALSE (grid->getTiles()[0]->getToggleState());
    EXPECT_TRUE (grid->getTiles()[2]->getToggleState());
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST (LibraryTile, ATouchThatScrolledTheViewportIsNoPressOfTheTile)
{
    juce::Component content;
    content.setSize (400, 2000);
    juce::Viewport viewport;
    viewport.setBounds (0, 0, 400, 500);
    viewport.setViewedComponent (&content, false);
    kiln::ViewportDragScroller scroller (&viewport);

    // Declared after the scroller it points to, so the tile is destroyed first.
    QVLibraryThumbnail tile (&scroller, nullptr);
    content.addAndMakeVisible (tile);
    tile.setBounds (0, 600, 200, 200);
    int clicks = 0;
    tile.onClick = [&clicks] { ++clicks; };

    {
        const QVTouchInput::Scoped touch (true);
        tile.mouseDown (mouseEvent (tile, { 50.0f, 50.0f }));
        EXPECT_EQ (clicks, 1) << "a tile is clicked on the press itself";

        // The last point is where the press began, so this is a drag of 40 pixels upwards.
        scroller.mouseDrag (mouseEvent (tile, { 50.0f, 10.0f }, leftButton, { 50.0f, 50.0f }));
        EXPECT_TRUE (scroller.hasDragged) << "the touch was handed to the scroller";
        // The tile gets the release first but leaves its button state alone, as the scroller has
        // already dragged.
        tile.mouseUp (mouseEvent (tile, { 50.0f, 10.0f }, noButton, { 50.0f, 50.0f }));
        scroller.mouseUp (mouseEvent (tile, { 50.0f, 10.0f }, noButton, { 50.0f, 50.0f }));
        EXPECT_TRUE (tile.isDown()) << "the release went to the scroller, not to the button";
    }

    // A mouse is never taken for a scrolling touch, whatever the scroller did last.
    tile.mouseDown (mouseEvent (tile, { 50.0f, 50.0f }));
    tile.mouseUp (mouseEvent (tile, { 50.0f, 50.0f }, noButton));
    // One click more, from the press; the release adds none but does let the button up.
    EXPECT_EQ (clicks, 2);
    EXPECT_FALSE (tile.isDown());
}
