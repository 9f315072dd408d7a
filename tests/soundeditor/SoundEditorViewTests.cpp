// What the sound editor shows of the model: every refresh sets the controls from the first selected
// sound, without running their edit callbacks.

#include "SoundEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
using View = SoundEditorTest;
} // namespace

// Neither a layer nor a window has been given to this editor, so refresh() and the wheel have no
// sound to work on. The test pins the texts set at construction and requires both calls to pass
// without effect.
TEST (SoundEditorUnbound, ShowsItsConstructionValuesAndIgnoresRefreshesAndTheWheel)
{
    QVProcessor processor;
    QVSoundEditor editor (processor.getManager());
    editor.setBounds (0, 0, 1000, 400);

    editor.refresh();
    // A full upward wheel step at the middle of the 1000 x 400 area, where a bound editor would
    // have a waveform under the pointer.
    editor.mouseWheelMove (mouseEvent (editor, { 500.0f, 200.0f }),
                           juce::MouseWheelDetails{ 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (editor.getLoopButton().getButtonText(), "LOOP OFF");
    EXPECT_TRUE (editor.getRoundRobinButtons().empty());
    // Input before binding must not record an edit: one undo step here would make the first undo
    // of the session do nothing visible.
    EXPECT_EQ (processor.getManager().getUndoHistory().getNumUndoSteps(), 0u);
}

// The values are written through the layer's sound list operations and then shown by one explicit
// refresh. One sound is selected, so it is also the first selected one that the controls read.
TEST_F (View, LoopPingPongReverseAndValueBoxesFollowTheFirstSelectedSound)
{
    auto* s = addSelectedSound();
    ops().setLoopActive (true);
    ops().setPingPongActive (true);
    ops().setReverse (true);
    ops().setStartSoundPosition (0.1f);
    ops().setEndSoundPosition (0.9f);
    ops().setFadeIn (0.2f);
    ops().setFadeOut (0.3f);
    ops().setLoopCrossfade (0.5f);
    ops().setVolume (80);
    ops().setTune (-7);
    ops().setMappedVelocityMin (20);
    ops().setMappedVelocityMax (100);
    ops().setApplyToAll (true);
    editor->refresh();

    EXPECT_TRUE (editor->getLoopButton().getToggleState());
    EXPECT_EQ (editor->getLoopButton().getButtonText(), "LOOP ON");
    EXPECT_TRUE (editor->getPingPongButton().getToggleState());
    EXPECT_TRUE (editor->getReverseButton().getToggleState());
    EXPECT_TRUE (editor->getApplyToAllButton().getToggleState());
    // The model keeps positions and fades as float fractions and the boxes show percent, so 0.1f
    // is shown as 10. A float cannot hold 0.1 exactly, hence the tolerance; volume, tune and
    // velocity are whole numbers and are compared exactly.
    EXPECT_NEAR (editor->getSampleStartBox().getSlider().getValue(), 10.0, 1e-4);
    EXPECT_NEAR (editor->getSampleEndBox().getSlider().getValue(), 90.0, 1e-4);
    EXPECT_NEAR (editor->getFadeInBox().getSlider().getValue(), 20.0, 1e-4);
    EXPECT_NEAR (editor->getFadeOutBox().getSlider().getValue(), 30.0, 1e-4);
    // Compared as text, so that the format with two decimals and the percent sign is covered along
    // with the value.
    EXPECT_EQ (editor->getCrossfadeBox().getSlider().getTextFromValue (
                   editor->getCrossfadeBox().getSlider().getValue()),
               "50.00%");
    EXPECT_EQ (editor->getVolumeBox().getSlider().getValue(), 80.0);
    EXPECT_EQ (editor->getTuneBox().getSlider().getValue(), -7.0);
    EXPECT_EQ (editor->getVelocityBox().lower.getValue(), 20.0);
    EXPECT_EQ (editor->getVelocityBox().upper.getValue(), 100.0);
    EXPECT_EQ (editor->getFileNameLabel().getText(), "sine1s.wav");
    EXPECT_TRUE (editor->getZoomBar().isVisible());

    // Switching off again catches a refresh that can only turn buttons on. The loop button has to
    // change its text together with its toggle state.
    ops().setLoopActive (false);
    ops().setApplyToAll (false);
    editor->refresh();
    EXPECT_FALSE (editor->getLoopButton().getToggleState());
    EXPECT_EQ (editor->getLoopButton().getButtonText(), "LOOP OFF");
    EXPECT_FALSE (editor->getApplyToAllButton().getToggleState());
    // Refreshing reads the selection and must leave it alone: the same sound is still the first
    // selected one.
    EXPECT_EQ (s, ops().getFirstSelected());
}

// Apart from the speed cases at the end, nothing here calls refresh(): each change of mode or of
// selection made through the operations has to reach the controls by itself.
TEST_F (View, PlaybackModeControlsFollowTheModeAndTheSampleLength)
{
    auto* shortSound = addSelectedSound();
    ops().setRepitchMode (QVRepitchMode::resampling);

    EXPECT_TRUE (editor->getLegacyButton().getToggleState());
    EXPECT_FALSE (editor->getRepitchButton().getToggleState());
    EXPECT_TRUE (editor->getRepitchButton().isEnabled());
    EXPECT_TRUE (editor->getRepitchButton().getTooltip().isEmpty());
    // Speed and formants apply to repitching only, so while resampling they are disabled and
    // neither formant button is lit, whatever formant mode is stored.
    EXPECT_FALSE (editor->getSpeedBox().isEnabled());
    EXPECT_FALSE (editor->getFormantAButton().isEnabled());
    EXPECT_FALSE (editor->getFormantAButton().getToggleState());
    EXPECT_FALSE (editor->getFormantBButton().getToggleState());

    // The same sound in the other mode: the lit button of the pair swaps, the speed box opens up,
    // and formant mode "on" lights the B button, not A.
    ops().setRepitchMode (QVRepitchMode::repitching);
    ops().setFormantMode (QVFormantMode::on);
    EXPECT_TRUE (editor->getRepitchButton().getToggleState());
    EXPECT_FALSE (editor->getLegacyButton().getToggleState());
    EXPECT_TRUE (editor->getSpeedBox().isEnabled());
    EXPECT_FALSE (editor->getFormantAButton().getToggleState());
    EXPECT_TRUE (editor->getFormantBButton().getToggleState());

    // A sample of 61 seconds cannot be repitched.
    auto* longSound = addSound ({ sixtyOneSecondSine() }, 62);
    // The long sound sits on key 62 and the short one on key 60, so their one-key ranges do not
    // overlap. It was added with the default resampling mode, which is why the legacy button is
    // lit after the selection moves to it.
    ops().selectOnly (longSound);
    EXPECT_FALSE (editor->getRepitchButton().isEnabled());
    EXPECT_EQ (editor->getRepitchButton().getTooltip(), "Available for samples up to 60 seconds");
    EXPECT_TRUE (editor->getLegacyButton().getToggleState());

    // Going back to the short sound must clear the tooltip; otherwise the explanation for the long
    // sample would stay on a button that works.
    ops().selectOnly (shortSound);
    EXPECT_TRUE (editor->getRepitchButton().getTooltip().isEmpty());

    struct Speed
    {
        double factor;
        const char* shown;
    };

    // Only 0.5, 1 and 2 have a text of their own here. The factors 1.5 and 0.25 fall back to "X1",
    // so the box can show "X1" while the sound holds another factor.
    for (const auto& c : { Speed{ 0.5, "X0.5" }, Speed{ 1.0, "X1" }, Speed{ 1.5, "X1" }, Speed{ 2.0, "X2" },
                           Speed{ 0.25, "X1" } })
    {
        SCOPED_TRACE (c.factor);
        // Set on the sound itself, past the operations, so the refresh after it is what brings the
        // factor to the box.
        shortSound->setSpeedFactor (c.factor);
        editor->refresh();
        EXPECT_EQ (editor->getSpeedBox().getText(), c.shown);
    }
}

TEST_F (View, PanShowsLeftCentreAndRightAndReadsTypedTextBack)
{
    addSelectedSound();

    struct Case
    {
        float pan;
        const char* shown;
    };

    // The model's pan runs from -1 to 1 and the box counts 50 to each side: -0.5 becomes -25 and
    // is written "L25", while 0 is written "C" without a number.
    for (const auto& c :
         { Case{ -1.0f, "L50" }, Case{ -0.5f, "L25" }, Case{ 0.0f, "C" }, Case{ 0.5f, "R25" } })
    {
        SCOPED_TRACE (c.shown);
        ops().setPan (c.pan);
        auto& slider = editor->getPanBox().getSlider();
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.shown);
    }

    struct Typed
    {
        const char* text;
        double value;
    };

    // Typed text is read in the box's units, not the model's. An L makes the number negative, so
    // "L10" gives -10; a letter without digits gives 0; a number without a letter keeps its own
    // sign, as "-3" does.
    for (const auto& c : { Typed{ "L10", -10.0 }, Typed{ "R", 0.0 }, Typed{ "C", 0.0 }, Typed{ "R25", 25.0 },
                           Typed{ "-3", -3.0 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (QVSoundEditor::textToPan (c.text), c.value);
    }
}

TEST_F (View, NothingSelectedDisablesThePlaybackModeAndHidesTheZoom)
{
    addSelectedSound();
    // A start of 25 percent, set before the selection is cleared, gives the box a recognisable
    // value for the last check.
    ops().setStartSoundPosition (0.25f);
    ops().clearSelection();

    // The element type is spelled out because the addresses are of different control classes, from
    // which a plain braced list could not deduce one type.
    for (auto* control : std::initializer_list<juce::Component*>{
             &editor->getSyncButton(), &editor->getLegacyButton(), &editor->getRepitchButton(),
             &editor->getSpeedBox(), &editor->getBpmBox(), &editor->getFormantAButton(),
             &editor->getFormantBButton() })
        EXPECT_FALSE (control->isEnabled()) << control->getName();

    for (auto* control :
         std::initializer_list<juce::Component*>{ &editor->getZoomBar(), &editor->getZoomInButton(),
                                                  &editor->getZoomOutButton(), &editor->getFileNameLabel() })
        EXPECT_FALSE (control->isVisible());

    // Unlike the velocity box, which goes back to its full range, this box is not reset when the
    // selection goes.
    EXPECT_NEAR (editor->getSampleStartBox().getSlider().getValue(), 25.0, 1e-4)
        << "the boxes keep what they showed";
}

TEST_F (View, LoopBoxesShowPercentOrBarsAndBeats)
{
    auto* s = addSelectedSound();
    ops().setEndLoopPosition (0.5f);
    EXPECT_FALSE (editor->getEndLoopBox().isSyncMode());
    EXPECT_EQ (
        editor->getEndLoopBox().valueBox.getTextFromValue (editor->getEndLoopBox().valueBox.getValue()),
        "50.00%");

    // Synced at 120 bpm the second holds two beats.
    ops().setLoopPositionSync (true);
    // The remaining checks mean something only if the sound accepted the sync, so the test stops
    // here when it did not.
    ASSERT_TRUE (s->isLoopPositionSync());
    EXPECT_TRUE (editor->getStartLoopBox().isSyncMode());
    EXPECT_TRUE (editor->getEndLoopBox().isSyncMode());
    // 120 beats a minute are 2 a second, and the sample lasts one second.
    EXPECT_EQ (editor->getEndLoopBox().beatLimit, 2);
    // The expected text is built from the position the sound now stores, not from the 0.5 set
    // above, so it holds even if syncing moves the loop end.
    EXPECT_EQ (
        editor->getEndLoopBox().valueBox.getTextFromValue (editor->getEndLoopBox().valueBox.getValue()),
        QVLoopPositionBoxSlider::beatsToText (s->getStoredEndLoopPosition() * 100.0, 2));
}

TEST_F (View, OnlyTheSoundEditorPanelRefreshes)
{
    addSelectedSound();
    auto* s = ops().getFirstSelected();
    s->setLoopActive (true); // behind the editor's back

    // The sound was changed directly, so the button is still out of date. Switching to the effects
    // panel must leave it so; only the switch to the sound editor's own panel below picks the
    // change up.
    manager().getEditorState().setPanel (QVEditorPanelEffects);
    EXPECT_FALSE (editor->getLoopButton().getToggleState());

    manager().getEditorState().setPanel (QVEditorPanelSoundEditor);
    EXPECT_TRUE (editor->getLoopButton().getToggleState());
}

// The numbers belong to the fixture's size of 1000 x 400 and change with it. The rows share a
// right edge at 989: the group icon ends at 965 + 24, and the formant pair at 9 + 980.
TEST_F (View, LayoutPlacesTheRowsOfControls)
{
    addSelectedSound();
    EXPECT_EQ (editor->getVolumeBox().getBounds(), juce::Rectangle<int> (10, 14, 86, 24));
    EXPECT_EQ (editor->getWaveform().getBounds(), juce::Rectangle<int> (11, 49, 977, 227));
    EXPECT_EQ (editor->getApplyToAllButton().getBounds(), juce::Rectangle<int> (845, 365, 120, 24));
    EXPECT_EQ (editor->getGroupIconButton().getBounds(), juce::Rectangle<int> (965, 365, 24, 24));
    EXPECT_EQ (editor->getLoopButton().getX(), 9);
    // Separate buttons stand 2 pixels apart, while the two halves of a joined pair touch.
    EXPECT_EQ (editor->getPingPongButton().getX(), editor->getLoopButton().getRight() + 2);
    EXPECT_EQ (editor->getRepitchButton().getX(), editor->getLegacyButton().getRight()) << "joined pairs";
    EXPECT_EQ (editor->getFormantBButton().getRight(), 9 + 980);
}

TEST_F (View, WithoutASoundTheVelocityBoxShowsTheRangeANewSoundGets)
{
    // What the box draws: its title, then its two values.
    const auto shown = [this] { return drawnText (editor->getVelocityBox()).removeCharacters (" "); };

    // Nothing loaded yet, as a fresh editor and after a refresh alike.
    QVProcessor fresh;
    // Never bound to a layer, so it shows what the constructor set; the fixture's editor below is
    // bound to a layer without sounds and must show the same.
    QVSoundEditor unbound (fresh.getManager());
    EXPECT_EQ (unbound.getVelocityBox().lower.getValue(), 0.0);
    EXPECT_EQ (unbound.getVelocityBox().upper.getValue(), 127.0);
    editor->refresh();
    // With the spaces removed the title and both values run together: "VELOCITY", "0" and "127".
    // Reading the drawn text checks what is painted, not just the slider values.
    EXPECT_EQ (shown(), "VELOCITY0127");

    addSelectedSound();
    ops().setMappedVelocityMin (20);
    ops().setMappedVelocityMax (90);
    editor->refresh();
    EXPECT_EQ (shown(), "VELOCITY2090");

    // A sound's range stays only while the sound is there to have it.
    ops().clearSelection();
    // The range follows the selection: 20 to 90 must not linger once no sound is selected.
    editor->refresh();
    EXPECT_EQ (shown(), "VELOCITY0127");
}
