// What the editor takes from the computer keyboard, the mouse and file drops, and the control menu it
// builds for the controls the modulation system drives.

#include <gtest/gtest.h>

#include "controls/QVEnvelopeController.h"
#include "controls/QVVolumePanController.h"
#include "core/QVProgramMode.h"
#include "core/QVSettings.h"
#include "editor/QVComputerKeyboard.h"
#include "editor/QVExterior.h"
#include "editor/QVGroupPopupMenu.h"
#include "editor/QVLayersPanel.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationManager.h"
#include "panels/PanelHarness.h"
#include "panels/QVEffectParameters.h"
#include "support/TestSupport.h"

using namespace tessellon::test;
using D = QVModulationDestDescriptor;

namespace
{
// Writes the notes the keyboard state reports into one line of text, in the order they arrive, so
// that a test compares order, channel, note and count at once.
struct NoteLog : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        // Velocity arrives as a fraction of 1, so 80 / 127 is turned back into 80, and the
        // rounding takes away the float error. Each entry ends in a space, which is why the
        // expected strings do too.
        text << "on " << channel << ":" << note << "@" << juce::roundToInt (velocity * 127.0f) << " ";
    }

    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        text << "off " << channel << ":" << note << " ";
    }

    juce::String text;
};

// The keys held down at a moment, by character.
QVComputerKeyboard::KeyIsDown down (juce::String keys)
{
    // The characters are captured by copy, so the function stays valid after this call returns.
    // The key code is compared as a character, so upper and lower case count as different keys.
    return [keys] (const juce::KeyPress& k) { return keys.containsChar ((juce::juce_wchar)k.getKeyCode()); };
}

// Sets MPE for a scope and puts the earlier value back at its end, also when a failed assertion
// leaves the test early. The settings are one shared object, so a changed value would otherwise
// reach later tests.
struct MpeSetting
{
    // The old value is read in the initialiser, before the body overwrites it.
    explicit MpeSetting (bool on) : previous (QVSettings::getInstance().isMpeEnabled())
    {
        QVSettings::getInstance().setMpeEnabled (on);
    }
    ~MpeSetting() { QVSettings::getInstance().setMpeEnabled (previous); }
    bool previous;
};

// A full editor from the harness whose notes are logged from construction on, with short ways to
// the managers and to the control menu as text.
struct EditorInput : ::testing::Test, PanelHarness
{
    EditorInput() { midi().keyboardState->addListener (&notes); }
    // The log is a member here and goes before the harness that owns the keyboard state, so it has
    // to leave the listener list first.
    ~EditorInput() override { midi().keyboardState->removeListener (&notes); }

    QVMidiManager& midi() { return manager().getMidiManager(); }
    // Asks for the current state on every call. An undo can replace the state object, so a
    // reference kept across one would point at the old manager.
    QVModulationManager& modulation() { return state().getModulationManager(); }

    // The items of a menu as text: "-" a separator, "#" a header, "~" a greyed item.
    static juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        // The iterator starts before the first item, so next() has to be called before each
        // getItem(). It does not enter submenus.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            // Separators and headers are told apart first, so that the enabled mark is put on
            // ordinary items only.
            if (item.isSeparator)
                items.add ("-");
            else if (item.isSectionHeader)
                items.add ("#" + item.text);
            else
                items.add ((item.isEnabled ? "" : "~") + item.text);
        }

        return items;
    }

    // Takes the steps from a component to its destination and from there to the menu, without
    // opening one. A component that has no destination gives an empty list.
    juce::StringArray menuFor (const juce::Component& c)
    {
        const auto d = editor->getDestinationForComponent (&c);
        return d.has_value() ? itemsOf (editor->buildControlMenu (*d)) : juce::StringArray{};
    }

    juce::Component& volumeOf (int layer) { return strip (layer).getVolumePan().getVolumeSlider(); }

    NoteLog notes;
};
} // namespace

