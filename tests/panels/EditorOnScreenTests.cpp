// The editor in a window on a virtual display, for what needs one: the control menu really opening (and
// closing after its editor went), the computer keyboard played with real keys, and the undo keys on
// every page. Each test starts an X
// server of its own; the checks run in a child process of the test program.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "controls/QVVolumePanController.h"
#include "core/QVProgramMode.h"
#include "editor/QVLayersPanel.h"
#include "panels/FakeKeyboard.h"
#include "browser/QVLibraryPanel.h"
#include "panels/PanelFixture.h"
#include "panels/QVArpPanel.h"
#include "panels/QVChordsPanel.h"
#include "panels/QVXYPadPanel.h"
#include "soundeditor/QVSoundsEditorPanel.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
// Holds a real desktop window around a fixture's editor for one check. Both members are public
// because the checks reach through the fixture and may destroy the editor before this object goes.
struct EditorWindow
{
    explicit EditorWindow (bool standalone)
    {
        ignoreXErrors();

        // The mode is set before the fixture is built, so the editor is constructed with it
        // already in force. With false, the optional stays empty and the process keeps the mode it
        // had.
        if (standalone)
            mode.emplace (true);

        fixture = std::make_unique<PanelFixture>();
        auto& editor = *fixture->editor;
        editor.setTopLeftPosition (40, 40);
        editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor.setVisible (true);
        editor.toFront (true);
        // Mapping and raising a window is answered by the X server later, so messages run for a
        // while before a check touches the editor.
        pumpMessages (300);
    }

    ~EditorWindow()
    {
        // The menu check resets the editor itself, so the pointer may be null here. Otherwise the
        // native window goes first, while the editor is still whole.
        if (fixture->editor != nullptr)
            fixture->editor->removeFromDesktop();
    }

    // Declared before the fixture on purpose: members are destroyed in reverse order, so the
    // editor goes while the mode it was built under still holds.
    std::optional<QVProgramMode::Scoped> mode;
    std::unique_ptr<PanelFixture> fixture;
};

// Writes note events into one string in order of arrival, each ending in a space. Pressing and
// releasing note 60 on channel 1 gives "on 1:60 off 1:60 ", so one comparison checks order,
// channel, pitch and duplicates.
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

// A text field put over the editor, given the keyboard.
void giveKeysToNewField (juce::Component& editor, juce::TextEditor& field)
{
    editor.addAndMakeVisible (field);
    field.setBounds (20, 20, 200, 30);
    field.grabKeyboardFocus();
    // Focus on a real display can arrive after the request, so the loop runs until the field has
    // it. Keys sent earlier could still reach the editor.
    require (runMessageLoopUntil ([&] { return field.hasKeyboardFocus (false); }, 20000),
             "the field has the focus");
}

