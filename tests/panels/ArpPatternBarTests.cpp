// The arp page's pattern bar and save panel: the shown name, the name filter (whatever the process's
// locale), saving with its refusals and their message, the clicks the panel lets through, and the
// patterns pop-up's buttons.

#include <clocale>

#include <gtest/gtest.h>

#include "controls/QVFileNameFilter.h"
#include "core/QVPopupController.h"
#include "panels/PanelFixture.h"
#include "panels/QVArpPanel.h"

using namespace tessellon::test;

namespace
{
// Drives the arp page through its buttons and editors and reads the result back from the patterns
// manager, the pop-up list and the button texts. The constructor switches the editor to the
// arpeggiator page before a test body runs. A save goes the way a user takes: show the panel, fill
// in the name, click Save.
struct ArpPatternBar : ::testing::Test, PanelFixture
{
    ArpPatternBar() { editorState().setPanel (QVEditorPanelArpeggiator); }

    QVArpPanel& page() { return editor->getArpPanel(); }
    QVArpPatternController& bar() { return page().getPatternBar(); }
    QVSaveArpPatternPanel& panel() { return page().getSavePanel(); }
    QVArpsManager& arps() { return manager().getArpsManager(); }

    // Counts the failed-save messages in the list whichever save raised them, so a caller has to
    // compare the counts before and after its own save.
    int failedSaveMessages()
    {
        int count = 0;
        for (const auto& popup : manager().getPopupController().getPopups())
            count += popup->type == QVPopupType::savePatternFailed ? 1 : 0;
        return count;
    }

    // The panel has to be shown before the name is set, because showing it fills the editor with
    // the loaded pattern's name and would overwrite the text. Passing false leaves out the
    // text-change notification.
    void saveAs (const juce::String& name)
    {
        arps().setShowSaveArpPanel (true);
        panel().getNameEditor().setText (name, false);
        click (panel().getSaveButton());
    }
};
} // namespace

TEST_F (ArpPatternBar, LongNamesAreCutAfterTwentyEightCharacters)
{
    const juce::String twentyNine ("abcdefghijklmnopqrstuvwxyzABC");
    ASSERT_EQ (twentyNine.length(), 29);

    EXPECT_EQ (QVArpPatternController::nameText ({}), "Pattern: Untitled");
    EXPECT_EQ (QVArpPatternController::nameText (twentyNine), twentyNine);
    // Twenty-nine characters still fit whole. At thirty the first 28 are kept and two dots added,
    // so the cut text is again thirty characters long.
    EXPECT_EQ (QVArpPatternController::nameText (twentyNine + "D"), twentyNine.substring (0, 28) + "..");
    EXPECT_EQ (bar().getNameButton().getButtonText(), "Pattern: Untitled");
}

TEST_F (ArpPatternBar, TheNameFilterKeepsLettersOfEveryScriptInAnyLocale)
{
    // The process runs in the "C" locale, where the wide-character tests know no letter beyond ASCII.
    const auto* previous = std::setlocale (LC_ALL, nullptr);
    // Copied at once, since the pointer from setlocale may go stale with the next call that
    // changes the locale.
    const std::string saved (previous != nullptr ? previous : "C");
    std::setlocale (LC_ALL, "C");

    QVFileNameFilter filter;
    juce::TextEditor editor;

    struct Case
    {
        const char* typed;
        const char* kept;
    };
    // Spaces, hyphens, underscores and brackets stay, while the exclamation mark, both slashes,
    // the dot and the colon are dropped without a replacement. The hex escapes are UTF-8 bytes, so
    // both sides go through fromUTF8 before they are compared.
    for (const auto& c : { Case{ "Bass Line-2_(b)", "Bass Line-2_(b)" },
                           Case{ "Caf\xc3\xa9 \xc3\x9f", "Caf\xc3\xa9 \xc3\x9f" }, Case{ "Go!/Up", "GoUp" },
                           Case{ "a.b\\c:d", "abcd" }, Case{ "\xce\xbb\xce\xb1", "\xce\xbb\xce\xb1" } })
        EXPECT_EQ (filter.filterNewText (editor, juce::String::fromUTF8 (c.typed)),
                   juce::String::fromUTF8 (c.kept))
            << c.typed;

    std::setlocale (LC_ALL, saved.c_str());
}