//==============================================================================
TEST_F (EditorInput, TheComputerKeyboardPlaysOnTheChannelTheSettingsGive)
{
    // A MIDI input channel as the settings hold it, the MPE switch, and the notes one press and
    // release of "a" must give.
    struct Case
    {
        int inputChannel;
        bool mpe;
        const char* expected;
    };

    // Input channel 0 plays on channel 1, and 1 to 16 play on themselves. With MPE on, the notes
    // go to channel 2 although the setting says 5.
    for (const auto& c :
         { Case{ 0, false, "on 1:60@80 off 1:60 " }, Case{ 1, false, "on 1:60@80 off 1:60 " },
           Case{ 5, false, "on 5:60@80 off 5:60 " }, Case{ 16, false, "on 16:60@80 off 16:60 " },
           Case{ 5, true, "on 2:60@80 off 2:60 " } })
    {
        notes.text.clear();
        MpeSetting mpe (c.mpe);
        midi().inputChannel = c.inputChannel;
        // A new keyboard for each case begins with no key held and no note sounding from the case
        // before.
        QVComputerKeyboard keys (midi());

        EXPECT_TRUE (keys.keyStateChanged (true, false, down ("a")));
        // The note ends on the channel it began on, whatever the setting says meanwhile.
        midi().inputChannel = 9;
        EXPECT_TRUE (keys.keyStateChanged (true, false, down ("")));
        // The whole log is compared, so a repeated or an additional note fails as well as a
        // missing one.
        EXPECT_EQ (notes.text, c.expected) << c.inputChannel << " " << c.mpe;
    }
}

TEST_F (EditorInput, TheKeysFollowTheOctaveAndStopWithoutFocusOrWithModifiers)
{
    // The full set of keys held at one moment, not a change: the keyboard finds presses and
    // releases by comparing it with the step before. The expected text holds the notes of this
    // step alone.
    struct Step
    {
        const char* held;
        bool focus;
        bool modifiers;
        const char* expected;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };

    // At octave 5, "a" is note 5 * 12 = 60, and ";" lies 16 semitones above it at 76. "x" moves up
    // to 72 and "z" down to 48. A note that is held while the octave moves ends at its old pitch
    // and starts again at the new one within the same step, and a modifier or lost focus ends it
    // without a new one.
    const std::vector<Case> cases{
        { "last key", { { ";", true, false, "on 1:76@80 " } } },
        { "octave up while held",
          { { "a", true, false, "on 1:60@80 " }, { "ax", true, false, "off 1:60 on 1:72@80 " } } },
        { "octave down",
          { { "z", true, false, "" }, { "", true, false, "" }, { "a", true, false, "on 1:48@80 " } } },
        { "shift", { { "a", true, false, "on 1:60@80 " }, { "as", true, true, "off 1:60 " } } },
        { "shift first", { { "a", true, true, "" } } },
        { "no focus", { { "a", false, false, "" } } },
        { "focus lost", { { "a", true, false, "on 1:60@80 " }, { "a", false, false, "off 1:60 " } } },
    };

    for (const auto& c : cases)
    {
        // The octave lives in the MIDI manager and not in the keyboard, so the cases that press
        // "x" or "z" would shift the notes of the next ones.
        midi().keyMappingOctave = 5;
        QVComputerKeyboard keys (midi());

        for (const auto& step : c.steps)
        {
            notes.text.clear();
            keys.keyStateChanged (step.focus, step.modifiers, down (step.held));
            EXPECT_EQ (notes.text, step.expected) << c.name << " / " << step.held;
        }

        // Some cases end with a key still held. Its note is ended here, before this keyboard goes,
        // and the next step clears the log of it.
        keys.releaseAll();
    }

    // The octave stops at its ends and a held octave key does not move it again.
    midi().keyMappingOctave = 8;
    QVComputerKeyboard keys (midi());
    keys.keyStateChanged (true, false, down ("x"));
    EXPECT_EQ (midi().keyMappingOctave, 8);
    keys.keyStateChanged (true, false, down (""));
    // This press moves the octave from 8 to 7. In the next step "z" is still held while "a" joins
    // it, and a second move would give 6.
    keys.keyStateChanged (true, false, down ("z"));
    keys.keyStateChanged (true, false, down ("za"));
    EXPECT_EQ (midi().keyMappingOctave, 7);
    midi().keyMappingOctave = 5;
}

