// The sound-editor page in a window on a virtual display: what happens only while it shows (the focus a
// refresh takes, the open list rebuilt when groups change), and presses and keys delivered by the
// window as the framework delivers them. Each test starts an X server of its own; the checks run in a
// child process that connects to it.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryManager.h"
#include "soundeditor/QVGroupsPanel.h"
#include "soundeditor/QVSoundEditor.h"
#include "soundeditor/QVSoundEditorTopComponent.h"
#include "soundeditor/QVSoundsEditorPanel.h"
#include "soundeditor/QVSoundsMappingsEditor.h"
#include "support/EditorFixture.h"
#include "support/GroupFixtures.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "soundeditor/SoundPageTestFixture.h"

using namespace tessellon::test;

namespace
{
// Puts the page into a real desktop window, so that focus, keys and presses travel through the
// window's peer instead of being handed to a component directly. The checks below each build one,
// and it has to be constructed in the process that is connected to the display.
struct Window
{
    Window()
    {
        // Comes before the window is created, since Xlib's default handler ends the process on an
        // error.
        ignoreXErrors();
        // Empties the library's folders on disk, so that groups left by an earlier run cannot add
        // to the names the checks count.
        for (const auto& standard : QVLibraryManager::getStandardFolders())
            standard.deleteRecursively();

        top.setBounds (100, 100, 1024, 768);
        top.addAndMakeVisible (host);
        top.addAndMakeVisible (elsewhere);
        // Components do not accept keyboard focus unless told to. This one gives the focus a place
        // outside the page.
        elsewhere.setWantsKeyboardFocus (true);
        elsewhere.setBounds (0, 0, 1, 1);
        top.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        top.setVisible (true);
        host.addAndMakeVisible (*page);
        page->setBounds (0, 0, 1024, 768);
        page->getSoundEditor().launchSampleChooser = nullptr;
        page->getGroupsPanel().launchFileChooser = nullptr;
        keepPageBound (host, page); // an undo replaces the state
        // The sound editor refreshes only while its panel is the current one.
        manager().getEditorState().setPanel (QVEditorPanelSoundEditor);
        // The helpers below use the peer without testing it for null, and a component can take
        // focus only while it is showing, so the constructor waits for both.
        runMessageLoopUntil ([this] { return top.getPeer() != nullptr && page->isShowing(); });
    }

    // The page goes first, while its parent and the manager it refers to still exist; the window
    // then leaves the desktop before the members are destroyed.
    ~Window()
    {
        page.reset();
        top.removeFromDesktop();
    }

    QVManager& manager() { return processor.getManager(); }
    QVGroupManager& groups() { return manager().getGroupManager(); }

    // A press and its release at a point of the component (its centre unless told), from the window; the
    // check runs in between.
    void pressAndRelease (juce::Component& c, std::optional<juce::Point<int>> point,
                          const std::function<void()>& whilePressed)
    {
        auto* peer = top.getPeer();
        // The peer expects positions relative to the window's content, so the point is converted
        // from the pressed component's coordinates.
        const auto at = top.getLocalPoint (&c, point.value_or (c.getLocalBounds().getCentre())).toFloat();
        // A second between presses keeps two of them from counting as a double click; the release
        // follows 50 ms after its press.
        time += 1000;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, leftButton,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        // Runs before the release, because a button's click normally comes with the release and
        // could change what the press alone did.
        whilePressed();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, noButton,
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 50);
        // The modifiers are global to the process, so a mouse button left in them would colour the
        // next key or press.
        juce::ModifierKeys::currentModifiers = {};
        pumpMessages();
    }

    // Returns whether anything consumed the key. Messages are pumped afterwards, so work the key
    // posted is done before the caller checks its effect.
    bool key (const juce::KeyPress& k)
    {
        const auto taken = top.getPeer()->handleKeyPress (k);
        pumpMessages();
        return taken;
    }

    // Declared first and so destroyed last: the host and the page are both built on it.
    QVProcessor processor;
    juce::Component top;
    juce::Component elsewhere;
    EditorFixture host{ processor };
    std::unique_ptr<QVSoundsEditorPanel> page =
        std::make_unique<QVSoundsEditorPanel> (processor.getManager());
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The window lives in an inner block because checksPassed() does not return: leaving the block is
// what runs its destructor. The other checks are built the same way.
[[noreturn]] void focusFollowsShowing()
{
    {
        Window window;
        auto& page = *window.page;
        require (page.isShowing(), "the page shows");

        page.refresh();
        // Focus changes arrive through the message loop, hence the wait. Passing false asks for
        // focus on the page itself, so a focused child such as the map does not count.
        require (runMessageLoopUntil ([&page] { return page.hasKeyboardFocus (false); }),
                 "a refresh of a showing page takes the keys");

        page.focusMappingsEditor();
        require (runMessageLoopUntil ([&page] { return page.getMappingsEditor().hasKeyboardFocus (false); }),
                 "the map can take them back");

        // Keys reach the page from the focused map, through the window.
        auto& undo = window.manager().getUndoHistory();
        // Records one step for Ctrl+Z to take back; afterwards it has moved from the undo side (1
        // to 0) to the redo side (0 to 1).
        undo.push();
        require (window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)),
                 "Ctrl+Z is taken");
        require (undo.getNumUndoSteps() == 0 && undo.getNumRedoSteps() == 1, "Ctrl+Z undoes");
        // Left is reported as consumed although the map has the focus, whereas Up comes back
        // unused.
        require (window.key (juce::KeyPress (juce::KeyPress::leftKey)), "Left is swallowed");
        require (!window.key (juce::KeyPress (juce::KeyPress::upKey)), "Up is not");

