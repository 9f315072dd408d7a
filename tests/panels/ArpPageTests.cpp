// The ARP page: which clicks are undo steps, engine switching and the linked layers, copy and paste,
// the mode shown from the current engine, the rows' height animation, the length handle and the
// playing step.

#include <functional>

#include <gtest/gtest.h>

#include "panels/PanelFixture.h"
#include "panels/QVArpPanel.h"
#include "performance/QVArpsManager.h"

using namespace tessellon::test;

namespace
{
// Puts the editor on the arpeggiator page before each test body and gives short access to the
// page, its manager and the engines. Indices count from 0, while the labels and the comments about
// layers count from 1.
struct ArpPage : ::testing::Test, PanelFixture
{
    ArpPage() { editorState().setPanel (QVEditorPanelArpeggiator); }

    QVArpPanel& page() { return editor->getArpPanel(); }
    QVArpsManager& arps() { return manager().getArpsManager(); }
    QVArpEngine& engine (int i) { return layer (i).getArpEngine(); }

    // The playhead runs and a key is held on layer 1, as a host plays it.
    void playNote()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
        // The note-on goes out with the first block only. Clearing the buffer keeps the later
        // seven from striking the key again, and as no note-off follows, the key is still held on
        // return.
        for (int block = 0; block < 8; ++block)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }
};
} // namespace

// The swing is changed on engine 2 while the page still shows engine 0, so the 40 has to be
// fetched by the switch itself. Switching also closes the open save panel.
TEST_F (ArpPage, AnotherEngineButtonRetargetsThePageWithoutAnUndoStep)
{
    arps().setShowSaveArpPanel (true);
    ASSERT_TRUE (page().getSavePanel().isVisible());
    engine (2).setSwing (40, false);

    click (page().getEngineButton (2));

    EXPECT_EQ ((int)arps().getCurrentArpEnginePanel(), 2);
    EXPECT_FALSE (page().getSavePanel().isVisible());
    EXPECT_TRUE (page().getEngineButton (2).getToggleState());
    EXPECT_FALSE (page().getEngineButton (0).getToggleState());
    EXPECT_EQ (page().getTypeAndRate().getSwingSlider().getValue(), 40.0);
    // The component IDs carry the layer's number from 1, so engine 2 becomes LAYER 3. The second
    // switch, to engine 3, shows that they are rewritten each time.
    EXPECT_EQ (page().getTypeAndRate().getRateSlider().getComponentID(), "ARP RATE LAYER 3");
    EXPECT_EQ (page().getTypeAndRate().getSwingSlider().getComponentID(), "ARP SWING LAYER 3");

    const auto colour = QVManager::getColourFor (&page(), 2);
    EXPECT_EQ (page().getSequencerSwitch().knobOnColour, colour);
    EXPECT_EQ (page().getTab (0).textOnColour, colour);
    EXPECT_EQ (page().getRow (1).getStep (0).findColour (juce::Slider::thumbColourId), colour);
    EXPECT_EQ (undoSteps(), 0);

    click (page().getEngineButton (3));
    EXPECT_EQ (page().getTypeAndRate().getRateSlider().getComponentID(), "ARP RATE LAYER 4");
}