TEST_F (EditorInput, KeysAreConsumedOnlyWithFocusAndNeverInAPlugIn)
{
    QVComputerKeyboard keys (midi());

    // Note keys and octave keys are taken, while "q" is neither. Shift and Ctrl leave the key to
    // others, as does missing focus.
    for (const auto& [key, focus, expected] :
         { std::tuple (juce::KeyPress ('a'), true, true), std::tuple (juce::KeyPress ('x'), true, true),
           std::tuple (juce::KeyPress (';'), true, true), std::tuple (juce::KeyPress ('q'), true, false),
           std::tuple (juce::KeyPress ('a'), false, false),
           std::tuple (juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 0), true, false),
           std::tuple (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0), true, false) })
        EXPECT_EQ (keys.keyPressed (key, focus), expected) << key.getTextDescription();

    // This editor was made as a plug-in's: it never takes the keys, even with the focus.
    QVProgramMode::Scoped plugIn (false);
    EXPECT_FALSE (editor->hasKeyboardFocusForNotes());
    // Returning false leaves the key unused, so that it can go on to the host.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a'), editor.get()));
    EXPECT_FALSE (editor->keyStateChanged (true, editor.get()));
}

//==============================================================================
// The hold opens the menu while the button is down; a move of more than 8 pixels cancels the hold so
// only the release opens it; the release of a plain right click opens it.
TEST_F (EditorInput, ARightPressOpensOnHoldOrOnReleaseButNotAfterAMove)
{
    auto& volume = volumeOf (1);
    auto& input = editor->getInputListener();
    auto& hold = editor->getTouchAndHold();
    const juce::Point<float> at (20.0f, 10.0f);

    input.mouseDown (mouseEvent (volume, at, rightButton));
    EXPECT_TRUE (hold.isTimerRunning());
    // The last argument is where the press began, and the distance is measured from there: 8
    // pixels keep the hold and 9 end it.
    input.mouseDrag (mouseEvent (volume, at + juce::Point<float> (8.0f, 0.0f), rightButton, at));
    EXPECT_TRUE (hold.isTimerRunning());
    input.mouseDrag (mouseEvent (volume, at + juce::Point<float> (9.0f, 0.0f), rightButton, at));
    EXPECT_FALSE (hold.isTimerRunning());

    input.mouseDown (mouseEvent (volume, at, rightButton));
    // The stored event is what the hold uses when its time is up, so it has to name the control
    // that was pressed. The assertion guards the dereference that follows.
    ASSERT_NE (hold.getStoredEvent(), nullptr);
    EXPECT_EQ (hold.getStoredEvent()->eventComponent, &volume);

    // Releases over the mappings editor or the group pop-up end the hold and open nothing. (A release
    // over a control opens the menu: the on-screen tests show it.)
    for (const auto* id : { "MAPPINGS", QVGroupPopupMenu::areaId })
    {
        juce::Component area;
        // The component id is what marks these areas, so a bare component with that id can stand
        // for them.
        area.setComponentID (id);
        editor->addAndMakeVisible (area);
        // The press starts a hold here as on any component; it is the release that treats these
        // areas differently.
        input.mouseDown (mouseEvent (area, at, rightButton));
        EXPECT_TRUE (hold.isTimerRunning());
        input.mouseUp (mouseEvent (area, at, rightButton));
        EXPECT_FALSE (hold.isTimerRunning());
        EXPECT_FALSE (editor->isControlMenuShowing()) << id;
    }

    // A left press starts no hold.
    input.mouseDown (mouseEvent (volume, at, leftButton));
    EXPECT_FALSE (hold.isTimerRunning());
}

// A hold whose component went meanwhile opens nothing.
TEST_F (EditorInput, AHoldOnAComponentThatWentOpensNothing)
{
    // Held by a pointer of its own so that it can be destroyed between the press and the end of
    // the hold.
    auto doomed = std::make_unique<juce::Component>();
    editor->addAndMakeVisible (*doomed);
    doomed->setBounds (0, 0, 10, 10);

    editor->getInputListener().mouseDown (mouseEvent (*doomed, { 1.0f, 1.0f }, rightButton));
    doomed.reset();
    // Called directly in place of waiting for the hold time. The stored event names a component
    // that is gone by now, so it must be checked before use.
    editor->getTouchAndHold().timerCallback();
    EXPECT_FALSE (editor->isControlMenuShowing());
}

