// The MODULATION page: the engine shown follows the state's selection (engine 1 after any state
// replacement), one undo step per edit and none for arrows, notices of other engines ignored, sync and
// the sequence-only controls.

#include <gtest/gtest.h>

#include "core/QVProgramMode.h"
#include "modulation/QVModulationManager.h"
#include "panels/PanelFixture.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
// Puts the modulation page of PanelFixture's editor in front, then drives it from both sides:
// clicks on the page are checked in the engine, and changes to the engine are checked on the page.
// engine() goes through state() on each call, so it stays right after an undo has replaced the
// state.
struct ModulationPage : ::testing::Test, PanelFixture
{
    ModulationPage() { editorState().setPanel (QVEditorPanelModulation); }

    QVModulationPanel& page() { return modulation(); }
    QVModulationEngine& engine (int index) { return state().getModulationEngine (index); }

    // Arrow clicks change the value asynchronously.
    void flush() { pumpMessages (30); }
};
} // namespace

TEST_F (ModulationPage, AnEngineChosenAndEditedComesBackAsEngineOneAfterUndo)
{
    click (page().getEngineButton (2));
    ASSERT_EQ (state().selectedModulationEngine, 2);
    EXPECT_TRUE (page().getEngineButton (2).getToggleState());
    EXPECT_EQ (undoSteps(), 0) << "choosing an engine is not an edit";

    click (page().getShapeSelector().getButton (3));
    EXPECT_EQ (engine (2).getSelectedShapeType(), QVModulationShapeTypes::saw);
    // The edit goes to the chosen engine alone; engine 0 keeps the sine it started with.
    EXPECT_EQ (engine (0).getSelectedShapeType(), QVModulationShapeTypes::sine);
    EXPECT_EQ (undoSteps(), 1);

    history().undo();

    // The selection is not part of what undo restores: the replacing state starts at engine 0, and
    // the page has to follow it.
    EXPECT_EQ (state().selectedModulationEngine, 0);
    // Compares addresses: the page must be bound to the state now current, not to the one it
    // showed before the undo.
    EXPECT_EQ (page().getBoundState(), &state());
    EXPECT_TRUE (page().getEngineButton (0).getToggleState());
    EXPECT_FALSE (page().getEngineButton (2).getToggleState());
    EXPECT_EQ (state().getModulationEngine (2).getSelectedShapeType(), QVModulationShapeTypes::sine);
    EXPECT_TRUE (page().getShapeSelector().getButton (0).getToggleState());
}

TEST_F (ModulationPage, EngineButtonsRebindFromInsideTheirOwnClick)
{
    // The click binds the page again while the button's handler runs; under ASan a replaced handler
    // would be a use after free.
    for (int round = 0; round < 3; ++round)
        for (int i : { 3, 1, 1, 0, 2 })
        {
            // The order includes 1 twice running, so choosing the engine already shown is covered
            // as well as changing to another.
            click (page().getEngineButton (i));
            EXPECT_EQ (state().selectedModulationEngine, i);
        }

    // The loop ended on engine 2, so this is the engine shown and the click below chooses it
    // again. The slider takes the rate although a new engine is synced and the slider is therefore
    // hidden.
    engine (2).setFrequency (7.5f);
    click (page().getEngineButton (2));
    EXPECT_DOUBLE_EQ (page().getRateSlider().getValue(), 7.5);
}

