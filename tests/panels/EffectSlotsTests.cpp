// The slot rows of the EFFECTS and MASTER pages: choosing a type removes the slot's links first and one
// undo brings both back; a slot dropped on another copies it and removes the target's links; the FX
// switches; the master volume and meter beside the top bar's.

#include <gtest/gtest.h>

#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationManager.h"
#include "panels/PanelFixture.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
using Dest = QVModulationDestDescriptor;
using Source = QVModulationSourceId;

// The tests prepare effect stacks and modulation links directly, then work the page's own controls
// and read the outcome from the state, the links and the undo history. The direct edits add no
// undo step, so the counts cover only what the controls did. The accessors look their object up on
// every call and hold no reference, so a row, stack or link list asked for after an undo is the
// current one. Drags are not performed with the mouse: the drop details are built by hand and
// given to the target's handle.
struct EffectSlots : ::testing::Test, PanelFixture
{
    // The EFFECTS page is open at the start of every test; the tests of the MASTER page switch
    // panels themselves.
    EffectSlots() { editorState().setPanel (QVEditorPanelEffects); }

    QVLayerEffectsComponent& effectColumn (int i) { return effects().getColumn (i); }
    QVEffectSelector& row (int layerIndex, int position)
    {
        return effectColumn (layerIndex).getSlotList().getRow (position);
    }
    QVEffectsStack& stack (int i) { return layer (i).getEffectsStack(); }
    QVModulationManager& links() { return state().getModulationManager(); }

    // The effect type is part of the destination, so the same layer and slot with another type is
    // a different destination. Equal arguments build equal destinations, which lets the drop test
    // compare a link with one made afresh.
    Dest layerLink (int layerIndex, int slot, QVEffectType type, const char* name)
    {
        return Dest::LayerEffectParameter{ layerIndex, slot, (std::uint8_t)type,
                                           QVEffects::hashParameterName (name) };
    }

    // The details name the slot drag's id as the description and the dragged row's handle as the
    // source component. itemDropped is called straight away, without asking
    // isInterestedInDragSource first, so the drop handler has to do its own checking.
    void drop (QVEffectSelector& from, QVEffectSelector& onto)
    {
        const juce::DragAndDropTarget::SourceDetails details (QVEffectSelector::getEffectSlotDragId(),
                                                              &from.getDragButton(), {});
        onto.getDragButton().itemDropped (details);
    }
};
} // namespace

TEST_F (EffectSlots, ChoosingATypeRemovesTheSlotsLinksAndOneUndoRestoresBoth)
{
    stack (1).setSlotEffectType (2, (juce::uint8)QVEffectType::Chorus);
    links().addModulation (Source::ModulationEngine{ 0 }, layerLink (1, 2, QVEffectType::Chorus, "rate"));
    // This link is in the same layer but in slot 0. It would be lost if links were removed by
    // layer rather than by slot.
    links().addModulation (Source::ModulationEngine{ 1 }, layerLink (1, 0, QVEffectType::Empty, "x"));
    ASSERT_EQ (links().getNumRows(), 2);

    auto& box = row (1, 2).getTypeBox();
    EXPECT_EQ (box.getNumItems(), 12);
    EXPECT_EQ (box.getItemText (2), "DELAY");
    // Item indexes match the effect type numbers: item 2 is DELAY, and the slot's type becomes 2.
    // The synchronous notification runs the handler before the call returns, so the checks can
    // follow at once.
    box.setSelectedItemIndex (2, juce::sendNotificationSync);

    EXPECT_EQ (stack (1).getSlotType (2), 2);
    EXPECT_EQ (links().getNumRows(), 1) << "only the slot's own links go";
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_TRUE (row (1, 2).getActiveButton().isEnabled());

    // The same item again sends nothing.
    row (1, 2).getTypeBox().setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (undoSteps(), 1);

    history().undo();
    EXPECT_EQ (state().getLayer (1).getEffectsStack().getSlotType (2), (juce::uint8)QVEffectType::Chorus);
    EXPECT_EQ (state().getModulationManager().getNumRows(), 2);
    // The column must be bound to the very layer that the state returns after the undo. Bound to
    // another object, its rows would show and edit something the state no longer holds.
    EXPECT_EQ (effectColumn (1).getBoundLayer(), &state().getLayer (1));
}

