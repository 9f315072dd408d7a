// The CHORDS page: which edits are undo steps, what each writes on the layer's chord generator, the
// BEND slider following its switch, and one listener however often a column is bound.

#include <functional>

#include <gtest/gtest.h>

#include "panels/PanelFixture.h"
#include "panels/QVChordsPanel.h"

using namespace tessellon::test;

namespace
{
// Operates the chord columns through their controls and compares what the layer's chord engine
// holds with how many undo steps were added. Data runs both ways: a control writes to the engine
// its column is bound to, and an engine change comes back to the column as its listener. bind
// attaches the columns to the layers of a state, and unbind lets go of them, after which the
// controls write nothing.
struct ChordsPage : ::testing::Test, PanelFixture
{
    ChordsPage() { editorState().setPanel (QVEditorPanelChords); }

    QVChordConfigurationComponent& chordColumn (int i) { return editor->getChordsPanel().getColumn (i); }
    // Looks the engine up through the layer on every call. An undo replaces the state, so a
    // reference kept from before it would no longer point at the layer's engine.
    QVChordEngine& engine (int i) { return layer (i).getChordEngine(); }
};
} // namespace

TEST_F (ChordsPage, EveryEditButTheOnOffSwitchIsOneUndoStep)
{
    using Column = QVChordConfigurationComponent;

    struct Edit
    {
        const char* name;
        std::function<void (Column&)> perform;
        int pushes;
        std::function<bool (QVChordEngine&)> written;
    };

    // The edits build on one another and have to run in this order: each repeat needs the value
    // its forerunner set, CHORDS OFF needs the switch on, and the BEND drag comes while bend is
    // on, as its slider is disabled otherwise. Combo box ids start at 1 and engine values at 0, so
    // id 5 writes key 4 and id 52 writes chord type 51.
    const Edit edits[] = {
        { "CHORDS ON", [] (Column& c) { click (c.getOnOffSelector()); }, 0,
          [] (QVChordEngine& e) { return e.isEnabled(); } },
        { "CHORDS OFF", [] (Column& c) { click (c.getOnOffSelector()); }, 0,
          [] (QVChordEngine& e) { return !e.isEnabled(); } },
        { "KEY E", [] (Column& c) { c.getKeyBox().setSelectedId (5, juce::sendNotificationSync); }, 1,
          [] (QVChordEngine& e) { return e.getKey() == 4; } },
        { "KEY E again", [] (Column& c) { c.getKeyBox().setSelectedId (5, juce::sendNotificationSync); }, 0,
          [] (QVChordEngine& e) { return e.getKey() == 4; } },
        { "SCALE 7", [] (Column& c) { c.getScaleBox().setSelectedId (8, juce::sendNotificationSync); }, 1,
          [] (QVChordEngine& e) { return e.getScale() == 7; } },
        { "CHORD TYPE last",
          [] (Column& c) { c.getChordTypeBox().setSelectedId (52, juce::sendNotificationSync); }, 1,
          [] (QVChordEngine& e) { return e.getChordType() == 51; } },
        { "OCTAVE +24", [] (Column& c) { click (c.getOctaveSelector().getButton (4)); }, 1,
          [] (QVChordEngine& e) { return e.getOctaveOffset() == 4; } },
        { "INVERT first", [] (Column& c) { click (c.getInvertSelector().getButton (0)); }, 1,
          [] (QVChordEngine& e) { return e.getInversion() == 0; } },
        { "VELOCITY drag", [] (Column& c) { drag (c.getVelocitySlider(), 0.1f, 0.6f); }, 1,
          [] (QVChordEngine& e) { return e.getVelocityOffset() > 0; } },
        { "STRUM drag", [] (Column& c) { drag (c.getStrumSlider(), 0.1f, 0.9f); }, 1,
          [] (QVChordEngine& e) { return e.getStrumOffset() > 0; } },
        { "strum down", [] (Column& c) { click (c.getStrumButton (1)); }, 1,
          [] (QVChordEngine& e) { return e.getStrumOffsetMode() == 1; } },
        { "strum down again", [] (Column& c) { click (c.getStrumButton (1)); }, 0,
          [] (QVChordEngine& e) { return e.getStrumOffsetMode() == 1; } },
        { "BEND ON", [] (Column& c) { click (c.getBendOnButton()); }, 1,
          [] (QVChordEngine& e) { return e.isBendEnabled(); } },
        { "BEND drag", [] (Column& c) { drag (c.getBendSlider(), 0.1f, 0.5f); }, 1,
          [] (QVChordEngine& e) { return e.getBendAmount() > 0; } },
        { "BEND OFF", [] (Column& c) { click (c.getBendOffButton()); }, 1,
          [] (QVChordEngine& e) { return !e.isBendEnabled(); } },
    };

    for (const auto& edit : edits)
    {
        // Counted afresh before each edit, so pushes is what that edit alone adds; a whole drag
        // adds one, however many values it passes on the way.
        const auto steps = undoSteps();
        edit.perform (chordColumn (2));
        EXPECT_EQ (undoSteps(), steps + edit.pushes) << edit.name;
        EXPECT_TRUE (edit.written (engine (2))) << edit.name;
    }

    // A direction stays chosen when clicked again; the other columns' engines are untouched.
    EXPECT_TRUE (chordColumn (2).getStrumButton (1).getToggleState());
    EXPECT_FALSE (chordColumn (2).getStrumButton (0).getToggleState());
    EXPECT_EQ (engine (1).getKey(), 0);
}

