// The library page in a window on a virtual display: opening the save panel puts the keyboard in its name
// field with the name selected, so typing replaces it. Each test starts an X server of its own; the checks
// run in a child process of the test program that connects to it.

#include <gtest/gtest.h>

#include "browser/QVLibraryPanel.h"
#include "browser/QVTagSelectorPanel.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "kiln/FakePointer.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
[[noreturn]] void savePanelTakesTheKeyboard()
{
    {
        FakePointer::letErrorsOfAMissingWindowManagerPass();
        QVProcessor processor;
        auto& manager = processor.getManager();
        auto& library = manager.getLibraryManager();

        juce::XmlElement root (QVLibraryManager::presetRootTag);
        manager.saveState (&root, QVManager::presetMode);
        const auto file = *library.getIndex().getPresetFile ("UMorning Pad");
        require (file.getParentDirectory().createDirectory() && root.writeTo (file), "a user preset");
        library.loadContent();
        library.loadPreset ("UMorning Pad");
        require (library.getBrowsing().getLoadedPreset() == "UMorning Pad", "the preset loads");

        QVTagSelectorPanel selector;
        QVLibraryPanel page (manager, &selector);
        page.setBounds (50, 50, 1024, 768);
        page.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        page.setVisible (true);
        page.toFront (true);
        pumpMessages (300); // the server maps the window
        page.refresh();

        // A pack being made is dropped for the save panel.
        page.createPack();
        require (page.packBox->isEditingNewPack(), "a new pack is being made");

        page.showSavePresetPanel (true);
        auto& name = *page.getSavePresetPanel().nameEditor;
        require (!page.packBox->isEditing() && !page.packBox->isVisible(), "the pack edit ended");
        require (runMessageLoopUntil ([&] { return name.hasKeyboardFocus (false); }),
                 "the name field has the keyboard");
        require (name.getText() == "Morning Pad", "filled from the loaded preset");
        require (name.getHighlightedRegion() == juce::Range<int> (0, name.getText().length()),
                 "with all of its text selected");

        page.removeFromDesktop();
    }

    checksPassed();
}
} // namespace

class LibraryPageOnScreen : public OnVirtualDisplay
{
};

TEST_F (LibraryPageOnScreen, TheSavePanelTakesTheKeyboardWithTheNameSelected)
{
    runOnDisplay (savePanelTakesTheKeyboard);
}
