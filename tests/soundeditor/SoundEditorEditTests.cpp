// What the sound editor's controls do to the model, and the undo steps they record.

#include "SoundEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
// dragUp() and type() are the two ways in which a test changes a slider as a user would. A value
// set directly is not a gesture, and the tests below rely on that difference when they count undo
// steps.
struct Edits : SoundEditorTest
{
    // A drag of the slider's value from one end of the slider to 20 pixels up, in three steps.
    void dragUp (juce::Slider& slider)
    {
        const auto down = slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseEvent (slider, down));
        // Several moves in one press give the slider several values, which lets a test tell one
        // undo step per gesture from one per value. Each offset is measured from the press and not
        // from the last move.
        for (const auto dy : { 5.0f, 10.0f, 20.0f })
            slider.mouseDrag (mouseEvent (slider, down.translated (0.0f, -dy), leftButton, down));
        slider.mouseUp (mouseEvent (slider, down.translated (0.0f, -20.0f), noButton, down));
    }

    // Types text into a slider's value box and commits it.
    static void type (juce::Slider& slider, const juce::String& text)
    {
        // The value box is found as the slider's Label child. Setting its text with a synchronous
        // notification commits it like an edit, before the call returns.
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                label->setText (text, juce::sendNotificationSync);
                return;
            }
        FAIL() << "no value box";
    }
};
} // namespace

