// The modulation page's list of links and its waveform view: rows in the manager's order with their
// names, one undo step per RANGE gesture, removal from a row's own press, the bypassed look, the dots;
// the step sequencer's geometry, drawing gesture and playing step; the view's single timer.

#include <gtest/gtest.h>

#include "modulation/QVModulationLink.h"
#include "modulation/QVModulationManager.h"
#include "panels/PanelFixture.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
using Dest = QVModulationDestDescriptor;
using Source = QVModulationSourceId;

// Builds on PanelFixture's off-screen editor and shows the modulation page before a test body
// runs. A typical test changes links or engines in the state, calls settle() so that the list
// rebuilds its rows, then reads those rows. The accessors start from state() on each call, so a
// call made after an undo reaches the state that is current then.
struct ModulationList : ::testing::Test, PanelFixture
{
    ModulationList() { editorState().setPanel (QVEditorPanelModulation); }

    QVModulationList& list() { return modulation().getModulationList(); }
    QVModulationManager& links() { return state().getModulationManager(); }
    QVModulationEngine& engine (int index) { return state().getModulationEngine (index); }
    QVModulationWaveformComponent& waveform() { return modulation().getWaveform(); }
    QVSequencerComponent& sequencer() { return waveform().getSequencer(); }

    // The list follows the manager on the next turn of the message loop.
    void settle() { pumpMessages (30); }

    // The row is dereferenced unchecked, and getRow() gives null where there is no row, so a test
    // must know that the row exists before it asks for the label.
    juce::String label (int row) { return list().getRow (row)->getLabel().getText(); }
};
} // namespace

TEST_F (ModulationList, ShowsPlainLinksThenMPELinksWithTheirNames)
{
    links().addModulation (Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 1 });
    // The MPE link is added second but expected last, so the rows are not simply in the order of
    // adding: plain links come first, in their own order. Indices count from 0 and labels from 1,
    // so LayerPan{ 0 } reads "Layer 1 Pan".
    links().addModulation (Source::MPEStrike{}, Dest::LayerPan{ 0 });
    links().addModulation (Source::MidiController{ 74, 0 }, Dest::LayerFineTune{ 2 });
    settle();

    ASSERT_EQ (list().getListBox().getModel()->getNumRows(), 3);
    // The dash is built from its code point, so the expected text does not depend on how the
    // compiler reads the source's encoding.
    const auto dash = juce::String::charToString ((juce::juce_wchar)0x2014);
    EXPECT_EQ (label (0), "Modulation Engine 1 " + dash + " Layer 2 Volume");
    EXPECT_EQ (label (1), "CC 74 " + dash + " Layer 3 Fine Tune");
    EXPECT_EQ (label (2), "MPE Strike " + dash + " Layer 1 Pan");

    links().removeAllModulations();
    settle();
    EXPECT_EQ (list().getListBox().getModel()->getNumRows(), 0);
    EXPECT_EQ (list().getRow (0), nullptr);
}

TEST_F (ModulationList, ARangeDragIsOneUndoStep)
{
    links().addModulation (Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 1 });
    settle();
    auto& slider = list().getRow (0)->getRangeSlider();
    auto& linkState = links().getLinks()[0]->getState();

    // The lower thumb dragged from its end across half the track, event by event.
    const auto y = (float)slider.getHeight() / 2.0f;
    // A new link spans 0 to 1, so its lower thumb rests at the left end, and a press one pixel in
    // takes hold of that thumb and not the upper one.
    const juce::Point<float> start (1.0f, y);
    slider.mouseDown (mouseEvent (slider, start));
    // Twenty moves of a fortieth of the width each: the last, i = 20, lands at 20/40, half the
    // width. Many moves in one gesture are what could wrongly pile up undo steps.
    for (int i = 1; i <= 20; ++i)
        slider.mouseDrag (
            mouseEvent (slider, { (float)slider.getWidth() * (float)i / 40.0f, y }, leftButton, start));
    slider.mouseUp (mouseEvent (slider, { (float)slider.getWidth() / 2.0f, y }, leftButton, start));
    settle(); // the slider reports thumb moves asynchronously

    EXPECT_EQ (undoSteps(), 1);
    // The pointer stops at half the width, but the exact value depends on how the slider maps
    // pixels, so the test asks for a clear move and not for 0.5.
    EXPECT_GT (linkState.rangeMin.load(), 0.3f);
    EXPECT_FLOAT_EQ (linkState.rangeMax.load(), 1.0f);

    history().undo();
    // The link is looked up afresh, because undo may put another state in place and linkState
    // would then refer to the old one.
    EXPECT_FLOAT_EQ (links().getLinks()[0]->getState().rangeMin.load(), 0.0f);
}