// The table runs in order on one page and each entry builds on those before it: PASTE needs the
// pattern from COPY, and the last click switches off what the first switched on. Layers 1 and 2
// are linked, so a click on one must show in the other's engine, while layer 3 stays out.
TEST_F (ArpPage, EachClickPushesAsItShould)
{
    layer (0).getLinked().setOn (true);
    layer (1).getLinked().setOn (true);

    struct Click
    {
        const char* name;
        std::function<void (QVArpPanel&)> perform;
        int pushes;
        std::function<bool (ArpPage&)> done;
    };

    // Choosing DOWN again still pushes a step although the mode is already set, and that entry
    // then checks the linked engine. The length drag starts and ends at the same point and still
    // counts as one. Layer switches, COPY and the tab push nothing, which makes six steps in all.
    const Click clicks[] = {
        { "arpeggiator of layer 1 on", [] (auto& p) { click (p.getLayerSwitch (0)); }, 0,
          [] (ArpPage& t)
          { return t.engine (0).isActive() && t.engine (1).isActive() && !t.engine (2).isActive(); } },
        { "sequencer on", [] (auto& p) { click (p.getSequencerSwitch()); }, 1,
          [] (ArpPage& t) { return t.engine (0).isSequencerActive(); } },
        { "mode DOWN", [] (auto& p) { click (p.getTypeAndRate().getModeButton (1)); }, 1,
          [] (ArpPage& t) { return t.engine (0).getArpeggiatorMode() == QVArpeggiatorMode (1); } },
        { "mode DOWN again", [] (auto& p) { click (p.getTypeAndRate().getModeButton (1)); }, 1,
          [] (ArpPage& t) { return t.engine (1).getArpeggiatorMode() == QVArpeggiatorMode (1); } },
        { "COPY", [] (auto& p) { click (p.getCopyButton()); }, 0,
          [] (ArpPage& t) { return t.arps().getCopiedPattern() != nullptr; } },
        { "PASTE", [] (auto& p) { click (p.getPasteButton()); }, 1, [] (ArpPage&) { return true; } },
        { "OCTAVE tab", [] (auto& p) { click (p.getTab (1)); }, 0,
          [] (ArpPage& t) { return t.arps().getCurrentSequencerType() == QVArpSequencerType::octave; } },
        { "RATE drag", [] (auto& p) { drag (p.getTypeAndRate().getRateSlider(), 0.1f, 0.9f); }, 1,
          [] (ArpPage& t)
          { return t.engine (1).getArpeggiatorNoteLength() == t.engine (0).getArpeggiatorNoteLength(); } },
        { "length drag", [] (auto& p) { drag (p.getLengthSlider(), 0.5f, 0.5f); }, 1,
          [] (ArpPage&) { return true; } },
        { "arpeggiator of layer 2 off", [] (auto& p) { click (p.getLayerSwitch (1)); }, 0,
          [] (ArpPage& t) { return !t.engine (0).isActive() && !t.engine (1).isActive(); } },
    };

    EXPECT_FALSE (page().getPasteButton().isEnabled());

    for (const auto& c : clicks)
    {
        // Read afresh for each click, so one wrong count does not spoil the entries after it.
        const auto steps = undoSteps();
        c.perform (page());
        EXPECT_EQ (undoSteps(), steps + c.pushes) << c.name;
        EXPECT_TRUE (c.done (*this)) << c.name;
        // The name is a plain character pointer, so one side is made a juce::String to compare the
        // text and not the addresses.
        if (c.name == juce::String ("COPY"))
            EXPECT_TRUE (page().getPasteButton().isEnabled());
    }
}

// The notice carries mode 4, but the page must show the current engine's own mode, 2. Taking the
// argument at its word would light the wrong button.
TEST_F (ArpPage, AnotherEnginesModeNoticeLeavesTheShownMode)
{
    engine (0).setArpeggiatorMode (QVArpeggiatorMode (2), false);
    engine (1).setArpeggiatorMode (QVArpeggiatorMode (4), false);

    // Engine 2 is not current: its notice refreshes the page from engine 1.
    page().modeChanged (QVArpeggiatorMode (4));

    EXPECT_TRUE (page().getTypeAndRate().getModeButton (2).getToggleState());
    EXPECT_FALSE (page().getTypeAndRate().getModeButton (4).getToggleState());
}

