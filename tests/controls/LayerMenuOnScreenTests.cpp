// The layer header's menu as the framework opens it, in a window on a virtual display. Each test starts
// an X server of its own; the checks run in a child process of the test program that connects to it.

#include <memory>

#include <gtest/gtest.h>

#include "controls/QVLayerController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "support/EditorFixture.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
struct Window
{
    Window()
    {
        ignoreXErrors();
        top.setBounds (100, 100, 1024, 768);
        top.addAndMakeVisible (host);
        top.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar |
                          juce::ComponentPeer::windowHasDropShadow);
        top.setVisible (true);
        host.addAndMakeVisible (*header);
        header->setBounds (13, 544, 227, 25);
        header->bind (processor.getManager().getCurrentState().getLayer (0));
    }

    ~Window()
    {
        header.reset();
        top.removeFromDesktop();
    }

    // The framework's menu window, a child of the window beside the editor.
    juce::Component* findMenu()
    {
        for (auto* child : top.getChildren())
            if (child != &host)
                return child;
        return nullptr;
    }

    QVGroupManager& groups() { return processor.getManager().getGroupManager(); }

    QVProcessor processor;
    juce::Component top;
    EditorFixture host{ processor };
    std::unique_ptr<QVLayerController> header = std::make_unique<QVLayerController> (processor.getManager());
};

bool menuOpen()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

[[noreturn]] void dismissedMenu()
{
    {
        Window window;
        window.groups().setCreateGroupActive (true, 0, false);
        window.header->getMenuButton().setToggleState (true, juce::dontSendNotification);

        window.header->showLayerMenu (0);
        require (runMessageLoopUntil (menuOpen), "the menu opens");

        const auto* menu = window.findMenu();
        require (menu != nullptr, "the menu opens inside the window");
        require (menu->getBottom() <= window.header->getY(),
                 "the menu opens above the header, not at " + menu->getBounds().toString());
        require (menu->getWidth() >= window.header->getWidth(), "the menu is at least as wide as the header");

        juce::PopupMenu::dismissAllActiveMenus();
        auto& button = window.header->getMenuButton();
        require (runMessageLoopUntil ([&button] { return !menuOpen() && !button.getToggleState(); }),
                 "the menu closes and its button goes off");
        require (!window.groups().isCreateGroupActive(), "a dismissal ends the new group");
    }

    checksPassed();
}

[[noreturn]] void headerGoneWithItsMenuOpen()
{
    {
        Window window;
        window.groups().setCreateGroupActive (true, 0, false);

        window.header->showLayerMenu (0);
        require (runMessageLoopUntil (menuOpen), "the menu opens");

        // As when the editor closes with the menu open: the menu then answers a header that is gone.
        window.header.reset();
        require (runMessageLoopUntil ([] { return !menuOpen(); }), "the menu closes with its header");
        pumpMessages (100);
        require (window.groups().isCreateGroupActive(), "nothing acts for a header that is gone");
    }

    checksPassed();
}
} // namespace

class LayerMenuOnScreen : public OnVirtualDisplay
{
};

TEST_F (LayerMenuOnScreen, ADismissedMenuSwitchesItsButtonOffAndEndsANewGroup)
{
    runOnDisplay (dismissedMenu);
}

TEST_F (LayerMenuOnScreen, AHeaderDestroyedWithItsMenuOpenIsNotCalledBack)
{
    runOnDisplay (headerGoneWithItsMenuOpen);
}
