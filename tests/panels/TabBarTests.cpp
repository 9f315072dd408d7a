// The tab bar: each tab opens its page on a press, pressing the page shown returns to the layers view,
// and the block under the chosen tab follows the page.

#include <gtest/gtest.h>

#include "library/QVColourDestinations.h"
#include "panels/PanelFixture.h"

using namespace tessellon::test;

namespace
{
struct TabBar : ::testing::Test, PanelFixture
{
    void press (int tab) { click (tabs().getTab (tab)); }

    // A point inside the tab's block area that no text or icon covers.
    bool blockUnder (int tab)
    {
        const auto image = paintToImage (tabs());
        const auto& t = tabs().getTab (tab);
        return pixelIs (image, t.getX() + 3, t.getBottom() - 3,
                        QVManager::getColourFor (&tabs(), QVColourButton), 3);
    }

    void expectOnlyOn (int on, const char* why)
    {
        for (int i = 0; i < QVEditorSelector::numTabs; ++i)
            EXPECT_EQ (tabs().getTab (i).getToggleState(), i == on) << why << ": tab " << i;
    }
};
} // namespace

TEST_F (TabBar, EachTabOpensItsPageOnAPressAndClosesItOnTheNext)
{
    const QVEditorPanel pages[] = { QVEditorPanelControls, QVEditorPanelEffects,     QVEditorPanelModulation,
                                    QVEditorPanelChords,   QVEditorPanelArpeggiator, QVEditorPanelVector,
                                    QVEditorPanelMaster };

    for (int tab = 0; tab < QVEditorSelector::numTabs; ++tab)
    {
        auto& button = tabs().getTab (tab);
        button.mouseDown (mouseEvent (button, { 5.0f, 5.0f }));
        EXPECT_EQ (editorState().getPanel(), pages[tab]) << "on the press, tab " << tab;
        button.mouseUp (mouseEvent (button, { 5.0f, 5.0f }));
        expectOnlyOn (tab, "its page shows");
        EXPECT_EQ (tabs().getHighlightX(), button.getX());
        EXPECT_TRUE (blockUnder (tab)) << tab;

        press (tab);
        EXPECT_EQ (editorState().getPanel(), QVEditorPanelNone) << tab;
        expectOnlyOn (-1, "back to the layers view");
        EXPECT_FALSE (blockUnder (tab)) << tab;
    }

    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (TabBar, ProgramClicksOpenNothing)
{
    tabs().getTab (2).setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (editorState().getPanel(), QVEditorPanelNone);
}

TEST_F (TabBar, TheLibraryTurnsEveryTabOffAndTheBlockStays)
{
    press (4);
    editorState().setLibraryVisible (true);
    expectOnlyOn (-1, "under the library");
    EXPECT_TRUE (blockUnder (4));

    editorState().setLibraryVisible (false);
    expectOnlyOn (4, "the library gone");

    // The sound editor has no tab; the block rests at the left.
    editorState().setPanel (QVEditorPanelSoundEditor);
    expectOnlyOn (-1, "sound editor");
    EXPECT_EQ (tabs().getHighlightX(), 0);
}

TEST_F (TabBar, TabsShareTheWidthAndTheMasterBlockIsAsWideAsItsTab)
{
    // 638 / 7 = 91; the 1 pixel left over stays empty.
    ASSERT_EQ (tabs().getWidth(), 638);
    for (int tab = 0; tab < QVEditorSelector::numTabs; ++tab)
        EXPECT_EQ (tabs().getTab (tab).getBounds(), juce::Rectangle<int> (91 * tab, 0, 91, 33)) << tab;

    press (6);
    EXPECT_EQ (tabs().getHighlightBlock().getWidth(), 91.0f);
    EXPECT_EQ (tabs().getHighlightBlock().getX(), 546.0f);
}