TEST_F (ChordsPage, TheColumnShowsTheEngineAndBendFollowsItsSwitch)
{
    auto& e = engine (0);
    auto& c = chordColumn (0);

    // Set on the engine directly; the column follows through its listener at once, with no message
    // loop run in between.
    e.setVelocityOffset (37);
    e.setStrumOffsetMode (2);
    e.setKey (11);
    e.setBendEnabled (false);

    EXPECT_EQ (c.getVelocitySlider().getValue(), 37.0);
    EXPECT_EQ (QVHorizontalSliderLAF::formatValue (0, 37.0, 0.0, 100.0), "37%");
    EXPECT_TRUE (c.getStrumButton (2).getToggleState());
    EXPECT_FALSE (c.getStrumButton (0).getToggleState());
    EXPECT_EQ (c.getKeyBox().getText(), "B");
    EXPECT_FALSE (c.getBendSlider().isEnabled());
    // JUCE keeps a component's alpha in one byte, so 0.5 does not come back exactly.
    EXPECT_NEAR (c.getBendSlider().getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (c.getBendOffButton().getToggleState());

    e.setBendEnabled (true);
    EXPECT_TRUE (c.getBendSlider().isEnabled());
    EXPECT_FLOAT_EQ (c.getBendSlider().getAlpha(), 1.0f);
    EXPECT_TRUE (c.getBendOnButton().getToggleState());
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (ChordsPage, BindingTwiceKeepsOneListenerAndUnbindingLeaves)
{
    auto& page = editor->getChordsPanel();
    // Taken while the column is already bound by the editor, so the count includes it; binding
    // again must not add a second entry.
    const auto before = engine (3).listeners.size();

    page.bind (state());
    page.bind (state());
    EXPECT_EQ (engine (3).listeners.size(), before);
    EXPECT_TRUE (engine (3).listeners.contains (&page.getColumn (3)));

    page.unbind();
    EXPECT_FALSE (engine (3).listeners.contains (&page.getColumn (3)));

    // Unbound, the controls write nothing.
    page.getColumn (3).getKeyBox().setSelectedId (3, juce::sendNotificationSync);
    // Id 3 would write key 2 if the column were still bound.
    EXPECT_EQ (engine (3).getKey(), 0);
    EXPECT_EQ (undoSteps(), 0);
    page.bind (state());
}

TEST_F (ChordsPage, AnUndoShowsTheRestoredEngines)
{
    auto& c = chordColumn (1);
    click (c.getOctaveSelector().getButton (0));
    EXPECT_EQ (engine (1).getOctaveOffset(), 0);

    history().undo();

    // The state was replaced: the column follows the new layer's engine.
    EXPECT_EQ (c.getBoundEngine(), &engine (1));
    EXPECT_EQ (engine (1).getOctaveOffset(), 2);
    EXPECT_EQ (c.getOctaveSelector().getSelected(), 2);
}
