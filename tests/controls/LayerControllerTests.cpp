/*
 * Drives the four layer headers of one processor, either by clicking their buttons or by handing a
 * menu result straight to layerMenuItemChosen, and checks what follows in the group manager, the
 * layer, the undo history and the buttons. The fixture's processor owns the state behind all of
 * these, so an action on one header can be checked through the others. Headers are bound through
 * the editor fixture's callbacks, which lets tests keep using them after an undo or a reset. Group
 * files live in the library's standard folders, so these are deleted before and after each test.
 */
#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "controls/QVLayerController.h"
#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryManager.h"
#include "support/EditorFixture.h"
#include "support/GroupFixtures.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
// The four layer headers of a window, each bound to its layer, as the layer strips hold them.
struct LayerHeaders : ::testing::Test
{
    LayerHeaders()
    {
        // Groups are found on disk, so files left by an earlier run would change which names exist
        // and the order in which the arrows step through them.
        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();

        for (int i = 0; i < 4; ++i)
        {
            // The array owns the header through a pointer, so its address stays fixed. The
            // callbacks below capture the header itself, not this loop's local name, and so remain
            // usable after the iteration ends.
            auto& header = *(headers[(size_t)i] = std::make_unique<QVLayerController> (manager()));
            host.addAndMakeVisible (header);
            // Strips repeat every 253 pixels: header 0 covers x 13 to 240 and header 1 starts at
            // 266.
            header.setBounds (13 + 253 * i, 544, 227, 25);
            host.keepBound ([&header, i] (QVState& state) { header.bind (state.getLayer (i)); },
                            [&header] { header.unbind(); });
        }
    }

    ~LayerHeaders() override
    {
        // Headers go first, while the processor, the host and the group files still exist.
        for (auto& header : headers)
            header.reset();

        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();
    }

    QVManager& manager() { return processor.getManager(); }
    QVGroupManager& groups() { return manager().getGroupManager(); }
    QVUndoHistory& undo() { return manager().getUndoHistory(); }
    QVLayer& layer (int index) { return manager().getCurrentState().getLayer (index); }
    // Reads the text on screen, which differs from the stored name: a group written as "Pad" is
    // "GPad" to the group manager.
    juce::String nameShown (int index)
    {
        return headers[(size_t)index]->getGroupNameButton().getButtonText();
    }

    void writeGroup (const juce::String& displayName) { writeEmptyGroup (groups(), displayName); }
    // The full qualification is needed because this member hides the free function of the same
    // name.
    void mapSoundByHand (int index) { tessellon::test::mapSoundByHand (layer (index)); }

    void click (juce::Button& button)
    {
        // triggerClick only posts a message, so the click takes effect once the queue is pumped;
        // checking before that would see the old state.
        button.triggerClick();
        pumpMessages();
    }

    // Must be declared before the host, which is constructed from it and has to be destroyed
    // before it.
    QVProcessor processor;
    EditorFixture host{ processor };
    std::array<std::unique_ptr<QVLayerController>, 4> headers;
};
} // namespace

TEST_F (LayerHeaders, ShowsTheGroupsDisplayNameAndMarksAnEditedLayer)
{
    // A header without a layer shows a prompt, while one bound to a layer without a group shows
    // "-".
    QVLayerController unbound (manager());
    EXPECT_EQ (unbound.getGroupNameButton().getButtonText(), "LOAD SAMPLER");
    EXPECT_EQ (nameShown (0), "-");

    writeGroup ("Warm Keys");
    ASSERT_TRUE (groups().loadGroupWithName ("GWarm Keys", 0, false));
    EXPECT_EQ (nameShown (0), "Warm Keys");
    EXPECT_EQ (nameShown (1), "-");

    layer (0).setTouched (true);
    layer (0).notifyTouchedChanged();
    EXPECT_EQ (nameShown (0), "Warm Keys (edit)");

    EXPECT_EQ (headers[0]->getGroupNameButton().getComponentID(), "GroupPopMenuArea");
}