TEST_F (EditorInput, APressOutsideTheGroupPopupClosesIt)
{
    auto& groups = manager().getGroupManager();
    groups.setShowGroupPopup (true, &strip (0).getHeader(), 0);
    pumpMessages (10);
    // Without a visible pop-up, the checks for its closing would pass without proving anything.
    ASSERT_TRUE (editor->getGroupPopupMenu().isVisible());

    juce::Component inside;
    // The pop-up's own id tells a press inside it from one outside, and this press must leave it
    // open.
    inside.setComponentID (QVGroupPopupMenu::areaId);
    editor->getGroupPopupMenu().addAndMakeVisible (inside);
    editor->getInputListener().mouseDown (mouseEvent (inside, {}, leftButton));
    pumpMessages (10);
    EXPECT_TRUE (groups.isGroupPopupShown());

    editor->getInputListener().mouseDown (mouseEvent (controls(), {}, leftButton));
    pumpMessages (10);
    // Both the manager's flag and the component are checked, because the pop-up follows the flag
    // and could be left behind.
    EXPECT_FALSE (groups.isGroupPopupShown());
    EXPECT_FALSE (editor->getGroupPopupMenu().isVisible());
}

TEST_F (EditorInput, AReleaseEndsAPendingNewGroup)
{
    auto& groups = manager().getGroupManager();
    groups.setCreateGroupActive (true, 0, false);
    groups.setShowGroupPopupForSoundEditor (true);
    ASSERT_TRUE (groups.isCreateGroupActive());

    juce::Component nameField;
    // A release over the name field must keep the new group pending, or clicking into the field to
    // type a name would end it.
    nameField.setComponentID ("groupTextEditor");
    editor->addAndMakeVisible (nameField);
    editor->getInputListener().mouseUp (mouseEvent (nameField, {}, leftButton));
    EXPECT_TRUE (groups.isCreateGroupActive());

    // The same release anywhere else, here over the CONTROLS page, gives the pending group up.
    editor->getInputListener().mouseUp (mouseEvent (controls(), {}, leftButton));
    EXPECT_FALSE (groups.isCreateGroupActive());
}

TEST_F (EditorInput, TakesOnePackFileAndImportsItIntoTheShownLibrary)
{
    // Exactly one file is taken, and its extension must match in case too: ".TLPACK" is refused,
    // as are two packs at once and an empty drag.
    for (const auto& [files, expected] :
         { std::pair (juce::StringArray{ "/tmp/x.tlpack" }, true),
           std::pair (juce::StringArray{ "/tmp/x.TLPACK" }, false),
           std::pair (juce::StringArray{ "/tmp/x.tlpack", "/tmp/y.tlpack" }, false),
           std::pair (juce::StringArray{ "/tmp/x.tlgroup" }, false), std::pair (juce::StringArray{}, false) })
        EXPECT_EQ (editor->isInterestedInFileDrag (files), expected) << files.joinIntoString (",");

    const auto pack = makeTempDir().getChildFile ("Broken.tlpack");
    pack.replaceWithText ("not a pack");
    // The drag enters before it drops, as a real one does. The pack cannot be read, yet the
    // library must still come up and the drop highlight must still go.
    editor->fileDragEnter ({ pack.getFullPathName() }, 1, 1);
    editor->filesDropped ({ pack.getFullPathName() }, 1, 1);
    EXPECT_TRUE (editorState().isLibraryVisible());
    EXPECT_FALSE (editor->getExterior().isDropHighlighted());
}

