/*
 * Drives the pop-up list from which a layer gets its group, checking its geometry, its scroll
 * position and what a pick does. The fixture writes group files, marks the pop-up as shown in the
 * group manager and then prepares the menu, which fills its rows and scrolls to the layer's
 * current group. Simulated presses go to the list and its drag scroller, and a pick shows up in
 * the group manager, the layer, the undo history and the visibility listener.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "editor/QVGroupPopupMenu.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryManager.h"
#include "support/EditorFixture.h"
#include "support/GroupFixtures.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
// Records each visibility change as text, so a test can compare a whole sequence at once. A show
// with an anchor for layer 1 reads "show anchored 1"; a hide without one for layer -1 reads "hide
// -1".
struct PopupVisibility : QVGroupManager::Listener
{
    void groupPopupVisibilityChanged (bool show, juce::Component* anchor, std::int8_t layer) override
    {
        events.add (juce::String (show ? "show" : "hide") + (anchor != nullptr ? " anchored " : " ") +
                    juce::String (layer));
    }

    juce::StringArray events;
};

// The pop-up over a window of 1024 x 768, opening for a layer header at (10, 560, 250, 30).
struct GroupPopup : ::testing::Test
{
    GroupPopup()
    {
        // Group files outlive a test, so leftovers of an aborted run would change the row counts.
        // The folders are therefore cleared before as well as after.
        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();

        host.addAndMakeVisible (anchor);
        anchor.setBounds (10, 560, 250, 30);
        host.addAndMakeVisible (popup);
        // The menu covers the whole host and places its panel within itself, so the panel and the
        // anchor share one coordinate system.
        popup.setBounds (host.getLocalBounds());
        groups().addListener (&visibility);
    }

    ~GroupPopup() override
    {
        // The listener must leave here: visibility is declared last and so is destroyed before the
        // processor whose manager lists it.
        groups().removeListener (&visibility);
        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();
    }

    QVGroupManager& groups() { return processor.getManager().getGroupManager(); }
    QVLayer& layer (int index) { return processor.getManager().getCurrentState().getLayer (index); }
    QVUndoHistory& undo() { return processor.getManager().getUndoHistory(); }
    // Read through the pop-up at each call, so a test sees the rows as the latest prepareToShow
    // left them.
    const auto& rows() { return popup.getList().getRows(); }

    // "Group 1" to "Group n", listed in natural order.
    void writeGroups (int n)
    {
        // The row for a group reads "Group 3", while the manager's name for the same group is
        // "GGroup 3".
        for (int i = 1; i <= n; ++i)
            writeEmptyGroup (groups(), "Group " + juce::String (i));
    }

    // As the editor opens it when a header asks.
    void open (int layerIndex)
    {
        groups().setShowGroupPopup (true, &anchor, (std::int8_t)layerIndex);
        popup.prepareToShow (&anchor, (std::int8_t)layerIndex);
    }

    // A press on a row, an optional drag by dy, and the release, as the list hears them.
    void pressRow (int index, float dy)
    {
        // Positions are given in the row's coordinates and converted to the list's, because the
        // handlers called here belong to the list and its scroller.
        auto& row = *rows()[(size_t)index];
        auto& list = popup.getList();
        const juce::Point<float> down (100.0f, 10.0f), up (100.0f, 10.0f + dy);
        list.mouseDown (mouseEvent (row, down).getEventRelativeTo (&list));
        // With dy at zero no drag event is sent at all, which makes a plain click.
        if (dy != 0.0f)
            popup.getDragScroller().mouseDrag (
                mouseEvent (row, up, leftButton, down).getEventRelativeTo (&list));
        list.mouseUp (mouseEvent (row, up, leftButton, down).getEventRelativeTo (&list));
        popup.getDragScroller().mouseUp (mouseEvent (row, up, leftButton, down).getEventRelativeTo (&list));
    }

    // The host and the pop-up are built from the processor, so it comes first and is destroyed
    // last.
    QVProcessor processor;
    EditorFixture host{ processor };
    juce::Component anchor;
    QVGroupPopupMenu popup{ processor.getManager() };
    PopupVisibility visibility;
};
} // namespace

TEST_F (GroupPopup, OpensAboveItsHeaderScrolledToTheLayersGroup)
{
    writeGroups (40);
    // The name has to be set before opening, since it decides the toggled row and the scroll
    // position. Rows count from zero, so Group 31 is row 30.
    groups().setGroupName ("GGroup 31", 0);
    open (0);

    const auto panel = popup.getPanelBounds();
    EXPECT_FLOAT_EQ (panel.getX(), 10.0f);
    // The panel ends at 176.64 + 379.52 = 556.16, which leaves 3.84 pixels, 0.5 % of 768, above
    // the header at 560.
    EXPECT_FLOAT_EQ (panel.getY(), 176.64f);
    EXPECT_FLOAT_EQ (panel.getWidth(), 250.0f);
    EXPECT_NEAR (panel.getHeight(), 379.52f, 1e-4f);
    EXPECT_EQ (popup.getUpButton().getBounds(), juce::Rectangle<int> (10, 177, 250, 25));
    EXPECT_EQ (popup.getDownButton().getBounds(), juce::Rectangle<int> (10, 532, 250, 25));
    EXPECT_EQ (popup.getViewport().getBounds(), juce::Rectangle<int> (10, 203, 250, 328));

    ASSERT_EQ (rows().size(), 40u);
    // The list heights in these tests fit 34.56 pixels a row, 4.5 % of 768, plus one, rounded: 40
    // rows make 1383.4 and so 1383, 12 rows make 415.72 and so 416, and no rows make 1.
    EXPECT_EQ (popup.getList().getHeight(), 1383);
    EXPECT_EQ (rows()[0]->getHeight(), 34);
    EXPECT_EQ (rows()[30]->getButtonText(), "Group 31");
    EXPECT_TRUE (rows()[30]->getToggleState());
    EXPECT_FALSE (rows()[29]->getToggleState());
    EXPECT_EQ (popup.getSelectedRow(), 30);
    EXPECT_EQ (popup.getViewport().getViewPositionY(), 791) << "30/40 of the range (1383 - 328)";

    // The shared ID marks a press as inside the pop-up, so these parts, which can be hit, have to
    // carry it.
    for (juce::Component* part :
         { (juce::Component*)&popup.getList(), (juce::Component*)rows()[5].get(),
           (juce::Component*)&popup.getUpButton(), (juce::Component*)&popup.getDownButton() })
        EXPECT_EQ (part->getComponentID(), "GroupPopMenuArea");

    // Each arrow click scrolls by 0.5 % of the height.
    popup.getDownButton().triggerClick();
    pumpMessages();
    // 0.5 % of 768 is 3.84, of which the whole 3 pixels count: 791 to 794, and back again.
    EXPECT_EQ (popup.getViewport().getViewPositionY(), 794);
    popup.getUpButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (popup.getViewport().getViewPositionY(), 791);

    // Only the panel takes the mouse.
    EXPECT_TRUE (popup.hitTest (10, 177));
    // One pixel left of the panel, and the first row of the header just under it, have to let the
    // mouse through.
    EXPECT_FALSE (popup.hitTest (9, 300));
    EXPECT_FALSE (popup.hitTest (100, 560));
}

TEST_F (GroupPopup, WithoutGroupsOrWithoutTheLayersGroupTheListShowsItsTop)
{
    struct Case
    {
        int groups;
        int listHeight;
    };

    // Groups pile up in the folders, so the empty case has to run first. Twelve rows are 416 high
    // in a 328-pixel viewport, so there is room to scroll and staying at 0 is a real result.
    for (const auto& c : { Case{ 0, 1 }, Case{ 12, 416 } })
    {
        writeGroups (c.groups);
        open (2);

        EXPECT_EQ ((int)rows().size(), c.groups);
        EXPECT_EQ (popup.getList().getHeight(), c.listHeight);
        EXPECT_EQ (popup.getViewport().getViewPositionY(), 0);
        for (const auto& row : rows())
            EXPECT_FALSE (row->getToggleState());

        // On an empty panel a press meets no part of the list: the editor takes it as outside.
        if (c.groups == 0)
        {
            // The point lies in the viewport's area, far below a list that is only one pixel high.
            auto* pressed = popup.getComponentAt (100, 500);
            ASSERT_NE (pressed, nullptr);
            EXPECT_NE (pressed->getComponentID(), "GroupPopMenuArea");
        }
    }
}

TEST_F (GroupPopup, AReleaseOnARowLoadsItAndClosesButADragLoadsNothing)
{
    writeGroups (40);

    struct Case
    {
        float dy;
        const char* loaded;
        bool open;
    };

    // Row 2 is pressed both times. Moving 30 pixels makes the press a drag, while 8 pixels still
    // count as a click.
    for (const auto& c : { Case{ -30.0f, "", true }, Case{ -8.0f, "GGroup 3", false } })
    {
        groups().setGroupName ({}, 1);
        open (1);
        // Drops what opening recorded, so that only the events of the press are compared.
        visibility.events.clear();

        pressRow (2, c.dy);

        EXPECT_EQ (groups().getGroupName (1), c.loaded) << c.dy;
        EXPECT_EQ (groups().isGroupPopupShown(), c.open) << c.dy;
        EXPECT_EQ (visibility.events.joinIntoString (","), c.open ? "" : "hide -1") << c.dy;
    }

    EXPECT_EQ (undo().getNumUndoSteps(), 0u) << "an untouched layer's pick is no edit";
}

TEST_F (GroupPopup, PickingAGroupForATouchedLayerKeepsItsEditsForUndo)
{
    writeGroups (3);
    ASSERT_TRUE (groups().loadGroupWithName ("GGroup 1", 0, false));
    // The hand-mapped sound is the edit that the pick would lose, hence the one undo step expected
    // below.
    mapSoundByHand (layer (0));

    open (0);
    pressRow (2, 0.0f);
    EXPECT_EQ (groups().getGroupName (0), "GGroup 3");
    EXPECT_EQ (layer (0).getNumSounds(), 0);
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);

    // A single step has to bring back the sound and the group name together.
    undo().undo();
    EXPECT_EQ (layer (0).getNumSounds(), 1);
    EXPECT_EQ (groups().getGroupName (0), "GGroup 1");
}

TEST_F (GroupPopup, NoLayerLeavesTheRowsAsTheyWere)
{
    writeGroups (4);
    open (0);
    ASSERT_EQ (rows().size(), 4u);

    // Rewrites the first four groups and adds two. With the manager refreshed, a menu that did
    // rebuild would show six rows, so four means it left them alone.
    writeGroups (6);
    groups().refreshGroupNames();
    popup.prepareToShow (&anchor, (std::int8_t)QVGroupPopupMenu::noLayer);
    EXPECT_EQ (rows().size(), 4u);

    // A missing anchor counts the same as no layer, even with a valid layer index.
    popup.prepareToShow (nullptr, 0);
    EXPECT_EQ (rows().size(), 4u);
}