// The click only selects the row; heights move by 4 per animation step, from 17 down to 5 and from
// 5 up to 17. Both rows move in the same step, so their sum stays 22 and the layout below does not
// jump. The two extra ticks show that they stop at the ends.
TEST_F (ArpPage, AnOpenedRowGrowsAsTheOldOneShrinks)
{
    auto& volume = page().getRow (0);
    auto& pan = page().getRow (2);
    ASSERT_EQ (volume.heightPercent, 17);

    click (page().getTab (2));
    EXPECT_TRUE (pan.isSelected());
    EXPECT_TRUE (page().getTab (2).getToggleState());

    std::vector<int> shrinking, growing;
    for (int tick = 0; tick < 5; ++tick)
    {
        page().animationStep();
        shrinking.push_back (volume.heightPercent);
        growing.push_back (pan.heightPercent);
    }

    EXPECT_EQ (shrinking, (std::vector<int>{ 13, 9, 5, 5, 5 }));
    EXPECT_EQ (growing, (std::vector<int>{ 9, 13, 17, 17, 17 }));
    // The percentage is cut to whole pixels: a page 650 high gives 110.5, so the row is 110.
    EXPECT_EQ (pan.getHeight(), (int)(0.17f * (float)page().getHeight()));
}

TEST_F (ArpPage, TheLengthHandleStaysBetweenTwoAndThirtyTwo)
{
    auto& strip = page().getStepsStrip();
    const auto w = strip.getStepWidth();
    ASSERT_GT (w, 0);

    struct Case
    {
        int start;
        float distance;
        int expected;
    };
    // The distance is divided by the cell width and cut towards zero before it is added: 3.5 cells
    // give 16 + 3 = 19, and -2.5 cells give 16 - 2 = 14. A hundred cells either way run into the
    // limits 2 and 32.
    for (const auto& c : { Case{ 16, -100.0f * (float)w, 2 }, Case{ 16, 100.0f * (float)w, 32 },
                           Case{ 16, 3.5f * (float)w, 19 }, Case{ 16, -2.5f * (float)w, 14 } })
        EXPECT_EQ (QVArpStepsSequencer::draggedLength (c.start, c.distance, w), c.expected) << c.distance;

    // A real drag from the last step's cell, which is no undo step; a press elsewhere drags nothing.
    const auto y = (float)strip.getHeight() / 2.0f;
    // The middle of the sixteenth cell, which is where the handle sits at the length of 16 that
    // the page starts with.
    const juce::Point<float> handle ((15.5f) * (float)w, y);
    strip.mouseDown (mouseEvent (strip, handle));
    strip.mouseDrag (mouseEvent (strip, handle.translated (-40.0f * (float)w, 0.0f), leftButton, handle));
    strip.mouseUp (mouseEvent (strip, handle.translated (-40.0f * (float)w, 0.0f), leftButton, handle));
    // Engine, strip and slider must agree after the drag. Unlike a drag of the length slider, this
    // one leaves the undo history alone.
    EXPECT_EQ (engine (0).getSequencerLength(), 2);
    EXPECT_EQ (strip.getLength(), 2);
    EXPECT_EQ (page().getLengthSlider().getValue(), 2.0);
    EXPECT_EQ (undoSteps(), 0);

    const juce::Point<float> elsewhere (10.5f * (float)w, y);
    strip.mouseDown (mouseEvent (strip, elsewhere));
    strip.mouseDrag (mouseEvent (strip, elsewhere.translated (5.0f * (float)w, 0.0f), leftButton, elsewhere));
    EXPECT_EQ (engine (0).getSequencerLength(), 2);

    // A strip too narrow for a cell has no handle, before or after its first layout.
    EXPECT_EQ (QVArpStepsSequencer::draggedLength (16, 300.0f, 0), 16);
    // At this width a cell is 0 pixels wide, so pressing, dragging and painting all have to cope
    // with a zero step width, and the length must stay 2.
    strip.setBounds (strip.getX(), strip.getY(), 20, strip.getHeight());
    ASSERT_EQ (strip.getStepWidth(), 0);
    strip.mouseDown (mouseEvent (strip, { 5.0f, y }));
    strip.mouseDrag (mouseEvent (strip, { 15.0f, y }, leftButton, { 5.0f, y }));
    strip.mouseUp (mouseEvent (strip, { 15.0f, y }, leftButton, { 5.0f, y }));
    EXPECT_EQ (engine (0).getSequencerLength(), 2);
    paintToImage (strip);
}