TEST_F (ModulationList, RowButtonsEditTheLinkAndBypassDimsRangeAndInvert)
{
    links().addModulation (Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 1 });
    settle();
    auto& row = *list().getRow (0);
    auto& s = links().getLinks()[0]->getState();

    click (row.getInvertButton());
    EXPECT_TRUE (s.invert.load());
    click (row.getBypassButton());
    EXPECT_TRUE (s.bypass.load());
    EXPECT_EQ (undoSteps(), 2);

    // JUCE keeps a component's alpha in eight bits, so 0.3 comes back as 76/255 or 77/255, about
    // 0.298 or 0.302. The tolerance covers that rounding.
    EXPECT_NEAR (row.getRangeSlider().getAlpha(), 0.3f, 0.005f);
    EXPECT_NEAR (row.getInvertButton().getAlpha(), 0.3f, 0.005f);
    EXPECT_FALSE (row.getRangeSlider().isEnabled());
    EXPECT_FALSE (row.getInvertButton().isEnabled());
    EXPECT_TRUE (row.getResetButton().isEnabled());
    EXPECT_TRUE (row.getRemoveButton().isEnabled());

    // Written straight into the link, past the slider, so this pushes no undo step. The count
    // below therefore rises from 2 to 3 through the RESET click alone.
    s.rangeMin.store (0.25f);
    click (row.getResetButton());
    EXPECT_FLOAT_EQ (s.rangeMin.load(), 0.0f);
    EXPECT_FLOAT_EQ (s.rangeMax.load(), 1.0f);
    EXPECT_FALSE (s.invert.load());
    EXPECT_TRUE (s.bypass.load()) << "RESET leaves the bypass";
    EXPECT_EQ (undoSteps(), 3);
}

TEST_F (ModulationList, RemovingALinkFromItsOwnRowLeavesTheRowUntilThePressIsOver)
{
    links().addModulation (Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 1 });
    links().addModulation (Source::ModulationEngine{ 1 }, Dest::LayerPan{ 2 });
    settle();
    // A SafePointer turns null when its component is deleted, which lets the test ask after the
    // press whether the row still exists.
    juce::Component::SafePointer<juce::Component> first (list().getRow (0));
    // This reference is used again for the release, so it depends on the row outliving its own
    // press.
    auto& remove = list().getRow (0)->getRemoveButton();

    // The press removes the link; the row is refilled only afterwards (ASan watches the handler).
    remove.mouseDown (mouseEvent (remove, remove.getLocalBounds().getCentre().toFloat()));
    // The manager has already dropped the link at the press, while the list still holds the old
    // row. Press and release are sent separately so that this moment can be checked.
    EXPECT_EQ (links().getNumRows(), 1);
    EXPECT_NE (first.getComponent(), nullptr);
    remove.mouseUp (mouseEvent (remove, remove.getLocalBounds().getCentre().toFloat()));
    EXPECT_EQ (undoSteps(), 1);

    settle();
    ASSERT_EQ (list().getListBox().getModel()->getNumRows(), 1);
    EXPECT_TRUE (label (0).startsWith ("Modulation Engine 2"));

    // The button is fetched again, since the list may have filled or built its row anew since the
    // first removal.
    auto& last = list().getRow (0)->getRemoveButton();
    last.mouseDown (mouseEvent (last, last.getLocalBounds().getCentre().toFloat()));
    last.mouseUp (mouseEvent (last, last.getLocalBounds().getCentre().toFloat()));
    settle();
    EXPECT_EQ (list().getRow (0), nullptr);
}

