// The colour rows of the pack editor: typed colours, Reset, the picker's start and a row that goes while
// its picker is open. The picker's buttons and outside clicks are checked on a display
// (ColourPickerOnScreenTests.cpp).

#include "BrowserTestFixture.h"
#include "browser/QVColourSelectorComponent.h"
#include "library/QVPackEditing.h"

using namespace tessellon::test;

namespace
{
// Builds one colour row inside an 800 by 600 parent and drives it through its hex field, Reset
// button and picker button. Colours the row reports go through onColourChanged into heard as hex
// text, so a test can compare what the row shows with what it told its owner. The typing and focus
// helpers act on whichever row is held at the moment, and makeRow can swap that row in mid-test.
// The picker tests also read and write the library's pack editing state, whose destination decides
// which row a close applies to.
struct ColourRow : BrowserTest
{
    ColourRow()
    {
        parent.setSize (800, 600);
        makeRow (QVColourPanelTop);
    }

    ~ColourRow() override
    {
        // The row goes while heard and parent still exist, because its callback writes to heard.
        // Losing the row also dismisses an open picker, which then needs the message loop to
        // finish closing, hence the wait for a modal count of 0.
        row.reset();
        // No call-out may stay modal into the next test.
        EXPECT_TRUE (runMessageLoopUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    }

    // Replaces the held row. What heard has collected stays, so a test that swaps rows clears it
    // before checking the new one.
    void makeRow (std::uint8_t destination)
    {
        row = std::make_unique<QVColourSelectorComponent> (manager(), destination, "Panel Top");
        parent.addAndMakeVisible (*row);
        row->setBounds (20, 300, 400, 30);
        row->onColourChanged = [this] (juce::Colour c)
        { heard.add (QVColourSelectorComponent::getHexText (c)); };
    }

    // Types into the hex field as a user does: the text goes in through the field's restrictions.
    void type (const juce::String& text)
    {
        // With everything selected the insertion replaces the old digits; without this it would be
        // added to a field that may already be full.
        row->hexEditor.selectAll();
        row->hexEditor.insertTextAtCaret (text);
    }

    void key (int keyCode)
    {
        // The key goes straight to the editor, so no keyboard focus or window is needed. The pump
        // lets posted work arrive before the caller checks.
        row->hexEditor.keyPressed (juce::KeyPress (keyCode));
        pumpMessages();
    }

    void loseFocus()
    {
        row->hexEditor.focusLost (juce::Component::focusChangedByMouseClick);
        pumpMessages();
    }

    juce::Component parent;
    std::unique_ptr<QVColourSelectorComponent> row;
    juce::StringArray heard;
};
} // namespace

TEST_F (ColourRow, AColourIsTypedAsSixHexDigitsAndTakenOnReturn)
{
    struct Case
    {
        const char* typed;
        std::function<void (ColourRow&)> finish;
        const char* textAfter;
        juce::Colour colourAfter;
    };

    const auto start = juce::Colour (0x10, 0x20, 0x30);
    const auto returnKey = [] (ColourRow& t) { t.key (juce::KeyPress::returnKey); };
    const auto escapeKey = [] (ColourRow& t) { t.key (juce::KeyPress::escapeKey); };
    const auto focusLoss = [] (ColourRow& t) { t.loseFocus(); };

    // Return takes six digits: "abcdef" becomes 171, 205, 239. Five digits change no colour;
    // Return leaves them standing, while losing focus puts 102030 back. Six digits followed by a
    // focus loss stay in the field without being taken. In the last case the letters z, g, x and y
    // are refused and the field stops at six, so 12345678 ends as 123456.
    for (const auto& c :
         { Case{ "ABCDEF", returnKey, "abcdef", juce::Colour (171, 205, 239) },
           Case{ "abcde", returnKey, "abcde", start }, Case{ "abcde", focusLoss, "102030", start },
           Case{ "abcdef", focusLoss, "abcdef", start }, Case{ "abcdef", escapeKey, "102030", start },
           Case{ "zz12g3xyz45678", returnKey, "123456", juce::Colour (0x12, 0x34, 0x56) } })
    {
        SCOPED_TRACE (c.typed);
        // Puts colour and text back to 102030, so no case depends on the one before it.
        row->setColour (start, false);
        heard.clear();

        type (c.typed);
        c.finish (*this);

        EXPECT_EQ (row->hexEditor.getText(), c.textAfter);
        EXPECT_EQ (row->getColour(), c.colourAfter);
        EXPECT_EQ (heard, c.colourAfter == start ? juce::StringArray() : juce::StringArray (c.textAfter))
            << "the pack hears of a colour only when it changes";
    }
}

TEST_F (ColourRow, ResetGivesEachDestinationItsBuiltInColour)
{
    const char* defaults[] = { "ff6370", "ffb46b", "70cf97", "6561fc", "434153", "32313e", "25252f" };

    // The table is indexed by destination. Black is none of its colours, so Reset has a real
    // change to report for each one.
    for (std::uint8_t destination = 0; destination < numColourDestinations; ++destination)
    {
        makeRow (destination);
        row->setColour (juce::Colours::black, false);
        heard.clear();
        click (row->resetButton);
        EXPECT_EQ (heard, juce::StringArray (defaults[destination])) << (int)destination;
        EXPECT_EQ (row->hexEditor.getText(), defaults[destination]);
    }

    // The table ends at index 6, so 7 names no destination and Reset must leave black in place
    // without reporting it.
    makeRow (7);
    row->setColour (juce::Colours::black, false);
    heard.clear();
    click (row->resetButton);
    EXPECT_EQ (row->getColour(), juce::Colours::black) << "no destination, no default";
    EXPECT_TRUE (heard.isEmpty());
}

TEST_F (ColourRow, ThePickerStartsAtTheRowsColourInsideTheWindow)
{
    const auto colour = juce::Colour (12, 200, 99);
    // The cached pack and the row get the same colour, so the picker's start and the colour kept
    // for a cancel can be checked against one value. The release at the end pairs with this call.
    library().createCachedPack (-1)->colours[QVColourPanelTop] = colour;
    row->setColour (colour, false);
    click (row->pickerButton);

    auto* colourPicker = row->getOpenPicker();
    ASSERT_NE (colourPicker, nullptr);
    EXPECT_EQ (colourPicker->selector.getCurrentColour(), colour);
    EXPECT_EQ (row->getOpenCallOut()->getParentComponent(), &parent)
        << "not a window of its own on the desktop";
    EXPECT_EQ (colourPicker->getWidth(), 180);
    EXPECT_EQ (colourPicker->getHeight(), 240);

    // The library keeps what a CANCEL goes back to.
    EXPECT_EQ (library().getPackEditing().colourPickerDestination, QVColourPanelTop);
    EXPECT_EQ (library().getPackEditing().colourPickerOriginalColour, colour);

    // A ColourSelector announces changes by posted message, so an unwanted report would show up
    // only after the loop has run.
    pumpMessages (50);
    EXPECT_TRUE (heard.isEmpty()) << "opening the picker changes nothing";
    library().releaseCachedPack (true, -1);
}

TEST_F (ColourRow, ARowThatGoesWhileItsPickerIsOpenClosesItAndHearsNothingMore)
{
    click (row->pickerButton);
    // The safe pointer turns null when the call-out is deleted, which lets the test watch it die
    // without owning it.
    const juce::Component::SafePointer<juce::CallOutBox> callOut (row->getOpenCallOut());
    auto* colourPicker = row->getOpenPicker();
    ASSERT_NE (colourPicker, nullptr);

    row.reset();
    ASSERT_NE (callOut, nullptr) << "dismissed from the message loop";
    // The call-out outlives the row for a few messages, so by now it must not depend on a
    // look-and-feel that could go with the row.
    EXPECT_EQ (&callOut->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    // A movement after the row went reaches nobody (AddressSanitizer watches).
    colourPicker->selector.setCurrentColour (juce::Colours::red, juce::sendNotification);
    EXPECT_TRUE (runMessageLoopUntil ([&callOut] { return callOut == nullptr; }));
    EXPECT_TRUE (heard.isEmpty());
}

TEST_F (ColourRow, APickerClosedForAnotherRowLeavesThisOneAlone)
{
    row->setColour (juce::Colours::blue, false);
    click (row->pickerButton);
    ASSERT_NE (row->getOpenPicker(), nullptr);

    // The row compares the library's destination with its own. With another destination set, the
    // close leaves its call-out and its blue alone; with Panel Top set again, the same call closes
    // it.
    library().getPackEditing().colourPickerDestination = QVColourLayer0;
    library().closeColourPicker (true);
    pumpMessages();
    EXPECT_NE (row->getOpenCallOut(), nullptr);
    EXPECT_EQ (row->getColour(), juce::Colours::blue);
    EXPECT_TRUE (heard.isEmpty());

    library().getPackEditing().colourPickerDestination = QVColourPanelTop;
    library().closeColourPicker (false);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return row->getOpenCallOut() == nullptr; }));
}

TEST (ColourPalette, HoldsFiveChipColoursAndNothingBeyond)
{
    EXPECT_EQ (colourPalette[0], juce::Colour (161, 77, 255));
    EXPECT_EQ (colourPalette[4], juce::Colour (112, 207, 151));
    // Indexes 5 and -1 lie just outside the range 0 to 4. Both give the default Colour, which is
    // transparent black, so an index that is off draws nothing visible.
    EXPECT_EQ (colourPalette[5], juce::Colour());
    EXPECT_EQ (colourPalette[-1], juce::Colour());
    EXPECT_EQ (colourPalette[5].getAlpha(), 0);
}
