// Preset drags with the real pointer of a virtual display: the framework's drag starts only with a
// pressed mouse behind it. Each test starts an X server of its own; the checks run in a child process.

#include <memory>

#include "BrowserTestFixture.h"
#include "kiln/FakePointer.h"
#include "support/GuiTestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
constexpr int windowStyle =
    juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
constexpr juce::Point<int> windowOrigin (100, 100);

struct DragContainer : juce::Component, juce::DragAndDropContainer
{
};

// The list on the left with pack "Keys" selected; on the right a pack tile whose button covers most of
// it, and a plain panel below.
struct Window
{
    Window()
    {
        writeStandardBrowserLibrary (manager());
        library().setSelectedPackIndex (0);

        top.setBounds ({ windowOrigin.x, windowOrigin.y, 800, 500 });
        top.addAndMakeVisible (*list);
        list->baseHeight = 500;
        list->setBounds (0, 0, 500, 500);
        list->refresh (false);

        tile.setComponentID ("pT");
        tile.setBounds (550, 20, 200, 200);
        tile.addAndMakeVisible (tileButton);
        tileButton.setBounds (10, 10, 180, 180);
        top.addAndMakeVisible (tile);
        panel.setBounds (550, 280, 200, 200);
        top.addAndMakeVisible (panel);

        top.addToDesktop (windowStyle);
        top.setVisible (true);
        top.toFront (false);
    }

    ~Window()
    {
        list.reset();
        top.removeFromDesktop();
    }

    QVManager& manager() { return processor.getManager(); }
    QVLibraryManager& library() { return manager().getLibraryManager(); }

    int rowIndex (const juce::String& id) const
    {
        for (int i = 0; i < list->getNumRows(); ++i)
            if (list->getRow (i)->presetId == id)
                return i;
        return -1;
    }

    // The middle of a row's name, on the screen.
    juce::Point<int> rowPoint (const juce::String& id) const
    {
        return windowOrigin + juce::Point<int> (150, rowIndex (id) * 40 + 20);
    }

    juce::Point<int> screenCentre (const juce::Component& c) const { return c.getScreenBounds().getCentre(); }

    bool pointerReachesTheList (FakePointer& pointer, juce::Point<int> at)
    {
        const auto inTheList = [&] (juce::Component& under)
        { return &under == list.get() || list->isParentOf (&under); };
        return pointerReaches (pointer, at, [&] { return pointerIsOver (inTheList); });
    }

    bool packHolds (const juce::String& id)
    {
        return processor.getManager().getLibraryManager().getPack (0)->presets.count (id) > 0;
    }

    QVProcessor processor;
    DragContainer top;
    std::unique_ptr<QVPresetList> list =
        std::make_unique<QVPresetList> (manager(), QVPresetList::TagPicker());
    juce::Component tile, tileButton, panel;
};

void moveInSteps (FakePointer& pointer, juce::Point<int> from, juce::Point<int> to)
{
    for (int step = 1; step <= 10; ++step)
    {
        const auto p = from + (to - from) * step / 10;
        pointer.moveTo (p.x, p.y);
        pumpMessages (20);
    }
}

[[noreturn]] void dragsOntoATileAndOutOfThePack()
{
    FakePointer::letErrorsOfAMissingWindowManagerPass();
    FakePointer pointer;
    require (pointer.isOpen(), "the display's test extension");
    {
        Window window;
        pumpMessages (300); // the server maps the window
        auto& list = *window.list;

        // Held still for half a second: the drag starts without a move.
        list.getRow (window.rowIndex ("UGamma"))->setSelected (true, true);
        const auto gamma = window.rowPoint ("UGamma");
        pointer.moveTo (gamma.x, gamma.y);
        require (window.pointerReachesTheList (pointer, gamma), "the pointer reaches the row");
        pointer.pressLeft (true);
        require (runMessageLoopUntil ([&] { return list.isDraggingPresets; }),
                 "a long press starts the drag");
        require (window.top.isDragAndDropActive(), "the framework drags");

        // A rebuild while the row is held keeps the row the mouse is in, and its row.
        list.refresh (true);
        pumpMessages (50);

        moveInSteps (pointer, gamma, window.screenCentre (window.tileButton));
        require (releaseReaches (pointer, window.screenCentre (window.tileButton)),
                 "the framework takes the release in");
        require (runMessageLoopUntil ([&] { return !list.isDraggingPresets; }), "the release ends the drag");
        pumpMessages (100);
        require (window.manager().getPopupController().getNewestPopup() == nullptr,
                 "no question over a tile");
        require (window.packHolds ("UGamma"), "a drop on a tile's button leaves the pack alone");

        // Moved away at once: the drag starts from the move; dropped on the panel it leaves the pack.
        list.getRow (window.rowIndex ("UGamma"))->setSelected (true, true);
        list.getRow (window.rowIndex ("IKeys/Piano"))->setSelected (true, false);
        const auto from = window.rowPoint ("UGamma");
        pointer.moveTo (from.x, from.y);
        require (window.pointerReachesTheList (pointer, from), "the pointer reaches the row again");
        pointer.pressLeft (true);
        pumpMessages (50);
        moveInSteps (pointer, from, from + juce::Point<int> (0, 60));
        require (list.isDraggingPresets, "a move past a tenth of the list's width starts the drag");
        moveInSteps (pointer, from + juce::Point<int> (0, 60), window.screenCentre (window.panel));
        require (releaseReaches (pointer, window.screenCentre (window.panel)),
                 "the framework takes the second release in");
        require (runMessageLoopUntil ([&] { return !list.isDraggingPresets; }), "the second release");

        auto& popups = window.manager().getPopupController();
        require (popups.getNewestPopup() != nullptr &&
                     popups.getNewestPopup()->message ==
                         QVPopupController::getMessageText (QVPopupType::deletePreset, "Piano"),
                 "the imported preset is asked about");
        require (!window.packHolds ("UGamma"), "the user preset left the pack");
        require (runMessageLoopUntil ([&] { return window.rowIndex ("UGamma") < 0; }),
                 "the list is rebuilt after the mouse-up");

        popups.pressButton (*popups.getNewestPopup(), QVPopupController::resultYes);
        require (!window.packHolds ("IKeys/Piano"), "Yes deletes it");
        require (!window.library().getIndex().getPresetFile ("IKeys/Piano")->exists(), "with its file");
    }

    checksPassed();
}
} // namespace

class PresetDragOnScreen : public OnVirtualDisplay
{
};

TEST_F (PresetDragOnScreen, DropsOnATilesButtonAndOutOfThePack)
{
    runOnDisplay (dragsOntoATileAndOutOfThePack);
}