TEST_F (ModulationList, RowDotsFollowTheLinksValues)
{
    links().addModulation (Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 1 });
    settle();
    auto& row = *list().getRow (0);
    // The cast is to a reference, so another look and feel throws std::bad_cast and fails the test
    // here.
    auto& look = dynamic_cast<QVModulationRangeSliderLAF&> (row.getRangeSlider().getLookAndFeel());
    ASSERT_TRUE (look.valuesProvider);
    EXPECT_EQ (look.valuesProvider().size(), 1u);

    // Until it is refilled, the row of a removed link reads only the settings it shares, never the link
    // (ASan watches).
    links().removeAllModulations();
    // There is no settle() after the removal, so this is still the row of the link that went. The
    // returned values are ignored; what counts is that asking and painting touch nothing freed.
    look.valuesProvider();
    paintToImage (row);
}

TEST_F (ModulationList, ExactlyOneViewTimerRunsAfterARefresh)
{
    modulation().refresh();
    EXPECT_TRUE (waveform().isTimerRunning());
    EXPECT_FALSE (sequencer().isTimerRunning());
    EXPECT_FALSE (sequencer().isVisible());

    // The view's timer changes hands within the call: no messages are pumped before the checks.
    engine (0).setSelectedShapeType (QVModulationShapeTypes::sequence);
    EXPECT_FALSE (waveform().isTimerRunning());
    EXPECT_TRUE (sequencer().isTimerRunning());
    EXPECT_TRUE (sequencer().isVisible());

    engine (0).setSelectedShapeType (QVModulationShapeTypes::square);
    EXPECT_TRUE (waveform().isTimerRunning());
    EXPECT_FALSE (sequencer().isTimerRunning());

    modulation().unbind();
    EXPECT_FALSE (waveform().isTimerRunning()) << "no tick may read a state that went";
    EXPECT_FALSE (sequencer().isTimerRunning());
    modulation().bind (state());
}