TEST_F (EffectSlots, ADroppedSlotCopiesTheEffectAndRemovesTheTargetsLinks)
{
    stack (0).setSlotEffectType (1, (juce::uint8)QVEffectType::Phaser);
    // The source slot is switched off so that the copy can be seen to carry the on/off flag as
    // well as the type.
    stack (0).setSlotActive (1, false);
    stack (2).setSlotEffectType (3, (juce::uint8)QVEffectType::Chorus);
    links().addModulation (Source::ModulationEngine{ 0 }, layerLink (2, 3, QVEffectType::Chorus, "rate"));
    // The second link belongs to the source slot. It must stay where it is and must not be copied
    // along with the effect.
    links().addModulation (Source::ModulationEngine{ 1 }, layerLink (0, 1, QVEffectType::Phaser, "rate"));

    drop (row (0, 1), row (2, 3)); // across columns

    EXPECT_EQ (stack (2).getSlotType (3), (juce::uint8)QVEffectType::Phaser);
    EXPECT_FALSE (stack (2).isSlotActive (3));
    // Two links less the target's Chorus link leaves one. A count of 2 would mean that the old
    // link stayed or that the source's link was duplicated.
    ASSERT_EQ (links().getNumRows(), 1) << "no link may point into the effect the copy replaced";
    EXPECT_EQ (links().getLinks()[0]->getDestination(), layerLink (0, 1, QVEffectType::Phaser, "rate"));
    EXPECT_EQ (undoSteps(), 1);

    history().undo();
    EXPECT_EQ (state().getLayer (2).getEffectsStack().getSlotType (3), (juce::uint8)QVEffectType::Chorus);
    EXPECT_EQ (state().getModulationManager().getNumRows(), 2);
}

TEST_F (EffectSlots, ADropOnItsOwnHandleOrFromElsewhereDoesNothing)
{
    stack (1).setSlotEffectType (0, (juce::uint8)QVEffectType::Delay);
    // Source and target are the same handle. Taken as a copy of the slot onto itself, this would
    // still add an undo step, which the count at the end rules out.
    drop (row (1, 0), row (1, 0));

    // The description is right here but the component is no slot handle, so the id alone must not
    // be enough for a drop to be accepted.
    juce::Label stranger;
    const juce::DragAndDropTarget::SourceDetails foreign (QVEffectSelector::getEffectSlotDragId(), &stranger,
                                                          {});
    row (1, 1).getDragButton().itemDropped (foreign);
    // Now the component is right and the description wrong. The target refuses interest, and the
    // drop is delivered all the same to show that itemDropped refuses it too.
    const juce::DragAndDropTarget::SourceDetails otherDrag ("Group", &row (1, 0).getDragButton(), {});
    EXPECT_FALSE (row (1, 1).getDragButton().isInterestedInDragSource (otherDrag));
    row (1, 1).getDragButton().itemDropped (otherDrag);

    EXPECT_EQ (stack (1).getSlotType (0), (juce::uint8)QVEffectType::Delay);
    EXPECT_EQ (stack (1).getSlotType (1), 0);
    EXPECT_EQ (undoSteps(), 0);

    const auto id = QVEffectSelector::getEffectSlotDragId();
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
}

TEST_F (EffectSlots, HandleClicksSelectAndOnOffClicksSwitch)
{
    stack (3).setSlotEffectType (1, (juce::uint8)QVEffectType::Filter);
    // A click on the handle selects the slot. The selection is kept in the stack, counts as an
    // undo step, and decides which effect's parameters the column shows.
    click (row (3, 1).getDragButton());
    EXPECT_EQ (stack (3).getSelectedSlot(), 1);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (effectColumn (3).getParameters().getShownType(), (juce::uint8)QVEffectType::Filter);
    EXPECT_TRUE (row (3, 1).isSelected());

    click (row (3, 1).getActiveButton());
    EXPECT_FALSE (stack (3).isSlotActive (1));
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (row (3, 1).getTypeBox().findColour (juce::ComboBox::textColourId), juce::Colour (0xFF9395AA));

    // The layer form: an empty slot's on/off button is disabled.
    EXPECT_FALSE (row (3, 0).getActiveButton().isEnabled());
}