// Each undoable case adds two steps, one for the drag with its three values and one for the typed
// value. BPM changes the sound but records none.
TEST_F (Edits, ValueBoxesRecordOneUndoStepPerGestureAndApplyEveryValue)
{
    auto* s = addSelectedSound();
    // Leaves room above the start value, since the drag has to raise the volume. The check at the
    // end expects this 50 again, because each case types its start value back.
    ops().setVolume (50);

    struct Case
    {
        const char* what;
        juce::Slider& slider;
        bool undoable;
    };

    const Case cases[] = {
        { "SAMPLE START", editor->getSampleStartBox().getSlider(), true },
        { "VOLUME", editor->getVolumeBox().getSlider(), true },
        { "TUNE", editor->getTuneBox().getSlider(), true },
        { "PAN", editor->getPanBox().getSlider(), true },
        { "FADE IN", editor->getFadeInBox().getSlider(), true },
        { "VELOCITY low", editor->getVelocityBox().lower, true },
        { "BPM", editor->getBpmBox().getSlider(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Steps add up over the cases, so each case counts from its own beginning.
        const auto before = undoSteps();
        const auto start = c.slider.getValue();
        dragUp (c.slider);
        EXPECT_GT (c.slider.getValue(), start) << "the sound took the new values";
        EXPECT_EQ (undoSteps(), before + (c.undoable ? 1 : 0));

        // The framework announces a typed value as a gesture of its own.
        type (c.slider, juce::String (start));
        EXPECT_EQ (c.slider.getValue(), start);
        EXPECT_EQ (undoSteps(), before + (c.undoable ? 2 : 0));
    }

    EXPECT_EQ (s->getVolume(), 50);
}

TEST_F (Edits, ValuesReachTheSoundInItsOwnUnits)
{
    auto* s = addSelectedSound();

    struct Case
    {
        const char* what;
        juce::Slider& slider;
        double value;
        std::function<double()> read;
        double expected;
    };

    // The crossfade case asks for 80 percent and expects 0.5, not 0.8, because the sound holds the
    // value at half. The check after the loop makes sure that the slider then shows 50 and not the
    // 80 it was given.
    const Case cases[] = {
        { "SAMPLE START", editor->getSampleStartBox().getSlider(), 12.5,
          [s] { return s->getStartSoundPosition(); }, 0.125 },
        { "SAMPLE END", editor->getSampleEndBox().getSlider(), 80.0, [s] { return s->getEndSoundPosition(); },
          0.8 },
        { "FADE OUT", editor->getFadeOutBox().getSlider(), 40.0, [s] { return s->getFadeOut(); }, 0.4 },
        { "X-FADE above what a sound keeps", editor->getCrossfadeBox().getSlider(), 80.0,
          [s] { return s->getLoopCrossfade(); }, 0.5 },
        { "PAN -50", editor->getPanBox().getSlider(), -50.0, [s] { return s->getPan(); }, -1.0 },
        { "PAN 25", editor->getPanBox().getSlider(), 25.0, [s] { return s->getPan(); }, 0.5 },
        { "TUNE", editor->getTuneBox().getSlider(), -12.0, [s] { return s->getTune(); }, -12.0 },
        { "BPM", editor->getBpmBox().getSlider(), 90.0, [s] { return s->getSample (0).bpm.load(); }, 90.0 },
        { "VELOCITY high", editor->getVelocityBox().upper, 100.0, [s] { return s->getMappedVelocityMax(); },
          100.0 },
        { "START LOOP", editor->getStartLoopBox().valueBox, 20.0,
          [s] { return s->getStoredStartLoopPosition(); }, 0.2 },
        { "END LOOP", editor->getEndLoopBox().valueBox, 70.0, [s] { return s->getStoredEndLoopPosition(); },
          0.7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The synchronous notification means that the sound has the value by the next line, with
        // no messages to pump.
        c.slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_NEAR (c.read(), c.expected, 1e-6);
    }

    // The refresh shows what the sound kept.
    EXPECT_EQ (editor->getCrossfadeBox().getSlider().getValue(), 50.0);
    EXPECT_EQ (undoSteps(), 0u) << "values set without a gesture record nothing";
}

TEST_F (Edits, ButtonsAndBoxesRecordAStepBeforeTheirChangeExceptTheUnitSwitchAndTheSampleMode)
{
    auto* s = addSelectedSound();
    // A round-robin over samples needs more than one sample to turn through, so the sound gets a
    // second.
    s->addSample (kiln::File (oneSecondSine()), layer().createSoundHandle (kiln::File (oneSecondSine())));

    // act performs the change through a control, changed reads the model to see that it arrived,
    // and steps is the number of undo steps the change may add.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> changed;
        int steps;
    };

    // The cases share one sound and nothing is reset between them. The speeds run X2, X0.5, X1, so
    // each one differs from the speed before it and is a real change. Apply to all stays on for
    // the cases after it.
    const Case cases[] = {
        { "loop", [this] { editor->getLoopButton().triggerClick(); }, [s] { return s->isLoopActive(); }, 1 },
        { "ping-pong", [this] { editor->getPingPongButton().triggerClick(); },
          [s] { return s->isPingPongActive(); }, 1 },
        { "reverse", [this] { editor->getReverseButton().triggerClick(); }, [s] { return s->isReverse(); },
          1 },
        { "apply to all", [this] { editor->getApplyToAllButton().triggerClick(); },
          [this] { return ops().isApplyToAll(); }, 1 },
        { "speed X2", [this] { editor->getSpeedBox().setSelectedItemIndex (2, juce::sendNotificationSync); },
          [s] { return s->getSpeedFactor() == 2.0; }, 1 },
        { "speed X0.5",
          [this] { editor->getSpeedBox().setSelectedItemIndex (0, juce::sendNotificationSync); },
          [s] { return s->getSpeedFactor() == 0.5; }, 1 },
        { "speed X1", [this] { editor->getSpeedBox().setSelectedItemIndex (1, juce::sendNotificationSync); },
          [s] { return s->getSpeedFactor() == 1.0; }, 1 },
        { "layer round-robin mode",
          [this] { editor->getRoundRobinModeBox().setSelectedItemIndex (2, juce::sendNotificationSync); },
          [this] { return layer().getRoundRobinMode() == 2; }, 1 },
        { "sample round-robin mode",
          [this]
          { editor->getSampleRoundRobinModeBox().setSelectedItemIndex (1, juce::sendNotificationSync); },
          [s] { return s->getRoundRobinMode() == 1; }, 0 },
        { "unit switch", [this] { editor->getStartLoopBox().triggerClick(); },
          [s] { return s->isLoopPositionSync(); }, 0 },
        { "formant B",
          [this]
          {
              // This runs after the steps were counted, and the case still expects one step in
              // all. The step therefore belongs to the button, and switching the mode through the
              // operations adds none.
              ops().setRepitchMode (QVRepitchMode::repitching); // the formant choice is only offered there
              editor->getFormantBButton().triggerClick();
          },
          [s] { return s->getFormantMode() == QVFormantMode::on; }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = undoSteps();
        c.act();
        pumpMessages (30); // clicks arrive as messages
        EXPECT_TRUE (c.changed());
        EXPECT_EQ (undoSteps(), before + (size_t)c.steps);
    }
}

TEST_F (Edits, TheLayerRoundRobinModeIsWrittenWithoutTellingAnyone)
{
    addSelectedSound();

    // Listens to the layer and to the sound list operations at once. One counter is enough,
    // because the test expects no callback from either of them.
    struct Counter : QVLayer::Listener, QVLayerSoundListOperations::Listener
    {
        void layerParametersChanged() override { ++calls; }
        void layerTouchedChanged() override { ++calls; }
        void soundsChanged() override { ++calls; }
        int calls = 0;
    } counter;

    // Registered after the sound was added, so the set-up is not counted. The listener is removed
    // again before the checks, while the counter still exists.
    layer().addListener (&counter);
    ops().addListener (&counter);
    editor->getRoundRobinModeBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    layer().removeListener (&counter);
    ops().removeListener (&counter);

    EXPECT_EQ (layer().getRoundRobinMode(), 1);
    EXPECT_EQ (counter.calls, 0);

    // Saves the layer to show that the new mode reaches the stored form, even though no listener
    // was told about it.
    juce::XmlElement saved ("Sounds");
    layer().saveSounds (saved);
    EXPECT_EQ (saved.getIntAttribute ("rrMode"), 1);
}

// One click on SYNC turns on the tempo sync, the repitching back end and the synced loop positions
// together. A second click takes back the tempo and the loop but not the back end, which LEGACY
// then changes.
TEST_F (Edits, SyncAndLegacySetTheTempoLoopAndBackEndInTurn)
{
    auto* s = addSelectedSound();

    editor->getSyncButton().triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (s->isTempoSync());
    EXPECT_EQ (s->getRepitchMode(), QVRepitchMode::repitching);
    EXPECT_TRUE (s->isLoopPositionSync());
    EXPECT_TRUE (editor->getSyncButton().getToggleState());
    EXPECT_TRUE (editor->getEndLoopBox().isSyncMode());

    editor->getSyncButton().triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (s->isTempoSync());
    EXPECT_FALSE (s->isLoopPositionSync());
    EXPECT_EQ (s->getRepitchMode(), QVRepitchMode::repitching) << "SYNC off keeps the back end";

    editor->getLegacyButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (s->getRepitchMode(), QVRepitchMode::resampling);
    EXPECT_TRUE (editor->getLegacyButton().getToggleState());

    // LEGACY always selects resampling: a click while it is on leaves it on.
    editor->getLegacyButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (s->getRepitchMode(), QVRepitchMode::resampling);
    EXPECT_TRUE (editor->getLegacyButton().getToggleState());
    // Two clicks on SYNC and two on LEGACY make four steps, so the second LEGACY click counts
    // although it changed nothing.
    EXPECT_EQ (undoSteps(), 4u);

    // A sound too long to repitch still syncs its tempo and loop.
    auto* longSound = addSound ({ sixtyOneSecondSine() }, 70);
    // Selects the long sound alone, so the next click acts on it and not on the sound used above.
    ops().selectOnly (longSound);
    editor->getSyncButton().triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (longSound->isTempoSync());
    // The back end stays at resampling while the other two settings change, so a sound that cannot
    // be repitched does not block the rest of what SYNC does.
    EXPECT_EQ (longSound->getRepitchMode(), QVRepitchMode::resampling);
    EXPECT_TRUE (longSound->isLoopPositionSync());
}

TEST_F (Edits, ApplyToAllReachesEverySoundWithNothingSelected)
{
    auto* a = addSound ({ oneSecondSine() }, 60);
    auto* b = addSound ({ oneSecondSine() }, 61, 1);
    layer().addRoundRobinLayer();
    ops().setApplyToAll (true);
    // With the selection empty, the apply-to-all setting is the one thing left that can bring the
    // edit to both sounds.
    ops().clearSelection();
    editor->refresh();

    editor->getReverseButton().triggerClick();
    pumpMessages (30);
    EXPECT_TRUE (a->isReverse());
    EXPECT_TRUE (b->isReverse());
    // The edit is one step however many sounds it reaches, so a single undo covers them together.
    EXPECT_EQ (undoSteps(), 1u);
}

// A step moves each side by 0.05, so 0.3 to 0.6 widens to 0.25 to 0.65. Zooming out stops at 0 and
// 1.
TEST_F (Edits, ZoomStepsNarrowAndWidenTheWindowWithoutUndo)
{
    auto* s = addSelectedSound();

    struct Case
    {
        const char* what;
        float left, right;
        std::function<void()> act;
        float expectedLeft, expectedRight;
    };

    // Calls the editor's wheel handler directly at a fixed point, with the vertical movement as
    // the one value that changes. The horizontal movement is 0 in each case.
    const auto wheel = [this] (float dy)
    {
        editor->mouseWheelMove (mouseEvent (*editor, { 500.0f, 390.0f }),
                                juce::MouseWheelDetails{ 0.0f, dy, false, false, false });
    };

    // A window 0.14 wide does not narrow, since taking 0.05 from both sides would leave 0.04. The
    // same holds for the wheel at 0.1 wide. A wheel event with no vertical movement is not an
    // upward one and therefore widens the window.
    const Case cases[] = {
        { "+ on the whole", 0.0f, 1.0f, [this] { editor->getZoomInButton().triggerClick(); }, 0.05f, 0.95f },
        { "+ under 0.15 wide", 0.4f, 0.54f, [this] { editor->getZoomInButton().triggerClick(); }, 0.4f,
          0.54f },
        { "- on the whole", 0.0f, 1.0f, [this] { editor->getZoomOutButton().triggerClick(); }, 0.0f, 1.0f },
        { "- widens", 0.3f, 0.6f, [this] { editor->getZoomOutButton().triggerClick(); }, 0.25f, 0.65f },
        { "wheel up", 0.0f, 1.0f, [wheel] { wheel (1.0f); }, 0.05f, 0.95f },
        { "wheel up on 0.1 wide", 0.4f, 0.5f, [wheel] { wheel (1.0f); }, 0.4f, 0.5f },
        { "wheel down", 0.0f, 1.0f, [wheel] { wheel (-1.0f); }, 0.0f, 1.0f },
        { "sideways wheel widens", 0.3f, 0.6f, [wheel] { wheel (0.0f); }, 0.25f, 0.65f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        s->setZoomLeft (c.left);
        s->setZoomRight (c.right);
        // The window was written straight into the sound, so the editor has to read it again
        // before the control acts on it.
        editor->refresh();
        c.act();
        pumpMessages (30);
        EXPECT_NEAR (s->getZoomLeft(), c.expectedLeft, 1e-5);
        EXPECT_NEAR (s->getZoomRight(), c.expectedRight, 1e-5);
        EXPECT_NEAR (editor->getZoomBar().getMin(), c.expectedLeft, 1e-5) << "the bar follows";
    }

    // The bar's own drags and double-click set the window too.
    auto& bar = editor->getZoomBar();
    // The middle of the bar, 0.5, lies inside the window from 0.3 to 0.6 and away from its ends,
    // so the press grabs the window and not a handle.
    const juce::Point<float> down ((float)bar.getWidth() / 2.0f, (float)bar.getHeight() / 2.0f);
    s->setZoomLeft (0.3f);
    s->setZoomRight (0.6f);
    editor->refresh();
    bar.mouseDown (mouseEvent (bar, down));
    // A tenth of the bar's width moves both ends by 0.1, to 0.4 and 0.7. The wider tolerance below
    // allows for a width that does not divide evenly into pixels.
    bar.mouseDrag (mouseEvent (bar, down.translated ((float)bar.getWidth() / 10.0f, 0.0f), leftButton, down));
    // The release is reported at the press point, and the window still has to stay where the drag
    // left it. It is the drag events that move it, not the release.
    bar.mouseUp (mouseEvent (bar, down, noButton, down));
    EXPECT_NEAR (s->getZoomLeft(), 0.4f, 0.01f);
    EXPECT_NEAR (s->getZoomRight(), 0.7f, 0.01f);

    bar.mouseDoubleClick (mouseEvent (bar, down));
    EXPECT_EQ (s->getZoomLeft(), 0.0f);
    EXPECT_EQ (s->getZoomRight(), 1.0f);
    // Covers the whole test: the buttons, the wheel, the bar's drag and its double-click have
    // recorded nothing between them.
    EXPECT_EQ (undoSteps(), 0u);
}