TEST_F (LayerHeaders, PasteLayerIsOfferedOnEveryLayerOnceALayerWasCopied)
{
    const auto itemStates = [this] (int index)
    {
        // Refills the menu on each call, so the item states are those of this moment and not of an
        // earlier opening.
        headers[(size_t)index]->fillLayerMenu();
        juce::StringArray states;
        juce::PopupMenu::MenuItemIterator items (headers[(size_t)index]->getLayerMenu());
        while (items.next())
        {
            const auto& item = items.getItem();
            states.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? " on" : " off") +
                        (item.isTicked ? " ticked" : ""));
        }
        return states.joinIntoString (", ");
    };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (itemStates (i),
                   "1 COPY LAYER on ticked, 2 PASTE LAYER off, 3 CREATE NEW SOURCE on ticked, "
                   "4 CLEAR LAYER on ticked")
            << "layer " << i;

    // The copy is made through header 2 alone, yet PASTE LAYER must then be enabled in all four
    // menus, including that of the source layer.
    headers[2]->layerMenuItemChosen (QVLayerController::copyLayerItem, 2);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (itemStates (i), "1 COPY LAYER on ticked, 2 PASTE LAYER on ticked, 3 CREATE NEW SOURCE on "
                                   "ticked, 4 CLEAR LAYER on ticked")
            << "layer " << i;
}

TEST_F (LayerHeaders, TheGroupButtonIsLitOnlyOnTheLayerThePopupIsOpenFor)
{
    // One digit per header from left to right, so "0100" means only layer 1 is lit and a second
    // lit button would show.
    const auto lit = [this]
    {
        juce::String states;
        for (auto& header : headers)
            states << (header->getGroupNameButton().getToggleState() ? "1" : "0");
        return states;
    };

    click (headers[1]->getGroupNameButton());
    EXPECT_TRUE (groups().isGroupPopupShown());
    EXPECT_EQ (lit(), "0100");

    // The pop-up is still open for layer 1 here; moving it to layer 2 must also switch the first
    // button off.
    click (headers[2]->getGroupNameButton());
    EXPECT_EQ (lit(), "0010");

    click (headers[2]->getGroupNameButton()); // switched off: the pop-up closes
    EXPECT_FALSE (groups().isGroupPopupShown());
    EXPECT_EQ (lit(), "0000");
}

TEST_F (LayerHeaders, ClearLayerTakesOneUndoStepBeforeTheResetAndUndoBringsTheLayerBack)
{
    writeGroup ("Pad");
    ASSERT_TRUE (groups().loadGroupWithName ("GPad", 1, false));
    // Neither the load nor this change adds an undo step, so the single step counted below belongs
    // to the clear.
    layer (1).getTranspose().setValue (7);

    headers[1]->layerMenuItemChosen (QVLayerController::clearLayerItem, 1);

    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_EQ (layer (1).getTranspose().getValue(), 0);
    EXPECT_TRUE (groups().getGroupName (1).isEmpty());
    EXPECT_EQ (nameShown (1), "-");

    // The values return only because the step was taken before the reset; taken after it, the undo
    // would restore a transpose of 0 and no group.
    undo().undo();
    EXPECT_EQ (layer (1).getTranspose().getValue(), 7);
    EXPECT_EQ (groups().getGroupName (1), "GPad");
    EXPECT_TRUE (nameShown (1).startsWith ("Pad"))
        << "an undo step carries the sounds, so they count as edited";
}

TEST_F (LayerHeaders, TheMenuButtonGoesOffOnlyWhenTheMenuIsDismissedWhichEndsANewGroup)
{
    struct Case
    {
        int result;
        bool buttonStaysOn;
    };

    // A popup menu reports 0 when it is dismissed; -1 must be treated alike, while a chosen item
    // leaves both the button and the new group on.
    for (const auto& c :
         { Case{ 0, false }, Case{ QVLayerController::copyLayerItem, true }, Case{ -1, false } })
    {
        // Set up again for each case, since a dismissal in the previous one has switched both off.
        groups().setCreateGroupActive (true, 0, false);
        ASSERT_TRUE (groups().isCreateGroupActive());
        auto& button = headers[0]->getMenuButton();
        button.setToggleState (true, juce::dontSendNotification);

        headers[0]->layerMenuItemChosen (c.result, 0);

        EXPECT_EQ (button.getToggleState(), c.buttonStaysOn) << c.result;
        EXPECT_EQ (groups().isCreateGroupActive(), c.buttonStaysOn) << c.result;
    }
}