// A step of -1 means that none is shown. The page picks up the engine's position in animationStep,
// so each phase calls it before looking.
TEST_F (ArpPage, ThePlayingStepShowsOnlyWhileTheSequencerPlaysNotes)
{
    auto& e = engine (0);
    e.setActive (true, false);

    playNote();
    page().animationStep();
    EXPECT_EQ (page().getStepsStrip().getPlayingStep(), -1) << "the sequencer is off";

    e.setSequencerActive (true, false);
    playNote();
    // Without sounding notes the page would rightly show -1, and the comparison below would test
    // the wrong case.
    ASSERT_GT (e.getStepNoteCount(), 0);
    page().animationStep();
    EXPECT_EQ (page().getStepsStrip().getPlayingStep(), e.getSequencerPosition());
    EXPECT_EQ (page().getRow (0).getCurrentStep(), e.getSequencerPosition());

    // Released, no notes sound.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // Notes may ring on after the key is released, so blocks run until the count drops to 0. The
    // limit of 200 keeps a stuck note from hanging the test.
    for (int block = 0; block < 200 && e.getStepNoteCount() > 0; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    page().animationStep();
    EXPECT_EQ (page().getStepsStrip().getPlayingStep(), -1);
}

// The engine buttons and switches stay so that the user can still move to another layer. Switching
// the layer back on needs no click: the change notice alone brings the controls back.
TEST_F (ArpPage, ASwitchedOffLayerLeavesOnlyTheEngineButtonsAndSwitches)
{
    layer (1).getEnabled().setOn (false);
    layer (1).notifyParametersChanged();
    click (page().getEngineButton (1));

    EXPECT_FALSE (page().getTypeAndRate().isVisible());
    EXPECT_FALSE (page().getRow (0).isVisible());
    EXPECT_FALSE (page().getPatternBar().isVisible());
    EXPECT_TRUE (page().getEngineButton (3).isVisible());
    EXPECT_TRUE (page().getLayerSwitch (1).isVisible());

    layer (1).getEnabled().setOn (true);
    layer (1).notifyParametersChanged();
    EXPECT_TRUE (page().getTypeAndRate().isVisible());
    EXPECT_TRUE (page().getStepsStrip().isVisible());
}

TEST_F (ArpPage, AStoppedSequencerDimsTheRowsButKeepsThemEditable)
{
    engine (0).setSequencerActive (true, false);
    engine (0).setSequencerLength (8, false);
    // With a length of 8, step index 9 lies past the end and is dimmed to 0.35, while index 3 is
    // inside. The tolerance is there because JUCE stores a component's alpha in 8 bits.
    EXPECT_NEAR (page().getRow (0).getStep (9).getAlpha(), 0.35f, 0.01f);
    EXPECT_NEAR (page().getRow (0).getStep (3).getAlpha(), 1.0f, 0.01f);

    engine (0).setSequencerActive (false, false);
    // A stopped sequencer sets one flat 0.5 that replaces the dimming by length: step 9 goes up
    // from 0.35 and is not multiplied down.
    EXPECT_NEAR (page().getRow (0).getStep (3).getAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (page().getRow (0).getStep (9).getAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (page().getTab (2).getAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (page().getLengthSlider().getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (page().getStepsStrip().isActive());
    EXPECT_TRUE (page().getRow (0).getStep (3).isEnabled());
}

TEST_F (ArpPage, UnboundThePageWritesNothingAndRebindsAfterAnUndo)
{
    click (page().getSequencerSwitch());
    ASSERT_TRUE (engine (0).isSequencerActive());

    history().undo();
    EXPECT_FALSE (engine (0).isSequencerActive());
    EXPECT_FALSE (page().getSequencerSwitch().getToggleState());
    // The state is asked for again after the undo, so the page must be bound to the one now in
    // use, and be registered as a listener on its engine.
    EXPECT_EQ (page().getBoundState(), &state());
    EXPECT_TRUE (engine (0).listeners.contains (&page()));

    page().unbind();
    // The switch can still be clicked while unbound, but nothing may reach the engine.
    click (page().getLayerSwitch (2));
    EXPECT_FALSE (engine (2).isActive());
    page().bind (state());
}
