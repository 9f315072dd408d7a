// The editor in a window on a virtual display, for what needs one: the control menu really opening (and
// closing after its editor went), and the computer keyboard played with real keys. Each test starts an X
// server of its own; the checks run in a child process of the test program.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "controls/QVVolumePanController.h"
#include "core/QVProgramMode.h"
#include "editor/QVLayersPanel.h"
#include "panels/FakeKeyboard.h"
#include "panels/PanelHarness.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
struct EditorWindow
{
    explicit EditorWindow (bool standalone)
    {
        ignoreXErrors();

        if (standalone)
            mode.emplace (true);

        harness = std::make_unique<PanelHarness>();
        auto& editor = *harness->editor;
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor.setVisible (true);
        editor.toFront (true);
        pumpMessages (300);
    }

    ~EditorWindow()
    {
        if (harness->editor != nullptr)
            harness->editor->removeFromDesktop();
    }

    std::optional<QVProgramMode::Scoped> mode;
    std::unique_ptr<PanelHarness> harness;
};

struct HeldNotes : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        text << "on " << channel << ":" << note << " ";
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        text << "off " << channel << ":" << note << " ";
    }
    juce::String text;
};

[[noreturn]] void menuOpensAndOutlivesItsEditor()
{
    {
        EditorWindow window (false);
        auto& editor = *window.harness->editor;
        auto& volume = window.harness->strip (1).getVolumePan().getVolumeSlider();
        auto& input = editor.getInputListener();
        const juce::Point<float> at (10.0f, 5.0f);

        // A hold opens the menu with the button still down; the release opens no second one.
        input.mouseDown (mouseEvent (volume, at, rightButton));
        require (editor.getTouchAndHold().isTimerRunning(), "a right press starts the hold");
        require (runMessageLoopUntil ([&] { return editor.isControlMenuShowing(); }, 5000),
                 "the hold opens the menu");
        input.mouseUp (mouseEvent (volume, at, rightButton));
        require (juce::PopupMenu::dismissAllActiveMenus(), "a menu was open");
        require (runMessageLoopUntil ([&] { return !editor.isControlMenuShowing(); }, 5000),
                 "closing the menu clears the flag");

        // A plain right click opens on release.
        input.mouseDown (mouseEvent (volume, at, rightButton));
        input.mouseUp (mouseEvent (volume, at, rightButton));
        require (editor.isControlMenuShowing(), "the release opens the menu");

        // The host closes the editor with the menu open; the menu goes after it.
        window.harness->editor->removeFromDesktop();
        window.harness->editor.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (200);
    }

    checksPassed();
}

[[noreturn]] void realKeysPlayOnlyOutsideTextFields()
{
    {
        FakeKeyboard keys;
        require (keys.isOpen(), "the display's test extension");
        EditorWindow window (true);
        auto& editor = *window.harness->editor;
        HeldNotes notes;
        auto& state = *window.harness->manager().getMidiManager().keyboardState;
        state.addListener (&notes);

        editor.grabKeyboardFocus();
        require (runMessageLoopUntil (
                     [&]
                     {
                         auto* peer = editor.getPeer();
                         return peer != nullptr && peer->isFocused() && editor.hasKeyboardFocusForNotes();
                     },
                     20000),
                 "the editor has the keyboard");

        const auto waitFor = [&] (const juce::String& expected)
        {
            return runMessageLoopUntil (
                [&]
                {
                    keys.nudge();
                    return notes.text == expected;
                },
                20000);
        };

        keys.press ({ "a" }, true);
        require (waitFor ("on 1:60 "), "'a' plays 60 on channel 1: " + notes.text);
        keys.press ({ "a" }, false);
        require (waitFor ("on 1:60 off 1:60 "), "letting go ends it: " + notes.text);

        juce::TextEditor field;
        editor.addAndMakeVisible (field);
        field.setBounds (20, 20, 200, 30);
        field.grabKeyboardFocus();
        require (runMessageLoopUntil ([&] { return field.hasKeyboardFocus (false); }, 20000),
                 "the field has the focus");
        require (!editor.hasKeyboardFocusForNotes(), "a text field takes the keys");

        notes.text.clear();
        keys.press ({ "a" }, true);
        require (runMessageLoopUntil (
                     [&]
                     {
                         keys.nudge();
                         return field.getText() == "a";
                     },
                     20000),
                 "the field gets the letter");
        keys.press ({ "a" }, false);
        pumpMessages (100);
        require (notes.text.isEmpty(), "typing plays nothing: " + notes.text);
        state.removeListener (&notes);
    }

    checksPassed();
}
[[noreturn]] void silentEditorRepaintsNothing()
{
    {
        EditorWindow window (false);
        auto& editor = *window.harness->editor;

        for (const auto panel : { QVEditorPanelNone, QVEditorPanelControls })
        {
            window.harness->editorState().setPanel (panel);
            pumpMessages (1000); // shown, painted, the first meter polls done

            // Counted on the editor: a repaint anywhere inside reaches it.
            RepaintCounter repaints (editor);
            pumpMessages (1500);
            require (repaints.count() == 0, "a silent editor repaints nothing, page " +
                                                juce::String ((int)panel) + ": " +
                                                juce::String (repaints.count()) + " repaints");
        }
    }

    checksPassed();
}
} // namespace

class EditorOnScreen : public OnVirtualDisplay
{
};

TEST_F (EditorOnScreen, TheControlMenuOpensOnHoldOrReleaseAndOutlivesItsEditor)
{
    runOnDisplay (menuOpensAndOutlivesItsEditor);
}

TEST_F (EditorOnScreen, RealKeysPlayNotesOnlyOutsideTextFields)
{
    runOnDisplay (realKeysPlayOnlyOutsideTextFields);
}

TEST_F (EditorOnScreen, ASilentEditorRepaintsNothing)
{
    runOnDisplay (silentEditorRepaintsNothing);
}