// The inner block matters in each of these checks: the last call never returns, so only objects in
// a scope closed before it are destroyed, and their teardown is part of what runs.
[[noreturn]] void menuOpensAndOutlivesItsEditor()
{
    {
        EditorWindow window (false);
        auto& editor = *window.fixture->editor;
        auto& volume = window.fixture->strip (1).getVolumePan().getVolumeSlider();
        auto& input = editor.getInputListener();
        const juce::Point<float> at (10.0f, 5.0f);

        // A hold opens the menu with the button still down; the release opens no second one.
        input.mouseDown (mouseEvent (volume, at, rightButton));
        require (editor.getTouchAndHold().isTimerRunning(), "a right press starts the hold");
        require (runMessageLoopUntil ([&] { return editor.isControlMenuShowing(); }, 5000),
                 "the hold opens the menu");
        input.mouseUp (mouseEvent (volume, at, rightButton));
        require (juce::PopupMenu::dismissAllActiveMenus(), "a menu was open");
        // A dismissed menu reports its end through the message loop, so the flag is polled rather
        // than read at once.
        require (runMessageLoopUntil ([&] { return !editor.isControlMenuShowing(); }, 5000),
                 "closing the menu clears the flag");

        // A plain right click opens on release.
        input.mouseDown (mouseEvent (volume, at, rightButton));
        input.mouseUp (mouseEvent (volume, at, rightButton));
        // Read without running messages in between: the menu has to open inside the mouseUp call
        // itself, not through the hold timer.
        require (editor.isControlMenuShowing(), "the release opens the menu");

        // The host closes the editor with the menu open; the menu goes after it.
        window.fixture->editor->removeFromDesktop();
        // From here the references editor, volume and input dangle, so nothing below may use them.
        window.fixture->editor.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        // Lets the menu's pending completion callbacks run with the editor already gone, the case
        // this check exists for.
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
        auto& editor = *window.fixture->editor;
        HeldNotes notes;
        auto& state = *window.fixture->manager().getMidiManager().keyboardState;
        // The recorder is declared after the window, so it is destroyed first; it has to be
        // removed from the keyboard state before the block ends.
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

        // Compares the whole text gathered so far, so a missing, extra or misordered note never
        // matches and the wait ends false after 20 seconds.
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
        // The text is not cleared after the press, hence the expected string repeats the note-on
        // before the note-off.
        require (waitFor ("on 1:60 off 1:60 "), "letting go ends it: " + notes.text);

        juce::TextEditor field;
        giveKeysToNewField (editor, field);
        require (!editor.hasKeyboardFocusForNotes(), "a text field takes the keys");

        notes.text.clear();
        keys.press ({ "a" }, true);
        // The letter's arrival proves that the key press was delivered. Without this wait, an
        // empty note text could just mean that the key was still on its way.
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
// The first component inside that takes the keyboard and shows, if any, not a text field.
juce::Component* focusableIn (juce::Component& page)
{
    // Depth first: a child is tested before its own descendants, and its whole subtree before the
    // next sibling. The page passed in is never a candidate itself.
    for (auto* child : page.getChildren())
    {
        if (child->getWantsKeyboardFocus() && child->isShowing() && child->isEnabled() &&
            dynamic_cast<juce::TextEditor*> (child) == nullptr)
            return child;
        if (auto* inner = focusableIn (*child))
            return inner;
    }
    return nullptr;
}

[[noreturn]] void undoKeysWorkOnEveryPage()
{
    {
        FakeKeyboard keys;
        require (keys.isOpen(), "the display's test extension");
        EditorWindow window (false);
        auto& h = *window.fixture;
        auto& editor = *h.editor;
        auto& history = h.history();

        // The polling result is dropped; what counts is the second reading, so the step counts
        // must be reached and still hold 100 ms later.
        const auto waitForSteps = [&] (int undo, int redo)
        {
            runMessageLoopUntil (
                [&]
                {
                    keys.nudge();
                    return (int)history.getNumUndoSteps() == undo && (int)history.getNumRedoSteps() == redo;
                },
                5000);
            pumpMessages (100); // a second undo from a second listener would come now
            return (int)history.getNumUndoSteps() == undo && (int)history.getNumRedoSteps() == redo;
        };
        // Presses the keys in the given order and releases them in reverse, so for Control_L, z
        // the modifier is down for as long as z is. The chord is taken by value because it gets
        // reversed.
        const auto type = [&] (std::vector<const char*> chord)
        {
            keys.press (chord, true);
            std::reverse (chord.begin(), chord.end());
            keys.press (chord, false);
        };

        struct Page
        {
            const char* name;
            std::function<void()> show;
            juce::Component* component;
        };

        // Builds the action that opens one page. The library is hidden first because it would
        // cover the page, and p is captured by value because the action outlives this call.
        const auto panel = [&h] (QVEditorPanel p)
        {
            return [&h, p]
            {
                h.editorState().setLibraryVisible (false);
                h.editorState().setPanel (p);
            };
        };

        // Setting the panel already shown toggles it off, so neighbouring rows need different
        // panel values. The library row changes no panel: it opens over the sound editor left by
        // the row before.
        const Page pages[] = {
            { "layers view", panel (QVEditorPanelNone), &h.topBar() },
            { "CONTROLS", panel (QVEditorPanelControls), &editor.getControlsPanel() },
            { "EFFECTS", panel (QVEditorPanelEffects), &editor.getEffectsPanel() },
            { "MODULATION", panel (QVEditorPanelModulation), &editor.getModulationPanel() },
            { "CHORDS", panel (QVEditorPanelChords), &editor.getChordsPanel() },
            { "ARP", panel (QVEditorPanelArpeggiator), &editor.getArpPanel() },
            { "VECTOR", panel (QVEditorPanelVector), &editor.getVectorPanel() },
            { "MASTER", panel (QVEditorPanelMaster), &editor.getMasterPanel() },
            { "sound editor", panel (QVEditorPanelSoundEditor), &editor.getSoundsEditorPanel() },
            { "library", [&h] { h.editorState().setLibraryVisible (true); }, &editor.getLibraryPanel() },
        };

        editor.getPeer()->grabFocus();
        require (runMessageLoopUntil ([&] { return editor.getPeer()->isFocused(); }, 20000),
                 "the window has the keyboard");

        for (const auto& page : pages)
        {
            page.show();
            pumpMessages (100);
            require (page.component->isShowing(), juce::String (page.name) + " shows");

            // Keys from a control of the page where it has one, else from the window itself.
            if (auto* focusable = focusableIn (*page.component))
                focusable->grabKeyboardFocus();

            // Clearing and then pushing gives one undo step and no redo step on every page. Ctrl+Z
            // turns 1, 0 into 0, 1, and Ctrl+Shift+Z turns it back.
            history.clear();
            history.push();
            type ({ "Control_L", "z" });
            require (waitForSteps (0, 1), juce::String (page.name) + ": Ctrl+Z undoes one step");
            type ({ "Control_L", "Shift_L", "z" });
            require (waitForSteps (1, 0), juce::String (page.name) + ": Ctrl+Shift+Z redoes one step");
        }

        // A text field being edited keeps the keys for its own text.
        h.editorState().setPanel (QVEditorPanelNone);
        h.editorState().setLibraryVisible (false);
        juce::TextEditor field;
        giveKeysToNewField (editor, field);
        history.clear();
        history.push();
        type ({ "Control_L", "z" });
        // The expected 1, 0 is already true before the key arrives, so the wait below would
        // succeed at once; this pause gives a wrong undo time to happen.
        pumpMessages (300);
        require (waitForSteps (1, 0), "Ctrl+Z in a text field leaves the instrument's history alone");
    }

    checksPassed();
}

[[noreturn]] void silentEditorRepaintsNothing()
{
    {
        EditorWindow window (false);
        auto& editor = *window.fixture->editor;

        // The counter is made anew for each page after it has settled, so repaints from switching
        // pages are not counted.
        for (const auto panel : { QVEditorPanelNone, QVEditorPanelControls })
        {
            window.fixture->editorState().setPanel (panel);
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

// Adds nothing to its base; it gives these tests their suite name and access to runOnDisplay.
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

TEST_F (EditorOnScreen, UndoKeysWorkWhicheverPageCoversTheTopBarButNotInATextField)
{
    runOnDisplay (undoKeysWorkOnEveryPage);
}

TEST_F (EditorOnScreen, ASilentEditorRepaintsNothing)
{
    runOnDisplay (silentEditorRepaintsNothing);
}
