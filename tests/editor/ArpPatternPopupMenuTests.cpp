/*
 * Drives the pattern pop-up through its manager and through direct calls to its mouse and click
 * handlers, then checks its layout, its rows and what it reports. The fixture seeds the patterns
 * folder, lays out the window and starts counting loads; each test then opens the pop-up through
 * the manager, which places it under an anchor component. Effects are read back from the manager,
 * the files on disk and the live row list. A deletion finishes on the message loop, so the test
 * for it has to pump that loop.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/QVProcessor.h"
#include "editor/QVArpPatternPopupMenu.h"
#include "performance/QVArpsManager.h"
#include "support/EditorFixture.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
struct LoadCounter : QVArpsManager::Listener
{
    void loadedPatternChanged() override { ++loads; }
    int loads = 0;
};

// Whatever lies under the pop-up in the window, counting the presses that reach it.
struct Beneath : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// The pop-up over a window of 1024 x 768, opening below a pattern bar at (300, 100, 400, 40), with the
// built-in patterns and two of the user's.
struct PatternPopup : ::testing::Test
{
    PatternPopup()
    {
        // The folder is on disk and outlives a run that was cut short; leftovers would add rows
        // and break the count of built-in patterns plus two.
        arps().getPatternsFolder().deleteRecursively();
        EXPECT_TRUE (arps().savePattern ("Mine A"));
        EXPECT_TRUE (arps().savePattern ("Mine B"));
        arps().loadPattern (QVArpsManager::getFactoryPatternNames()[0]);

        host.setVisible (true);
        host.addAndMakeVisible (beneath);
        beneath.setBounds (host.getLocalBounds());
        host.addAndMakeVisible (anchor);
        anchor.setBounds (300, 100, 400, 40);
        host.addChildComponent (popup);
        popup.setBounds (host.getLocalBounds());
        arps().listeners.add (&counter);
    }

    ~PatternPopup() override
    {
        // The counter is destroyed before the processor, so it has to leave the list here or the
        // manager would be left with a dangling pointer.
        arps().listeners.remove (&counter);
        arps().getPatternsFolder().deleteRecursively();
    }

    QVArpsManager& arps() { return processor.getManager().getArpsManager(); }
    const auto& rows() { return popup.getList().getRows(); }
    const auto& deleteButtons() { return popup.getList().getDeleteButtons(); }

    // Compares the button text exactly; -1 means no such row, which the deletion test uses to
    // prove that a row is gone.
    int rowOf (const juce::String& name)
    {
        for (size_t i = 0; i < rows().size(); ++i)
            if (rows()[i]->getButtonText() == name)
                return (int)i;
        return -1;
    }

    // The order matters: the host and the pop-up are built from the processor, and destruction in
    // reverse order takes them down before it.
    QVProcessor processor;
    EditorFixture host{ processor };
    Beneath beneath;
    juce::Component anchor;
    QVArpPatternPopupMenu popup{ processor.getManager() };
    LoadCounter counter;
};
} // namespace

TEST_F (PatternPopup, OpensBelowItsBarWithADeleteButtonOnEachUserPattern)
{
    arps().setShowPatternsPopup (true, &anchor);
    ASSERT_TRUE (popup.isVisible());

    // The panel starts 3.84 px (0.5 % of 768) below the anchor's bottom edge at 140 and ends at
    // 143.84 + 439.84 = 583.68, 76 % of the window's height. Its children sit on whole pixels: the
    // buttons cover 144 to 169 and 559 to 584, and the viewport from 170 to 558 leaves one pixel
    // free at each end.
    const auto panel = popup.getPanelBounds();
    EXPECT_FLOAT_EQ (panel.getX(), 300.0f);
    EXPECT_FLOAT_EQ (panel.getY(), 143.84f);
    EXPECT_FLOAT_EQ (panel.getWidth(), 400.0f);
    EXPECT_NEAR (panel.getHeight(), 439.84f, 1e-4f);
    EXPECT_EQ (popup.getUpButton().getBounds(), juce::Rectangle<int> (300, 144, 400, 25));
    EXPECT_EQ (popup.getDownButton().getBounds(), juce::Rectangle<int> (300, 559, 400, 25));
    EXPECT_EQ (popup.getViewport().getBounds(), juce::Rectangle<int> (300, 170, 400, 388));

    ASSERT_EQ (rows().size(), (size_t)QVArpsManager::numFactoryPatterns + 2);
    EXPECT_EQ (popup.getSelectedRow(), 0);
    EXPECT_TRUE (rows()[0]->getToggleState());

    for (size_t i = 0; i < rows().size(); ++i)
    {
        const auto user = rows()[i]->getButtonText().startsWith ("Mine");
        EXPECT_EQ (deleteButtons()[i]->isVisible(), user) << rows()[i]->getButtonText();
        EXPECT_EQ (rows()[i]->getHeight(), 34);
        EXPECT_EQ (deleteButtons()[i]->getBounds(),
                   rows()[i]->getBounds().withTrimmedLeft (rows()[i]->getWidth() - 51));
    }
}

TEST_F (PatternPopup, ADeleteButtonRemovesThePatternAndItsRowAndThePopupStaysOpen)
{
    arps().setShowPatternsPopup (true, &anchor);
    const auto file =
        arps().getPatternsFolder().getChildFile (juce::String ("Mine A") + QVArpsManager::patternExtension);
    ASSERT_TRUE (file.existsAsFile());
    // A copy of the count, because rows() refers to the live list, which shrinks once the removal
    // has run.
    const auto before = rows().size();

    // The click's own button and action live through the click: the removal comes after it.
    auto& remove = *deleteButtons()[(size_t)rowOf ("Mine A")];
    remove.onClick();
    EXPECT_EQ (rows().size(), before);
    EXPECT_TRUE (file.existsAsFile());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rows().size() == before - 1; }));

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (rowOf ("Mine A"), -1);
    EXPECT_NE (rowOf ("Mine B"), -1);
    EXPECT_TRUE (popup.isVisible());
    EXPECT_TRUE (arps().isShowingPatternsPopup());
}

TEST_F (PatternPopup, PressingARowLoadsItOnceAndCloses)
{
    arps().setShowPatternsPopup (true, &anchor);
    counter.loads = 0;

    // Row 0 is on: the radio group also reports a click to it as it goes off.
    auto& row = *rows()[3];
    const auto name = row.getButtonText();
    row.mouseDown (mouseEvent (row, { 10.0f, 10.0f }));

    EXPECT_EQ (arps().getLoadedPattern (0), name);
    EXPECT_EQ (counter.loads, 1);
    EXPECT_FALSE (arps().isShowingPatternsPopup());
    EXPECT_FALSE (popup.isVisible());
}

TEST_F (PatternPopup, APressOnThePanelKeepsItOpenAndAnyOtherIsSwallowedAndCloses)
{
    arps().setShowPatternsPopup (true, &anchor);
    popup.toFront (false);

    // Only the fractional top of 143.84 puts y = 143.9 inside the panel; against a top rounded to
    // 144, like the up button's, this press would count as outside and close the pop-up.
    popup.mouseDown (mouseEvent (popup, { 310.0f, 143.9f }));
    EXPECT_TRUE (arps().isShowingPatternsPopup());

    const juce::Point<int> outside (100, 700);
    // The call to mouseDown below skips hit testing, so this check is the one that shows which
    // component a real press would reach.
    EXPECT_EQ (host.getComponentAt (outside), &popup) << "the control beneath never sees the press";
    popup.mouseDown (mouseEvent (popup, outside.toFloat()));
    EXPECT_FALSE (arps().isShowingPatternsPopup());
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (beneath.presses, 0);
}

TEST_F (PatternPopup, AnAnchorBelowThreeQuartersLeavesAnEmptyPanel)
{
    anchor.setBounds (300, 600, 400, 40);
    arps().setShowPatternsPopup (true, &anchor);

    // The anchor's bottom is at 640, and 640 + 3.84 = 643.84 lies past the panel's end at 583.68.
    // The top is held at that end, so the height is 0 instead of -60.16.
    const auto panel = popup.getPanelBounds();
    EXPECT_FLOAT_EQ (panel.getY(), 583.68f);
    EXPECT_FLOAT_EQ (panel.getHeight(), 0.0f);
    EXPECT_EQ (popup.getViewport().getHeight(), 0);
    EXPECT_EQ (popup.getUpButton().getHeight(), 0);
    EXPECT_EQ (popup.getDownButton().getHeight(), 0);
}
