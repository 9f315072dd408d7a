// Slot drags with the real pointer of a virtual display: a slot's handle dragged onto a slot of another
// layer's column copies it; a row dragged by its grip below two others reorders the stack, its selection
// and its links, with no undo step. Each test starts an X server of its own; the checks run in a child
// process of the test program.

#include <gtest/gtest.h>

#include "effects/QVEffectsStack.h"
#include "kiln/FakePointer.h"
#include "modulation/QVModulationManager.h"
#include "panels/PanelFixture.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
using Dest = QVModulationDestDescriptor;

struct Window : PanelFixture
{
    Window()
    {
        FakePointer::letErrorsOfAMissingWindowManagerPass();
        editorState().setPanel (QVEditorPanelEffects);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        editor->toFront (true);
        pumpMessages (300); // the server maps the window
    }

    ~Window() { editor->removeFromDesktop(); }

    QVEffectSelector& row (int layerIndex, int position)
    {
        return effects().getColumn (layerIndex).getSlotList().getRow (position);
    }

    // Moves the pointer in small steps, as a hand does, letting the program follow each one.
    void glide (FakePointer& pointer, juce::Point<int> from, juce::Point<int> to)
    {
        for (int i = 1; i <= 20; ++i)
        {
            const auto at = from + (to - from) * i / 20;
            pointer.moveTo (at.x, at.y);
            pumpMessages (15);
        }
    }

    // Lets go, where the drag can show it, once it shows that it is over its target (`overTarget`): on a
    // loaded machine the framework may not yet have followed the pointer there. The drop comes with the
    // release, so this returns once the framework has taken the release in.
    void dragWith (FakePointer& pointer, juce::Point<int> from, juce::Point<int> to,
                   const std::function<bool()>& overTarget = {})
    {
        pointer.moveTo (from.x, from.y);
        pumpMessages (100);
        pointer.pressLeft (true);
        pumpMessages (100);
        glide (pointer, from, to);
        pumpMessages (200);

        if (overTarget)
            require (pointerReaches (pointer, to, overTarget), "the drag shows it is over its target");

        require (releaseReaches (pointer, to), "the framework takes the release in");
    }
};

Dest chorusRate (int layerIndex, int slot)
{
    return Dest::LayerEffectParameter{ layerIndex, slot, (std::uint8_t)QVEffectType::Chorus,
                                       QVEffects::hashParameterName ("rate") };
}

[[noreturn]] void handleDragCopiesAcrossColumns()
{
    {
        FakePointer pointer;
        require (pointer.isOpen(), "the display's test extension");
        Window window;
        auto& from = window.state().getLayer (0).getEffectsStack();
        auto& to = window.state().getLayer (2).getEffectsStack();
        from.setSlotEffectType (1, (juce::uint8)QVEffectType::Phaser);
        to.setSlotEffectType (3, (juce::uint8)QVEffectType::Chorus);
        window.state().getModulationManager().addModulation (QVModulationSourceId::ModulationEngine{ 0 },
                                                             chorusRate (2, 3));
        require (window.row (0, 1).getDragButton().isShowing(), "the handles show");

        auto& target = window.row (2, 3).getDragButton();
        window.dragWith (pointer, window.row (0, 1).getDragButton().getScreenBounds().getCentre(),
                         target.getScreenBounds().getCentre(), [&] { return target.isDragOver(); });

        require (
            runMessageLoopUntil ([&] { return to.getSlotType (3) == (juce::uint8)QVEffectType::Phaser; }),
            "the drop copies the phaser");
        require (window.state().getModulationManager().getNumRows() == 0, "and removes the target's links");
        require (from.getSlotType (1) == (juce::uint8)QVEffectType::Phaser, "the source keeps its effect");
        require (window.undoSteps() == 1, "one undo step");
    }

    checksPassed();
}