TEST_F (ArpPatternBar, ARefusedSaveKeepsThePanelOpenAndSaysSo)
{
    const juce::String factory (QVArpsManager::getFactoryPatternNames()[0]);

    struct Case
    {
        juce::String name;
        bool saved;
    };

    // The second My Riff runs when the pattern of the first is already there: saving over one's
    // own pattern is allowed, while a factory name and an empty one are refused.
    for (const auto& c :
         { Case{ factory, false }, Case{ "", false }, Case{ "My Riff", true }, Case{ "My Riff", true } })
    {
        const auto messages = failedSaveMessages();
        saveAs (c.name);

        EXPECT_EQ (panel().isVisible(), !c.saved) << c.name;
        EXPECT_EQ (failedSaveMessages(), messages + (c.saved ? 0 : 1)) << c.name;
        if (!c.saved)
        {
            EXPECT_EQ (panel().getNameEditor().getText(), c.name);
            EXPECT_TRUE (manager().getPopupController().getNewestPopup()->message.contains (c.name));
        }
        else
        {
            EXPECT_EQ (bar().getNameButton().getButtonText(), c.name);
        }
    }

    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (arps().getPatternsFolder().getChildFile ("My Riff.tlpat").existsAsFile());
}

TEST_F (ArpPatternBar, ThePanelShowsTheLoadedNameWholeAndTheDiceAPhrase)
{
    ASSERT_TRUE (arps().savePattern ("Riff #1!"));
    arps().setShowSaveArpPanel (true);
    // The manager takes a name with characters the typing filter would strip, such as the
    // exclamation mark, and the panel shows it unfiltered.
    EXPECT_EQ (panel().getNameEditor().getText(), "Riff #1!");

    click (panel().getDiceButton());
    EXPECT_TRUE (panel().getNameEditor().getText().isNotEmpty());
    EXPECT_NE (panel().getNameEditor().getText(), "Riff #1!");

    click (panel().getCloseButton());
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (bar().getSaveButton().getToggleState());
}

TEST_F (ArpPatternBar, OutsideItsBoxTheOpenPanelLetsClicksThrough)
{
    arps().setShowSaveArpPanel (true);
    const auto box = panel().getBoxBounds();

    EXPECT_TRUE (panel().hitTest (box.getCentreX(), box.getY() + 2));
    EXPECT_FALSE (panel().hitTest (box.getCentreX(), box.getBottom() - 2)) << "the undrawn foot of the box";
    EXPECT_FALSE (panel().hitTest (box.getX() - 2, box.getCentreY()));

    // A point on the lowest row, beside the box, reaches the row.
    auto& row = page().getRow (3);
    const auto point = juce::Point<int> (row.getX() + row.getWidth() / 10, row.getBounds().getCentreY());
    ASSERT_FALSE (box.contains (point));
    auto* hit = page().getComponentAt (point);
    ASSERT_NE (hit, nullptr);
    // getComponentAt returns the deepest component at the point, so a control inside the row
    // counts as well as the row itself.
    EXPECT_TRUE (hit == &row || row.isParentOf (hit));
}

TEST_F (ArpPatternBar, TheNameAndMenuButtonsOpenThePatternsListTogether)
{
    click (bar().getNameButton());
    EXPECT_TRUE (arps().isShowingPatternsPopup());
    EXPECT_TRUE (bar().getPatternsButton().getToggleState());

    arps().setShowPatternsPopup (false, nullptr);
    // Closing the list through the manager, not by a click, has to release both buttons.
    EXPECT_FALSE (bar().getNameButton().getToggleState());
    EXPECT_FALSE (bar().getPatternsButton().getToggleState());

    click (bar().getPatternsButton());
    EXPECT_TRUE (bar().getNameButton().getToggleState());
    arps().setShowPatternsPopup (false, nullptr);

    // The arrows load the first and the last pattern.
    click (bar().getNextButton());
    const auto first = arps().getLoadedPattern (0);
    EXPECT_TRUE (first.isNotEmpty());
    EXPECT_EQ (bar().getNameButton().getButtonText(), QVArpPatternController::nameText (first));
    EXPECT_EQ (undoSteps(), 0);
}
