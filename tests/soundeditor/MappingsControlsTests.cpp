// The control row and the zoom buttons of the map: what each acts on and the undo steps they record,
// and the question before sounds are removed, answered after the world has moved on.

#include <gtest/gtest.h>

#include "core/QVLayerRenderer.h"
#include "sampler/QVSamplerVoice.h"
#include "sampler/QVSynthesiser.h"
#include "soundeditor/MappingsEditorTestFixture.h"

using namespace tessellon::test;

namespace
{
// It is a struct, so the stateless lambdas in the case table further down can reach the fixture's
// helpers through a plain reference.
struct MappingsControls : MappingsEditorTest
{
    // triggerClick only posts the click as a message, so the queue is pumped before returning.
    // Without that the expectations after a click would read the state from before it.
    void clickButton (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    std::pair<int, int> mappingRange()
    {
        return { layer().getMappingRangeLow(), layer().getMappingRangeHigh() };
    }
};
} // namespace

// The range starts at 39..86 and each click moves both ends in by one key, so eleven clicks give
// 50..75, which is 25 apart. The twelfth is refused as a whole: neither end moves.
TEST_F (MappingsControls, PlusNarrowsTheKeysShownDownToAboveTwentyFourApart)
{
    auto& plus = editor.getZoomInButton();

    for (int i = 0; i < 11; ++i)
        clickButton (plus);
    EXPECT_EQ (mappingRange(), std::make_pair (50, 75));

    clickButton (plus); // 51..74 would be 23 apart
    EXPECT_EQ (mappingRange(), std::make_pair (50, 75));
    // The width is divided by the distance between the end keys, not by the 26 keys shown, just as
    // 470 / (86 - 39) gives ten pixels at the default range.
    EXPECT_EQ (editor.getKeyboard().getKeyWidth(), 470.0f / 25.0f);
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);
}

TEST_F (MappingsControls, MinusWidensTheKeysShownUpToTheWholeKeyboardAndTheBarFollows)
{
    auto& minus = editor.getZoomOutButton();

    // From 39..86 the low end needs 39 clicks to reach 0 and the high end 41 to reach 127. The end
    // that arrives first must therefore not stop the other, and the clicks left over must do
    // nothing.
    for (int i = 0; i < 60; ++i)
        clickButton (minus);
    EXPECT_EQ (mappingRange(), std::make_pair (0, 127));

    clickButton (minus);
    EXPECT_EQ (mappingRange(), std::make_pair (0, 127));
    EXPECT_EQ (editor.getRangeBar().getMin(), 0.0f);
    EXPECT_EQ (editor.getRangeBar().getMax(), 1.0f);
    // There is a column for both end keys, so 0..127 gives 128 of them although the key width
    // divides by 127.
    EXPECT_EQ (editor.getKeyColumns().size(), 128u);
}

TEST_F (MappingsControls, MapSampleSpreadsTheOneSelectedSoundAndUndoBringsTheOthersBack)
{
    auto* kept = addSound (60, 64);
    auto* other = addSound (70, 74);
    layer().addRoundRobinLayer();
    // Adding a round-robin layer makes the new one current, so layer 0 is chosen again before the
    // button acts on it.
    layer().setCurrentRoundRobinLayer (0);

    // Two selected: nothing happens but the undo step.
    operations().selectOnly (kept);
    operations().addToSelection (other);
    clickButton (editor.getMapAcrossButton());
    EXPECT_EQ (keyRanges(), (std::vector<std::pair<int, int>>{ { 60, 64 }, { 70, 74 } }));
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);

    auto* elsewhere = addSound (40, 44); // added to round-robin layer 0 too
    layer().setCurrentRoundRobinLayer (1);
    // This sound has to survive the click below: it belongs to the same instrument layer but to
    // another round-robin layer.
    auto* otherLayer = addSound (50, 52);
    layer().setCurrentRoundRobinLayer (0);
    juce::ignoreUnused (elsewhere);

    operations().selectOnly (kept);
    clickButton (editor.getMapAcrossButton());
    EXPECT_EQ (undo().getNumUndoSteps(), 2u);
    // Of the four sounds, the two unselected ones of round-robin layer 0 are removed. The selected
    // sound and the one on round-robin layer 1 remain.
    EXPECT_EQ (layer().getNumSounds(), 2) << "other sounds of the current round-robin layer go";
    EXPECT_TRUE (layer().containsSound (otherLayer));
    EXPECT_EQ (kept->getSoundRange(), std::make_pair (0, 127));
    // Boxes exist for the current round-robin layer only, so two sounds in the layer still make
    // one box.
    EXPECT_EQ (editor.getBoxes().size(), 1u);

    undo().undo();
    EXPECT_EQ (layer().getNumSounds(), 4);
}