TEST_F (ModulationPage, EachEditIsOneUndoStepAndArrowsPushNothing)
{
    // The sequence shape enables STEPS and infinity, and sync off brings in the rate slider and
    // enables RETRIGGER; without these two lines some edits below would act on disabled or hidden
    // controls.
    engine (0).setSelectedShapeType (QVModulationShapeTypes::sequence);
    engine (0).setSyncActive (false);

    struct Edit
    {
        const char* name;
        std::function<void()> perform;
        std::function<bool()> done;
        // How many undo steps the edit must add: 1 for a click or a whole drag, 0 for an arrow.
        int pushes;
    };

    // The edits run in this order on one engine and build on each other, so RESET ALL and CLEAR
    // ALL come last. The lambdas call engine (0) when they run, not when the table is made. Where
    // done simply returns true, the undo count is the whole check.
    const Edit edits[] = {
        { "PING-PONG after LOOP", [&] { click (page().getMotionSelector().getButton (1)); },
          [&] { return engine (0).getMotion() == QVModulationMotion::pingPong; }, 1 },
        { "the shape already on", [&] { click (page().getShapeSelector().getButton (5)); },
          [&] { return engine (0).getSelectedShapeType() == QVModulationShapeTypes::sequence; }, 1 },
        { "RETRIGGER", [&] { click (page().getRetriggerButton()); },
          [&] { return engine (0).isRetriggerActive(); }, 1 },
        { "BYPASS", [&] { click (page().getBypassButton()); }, [&] { return engine (0).isBypassAllActive(); },
          1 },
        { "infinity", [&] { click (page().getInfinity().getButton()); },
          [&] { return engine (0).isInfinityActive(); }, 1 },
        { "STEPS left arrow", [&] { click (page().getStepsBox().getLeftArrow()); },
          [&] { return engine (0).getSequencerLenghtStepsNumber() == 31; }, 0 },
        { "count right arrow", [&] { click (page().getInfinity().getCountBox().getRightArrow()); },
          [&] { return engine (0).getInfinityCounter() == 2; }, 0 },
        { "rate drag", [&] { drag (page().getRateSlider(), 0.5f, 0.5f); }, [] { return true; }, 1 },
        { "RESET ALL", [&] { click (page().getResetAllButton()); }, [] { return true; }, 1 },
        { "CLEAR ALL", [&] { click (page().getClearAllButton()); }, [] { return true; }, 1 },
    };

    for (const auto& e : edits)
    {
        // Taken anew for each edit, so a wrong count is reported against the edit that caused it
        // and does not carry over to the next.
        const auto before = undoSteps();
        e.perform();
        flush();
        EXPECT_TRUE (e.done()) << e.name;
        EXPECT_EQ (undoSteps(), before + e.pushes) << e.name;
    }
}

TEST_F (ModulationPage, ArrowsAtTheEndsOfTheirRangesSendNothing)
{
    engine (0).setSelectedShapeType (QVModulationShapeTypes::sequence);
    engine (0).setInfinityCounter (0);
    int sent = 0;
    auto& steps = page().getStepsBox().getSlider();
    // The page's own handler is kept and called from the wrapper, so the page works as before
    // while the calls are counted. The wrapper refers to locals of this test, so the slider must
    // not send changes once the body has ended.
    const auto stepsChange = steps.onValueChange;
    steps.onValueChange = [&]
    {
        ++sent;
        stepsChange();
    };

    click (page().getStepsBox().getRightArrow()); // at 32
    flush();
    EXPECT_EQ (sent, 0);
    EXPECT_EQ (engine (0).getSequencerLenghtStepsNumber(), 32);

    auto& count = page().getInfinity().getCountBox().getSlider();
    const auto countChange = count.onValueChange;
    count.onValueChange = [&]
    {
        ++sent;
        countChange();
    };
    click (page().getInfinity().getCountBox().getLeftArrow()); // at 0
    flush();
    // The counter is shared with the steps box above, so this also requires that nothing arrived
    // late from there.
    EXPECT_EQ (sent, 0);
    EXPECT_EQ (engine (0).getInfinityCounter(), 0);
}

TEST_F (ModulationPage, NoticesFromEnginesNotShownChangeNothing)
{
    engine (0).setSelectedShapeType (QVModulationShapeTypes::sequence);
    // Read before engine 2 changes, so the check does not depend on the default length; it must
    // differ from the 5 set below for the check to mean anything.
    const auto steps = page().getStepsBox().getSlider().getValue();

    // Engine 2 re-randomising, retuning and changing its motion while engine 1 is shown.
    engine (1).setSelectedShapeType (QVModulationShapeTypes::sequence);
    engine (1).setSequencerLenghtStepsNumber (5);
    engine (1).setFrequency (33.0f);
    engine (1).setMotion (QVModulationMotion::reverse);
    engine (1).setBypassAllActive (true);
    engine (1).randomizeSequence();

    EXPECT_EQ (page().getStepsBox().getSlider().getValue(), steps);
    // 1.0 is the rate of a new engine, and button 0 below is its LOOP motion; engine 2's 33 and
    // reverse would show here if its notices got through.
    EXPECT_DOUBLE_EQ (page().getRateSlider().getValue(), 1.0);
    EXPECT_TRUE (page().getMotionSelector().getButton (0).getToggleState());
    EXPECT_FALSE (page().getBypassButton().getToggleState());
    EXPECT_TRUE (page().getShapeSelector().getButton (5).getToggleState());
}

