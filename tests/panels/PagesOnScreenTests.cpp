// The pages in a window on a virtual display, for what needs one: the undo and redo keys, the tab block
// gliding under a shown tab bar, and the controls page's dots that tick only while the page shows. Each
// test starts an X server of its own; the checks run in a child process of the test program.

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationManager.h"
#include "panels/FakeKeyboard.h"
#include "panels/PanelWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
struct Window : PanelWindow
{
    float masterVolume()
    {
        return state().getMasterEffects().getVolumePanState().getVolume().getNormalisedValue();
    }
};

[[noreturn]] void undoAndRedoKeys()
{
    {
        FakeKeyboard keys;
        require (keys.isOpen(), "the display's test extension");
        Window window;
        require (window.editor->isShowing(), "the editor shows");

        const auto before = window.masterVolume();
        PanelFixture::drag (window.topBar().getVolumeSlider(), 0.1f, 0.9f);
        const auto after = window.masterVolume();
        require (after != before, "the drag changed the volume");

        window.editor->grabKeyboardFocus();
        require (runMessageLoopUntil (
                     [&]
                     {
                         auto* peer = window.editor->getPeer();
                         return peer != nullptr && peer->isFocused();
                     },
                     20000),
                 "the window has the keyboard");

        // The editor acts on a chord as it goes down; each is held until it did, as a loaded machine may
        // take a while to read the keys.
        const auto chord = [&keys] (std::vector<const char*> pressed, const std::function<bool()>& done,
                                    int timeoutMs = 20000)
        {
            auto lastNudge = juce::Time::getMillisecondCounter();
            keys.press (pressed, true);
            const auto happened = runMessageLoopUntil (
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
                timeoutMs);
            std::reverse (pressed.begin(), pressed.end());
            keys.press (pressed, false);
            pumpMessages (100);
            return happened;
        };

        require (chord ({ "Control_L", "z" }, [&] { return window.masterVolume() == before; }),
                 "Ctrl+Z undoes");
        require (window.undoSteps() == 0, "and pushes nothing");

        require (chord ({ "Control_L", "Shift_L", "z" }, [&] { return window.masterVolume() == after; }),
                 "Ctrl+Shift+Z redoes, and is no Ctrl+Z");
        require (window.undoSteps() == 1, "the step is back");

        // With nothing left to redo, the keys change nothing.
        chord (
            { "Control_L", "Shift_L", "z" }, [] { return false; }, 2000);
        pumpMessages (100);
        require (window.masterVolume() == after, "an empty redo list does nothing");
    }

    checksPassed();
}

[[noreturn]] void tabBlockGlides()
{
    {
        Window window;
        auto& tabs = window.tabs();
        require (tabs.isShowing(), "the tab bar shows");

        PanelFixture::click (tabs.getTab (0));
        require (tabs.getHighlightX() == tabs.getTab (0).getX(), "CONTROLS first");

        PanelFixture::click (tabs.getTab (4));
        require (tabs.isTimerRunning(), "a shown bar glides");
        require (tabs.getHighlightX() != tabs.getTab (4).getX(), "from where it was");
        require (runMessageLoopUntil ([&] { return !tabs.isTimerRunning(); }), "the glide ends");
        require (tabs.getHighlightX() == tabs.getTab (4).getX(),
                 "exactly on ARP, not at " + juce::String (tabs.getHighlightX()));
    }

    checksPassed();
}

[[noreturn]] void dotsTickWhileThePageShows()
{
    {
        Window window;
        window.state().getModulationManager().addModulation (QVModulationSourceId::ModulationEngine{ 1 },
                                                             QVModulationDestDescriptor::LayerFineTune{ 0 });
        auto& column = window.column (0);
        require (!column.isModulationTimerRunning(), "a hidden page: no timer");

        // Shown, the dots are there at once, before the first tick of the timer.
        window.editorState().setPanel (QVEditorPanelControls);
        require (column.isModulationTimerRunning(), "the shown page's timer runs");
        const auto& properties = column.getFineTuneSlider().getProperties();
        require ((bool)properties.getWithDefault ("canDrawModulation", false), "the dots show at once");

        window.editorState().setPanel (QVEditorPanelNone);
        require (!column.isModulationTimerRunning(), "hidden again: no timer");
    }

    checksPassed();
}
} // namespace

class PagesOnScreen : public OnVirtualDisplay
{
};

TEST_F (PagesOnScreen, ControlZUndoesAndControlShiftZRedoes)
{
    runOnDisplay (undoAndRedoKeys);
}

TEST_F (PagesOnScreen, TheTabBlockGlidesToEndExactlyOnArp)
{
    runOnDisplay (tabBlockGlides);
}

TEST_F (PagesOnScreen, TheControlsPageDotsTickOnlyWhileItShows)
{
    runOnDisplay (dotsTickWhileThePageShows);
}