TEST_F (MappingsControls, RemoveSoundAsksWithTheFileNamesAndYesRemovesThemAfterAnUndoStep)
{
    auto* a = addSound (60, 64);
    // File names are numbered across the whole test: the first sound takes s1.wav, this one s2.wav
    // and s3.wav. Choosing its sample at index 1 below makes it show s3.wav.
    auto* b = addSound (70, 74, 0, 127, 2);
    addSound (80, 82);
    b->setSelectedSample (1);
    operations().selectOnly (a);
    operations().addToSelection (b);

    clickButton (editor.getRemoveButton());
    EXPECT_EQ (popupText (QVPopupType::deleteSounds), QVSoundRemover::describeSelectedSounds (operations()));
    EXPECT_TRUE (popupText (QVPopupType::deleteSounds).contains ("s1.wav\n"));
    EXPECT_TRUE (popupText (QVPopupType::deleteSounds).contains ("s3.wav\n")) << "the sample the sound shows";

    // The undo step belongs to the answer, not to the question: after No there is no step and all
    // three sounds are still there.
    answer (QVPopupType::deleteSounds, QVPopupController::resultNo);
    EXPECT_EQ (layer().getNumSounds(), 3);
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);

    clickButton (editor.getRemoveButton());
    answer (QVPopupType::deleteSounds, QVPopupController::resultYes);
    EXPECT_EQ (layer().getNumSounds(), 1);
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);
    EXPECT_EQ (editor.getBoxes().size(), 1u);

    undo().undo();
    EXPECT_EQ (layer().getNumSounds(), 3);

    // With nothing selected it still asks; Yes records the step and removes nothing.
    operations().clearSelection();
    clickButton (editor.getRemoveButton());
    EXPECT_EQ (popupText (QVPopupType::deleteSounds), "");
    answer (QVPopupType::deleteSounds, QVPopupController::resultYes);
    EXPECT_EQ (layer().getNumSounds(), 3);
}

// Each case opens the question for one sound, changes something while it is open, then answers
// Yes. The answer must keep to the sounds it was asked about, and must drop even the undo step
// once the map no longer edits their layer.
TEST_F (MappingsControls, AnAnswerActsOnlyOnTheNamedSoundsWhileTheMapStillEditsTheirLayer)
{
    struct Case
    {
        const char* name;
        // Runs between the question and the answer. The named sound is the one selected when the
        // question was opened; the other one must never be removed by the answer.
        std::function<void (MappingsControls&, QVSamplerSound* named, QVSamplerSound* other)> meanwhile;
        int soundsLeft;
        size_t undoSteps;
    };

    const Case cases[] = {
        { "a note selects another sound",
          [] (MappingsControls& t, QVSamplerSound*, QVSamplerSound* other)
          { t.operations().selectOnly (other); },
          1, 1u },
        { "the named sound was removed and a new one made",
          [] (MappingsControls& t, QVSamplerSound* named, QVSamplerSound*)
          {
              // The listeners are called by hand after the removal, as addSound does after adding,
              // so that the map learns of the change before the answer comes.
              t.layer().removeSounds ([named] (const QVSamplerSound& s) { return &s == named; });
              t.layer().getListeners().call (&QVLayer::Listener::layerSoundsChanged);
              // The new sound was not part of the question and must stay, even if it is allocated
              // at the address the named one had. With the other sound that leaves two, while Yes
              // still records its step.
              t.addSound (90, 92);
          },
          2, 1u },
        { "a preset load replaced the layer",
          [] (MappingsControls& t, QVSamplerSound*, QVSamplerSound*) { t.manager().initState(); }, 0, 0u },
        { "the map was unbound",
          [] (MappingsControls& t, QVSamplerSound*, QVSamplerSound*) { t.editor.unbind(); }, 2, 0u },
    };

    for (const auto& c : cases)
    {
        // The expected counts are absolute, so each case starts from a fresh state without sounds
        // or undo steps. Binding again keeps the cases independent of their order, since one of
        // them leaves the map unbound.
        manager().initState();
        editor.bind (layer());
        auto* named = addSound (60, 64);
        auto* other = addSound (70, 74);
        operations().selectOnly (named);
        clickButton (editor.getRemoveButton());

        c.meanwhile (*this, named, other);
        answer (QVPopupType::deleteSounds, QVPopupController::resultYes);

        // layer() looks the layer up in the current state at each call, so after the preset load
        // this counts the sounds of the replacement, which has none.
        EXPECT_EQ (layer().getNumSounds(), c.soundsLeft) << c.name;
        EXPECT_EQ (undo().getNumUndoSteps(), c.undoSteps) << c.name;
        if (c.soundsLeft > 0)
        {
            EXPECT_TRUE (layer().containsSound (other)) << c.name;
        }
        // A question left open here could be taken for the one the next case asks.
        closePopups();
    }
}