        // A page that does not show leaves the focus where it is.
        window.elsewhere.grabKeyboardFocus();
        require (runMessageLoopUntil ([&window] { return window.elsewhere.hasKeyboardFocus (false); }),
                 "another component takes the focus");
        // Repeats the two calls that took the focus above, now on a hidden page.
        page.setVisible (false);
        page.refresh();
        page.focusMappingsEditor();
        // There is no condition to wait for when nothing should happen, so 50 ms of messages give
        // a late focus change the chance to show up.
        pumpMessages (50);
        require (window.elsewhere.hasKeyboardFocus (false), "a hidden page takes no focus");
    }

    checksPassed();
}

[[noreturn]] void openListFollowsTheGroups()
{
    {
        Window window;
        auto& page = *window.page;
        auto& groups = window.groups();
        auto& layer = window.manager().getCurrentState().getLayer (0);
        mapSoundByHand (layer);
        require (groups.saveGroupWithName ("GPad", 0), "a group is saved");
        writeEmptyGroup (groups, "Kit");
        // Both groups exist before the refresh and the opening of the list, so the first count is
        // 2 without waiting.
        page.refresh();
        groups.setShowGroupPopupForSoundEditor (true);

        auto& list = page.getGroupsPanel();
        // Counts anew on each call, since the list is rebuilt when groups change.
        const auto names = [&list] { return (int)list.getList().getButtons().size(); };
        require (names() == 2, "the list shows both groups");

        // triggerClick() only posts the click, so its result can be seen only after the message
        // loop has run.
        list.getDuplicateButton().triggerClick();
        require (runMessageLoopUntil ([&] { return names() == 3; }), "a duplicate appears in the open list");

        list.getRemoveButton().triggerClick();
        require (runMessageLoopUntil (
                     [&] { return window.manager().getPopupController().getNewestPopup() != nullptr; }),
                 "REMOVE asks");
        auto& popups = window.manager().getPopupController();
        // Removal waits for this answer; the count drops from 3 back to 2 only after Yes.
        popups.pressButton (*popups.getNewestPopup(), QVPopupController::resultYes);
        require (runMessageLoopUntil ([&] { return names() == 2; }), "a removed group leaves the open list");
    }

    checksPassed();
}

// Opens the list before each case and looks at it while the button is still down: the press itself
// must close the list or leave it open.
[[noreturn]] void pressesFromTheWindow()
{
    {
        Window window;
        auto& page = *window.page;
        auto& groups = window.groups();
        writeEmptyGroup (groups, "Kit");
        page.refresh();

        // A null component stands for the first name in the list and an empty point for the
        // component's centre. The name goes into the failure message.
        struct Case
        {
            const char* name;
            juce::Component* pressed;
            std::optional<juce::Point<int>> at;
            bool staysOpen;
        };

        auto& header = page.getHeader();

        const Case cases[] = {
            { "the header's group menu button", &header.getGroupMenuButton(), {}, true },
            { "a name in the list", nullptr, {}, true }, // the list's first, made when it opens
            // The viewport lets presses through where it shows no name.
            { "the list's scroll area below its names", &page.getGroupsPanel().getViewport(), {}, false },
            { "the header's undo button", &header.getUndoButton(), {}, false },
            { "the name shown in the header", &header.getNameField(), {}, false },
            { "the sound editor's loop button", &page.getSoundEditor().getLoopButton(), {}, false },
            { "the map", &page.getMappingsEditor(), {}, false },
            { "the map's keyboard", &page.getMappingsEditor().getKeyboard(), {}, false },
            // Inside the list's box, above its names: the header lies below.
            { "the list's box between its buttons", &page.getGroupsPanel(), juce::Point<int> (512, 85),
              false },
        };

        for (const auto& c : cases)
        {
            groups.setShowGroupPopupForSoundEditor (true);
            bool openWhilePressed = false;
            // Looked up after the list has opened, because its buttons do not exist when the table
            // is built.
            auto* pressed =
                c.pressed != nullptr ? c.pressed : page.getGroupsPanel().getList().getButtons().front().get();
            window.pressAndRelease (*pressed, c.at,
                                    [&] { openWhilePressed = page.getGroupsPanel().isVisible(); });
            require (openWhilePressed == c.staysOpen,
                     juce::String (c.name) + (c.staysOpen ? " closed the list" : " left the list open"));
            // A popup of this kind left by one press is closed here, so that it cannot get in the
            // way of the next case.
            window.manager().getPopupController().closePopupMessages (QVPopupType::overwriteGroup, -1);
        }
    }

    checksPassed();
}
} // namespace

// The checks use require() and not the EXPECT macros, whose failures would be recorded in the
// child process and not in the one that reports the test.
class SoundPageOnScreen : public OnVirtualDisplay
{
};

TEST_F (SoundPageOnScreen, ARefreshTakesTheKeysOnlyWhileThePageShows)
{
    runOnDisplay (focusFollowsShowing);
}

TEST_F (SoundPageOnScreen, TheOpenListFollowsDuplicatesAndRemovals)
{
    runOnDisplay (openListFollowsTheGroups);
}

TEST_F (SoundPageOnScreen, PressesOutsideTheGroupAreaCloseTheList)
{
    runOnDisplay (pressesFromTheWindow);
}