TEST_F (LayerHeaders, CreateNewSourceEmptiesTheLayerAfterOneUndoStep)
{
    // Gives the layer one sound, so the count of 0 below proves that it was emptied. The mapping
    // itself adds no undo step.
    mapSoundByHand (3);
    headers[3]->layerMenuItemChosen (QVLayerController::createNewSourceItem, 3);

    EXPECT_TRUE (groups().isCreateGroupActive());
    EXPECT_EQ (layer (3).getNumSounds(), 0);
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_EQ (manager().getEditorState().getEditedLayer(), 3);
}

TEST_F (LayerHeaders, ANarrowStripGivesTheArrowsWhatWidthIsLeftAndNothingNegative)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> menu, next, previous, name;
    };

    // Space is given out from the right: menu, next arrow, previous arrow, then the name. At width
    // 40 the menu takes 5 and the next arrow 25, which leaves 10, so the previous arrow shrinks to
    // a 10 by 10 square and the name gets 0. At width 20 only 18 remain for the next arrow.
    const Case cases[] = {
        { 227, 25, { 198, 0, 29, 25 }, { 173, 0, 25, 25 }, { 0, 0, 25, 25 }, { 25, 0, 148, 25 } },
        { 40, 25, { 35, 0, 5, 25 }, { 10, 0, 25, 25 }, { 0, 0, 10, 10 }, { 10, 0, 0, 25 } },
        { 20, 25, { 18, 0, 2, 25 }, { 0, 0, 18, 18 }, { 0, 0, 0, 0 }, { 0, 0, 0, 25 } },
        { 0, 25, { 0, 0, 0, 25 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 25 } },
    };

    auto& header = *headers[0];
    for (const auto& c : cases)
    {
        // The first row equals the size set by the fixture, so it checks the initial layout; the
        // later rows check resizing.
        header.setSize (c.width, c.height);
        EXPECT_EQ (header.getMenuButton().getBounds(), c.menu) << c.width;
        EXPECT_EQ (header.getNextButton().getBounds(), c.next) << c.width;
        EXPECT_EQ (header.getPreviousButton().getBounds(), c.previous) << c.width;
        EXPECT_EQ (header.getGroupNameButton().getBounds(), c.name) << c.width;
    }
}

TEST_F (LayerHeaders, SteppingAwayFromATouchedLayerKeepsItsEditsForUndo)
{
    writeGroup ("A");
    writeGroup ("B");
    writeGroup ("C");
    groups().refreshGroupNames();

    struct Case
    {
        bool touched;
        size_t undoSteps;
    };

    for (const auto& c : { Case{ false, 0 }, Case{ true, 1 } })
    {
        // Both cases share one history, so it is emptied to make each count start at 0.
        undo().clear();
        ASSERT_TRUE (groups().loadGroupWithName ("GA", 0, false));
        if (c.touched)
            mapSoundByHand (0);

        click (headers[0]->getNextButton());
        EXPECT_EQ (groups().getGroupName (0), "GB");
        EXPECT_EQ (layer (0).getNumSounds(), 0);
        EXPECT_EQ (undo().getNumUndoSteps(), c.undoSteps) << c.touched;

        if (!c.touched)
            continue;

        // The step holds the layer as it was before the arrow was clicked: group A, its
        // hand-mapped sound and the touched flag.
        undo().undo();
        EXPECT_EQ (layer (0).getNumSounds(), 1) << "the hand-mapped sound is back";
        EXPECT_TRUE (layer (0).isTouched());
        EXPECT_EQ (nameShown (0), "A (edit)");
    }

    // Stepping back from the first entry wraps to the last; with no groups at all nothing happens.
    undo().clear();
    ASSERT_TRUE (groups().loadGroupWithName ("GA", 2, false));
    mapSoundByHand (2);
    click (headers[2]->getPreviousButton());
    EXPECT_EQ (groups().getGroupName (2), "GC");

    groups().getGroupsFolder().deleteRecursively();
    groups().refreshGroupNames();
    // The step back above may have left an undo step, so the history is cleared to make the 0
    // below speak for this click alone.
    undo().clear();
    click (headers[2]->getNextButton());
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);
    EXPECT_EQ (groups().getGroupName (2), "GC");
}
