// The browser's pop-ups in a window on a virtual display: the colour picker as a user works it with a real
// pointer (opened, moved in its colour space, ended with CANCEL, OK or a click beside it) and the pack
// menu opened by a right press. Each test starts an X server of its own; the checks run in a child
// process of the test program that connects to it.

#include <memory>

#include <gtest/gtest.h>

#include "browser/QVColourSelectorComponent.h"
#include "browser/QVPackThumbnailBox.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryManager.h"
#include "support/GuiTestSupport.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "kiln/FakePointer.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
const juce::Colour startColour (40, 120, 200);

// The colour row in a real desktop window, with each colour it reports kept in order. The
// processor is declared before the row that uses its manager, so it is also destroyed after it.
struct Window
{
    Window()
    {
        top.setBounds (100, 100, 800, 600);
        top.addAndMakeVisible (row);
        row.setBounds (50, 450, 500, 30);
        // Set before the callback is attached, so the list of heard colours starts empty.
        row.setColour (startColour, false);
        row.onColourChanged = [this] (juce::Colour c) { heard.push_back (c); };
        top.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        top.setVisible (true);
        top.toFront (true);
    }

    // Takes the native window off the display while the row and the processor still exist.
    ~Window() { top.removeFromDesktop(); }

    QVProcessor processor;
    juce::Component top;
    QVColourSelectorComponent row{ processor.getManager(), QVColourPanelTop, "Panel Top" };
    std::vector<juce::Colour> heard;
};

// Messages are pumped between the steps so that the framework sees the pointer arrive before the
// button goes down. It returns only after the release has been taken in, so callers can go on to
// wait for the click's effect.
void clickAt (FakePointer& pointer, juce::Point<int> screen)
{
    pointer.moveTo (screen.x, screen.y);
    pumpMessages (50);
    pointer.pressLeft (true);
    pumpMessages (50);
    require (releaseReaches (pointer, screen), "the framework takes the release in");
}

// Opens the picker with the colour button and drags across its colour space.
QVColourSelectorComponent::QVColourPicker& openAndMove (Window& window, FakePointer& pointer)
{
    clickAt (pointer, window.row.pickerButton.getScreenBounds().getCentre());
    // Existing is not enough: the picker must also be showing before its parts have screen
    // positions to aim at.
    require (
        runMessageLoopUntil (
            [&] { return window.row.getOpenPicker() != nullptr && window.row.getOpenPicker()->isShowing(); }),
        "the colour button opens the picker");
    auto& picker = *window.row.getOpenPicker();
    // Also a precondition for callers: the row has to be back at the start colour before each
    // call.
    require (picker.selector.getCurrentColour() == startColour, "the picker starts at the row's colour");

    // The colour space is the selector's largest part.
    juce::Component* space = nullptr;
    // The selector does not hand out its colour space, so it is found by area; on a tie the
    // earlier child stays.
    for (auto* child : picker.selector.getChildren())
        if (space == nullptr ||
            child->getHeight() * child->getWidth() > space->getHeight() * space->getWidth())
            space = child;

    const auto area = space->getScreenBounds();
    // The list grows over the window's whole life, so only colours added after this count show
    // that this drag was heard.
    const auto heardBefore = window.heard.size();
    pointer.moveTo (area.getX() + area.getWidth() / 4, area.getY() + area.getHeight() / 4);
    pumpMessages (50);
    // The button goes down a quarter of the way in and stays down during the next move, which
    // makes that move a drag. In a space of 300 by 200 it would run from (75, 50) to (100, 100).
    pointer.pressLeft (true);
    const juce::Point<int> to (area.getX() + area.getWidth() / 3, area.getY() + area.getHeight() / 2);
    pointer.moveTo (to.x, to.y);
    pumpMessages (50);
    require (releaseReaches (pointer, to), "the framework takes the release in");
    require (runMessageLoopUntil (
                 [&] { return window.heard.size() > heardBefore && window.row.getColour() != startColour; }),
             "each movement recolours the row and the pack");
    // The reference is good only while the picker is open; callers use it just to find the button
    // that closes it.
    return picker;
}

// Closing finishes through the message loop, so this waits for it instead of looking once.
bool callOutClosed (Window& window)
{
    return runMessageLoopUntil ([&] { return window.row.getOpenCallOut() == nullptr; });
}