//==============================================================================
TEST_F (EditorInput, ControlsGiveTheirDestinations)
{
    auto& column = controls().getColumn (2);
    // Each component is paired with what the modulation system drives through it. GLIDE, the voice
    // mode and the buttons have no destination, nor have the column and the editor around the
    // controls, and a null component is answered with none as well.
    const std::vector<std::pair<juce::Component*, std::optional<D>>> cases{
        { &topBar().getVolumeSlider(), D::MasterVolume{} },
        { &topBar().getSettingsButton(), std::nullopt },
        { &column.getTransposeSlider(), D::LayerTranspose{ 2 } },
        { &column.getOctaveSelector(), D::LayerOctave{ 2 } },
        { &column.getFineTuneSlider(), D::LayerFineTune{ 2 } },
        { &column.getEnvelope().getSlider (0), D::LayerAttack{ 2 } },
        { &column.getEnvelope().getSlider (1), D::LayerDecay{ 2 } },
        { &column.getEnvelope().getSlider (2), D::LayerSustain{ 2 } },
        { &column.getEnvelope().getSlider (3), D::LayerRelease{ 2 } },
        { &column.getGlideSlider(), std::nullopt },
        { &column.getVoiceModeSelector(), std::nullopt },
        { &column, std::nullopt },
        { &volumeOf (3), D::LayerVolume{ 3 } },
        { &strip (1).getVolumePan().getPanSlider(), D::LayerPan{ 1 } },
        { &strip (1).getSoloButton(), std::nullopt },
        { editor.get(), std::nullopt },
        { nullptr, std::nullopt },
    };

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (editor->getDestinationForComponent (cases[i].first), cases[i].second) << "case " << i;

    // A part inside a control stands for that control.
    for (auto* child : column.getOctaveSelector().getChildren())
        EXPECT_EQ (editor->getDestinationForComponent (child), std::optional<D> (D::LayerOctave{ 2 }));
}

TEST_F (EditorInput, TheMenuFollowsTheLinkTheLearnStateAndTheMpeSetting)
{
    const juce::StringArray engines{ "ATTACH TO MODULATION 1", "ATTACH TO MODULATION 2",
                                     "ATTACH TO MODULATION 3", "ATTACH TO MODULATION 4" };
    const juce::StringArray mpe{ "ATTACH TO MPE STRIKE", "ATTACH TO MPE LIFT", "ATTACH TO MPE BEND",
                                 "ATTACH TO MPE PRESSURE", "ATTACH TO MPE TIMBRE" };
    // Builds the list a menu must show. An unlinked master control has 8 entries: header, learn,
    // separator, four engines and a last separator, which stays although no MPE items follow. A
    // linked layer control has 15, with DETACH and its separator near the top and five MPE items
    // at the end.
    const auto expected = [&] (juce::String header, bool linked, bool learning, int mpeItems, bool mpeOn)
    {
        juce::StringArray items ("#" + header);
        if (linked)
            items.addArray (juce::StringArray{ "DETACH", "-" });
        items.add (learning ? "CANCEL CC LEARN" : "LEARN CC ATTACHMENT");
        items.add ("-");
        items.addArray (engines);
        items.add ("-");
        for (int i = 0; i < mpeItems; ++i)
            items.add ((mpeOn ? "" : "~") + mpe[i]);
        return items;
    };

    {
        // The inner block ends this setting before the next one begins, so each restores the value
        // it found.
        MpeSetting off (false);
        EXPECT_EQ (menuFor (volumeOf (1)), expected ("Layer 2 Volume", false, false, 5, false));
        EXPECT_EQ (menuFor (topBar().getVolumeSlider()), expected ("Master Volume", false, false, 0, false));
    }

    MpeSetting on (true);
    EXPECT_EQ (menuFor (volumeOf (1)), expected ("Layer 2 Volume", false, false, 5, true));

    // Runs the choice without opening a menu. Items count from the first engine, so + 2 is the
    // third one, which the header then names "Modulation Engine 3".
    QVEditor::runControlMenuItem (editor.get(), D::LayerVolume{ 1 }, QVEditor::firstEngineItem + 2);
    EXPECT_EQ (menuFor (volumeOf (1)),
               expected ("Layer 2 Volume: Modulation Engine 3", true, false, 5, true));

    QVEditor::runControlMenuItem (editor.get(), D::MasterVolume{}, QVEditor::learnItem);
    EXPECT_TRUE (modulation().isLearningCC());
    // Learning changes the wording of one item and links nothing yet, so there is still no DETACH.
    EXPECT_EQ (menuFor (topBar().getVolumeSlider()), expected ("Master Volume", false, true, 0, true));
    QVEditor::runControlMenuItem (editor.get(), D::MasterVolume{}, QVEditor::cancelLearnItem);
    EXPECT_FALSE (modulation().isLearningCC());

    // The fourth MPE item is PRESSURE. It takes the place of the engine chosen above, since a
    // destination is asked for a single source.
    QVEditor::runControlMenuItem (editor.get(), D::LayerVolume{ 1 }, QVEditor::firstMpeItem + 3);
    EXPECT_EQ (modulation().getSourceForDestination (D::LayerVolume{ 1 }),
               std::optional<QVModulationSourceId> (QVModulationSourceId::MPEPressure{}));

    QVEditor::runControlMenuItem (editor.get(), D::LayerVolume{ 1 }, QVEditor::detachItem);
    EXPECT_FALSE (modulation().getSourceForDestination (D::LayerVolume{ 1 }).has_value());

    // The MPE items do nothing for a master destination, even if asked.
    QVEditor::runControlMenuItem (editor.get(), D::MasterVolume{}, QVEditor::firstMpeItem);
    EXPECT_FALSE (modulation().getSourceForDestination (D::MasterVolume{}).has_value());
}

