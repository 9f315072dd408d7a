#pragma once

// The pages' editor in a window of its own on the virtual display, for what needs one (keys, timers
// that tick only while shown, text editors).

#include "panels/PanelFixture.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace tessellon::test
{
struct PanelWindow : PanelFixture
{
    PanelWindow()
    {
        ignoreXErrors();
        editor->setTopLeftPosition (50, 50);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        editor->toFront (true);
        pumpMessages (300); // the server maps the window
    }

    ~PanelWindow() { editor->removeFromDesktop(); }

    // Waits until the window has the keyboard, then gives it to the component.
    void takeKeyboard (juce::Component& target)
    {
        editor->grabKeyboardFocus();
        require (runMessageLoopUntil (
                     [&]
                     {
                         auto* peer = editor->getPeer();
                         return peer != nullptr && peer->isFocused();
                     },
                     20000),
                 "the window has the keyboard");
        target.grabKeyboardFocus();
        require (runMessageLoopUntil ([&] { return target.hasKeyboardFocus (true); }, 20000),
                 "the target has the keyboard");
    }
};
} // namespace tessellon::test