TEST_F (MappingsControls, TheRootNoteBoxShowsTheSelectionAndRecordsOneStepPerDrag)
{
    auto* a = addSound (60, 64, 0, 127, 1, 62);
    auto* b = addSound (70, 74, 0, 127, 1, 72);
    auto& slider = editor.getRootNoteBox().getSlider();

    EXPECT_EQ (slider.getValue(), 60.0) << "nothing selected";
    operations().selectOnly (a);
    EXPECT_EQ (slider.getValue(), 62.0);
    // Note 60 is C3 in this numbering, so 62 reads D3.
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "D3");
    operations().addToSelection (b);

    // One drag: its start records the step, every value change sets the root of the selection.
    slider.onDragStart();
    // The synchronous notification runs the slider's change handler before setValue returns, so
    // the roots can be checked without pumping messages.
    slider.setValue (65.0, juce::sendNotificationSync);
    slider.setValue (67.0, juce::sendNotificationSync);
    EXPECT_EQ (a->getRootNote(), 67);
    EXPECT_EQ (b->getRootNote(), 67);
    EXPECT_EQ (undo().getNumUndoSteps(), 1u);

    // A drag with the mouse, as the framework runs one.
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseEvent (slider, centre));
    // The pointer moves 20 pixels up, which is a smaller y, and that raises the value. The last
    // argument is where the button went down, from which the drag is measured.
    slider.mouseDrag (mouseEvent (slider, centre - juce::Point<float> (0.0f, 20.0f), leftButton, centre));
    slider.mouseUp (mouseEvent (slider, centre - juce::Point<float> (0.0f, 20.0f), leftButton, centre));
    EXPECT_EQ (undo().getNumUndoSteps(), 2u);
    // How far the value moves depends on the slider's drag sensitivity, so only the direction is
    // checked.
    EXPECT_GT (a->getRootNote(), 67);
}

TEST_F (MappingsControls, PreviewPlaysTheFirstSelectedSoundAtItsRootAndStopsOnTheNextClick)
{
    processor.prepareToPlay (48000.0, 256);
    auto* a = addSound (60, 64, 0, 127, 1, 62);
    auto* b = addSound (70, 74, 0, 127, 1, 72);
    operations().selectOnly (a);
    operations().addToSelection (b);
    auto& synth = layer().getRenderer().getSynthesiser();

    auto& preview = editor.getPreviewButton();
    clickButton (preview);
    EXPECT_TRUE (preview.getToggleState());
    // The selection itself is asked which sound comes first, so the test does not depend on the
    // order in which sounds were selected.
    auto* first = operations().getFirstSelected();
    EXPECT_EQ (synth.getPreviewSound(), first);
    EXPECT_EQ (synth.getPreviewVoice().getCurrentlyPlayingNote(), first->getRootNote());

    clickButton (preview);
    EXPECT_FALSE (preview.getToggleState());

    // Nothing selected: a click only stops.
    operations().clearSelection();
    clickButton (preview);
    // The button's toggle flips with each click whether or not there is a sound to play, so it
    // turns on here too.
    EXPECT_TRUE (preview.getToggleState());
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);
    processor.releaseResources();
}

TEST_F (MappingsControls, SelectSoundFromMidiIsTheLayersAndShowsAfterEveryRebuild)
{
    auto& button = editor.getSelectFromMidiButton();
    clickButton (button);
    EXPECT_TRUE (operations().isSelectSoundFromMidi());

    // Setting the flag on the operations bypasses the button, which is brought into line by the
    // refresh here and by the rebuild after addSound below.
    operations().setSelectSoundFromMidi (false);
    editor.refresh();
    EXPECT_FALSE (button.getToggleState());

    operations().setSelectSoundFromMidi (true);
    addSound (60, 61); // rebuilds the map
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (undo().getNumUndoSteps(), 0u);
}

TEST_F (MappingsControls, TheRowIsLaidOutAcrossTheTopInItsOrder)
{
    const juce::Component* row[] = { &editor.getPreviewButton(), &editor.getMapAcrossButton(),
                                     &editor.getSelectFromMidiButton(), &editor.getRootNoteBox(),
                                     &editor.getRemoveButton() };
    // The shares are cut to whole pixels, for example 17.2 % of 568 is 97.7 and gives 97, hence
    // the tolerance of one pixel in the checks.
    const int widths[] = { 63, 97, 97, 73, 56 }; // 11.1, 17.2, 17.2, 13 and 10 % of 568

    for (size_t i = 0; i < std::size (row); ++i)
    {
        EXPECT_NEAR (row[i]->getWidth(), widths[i], 1) << i;
        EXPECT_EQ (row[i]->getY(), 14) << i;
        EXPECT_EQ (row[i]->getHeight(), 32) << i;
        if (i > 0)
        {
            // The comparison is strict, so neighbours need a gap of at least one pixel between
            // them. The five widths add up to 386 of the row's 468 pixels, leaving about 82 for
            // the four gaps.
            EXPECT_GT (row[i]->getX(), row[i - 1]->getRight()) << i;
        }
    }

    EXPECT_EQ (row[0]->getX(), 49);
    EXPECT_NEAR (row[4]->getRight(), 49 + 468, 1);
    EXPECT_EQ (editor.getRangeBar().getBounds(), juce::Rectangle<int> (49, 364, 470, 32));
    EXPECT_EQ (editor.getPreviewButton().getComponentID(), "PREVIEW");
    EXPECT_EQ (editor.getComponentID(), "MAPPINGS");
}