// Runs the three endings one after another in the same window, each starting from the colour the
// one before left or a reset. The inner block matters: checksPassed does not return, so the window
// and the pointer must be destroyed before it is called.
[[noreturn]] void pickerAnswers()
{
    {
        FakePointer::letErrorsOfAMissingWindowManagerPass();
        FakePointer pointer;
        require (pointer.isOpen(), "the display's test extension");
        Window window;
        pumpMessages (300); // the server maps the window

        // CANCEL puts the colour back, and says so to the pack.
        auto& picker = openAndMove (window, pointer);
        clickAt (pointer, picker.cancelButton.getScreenBounds().getCentre());
        require (callOutClosed (window), "CANCEL closes the picker");
        require (window.row.getColour() == startColour, "CANCEL restores the colour");
        // The drag has already sent other colours to the pack, so the last one heard must be the
        // start colour again.
        require (window.heard.back() == startColour, "and the pack hears of it");

        // OK keeps the colour picked.
        auto& second = openAndMove (window, pointer);
        // Read after the drag and compared with itself later, since the exact colour depends on
        // the size of the colour space.
        const auto picked = window.row.getColour();
        clickAt (pointer, second.okButton.getScreenBounds().getCentre());
        require (callOutClosed (window), "OK closes the picker");
        require (window.row.getColour() == picked && window.heard.back() == picked, "OK keeps the colour");

        // A click beside the picker closes it and keeps the colour too.
        window.row.setColour (startColour, false);
        // OK left the row at the picked colour, so the reset above is what lets the check at the
        // picker's opening pass again.
        openAndMove (window, pointer);
        const auto moved = window.row.getColour();
        const auto heard = window.heard.size();
        // This is screen point (110, 110), inside the window but far from the row, which starts at
        // (150, 550).
        clickAt (pointer, window.top.getScreenBounds().getTopLeft() + juce::Point<int> (10, 10));
        require (callOutClosed (window), "a click beside the picker closes it");
        // The count must stay the same as well: closing this way neither restores a colour nor
        // reports the current one again.
        require (window.row.getColour() == moved && window.heard.size() == heard, "and changes nothing");
    }

    checksPassed();
}

[[noreturn]] void rightPressOpensThePackMenu()
{
    {
        FakePointer::letErrorsOfAMissingWindowManagerPass();
        QVProcessor processor;
        auto& library = processor.getManager().getLibraryManager();

        // Pack A takes index 0 and pack B index 1, the same numbers the packs are released with.
        for (short i = 0; i < 2; ++i)
        {
            library.createCachedPack (-1)->name = i == 0 ? "A" : "B";
            library.releaseCachedPack (false, i);
        }

        // Nothing is selected beforehand, so a selected index of 0 later can only come from the
        // press.
        library.setSelectedPackIndex (-1);
        require (library.getNumPacks() == 2 && library.getPack (0)->name == "A", "two packs");

        juce::Component top;
        top.setBounds (100, 100, 600, 400);
        // Declared after the window component and the processor, so the grid is destroyed before
        // both.
        QVPackThumbnailBox grid (processor.getManager(), nullptr);
        top.addAndMakeVisible (grid);
        grid.setBounds (0, 0, 600, 300);
        top.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        top.setVisible (true);
        pumpMessages (300);

        // Pack A is the second tile.
        auto& tile = *grid.getTiles()[1];
        // The press goes straight to the tile's handlers, so this test needs no pointer; the
        // display is there for the menu.
        tile.mouseDown (mouseEvent (tile, { 50.0f, 50.0f }, rightButton));
        tile.mouseUp (mouseEvent (tile, { 50.0f, 50.0f }, noButton));
        require (runMessageLoopUntil (
                     [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }),
                 "a right press opens the pack menu");
        // Tile 1 stands for pack 0, so the tile index is one more than the pack index.
        require (library.getBrowsing().getSelectedPackIndex() == 0 && tile.getToggleState(),
                 "on the pack it selects");

        juce::PopupMenu::MenuItemIterator items (grid.getPackMenu());
        juce::StringArray texts;
        while (items.next())
            texts.add (items.getItem().text);
        require (texts.joinIntoString (",") == "Compact samples,Delete",
                 "the menu of a pack without presets");

        // The grid was the only child before the press, so another child now is the menu. A menu
        // with a desktop window of its own would not appear here.
        bool inWindow = false;
        for (auto* child : top.getChildren())
            inWindow = inWindow || child != &grid;
        require (inWindow, "the menu opens inside the window");

        juce::PopupMenu::dismissAllActiveMenus();
        require (runMessageLoopUntil (
                     [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }),
                 "the menu closes");
        // Gives a late menu result time to arrive; without this the next check could pass before a
        // wrongly chosen item had acted.
        pumpMessages (100);
        require (library.getNumPacks() == 2 && library.getBrowsing().getSelectedPackIndex() == 0,
                 "a dismissed menu does nothing");
        top.removeFromDesktop();
    }

    checksPassed();
}
} // namespace

class PackMenuOnScreen : public OnVirtualDisplay
{
};

TEST_F (PackMenuOnScreen, ARightPressSelectsThePackAndOpensItsMenu)
{
    // The function never returns, so the outcome reaches this test through the end of the child
    // process.
    runOnDisplay (rightPressOpensThePackMenu);
}

class ColourPickerOnScreen : public OnVirtualDisplay
{
};

TEST_F (ColourPickerOnScreen, CancelRevertsWhileOkAndAClickBesideKeepTheColour)
{
    runOnDisplay (pickerAnswers);
}