TEST_F (ModulationList, TheSequencerMapsThePointerOntoStepsAndValues)
{
    engine (0).setSelectedShapeType (QVModulationShapeTypes::sequence);
    engine (0).setSequencerLenghtStepsNumber (8);
    const auto w = (float)sequencer().getWidth();
    const auto h = (float)sequencer().getHeight();
    // The positions below are fractions of the width, and would say nothing about a sequencer that
    // has not been laid out.
    ASSERT_GT (w, 32.0f);

    struct Case
    {
        float x, y;
        int step;
        double value;
    };

    // A step is x / w * 8 rounded down, so w / 2 gives 4: a border belongs to the step on its
    // right. Values run from 1 at the top to 0 at the bottom. The last two points lie outside the
    // component and are held to the nearest step and value, as happens when a drag leaves it.
    const Case cases[] = {
        { w - 1.0f, 0.0f, 7, 1.0 },    { 0.0f, h, 0, 0.0 },         { w / 2.0f, h / 2.0f, 4, 0.5 },
        { w + 50.0f, -20.0f, 7, 1.0 }, { -5.0f, h + 9.0f, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (sequencer().getStepForX (c.x), c.step) << c.x;
        EXPECT_DOUBLE_EQ (sequencer().getValueForY (c.y), c.value) << c.y;
    }

    for (int i = 0; i < QVSequencerComponent::numSteps; ++i)
        EXPECT_EQ (sequencer().getStepSlider (i).isVisible(), i < 8) << i;

    // Together the eight visible bars reach from edge to edge, with no gap left at the right by
    // rounding.
    EXPECT_EQ (sequencer().getStepSlider (0).getX(), 0);
    EXPECT_EQ (sequencer().getStepSlider (7).getRight(), sequencer().getWidth());
}

TEST_F (ModulationList, APressAndItsDragAreOneUndoStep)
{
    engine (0).setSelectedShapeType (QVModulationShapeTypes::sequence);
    engine (0).setSequencerLenghtStepsNumber (8);
    // Puts the steps at 0.5, the value that the untouched step 4 keeps and that undo must bring
    // back.
    engine (0).resetSequence();
    auto& seq = sequencer();
    const auto stepWidth = (float)seq.getWidth() / 8.0f;
    // One pixel below the top edge, so the value falls just short of 1 and is compared with 0.99.
    const auto top = 1.0f;

    // The middle of step 0; the moves then go to the middles of steps 1, 2 and 3, away from the
    // borders where rounding could pick a neighbour.
    const juce::Point<float> start (stepWidth * 0.5f, top);
    seq.mouseDown (mouseEvent (seq, start));
    for (int i = 1; i < 4; ++i)
        seq.mouseDrag (mouseEvent (seq, { stepWidth * ((float)i + 0.5f), top }, leftButton, start));
    seq.mouseUp (mouseEvent (seq, { stepWidth * 3.5f, top }, leftButton, start));

    EXPECT_EQ (undoSteps(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (engine (0).getSequencerStepValue (i), 0.99f) << i;
    EXPECT_FLOAT_EQ (engine (0).getSequencerStepValue (4), 0.5f);
    EXPECT_NEAR (seq.getStepSlider (2).getValue(), engine (0).getSequencerStepValue (2), 0.001)
        << "the bars follow the engine";

    history().undo();
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (state().getModulationEngine (0).getSequencerStepValue (i), 0.5f) << i;
}

TEST_F (ModulationList, ReverseMotionAtPhaseZeroLightsTheLastStep)
{
    auto& e = engine (0);
    e.setSelectedShapeType (QVModulationShapeTypes::sequence);
    e.setSequencerLenghtStepsNumber (8);
    e.setSyncActive (false);
    e.setMotion (QVModulationMotion::reverse);

    // A single sample is enough to make the engine publish its display position while the phase is
    // still at its start, which reverse motion shows as 1.0.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    e.process (one);
    ASSERT_FLOAT_EQ (e.getDisplayPosition(), 1.0f);

    // Position 1.0 times 8 steps is 8, one past the last index, so the sequencer has to hold it to
    // 7. The callback is called directly, so the test need not wait for a tick.
    sequencer().timerCallback();
    EXPECT_EQ (sequencer().getCurrentStep(), 7);

    e.setBypassAllActive (true);
    sequencer().timerCallback();
    EXPECT_EQ (sequencer().getCurrentStep(), -1) << "no highlight while bypassed";
}

TEST_F (ModulationList, ShapeOutlinesFollowTheirTable)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);

    struct Case
    {
        int shape;
        juce::Point<float> start, end;
    };

    // The area is 100 high and the outlines stay 2.5 away from its top and bottom, hence 2.5 and
    // 97.5, while in x they span the full width. Shape 0 starts and ends at mid-height.
    const Case cases[] = {
        { 0, { 0.0f, 50.0f }, { 200.0f, 50.0f } }, { 1, { 0.0f, 97.5f }, { 200.0f, 97.5f } },
        { 2, { 0.0f, 97.5f }, { 200.0f, 2.5f } },  { 3, { 0.0f, 97.5f }, { 200.0f, 2.5f } },
        { 4, { 0.0f, 2.5f }, { 200.0f, 97.5f } },
    };

    for (const auto& c : cases)
    {
        const auto path = QVModulationWaveformComponent::createShapePath (c.shape, area);
        EXPECT_TRUE (path.getPointAlongPath (0.0f).getDistanceFrom (c.start) < 0.01f) << c.shape;
        EXPECT_TRUE (path.getPointAlongPath (path.getLength()).getDistanceFrom (c.end) < 0.01f) << c.shape;
    }

    // Shape 5 is the sequence, which the sequencer draws itself, so it has no outline.
    EXPECT_TRUE (QVModulationWaveformComponent::createShapePath (5, area).isEmpty());
}