// A menu left open while the editor closes, or while another state comes in, must not reach either
// when a choice arrives: the editor is held weakly and the current state's manager is taken then.
TEST_F (EditorInput, AChoiceAfterTheStateOrTheEditorWentReachesNeither)
{
    juce::Component::SafePointer<QVEditor> safe (editor.get());
    // Kept for its address only, to tell the states apart; it is not dereferenced after the undo.
    const auto* before = &state();

    topBar().getVolumeSlider().setValue (0.3);
    history().push();
    history().undo();
    // The undo has to bring in another state object, or the choice below would not show which of
    // the two it reaches.
    ASSERT_NE (&state(), before);

    QVEditor::runControlMenuItem (safe, D::LayerVolume{ 0 }, QVEditor::firstEngineItem);
    // The link must be found in the state that is current now, which is the one modulation() asks.
    EXPECT_EQ (modulation().getSourceForDestination (D::LayerVolume{ 0 }),
               std::optional<QVModulationSourceId> (QVModulationSourceId::ModulationEngine{ 0 }));

    editor.reset();
    EXPECT_EQ (safe.getComponent(), nullptr);
    // The weak pointer is empty by now, so the choice must return without detaching anything. The
    // link made before is still there to show it.
    QVEditor::runControlMenuItem (safe, D::LayerVolume{ 0 }, QVEditor::detachItem);
    EXPECT_TRUE (modulation().getSourceForDestination (D::LayerVolume{ 0 }).has_value());
}

// Every control of an effect panel gives the parameter of the effect the panel shows, with the effects'
// own id of that name, for a layer's stack and for the master's.
TEST_F (EditorInput, EffectControlsGiveTheirEffectsOwnParameterIds)
{
    // The layer number -1 stands for the master's effects.
    for (const auto layer : { 1, -1 })
    {
        auto& stack = layer < 0 ? state().getMasterEffects() : state().getLayer (layer).getEffectsStack();
        QVEffectParameters panel;
        panel.bind (modulation(), stack, layer);
        // The panel's own background belongs to no parameter.
        EXPECT_FALSE (panel.getModulationDestination (&panel).has_value());

        for (const auto& row : panel.getParameterControls())
        {
            // The panel shows the effect in the selected slot, so slot 2 is chosen and then given
            // the effect this row's control belongs to. Otherwise the control would be asked while
            // another effect shows.
            stack.setSelectedSlot (2);
            stack.setSlotEffectType (2, (juce::uint8)row.type);
            pumpMessages (1);

            const auto type = (std::uint8_t)row.type;
            // The name is handed over with its length, since a view of characters need not end in
            // a null.
            const auto id = QVEffects::makeParameterIdentifier (
                juce::String (row.parameterName.data(), row.parameterName.size()));
            // A master destination carries slot, effect type and parameter id; a layer's carries
            // the layer number before them.
            const auto expected = layer < 0 ? D (D::MasterEffectParameter{ 2, type, id })
                                            : D (D::LayerEffectParameter{ layer, 2, type, id });
            EXPECT_EQ (panel.getModulationDestination (row.control), std::optional<D> (expected))
                << std::string (row.parameterName);
        }

        panel.unbind();
        // The controls outlive the binding, but without a stack they must not name a destination.
        EXPECT_FALSE (panel.getModulationDestination (panel.getParameterControls()[0].control).has_value());
    }
}
