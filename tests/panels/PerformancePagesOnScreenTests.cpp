// The CHORDS, ARP and VECTOR pages in a window on a virtual display: their timers tick only while
// their page shows, and typing and pasting reach the save panel's name (filtered) and a compact step
// cell. Each test starts an X server of its own; the checks run in a child process of the test program.

#include <functional>

#include <gtest/gtest.h>

#include "kiln/FakePointer.h"
#include "panels/FakeKeyboard.h"
#include "panels/PanelWindow.h"
#include "panels/QVArpPanel.h"
#include "panels/QVXYPadPanel.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
using Window = PanelWindow;

// Presses and lets go each chord in turn, waiting until the condition holds.
bool type (FakeKeyboard& keys, const std::vector<std::vector<const char*>>& chords,
           const std::function<bool()>& done)
{
    for (auto chord : chords)
    {
        keys.press (chord, true);
        std::reverse (chord.begin(), chord.end());
        keys.press (chord, false);
        pumpMessages (30);
    }

    auto lastNudge = juce::Time::getMillisecondCounter();
    return runMessageLoopUntil (
        [&]
        {
            if (done())
                return true;
            if (juce::Time::getMillisecondCounter() - lastNudge > 100)
            {
                keys.nudge();
                lastNudge = juce::Time::getMillisecondCounter();
            }
            return false;
        },
        20000);
}

[[noreturn]] void timersTickOnlyWhileTheirPageShows()
{
    {
        Window window;
        auto& arp = window.editor->getArpPanel();
        auto& pad = window.editor->getVectorPanel().getPad();
        auto& xy = window.state().getXYPad();
        xy.setActive (true);
        xy.setMovementActive (true);

        require (!arp.isStepTimerRunning(), "a hidden arp page: no step");
        require (pad.hasMovementTimer() && !pad.isMovementTimerRunning(), "a hidden pad: no repaints");

        window.editorState().setPanel (QVEditorPanelArpeggiator);
        require (arp.isStepTimerRunning(), "the shown arp page steps");
        window.editorState().setPanel (QVEditorPanelVector);
        require (!arp.isStepTimerRunning(), "hidden again: no step");
        require (pad.isMovementTimerRunning(), "the shown moving pad repaints");

        xy.setMovementActive (false);
        require (!pad.hasMovementTimer(), "a pad at rest has no timer");
        window.editorState().setPanel (QVEditorPanelNone);
    }

    checksPassed();
}

[[noreturn]] void typingAndPastingReachTheNameAndACell()
{
    {
        FakePointer::letErrorsOfAMissingWindowManagerPass();
        FakeKeyboard keys;
        FakePointer pointer;
        require (keys.isOpen() && pointer.isOpen(), "the display's test extension");
        Window window;
        window.editorState().setPanel (QVEditorPanelArpeggiator);
        auto& arps = window.manager().getArpsManager();
        auto& page = window.editor->getArpPanel();

        arps.setShowSaveArpPanel (true);
        auto& name = page.getSavePanel().getNameEditor();
        name.clear();
        window.takeKeyboard (name);

        require (type (keys, { { "r" }, { "Shift_L", "1" }, { "slash" }, { "x" } },
                       [&] { return name.getText() == "rx"; }),
                 "typed \"r!/x\" keeps \"rx\", not \"" + name.getText() + "\"");

        juce::SystemClipboard::copyTextToClipboard (juce::String::fromUTF8 ("Go!/Up \xc3\xa9"));
        require (type (keys, { { "Control_L", "v" } },
                       [&] { return name.getText() == juce::String::fromUTF8 ("rxGoUp \xc3\xa9"); }),
                 "pasted text is filtered alike, not \"" + name.getText() + "\"");

        // A compact pan cell: a click of the real pointer opens its editor, once it is known to begin no
        // double-click (which would reset the cell); "r7" and Return set R7.
        arps.setShowSaveArpPanel (false);
        auto& cell = page.getRow (2).getStep (4);
        juce::Label* box = nullptr;
        for (auto* child : cell.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        require (box != nullptr && box->getBounds() == cell.getLocalBounds(),
                 "the cell's value box covers it");
        const auto steps = window.undoSteps();
        const auto centre = cell.getScreenBounds().getCentre();
        pointer.moveTo (centre.x, centre.y);
        pumpMessages (60);
        pointer.pressLeft (true);
        pumpMessages (30);
        require (releaseReaches (pointer, centre), "the framework takes the release in");
        require (runMessageLoopUntil ([&] { return box->isBeingEdited(); }, 5000),
                 "the cell opens its editor");
        require (window.undoSteps() == steps, "opening it is no edit");

        auto& engine = window.layer (0).getArpEngine();
        require (
            type (keys, { { "r" }, { "7" }, { "Return" } }, [&] { return engine.getStep (4).pan == 7.0f; }),
            "typing R7 in the cell sets the pan to 7, not " + juce::String (engine.getStep (4).pan));
        require (window.undoSteps() == steps + 1, "as one edit");
    }

    checksPassed();
}
} // namespace

class PerformancePagesOnScreen : public OnVirtualDisplay
{
};

TEST_F (PerformancePagesOnScreen, TheArpStepAndThePadTimerTickOnlyWhileTheirPageShows)
{
    runOnDisplay (timersTickOnlyWhileTheirPageShows);
}

TEST_F (PerformancePagesOnScreen, TypingAndPastingReachTheNameFilteredAndACompactCell)
{
    runOnDisplay (typingAndPastingReachTheNameAndACell);
}
