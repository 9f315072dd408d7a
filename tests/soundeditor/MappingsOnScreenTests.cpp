// The map in a window on a virtual display: the framework's own menu window, hold timer and keyboard.
// Each test starts an X server of its own; the checks run in a child process that connects to it.

#include <memory>

#include <gtest/gtest.h>

#include "core/QVMidiManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "soundeditor/QVSoundsMappingsEditor.h"
#include "support/EditorFixture.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
// A real top-level window with the map bound to the first layer of a processor of its own. The map
// sits in a pointer so that a check can destroy it while the window stays open.
struct Window
{
    Window()
    {
        // Comes before the window is put on the desktop, so that it is in force for the X traffic
        // this causes.
        ignoreXErrors();
        top.setBounds (100, 100, 1024, 768);
        top.addAndMakeVisible (host);
        // Gives the component a native window. Without one, isShowing is false for everything
        // inside it.
        top.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        top.setVisible (true);
        host.addAndMakeVisible (*editor);
        editor->setBounds (20, 300, 568, 400);
        editor->bind (processor.getManager().getCurrentState().getLayer (0));
    }

    ~Window()
    {
        // The map goes first, while its window, its layer and the manager it refers to all still
        // exist. After an earlier reset by a check this does nothing.
        editor.reset();
        top.removeFromDesktop();
    }

    // Members are destroyed in reverse order, so the processor, declared first, outlives the
    // components that use it.
    QVProcessor processor;
    juce::Component top;
    EditorFixture host{ processor };
    std::unique_ptr<QVSoundsMappingsEditor> editor =
        std::make_unique<QVSoundsMappingsEditor> (processor.getManager());
};

// An open popup menu is a modal component, so counting those counts menus, as long as nothing else
// modal is open.
int openMenus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

// Runs in the child process and never returns. The inner block destroys the window before
// checksPassed ends the process, because locals still alive at that point would not be destroyed.
[[noreturn]] void heldRightPress()
{
    {
        Window window;
        auto& editor = *window.editor;
        require (editor.isShowing(), "the map shows");

        const juce::Point<float> where (100.0f, 150.0f);
        editor.mouseDown (mouseEvent (editor, where, rightButton));
        // The real timer has to run out here, so the limit of 3000 ms leaves ample room above the
        // 500 ms of the hold.
        require (runMessageLoopUntil ([] { return openMenus() > 0; }, 3000), "holding opens the menu");
        require (editor.isMenuShowing(), "the map knows its menu shows");

        // A child added last is at the end of the list, so an open menu parented to the map is
        // found there. The cast below rules out a sound's box.
        auto* menu = editor.getNumChildComponents() > 0
                         ? editor.getChildComponent (editor.getNumChildComponents() - 1)
                         : nullptr;
        // The text is put together before require is called, even when the check holds, so it has
        // to cope with a null menu itself.
        require (menu != nullptr && dynamic_cast<QVSoundMappedComponent*> (menu) == nullptr &&
                     menu->getPosition().getDistanceFrom (where.toInt()) <= 2,
                 "the menu opens at the press, inside the map, not at " +
                     (menu != nullptr ? menu->getBounds().toString() + " " + typeid (*menu).name()
                                      : juce::String ("nowhere")));

        // A menu opens at once, so a second one would be counted here.
        editor.mouseUp (mouseEvent (editor, where, rightButton));
        require (openMenus() == 1, "releasing after the hold opens no second menu");

        juce::PopupMenu::dismissAllActiveMenus();
        // The dismissal reaches the map through the message loop, so its flag is waited for and
        // not read at once.
        require (runMessageLoopUntil ([&editor] { return !editor.isMenuShowing(); }),
                 "a dismissal is an answer");

        // A map destroyed with its menu open takes the menu with it.
        editor.mouseDown (mouseEvent (editor, where, rightButton));
        editor.mouseUp (mouseEvent (editor, where, rightButton));
        require (runMessageLoopUntil ([] { return openMenus() > 0; }), "a quick click opens the menu");
        // The reference taken at the top dangles from here on. The last check therefore counts
        // menus and asks the map nothing.
        window.editor.reset();
        require (runMessageLoopUntil ([] { return openMenus() == 0; }), "the menu closes with its map");
    }

    checksPassed();
}

[[noreturn]] void keyboardPlaysAndFollowsPlayedNotes()
{
    {
        Window window;
        auto& keyboard = window.editor->getKeyboard();
        // The keyboard state belongs to the MIDI manager and not to the component, so finding the
        // note in it shows that the two are connected.
        auto& state = *window.processor.getManager().getMidiManager().mappingKeyboardState;

        const auto key = keyboard.getRectangleForKey (60).getCentre();
        keyboard.mouseDown (mouseEvent (keyboard, key));
        require (state.isNoteOn (1, 60), "a click on key 60 plays it through the editor's keyboard state");
        keyboard.mouseUp (mouseEvent (keyboard, key));
        require (!state.isNoteOn (1, 60), "the release ends it");

        // The same note is added twice on purpose: the list keeps duplicates, and one release has
        // to clear both.
        juce::MPENote note;
        note.initialNote = 64;
        keyboard.noteAdded (note);
        keyboard.noteAdded (note);
        // Added and released notes show up in the list by way of the message loop, hence the
        // waiting. The mouse presses above change the state directly.
        require (runMessageLoopUntil ([&keyboard] { return keyboard.getPlayedNotes().size() == 2; }),
                 "each added note is kept");
        keyboard.noteReleased (note);
        require (runMessageLoopUntil ([&keyboard] { return keyboard.getPlayedNotes().empty(); }),
                 "one release takes every copy of the note");
        keyboard.noteReleased (note);
        // There is no change to wait for, so the loop runs for a fixed 50 ms to let an unwanted
        // one appear.
        pumpMessages (50);
        require (keyboard.getPlayedNotes().empty(), "a second release changes nothing");
    }

    checksPassed();
}
} // namespace

class MappingsOnScreen : public OnVirtualDisplay
{
};

TEST_F (MappingsOnScreen, AHeldRightPressOpensOneMenuInsideTheMap)
{
    // The function ends the process it runs in, so it is handed over to be run in a child and must
    // not be called here.
    runOnDisplay (heldRightPress);
}

TEST_F (MappingsOnScreen, TheKeyboardPlaysItsStateAndFollowsPlayedNotes)
{
    runOnDisplay (keyboardPlaysAndFollowsPlayedNotes);
}