TEST_F (EffectSlots, ColumnsFollowTheLayerAndItsFxSwitch)
{
    auto& column = effectColumn (2);
    layer (2).getEnabled().setOn (false);
    // The flags are set directly on the model, so the column is told by hand through the layer's
    // notification.
    layer (2).notifyParametersChanged();
    // There are two levels of hiding. With the layer off, even the FX switch goes; with the layer
    // on and only its effects off, the switch and the button to turn them on stay while the slots'
    // parameters are hidden.
    EXPECT_FALSE (column.getFxSwitch().isVisible());
    EXPECT_FALSE (column.getSlotList().isVisible());

    layer (2).getEnabled().setOn (true);
    stack (2).setActive (false);
    layer (2).notifyParametersChanged();
    EXPECT_TRUE (column.getFxSwitch().isVisible());
    EXPECT_TRUE (column.getFxOnButton().isVisible());
    EXPECT_FALSE (column.getParameters().isVisible());
    // The caption counts layers from one, so index 2 reads LAYER 3.
    EXPECT_EQ (column.getFxSwitch().getButtonText(), "LAYER 3");

    click (column.getFxOnButton());
    EXPECT_TRUE (state().getLayer (2).getEffectsStack().isActive());
    EXPECT_TRUE (column.getSlotList().isVisible());
    EXPECT_EQ (undoSteps(), 1);

    history().undo();
    // The undo returns to effects off, the value set directly before the click, so the step has to
    // hold the state as it was when the button was pressed.
    EXPECT_FALSE (state().getLayer (2).getEffectsStack().isActive());
}

TEST_F (EffectSlots, MasterRowsRemoveOnlyMasterLinks)
{
    editorState().setPanel (QVEditorPanelMaster);
    auto& masterStack = state().getMasterEffects();
    masterStack.setSlotEffectType (1, (juce::uint8)QVEffectType::Limiter);
    const auto masterLink = Dest::MasterEffectParameter{ 1, (std::uint8_t)QVEffectType::Limiter,
                                                         QVEffects::hashParameterName ("release") };
    links().addModulation (Source::ModulationEngine{ 0 }, masterLink);
    // This link has the same slot number, 1, but in layer 0. Matching on the slot number alone
    // would remove it together with the master's link.
    links().addModulation (Source::ModulationEngine{ 1 }, layerLink (0, 1, QVEffectType::Empty, "x"));

    auto& rows = master().getSlotList();
    // The master form: an empty slot's on/off button stays enabled and shows off.
    EXPECT_TRUE (rows.getRow (0).getActiveButton().isEnabled());
    EXPECT_FALSE (rows.getRow (0).getActiveButton().getToggleState());

    rows.getRow (1).getTypeBox().setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (masterStack.getSlotType (1), (juce::uint8)QVEffectType::Equaliser);
    ASSERT_EQ (links().getNumRows(), 1);
    // getIf gives null for any other kind of destination, so this shows that the link left over is
    // the layer's and not the master's.
    EXPECT_NE (links().getLinks()[0]->getDestination().getIf<Dest::LayerEffectParameter>(), nullptr);
}

TEST_F (EffectSlots, MasterVolumeAndFxSwitch)
{
    editorState().setPanel (QVEditorPanelMaster);
    auto& volume = master().getVolumeSlider();
    EXPECT_EQ (volume.getTooltip(), "Master Volume");

    drag (volume, 0.2f, 0.9f);
    EXPECT_EQ (undoSteps(), 1) << "a drag is one step";
    // Both sliders show the same master volume. The two drags check the following in each
    // direction.
    EXPECT_DOUBLE_EQ (topBar().getVolumeSlider().getValue(), volume.getValue())
        << "the top bar follows at drag end";

    drag (topBar().getVolumeSlider(), 0.9f, 0.3f);
    EXPECT_DOUBLE_EQ (volume.getValue(), topBar().getVolumeSlider().getValue());

    state().getMasterEffects().setActive (false);
    // The flag was changed directly on the state, so the page is bound again to take it up.
    master().bind (state());
    EXPECT_FALSE (master().getSlotList().isVisible());
    EXPECT_TRUE (master().getFxOnButton().isVisible());
    // The volume drags above are already in the history, so the click is measured against the
    // count at this point instead of zero.
    const auto steps = undoSteps();
    click (master().getFxOnButton());
    EXPECT_TRUE (state().getMasterEffects().isActive());
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_TRUE (master().getSlotList().isVisible());
}

TEST_F (EffectSlots, UnboundPagesIgnoreTheirHandlers)
{
    editorState().setPanel (QVEditorPanelMaster);
    master().unbind();
    effectColumn (0).unbind();

    // An unbound page still has its controls and their handlers, which can fire at any time. Each
    // handler must notice that nothing is bound and leave the state and the history alone.
    master().getVolumeSlider().onDragEnd();
    click (master().getFxOnButton());
    click (effectColumn (0).getFxOnButton());
    row (0, 0).getTypeBox().setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ (stack (0).getSlotType (0), 0);

    // Both pages are bound again before the fixture is torn down.
    master().bind (state());
    effectColumn (0).bind (links(), layer (0));
}
