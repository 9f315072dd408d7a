/*
 * Opens the plug-in editor on a real processor and checks what passes between it and the state
 * that outlives it. A test that needs saved values writes them first, because the editor takes its
 * size and clears the extra panel while it is constructed. Later resizes flow back into the same
 * state, where the next editor finds them. No test puts the editor in a window, so painting goes
 * through a snapshot and a button click through the message loop.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "editor/QVEditor.h"
#include "support/TestSupport.h"

namespace
{
// GoogleTest builds a fresh fixture, and so a fresh processor, for each test. The processor must
// outlive the editors made on it; as locals of the test body they are gone before the fixture is.
struct EditorTest : ::testing::Test
{
    QVEditorState& state() { return processor.getManager().getEditorState(); }

    QVProcessor processor;
};
} // namespace

TEST_F (EditorTest, OpensAtTheSavedSizeWithinItsLimits)
{
    state().setSize (800, 600);
    // Constructing the editor has to clear this again: the panel is expected to read as none
    // afterwards.
    state().setExtraPanel (QVExtraPanelSettings);

    auto editor = std::make_unique<QVEditor> (processor);

    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isShowing());
    EXPECT_EQ (state().getExtraPanel(), QVExtraPanelNone);

    // The limits keep 4:3 and 30 % to 95 % of the display height.
    EXPECT_NEAR ((double)editor->getMaxWidth() / editor->getMaxHeight(), QVEditor::aspectRatio, 0.01);
    // At 720 pixels the heights are 216 and 684, exactly 30 to 95; other displays lose fractions
    // to truncation, which the tolerance absorbs.
    EXPECT_NEAR ((double)editor->getMinHeight() / editor->getMaxHeight(), 30.0 / 95.0, 0.01);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), QVEditor::aspectRatio);
}

TEST_F (EditorTest, LimitsFollowTheHeightOfTheDisplay)
{
    // Under "xvfb-run -s '-screen 0 960x720x24'" this is the 720-pixel case: 912 x 684 at most.
    QVEditor editor (processor);
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds());
    const auto h = display != nullptr ? display->userArea.getHeight() : QVEditor::fallbackUserAreaHeight;
    // The width limits derive from the height of the display, not its width, so they stay 4:3 on a
    // wide screen: a height of 720 gives 960.
    const auto w = (float)(h * QVEditor::aspectRatio);

    // The casts spell out the float product and the double division, since other rounding could
    // shift the final truncation by a pixel. A height of 720 gives 684 here and 216 as the
    // minimum.
    EXPECT_EQ (editor.getMaxHeight(), (int)((double)((float)h * 95.0f) / 100.0));
    EXPECT_EQ (editor.getMaxWidth(), (int)((double)(w * 95.0f) / 100.0));
    EXPECT_EQ (editor.getMinHeight(), (int)((double)((float)h * 30.0f) / 100.0));
    EXPECT_EQ (editor.getMinWidth(), (int)((double)(w * 30.0f) / 100.0));
    // With nothing saved the editor opens at 1024 x 768, unless a small display cuts it to the
    // maximum.
    EXPECT_EQ (editor.getWidth(), std::min (1024, editor.getMaxWidth()));
    EXPECT_EQ (editor.getHeight(), std::min (768, editor.getMaxHeight()));
}

TEST_F (EditorTest, ASavedSizeOutsideTheLimitsIsHeldInside)
{
    for (const auto& [w, h] : { std::pair (0, 0), std::pair (-5, 300), std::pair (100000, 100000) })
    {
        // Set again in each round, because the editor of the round before has written its own size
        // into this state.
        state().setSize (w, h);
        QVEditor editor (processor);

        EXPECT_GE (editor.getWidth(), editor.getMinWidth());
        EXPECT_LE (editor.getWidth(), editor.getMaxWidth());
        EXPECT_GE (editor.getHeight(), editor.getMinHeight());
        EXPECT_LE (editor.getHeight(), editor.getMaxHeight());
    }
}

TEST_F (EditorTest, EveryResizeIsRememberedAndTheEditorLeavesItsListenerLists)
{
    {
        QVEditor editor (processor);
        EXPECT_TRUE (processor.getManager().getListeners().contains (&editor));

        // 900 x 675 is 4:3 and fits below the 912 x 684 of a 720-pixel display, so the limits
        // leave it as it is.
        editor.setSize (900, 675);
        EXPECT_EQ (state().getWidth(), 900);
        EXPECT_EQ (state().getHeight(), 675);

        // The state outlives the editor; a new editor comes back at the last size.
        QVEditor second (processor);
        EXPECT_EQ (second.getWidth(), 900);
    }

    // Read after the block, when both editors are destroyed and must have taken themselves off the
    // list.
    EXPECT_EQ (processor.getManager().getListeners().size(), 0);
}

TEST_F (EditorTest, PaintsIntoAnImageWithoutAWindow)
{
    QVEditor editor (processor);
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    // The margin round the pages is the frame, drawn opaque (the default cover without a pack).
    for (const auto& at : { juce::Point<int> (1, 1), juce::Point<int> (1022, 400), juce::Point<int> (500, 766) })
    {
        EXPECT_EQ (image.getPixelAt (at.x, at.y).getAlpha(), 255);
        // An opaque image merely cleared to black would pass the alpha check alone.
        EXPECT_NE (image.getPixelAt (at.x, at.y), juce::Colours::black);
    }
}

TEST_F (EditorTest, EditorsDrawInTheirOwnLookAndShareOneTooltipWindow)
{
    // A second processor shows that the tooltip window is shared across plug-in instances, not
    // just between editors of one.
    QVProcessor other;
    auto first = std::make_unique<QVEditor> (processor);
    auto second = std::make_unique<QVEditor> (other);

    // In a plug-in the look is the editor's own; the host's process default stays as it was.
    EXPECT_EQ (&first->getLookAndFeel(), &first->getDefaultLookAndFeel());
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->getDefaultLookAndFeel());
    EXPECT_TRUE (first->getPopupMenuLookAndFeel().measureItemWidth);

    EXPECT_EQ (&first->getTooltipWindow(), &second->getTooltipWindow());
    // A SafePointer turns null when its component is deleted, so it can watch the window past the
    // editors. The window has to survive the first editor and go with the last.
    const juce::Component::SafePointer<juce::Component> window (&first->getTooltipWindow());
    first.reset();
    EXPECT_NE (window, nullptr);
    second.reset();
    EXPECT_EQ (window, nullptr);
}

TEST_F (EditorTest, APopupRaisedWhileNoEditorIsOpenShowsOverTheWholeNextEditor)
{
    auto& popups = processor.getManager().getPopupController();
    // No editor is open, so the controller holds the message until the next editor's overlay takes
    // it up.
    popups.addPopupMessage (QVPopupType::newerVersion, {}, {}, nullptr);

    QVEditor editor (processor);
    auto& overlay = editor.getPopupOverlay();

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), editor.getLocalBounds());
    ASSERT_EQ (overlay.getNumViews(), 1);

    // triggerClick only posts the click, so the answer arrives while the message loop runs.
    overlay.getNewestView()->getButton (QVPopupController::resultOk)->triggerClick();
    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return !overlay.isVisible(); }));
    EXPECT_TRUE (popups.getPopups().empty());
}