[[noreturn]] void gripDragReorders()
{
    {
        FakePointer pointer;
        require (pointer.isOpen(), "the display's test extension");
        Window window;
        auto& stack = window.state().getLayer (1).getEffectsStack();
        stack.setSlotEffectType (0, (juce::uint8)QVEffectType::Chorus);
        stack.setSlotEffectType (1, (juce::uint8)QVEffectType::Delay);
        stack.setSlotEffectType (2, (juce::uint8)QVEffectType::Filter);
        stack.setSelectedSlot (0);
        auto& modulations = window.state().getModulationManager();
        modulations.addModulation (QVModulationSourceId::ModulationEngine{ 0 }, chorusRate (1, 0));
        modulations.addModulation (QVModulationSourceId::ModulationEngine{ 1 }, chorusRate (3, 0));

        // Slot 0's left grip, dragged to just below the middle of slot 2's row.
        auto& first = window.row (1, 0);
        const auto grip = first.getGripArea().getCentre() + first.getScreenPosition();
        const auto third = window.row (1, 2).getScreenBounds();
        window.dragWith (pointer, grip, { grip.x, third.getCentreY() + third.getHeight() / 4 });

        require (
            runMessageLoopUntil ([&] { return stack.getSlotType (2) == (juce::uint8)QVEffectType::Chorus; }),
            "old slot 0 is now slot 2");
        require (stack.getSlotType (0) == (juce::uint8)QVEffectType::Delay, "old slot 1 is slot 0");
        require (stack.getSlotType (1) == (juce::uint8)QVEffectType::Filter, "old slot 2 is slot 1");
        require (stack.getSelectedSlot() == 2, "the selection moves with its effect");
        require (modulations.getLinks()[0]->getDestination() == chorusRate (1, 2),
                 "the layer's link follows");
        require (modulations.getLinks()[1]->getDestination() == chorusRate (3, 0),
                 "other layers' links stay");
        require (window.undoSteps() == 0, "reordering is no undo step");

        auto& list = window.effects().getColumn (1).getSlotList();
        require (runMessageLoopUntil ([&] { return !list.isAnimating(); }), "the rows glide to rest");
        for (int i = 0; i < 4; ++i)
            require (list.getRow (i).getY() == i * (list.getHeight() / 4) && list.getRow (i).getSlot() == i,
                     "row " + juce::String (i) + " rests on its slot");
    }

    checksPassed();
}
[[noreturn]] void masterReorderRemapsMasterLinksOnly()
{
    {
        FakePointer pointer;
        require (pointer.isOpen(), "the display's test extension");
        Window window;
        window.editorState().setPanel (QVEditorPanelMaster);
        auto& stack = window.state().getMasterEffects();
        stack.setSlotEffectType (0, (juce::uint8)QVEffectType::Chorus);
        stack.setSlotEffectType (1, (juce::uint8)QVEffectType::Limiter);
        auto& modulations = window.state().getModulationManager();
        const Dest masterRate = Dest::MasterEffectParameter{ 0, (std::uint8_t)QVEffectType::Chorus,
                                                             QVEffects::hashParameterName ("rate") };
        modulations.addModulation (QVModulationSourceId::ModulationEngine{ 0 }, masterRate);
        modulations.addModulation (QVModulationSourceId::ModulationEngine{ 1 }, chorusRate (0, 0));
        auto& list = window.master().getSlotList();
        require (list.isShowing(), "the master slots show");

        // Slot 0 dragged by its grip to just below the middle of slot 1's row: order [1, 0, 2, 3].
        auto& first = list.getRow (0);
        const auto grip = first.getGripArea().getCentre() + first.getScreenPosition();
        const auto second = list.getRow (1).getScreenBounds();
        window.dragWith (pointer, grip, { grip.x, second.getCentreY() + second.getHeight() / 4 });

        require (
            runMessageLoopUntil ([&] { return stack.getSlotType (1) == (juce::uint8)QVEffectType::Chorus; }),
            "old master slot 0 is now slot 1");
        const Dest moved = Dest::MasterEffectParameter{ 1, (std::uint8_t)QVEffectType::Chorus,
                                                        QVEffects::hashParameterName ("rate") };
        require (modulations.getLinks()[0]->getDestination() == moved, "the master link follows its effect");
        require (modulations.getLinks()[1]->getDestination() == chorusRate (0, 0), "a layer link stays");
        require (window.undoSteps() == 0, "reordering is no undo step");
    }

    checksPassed();
}
} // namespace

class EffectDragsOnScreen : public OnVirtualDisplay
{
};

TEST_F (EffectDragsOnScreen, AHandleDraggedOntoAnotherColumnCopiesTheSlot)
{
    runOnDisplay (handleDragCopiesAcrossColumns);
}

TEST_F (EffectDragsOnScreen, ARowDraggedByItsGripReordersTheStack)
{
    runOnDisplay (gripDragReorders);
}

TEST_F (EffectDragsOnScreen, AMasterReorderRemapsOnlyMasterLinks)
{
    runOnDisplay (masterReorderRemapsMasterLinksOnly);
}