TEST_F (ModulationPage, SyncSwapsTheRateBoxAndSliderInAPlugIn)
{
    // The rest holds in a plug-in only, as a page in standalone mode keeps sync off.
    ASSERT_FALSE (QVProgramMode::isStandalone());
    ASSERT_TRUE (engine (0).isSyncActive());
    EXPECT_TRUE (page().getRateBox().isVisible());
    EXPECT_FALSE (page().getRateSlider().isVisible());
    EXPECT_EQ (page().getRateBox().getText(), "4") << "a new engine's length index 6";
    EXPECT_FALSE (page().getRetriggerButton().isEnabled());

    click (page().getSyncButton());

    EXPECT_FALSE (engine (0).isSyncActive());
    EXPECT_FALSE (page().getRateBox().isVisible());
    EXPECT_TRUE (page().getRateSlider().isVisible());
    EXPECT_EQ (page().getSyncButton().getButtonText(), "SYNC OFF");
    EXPECT_TRUE (page().getRetriggerButton().isEnabled());

    // Sync belongs to the engine: the next one is still synced although engine 1 was just switched
    // off, and the button's text has to change with the selection.
    click (page().getEngineButton (1));
    EXPECT_EQ (page().getSyncButton().getButtonText(), "SYNC ON");

    // Combo box ids start at 1, because JUCE keeps 0 for no selection, so id 1 is length index 0.
    // The synchronous notification makes the change reach the engine before the next line.
    page().getRateBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (engine (1).getLoopLengthRate(), 0);
}

TEST_F (ModulationPage, TheStandaloneProgramNeverSyncs)
{
    // Declared before the page, so the mode outlasts it: locals are destroyed in reverse order.
    const QVProgramMode::Scoped standalone (true);
    // A page of its own, since the fixture's was built with the editor, before the mode changed.
    QVModulationPanel standalonePage;
    standalonePage.bind (state());

    EXPECT_FALSE (standalonePage.getSyncButton().isEnabled());
    EXPECT_FALSE (standalonePage.getSyncButton().getToggleState());
    EXPECT_FALSE (standalonePage.getRateBox().isVisible());
    EXPECT_TRUE (standalonePage.getRateSlider().isVisible());
    EXPECT_FALSE (standalonePage.getSyncButton().onClick) << "no callback in the standalone program";
    standalonePage.unbind();
}

TEST_F (ModulationPage, SequenceOnlyControlsAreDisabledForOtherShapes)
{
    // The engine's flag stays on throughout, so the button's toggle below shows that the page
    // displays infinity as off when the shape cannot use it.
    engine (0).setInfinityActive (true);

    // Triangle comes first to check that the controls are disabled, then sequence to check that
    // the same page enables them again.
    for (const auto shape : { QVModulationShapeTypes::triangle, QVModulationShapeTypes::sequence })
    {
        engine (0).setSelectedShapeType (shape);
        const auto sequence = shape == QVModulationShapeTypes::sequence;
        EXPECT_EQ (page().getDiceButton().isEnabled(), sequence);
        EXPECT_EQ (page().getResetButton().isEnabled(), sequence);
        EXPECT_EQ (page().getStepsBox().isEnabled(), sequence);
        EXPECT_EQ (page().getInfinity().isEnabled(), sequence);
        EXPECT_EQ (page().getInfinity().getButton().getToggleState(), sequence);
        EXPECT_EQ (
            page().getInfinity().getCountBox().getSlider().findColour (juce::Slider::textBoxTextColourId),
            sequence ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFF5B5969));
    }
}
