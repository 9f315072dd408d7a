// The top bar inside a real editor: the master volume as one undo step per gesture, undo and redo, the
// info and settings buttons, the standalone tempo box and the dot over the meter; and how the editor
// shows, binds and rebinds its pages.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "core/QVProgramMode.h"
#include "effects/QVEffectsStack.h"
#include "panels/PanelFixture.h"
#include "panels/QVDotSliderWithTransparntBackgroundLAF.h"

using namespace tessellon::test;

namespace
{
// Takes the state as an argument because undo replaces the whole state object. Callers pass
// state() anew after an undo or redo, and keep earlier volumes as plain floats.
float masterVolume (QVState& state)
{
    return state.getMasterEffects().getVolumePanState().getVolume().getNormalisedValue();
}

// The master page stands in here: it re-reads the volume when a gesture on another view ends.
struct VolumeWatcher : QVState::Listener
{
    // Counts the calls and nothing more, so a test can tell one notice at the end of a gesture
    // from one per mouse move.
    void stateChanged() override { ++calls; }
    int calls = 0;
};

struct TopBar : ::testing::Test, PanelFixture
{
};
} // namespace

TEST_F (TopBar, EachVolumeGestureIsOneUndoStepAndTellsTheOtherViewsAtItsEnd)
{
    struct Gesture
    {
        const char* name;
        std::function<void (juce::Slider&)> perform;
        float volume; // < 0: wherever the drag ends
    };

    const Gesture gestures[] = {
        { "drag across", [] (juce::Slider& s) { drag (s, 0.1f, 0.9f); }, -1.0f },
        { "double-click", [] (juce::Slider& s) { doubleClick (s); }, 0.85f },
        { "alt-click",
          [] (juce::Slider& s) {
              click (s, { 10.0f, 5.0f }, leftButton.withFlags (juce::ModifierKeys::altModifier));
          },
          0.85f },
    };

    // The undo history is not emptied between rows, so each row compares with the step count read
    // just before its gesture. The watcher is new in each row and starts from 0.
    for (const auto& g : gestures)
    {
        VolumeWatcher watcher;
        state().addListener (&watcher);
        auto& slider = topBar().getVolumeSlider();
        // Slider and state are both put at 0.2, away from the 0.85 reset value, so that each
        // gesture has something to change. The watcher is already listening here, so the single
        // call expected below also means that this preparation tells the listeners nothing.
        slider.setValue (0.2, juce::dontSendNotification);
        state().getMasterEffects().getVolumePanState().getVolume().setNormalisedValue (0.2f);
        const auto steps = undoSteps();

        g.perform (slider);

        EXPECT_EQ (undoSteps(), steps + 1) << g.name;
        EXPECT_EQ (watcher.calls, 1) << g.name;
        EXPECT_FLOAT_EQ (masterVolume (state()), g.volume >= 0.0f ? g.volume : (float)slider.getValue())
            << g.name;
        // The drag row compares the state with the slider, which would also hold if neither had
        // moved from 0.2. This check rules that out.
        EXPECT_NE (masterVolume (state()), 0.2f) << g.name;
        // The watcher dies at the end of this round, so it has to leave the list first or the
        // state would keep a dangling pointer.
        state().removeListener (&watcher);
    }
}

TEST_F (TopBar, UndoAndRedoPushNothingAndEveryPageShowsTheRestoredState)
{
    const auto before = masterVolume (state());
    // Three gestures on three different views, the top bar, a strip and a column, give one step
    // each. The undo clicks below must therefore reach views other than the one that holds the
    // button.
    drag (topBar().getVolumeSlider(), 0.05f, 0.95f);
    const auto after = masterVolume (state());
    click (strip (2).getSoloButton());
    drag (column (1).getGlideSlider(), 0.1f, 0.8f);
    ASSERT_EQ (undoSteps(), 3);

    click (topBar().getUndoButton());
    click (topBar().getUndoButton());
    click (topBar().getUndoButton());

    // Undoing moves the three steps to the redo side. Had restoring a view pushed a step of its
    // own, the undo count would not be 0 and the redo steps could be lost.
    EXPECT_EQ (undoSteps(), 0);
    EXPECT_EQ ((int)history().getNumRedoSteps(), 3);
    EXPECT_FLOAT_EQ (masterVolume (state()), before);
    // The slider works in doubles and the state in floats, hence a tolerance here and an exact
    // float comparison for the state.
    EXPECT_NEAR (topBar().getVolumeSlider().getValue(), (double)before, 1.0e-3);
    EXPECT_FALSE (strip (2).getSoloButton().getToggleState());
    EXPECT_EQ (column (1).getGlideSlider().getValue(), 0.0);

    // Nothing more to undo: nothing happens.
    click (topBar().getUndoButton());
    EXPECT_EQ ((int)history().getNumRedoSteps(), 3);

    // Redo starts with the step that was undone last, which is the volume drag, the first gesture
    // made. One step is then back on the undo side, and the volume is the one read after that
    // drag.
    click (topBar().getRedoButton());
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_FLOAT_EQ (masterVolume (state()), after);
    EXPECT_NEAR (topBar().getVolumeSlider().getValue(), (double)after, 1.0e-3);
}

TEST_F (TopBar, TheFiftyFirstStepDropsTheOldest)
{
    auto& slider = topBar().getVolumeSlider();

    drag (slider, 0.0f, 0.02f);
    const auto afterFirst = masterVolume (state());

    // Runs for i = 1 to 50, so with the drag above there are 51 gestures. Each starts where the
    // one before ended: 0.02 to 0.04, then 0.04 to 0.06, and so on.
    for (int i = 1; i < 51; ++i)
        drag (slider, 0.02f * (float)i, 0.02f * (float)(i + 1));

    EXPECT_EQ (undoSteps(), 50);

    for (int i = 0; i < 50; ++i)
        history().undo();

    // The state before the first drag is gone; the oldest step left is the one after it.
    EXPECT_FLOAT_EQ (masterVolume (state()), afterFirst);
    // The slider reference taken at the start still serves after 50 replaced states, because the
    // top bar is bound to each new state and not built again.
    EXPECT_NEAR (slider.getValue(), (double)afterFirst, 1.0e-3);
}

TEST_F (TopBar, BindingTwiceRegistersEachPageOnce)
{
    // The editor has bound its pages by now, so these counts already include them. The bind calls
    // below repeat a binding that exists, and a page that added itself without leaving first would
    // raise a count.
    const auto stateListeners = state().getListeners().size();
    const auto layerListeners = layer (1).getListeners().size();

    topBar().bind (state());
    topBar().bind (state());
    strip (1).bind (state(), layer (1));
    column (1).bind (state(), layer (1));
    keyboardArea().bind (state());

    EXPECT_EQ (state().getListeners().size(), stateListeners);
    EXPECT_EQ (layer (1).getListeners().size(), layerListeners);
}

TEST_F (TopBar, AGestureThatEndsAfterTheStateWentActsOnNothing)
{
    auto& slider = topBar().getVolumeSlider();
    VolumeWatcher watcher;
    auto& old = state();
    // The watcher listens to the state itself, not to the top bar, so it would still hear a notice
    // sent after the top bar is unbound.
    old.addListener (&watcher);

    // Pressed and moved on the old state, released after the top bar let it go.
    slider.mouseDown (mouseEvent (slider, { 5.0f, 5.0f }));
    slider.mouseDrag (mouseEvent (slider, { 20.0f, 5.0f }, leftButton, { 5.0f, 5.0f }));
    // The undo step is there while the button is still down: it belongs to the start of the
    // change, whereas the listeners are told at the release.
    ASSERT_EQ (undoSteps(), 1);
    const auto volume = masterVolume (old);
    // Unbinding in mid-gesture leaves the slider with a press whose release is still to come. The
    // drag, the release and the double-click that follow must find no state to write to, push to
    // or notify.
    topBar().unbind();
    slider.mouseDrag (mouseEvent (slider, { 50.0f, 5.0f }, leftButton, { 5.0f, 5.0f }));
    slider.mouseUp (mouseEvent (slider, { 50.0f, 5.0f }, leftButton, { 5.0f, 5.0f }));
    doubleClick (slider);

    EXPECT_EQ (watcher.calls, 0);
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_FLOAT_EQ (masterVolume (old), volume);
    old.removeListener (&watcher);
}

TEST_F (TopBar, TheIconAndSettingsButtonsMirrorTheOverlayShown)
{
    auto& icon = topBar().getIconButton();
    auto& settings = topBar().getSettingsButton();

    click (settings);
    EXPECT_EQ (editorState().getExtraPanel(), QVExtraPanelSettings);
    EXPECT_TRUE (settings.getToggleState());
    EXPECT_EQ (settings.getAlpha(), 1.0f);

    // Goes straight from one overlay to the other without closing the first, so the settings
    // button has to turn off although nobody clicked it.
    click (icon);
    EXPECT_EQ (editorState().getExtraPanel(), QVExtraPanelInfo);
    EXPECT_TRUE (icon.getToggleState());
    EXPECT_FALSE (settings.getToggleState());
    // JUCE keeps a component's alpha in 8 bits, so 0.3 comes back slightly off, while the 1.0
    // above is exact.
    EXPECT_NEAR (settings.getAlpha(), 0.3f, 0.01f);

    click (icon);
    EXPECT_EQ (editorState().getExtraPanel(), QVExtraPanelNone);
    EXPECT_FALSE (icon.getToggleState());

    click (settings);
    editorState().setPanel (QVEditorPanelControls); // a page closes the overlay
    EXPECT_FALSE (settings.getToggleState());
    EXPECT_FALSE (icon.getToggleState());
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (TopBar, OnlyTheStandaloneProgramHasATempoBox)
{
    EXPECT_EQ (topBar().getTempoBox(), nullptr);

    // The mode has to be set before the bar is built and must outlast it. Being declared first, it
    // is also destroyed last.
    const QVProgramMode::Scoped standalone (true);
    QVMainPanel bar (manager());
    auto* tempo = bar.getTempoBox();
    ASSERT_NE (tempo, nullptr);
    EXPECT_EQ (tempo->getValue(), 120.0);

    // 90.4 goes to the whole number 90, 300 is held at the upper end 240, and 10 at the lower end
    // 60. The playhead must receive the corrected tempo, not the typed one.
    for (const auto& [typed, shown] :
         { std::pair (90.4, 90.0), std::pair (300.0, 240.0), std::pair (10.0, 60.0) })
    {
        tempo->setValue (typed, juce::sendNotificationSync);
        EXPECT_EQ (tempo->getValue(), shown) << typed;
        EXPECT_EQ (manager().getPlayhead().tempo, shown) << typed;
    }

    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (TopBar, TheVolumeDotSitsOnTheMeterAtTheValue)
{
    struct Case
    {
        double value;
        float x; // the dot's centre in the slider
    };

    auto& slider = topBar().getVolumeSlider();
    const auto w = (float)slider.getWidth();
    const auto h = (float)slider.getHeight();
    ASSERT_GT (w, 20.0f);

    // At both ends the dot's centre stays 3.5 pixels inside the slider. The 0 in the middle case
    // is no position: it makes the loop take the slider's own position for 0.5.
    for (const auto& c : { Case{ 0.0, 3.5f }, Case{ 1.0, w - 3.5f }, Case{ 0.5, 0.0f } })
    {
        slider.setValue (c.value, juce::dontSendNotification);
        const auto x = c.x > 0.0f ? c.x : (float)slider.getPositionOfValue (c.value);
        const auto dot =
            QVDotSliderWithTransparntBackgroundLAF::getDot (w, h, (float)slider.getPositionOfValue (c.value));
        EXPECT_FLOAT_EQ (dot.getCentreX(), x) << c.value;

        const auto image = paintToImage (*editor);
        // Adds the slider's place in the top bar, the top bar's place in the editor and the dot's
        // centre in the slider, since the image is of the whole editor.
        const auto centre = slider.getBoundsInParent().getTopLeft().toFloat() +
                            topBar().getPosition().toFloat() + dot.getCentre();
        EXPECT_TRUE (pixelIs (image, (int)centre.x, (int)centre.y, juce::Colours::white, 40)) << c.value;
    }
}

//==============================================================================
TEST_F (TopBar, TheEditorShowsTheTopBarOnTheLayersViewAndTheControlsOnTheirTab)
{
    EXPECT_EQ (topBar().getBounds(), juce::Rectangle<int> (5, 5, 1014, 482));
    EXPECT_EQ (controls().getBounds(), topBar().getBounds());

    for (int panel = 0; panel <= 8; ++panel)
        for (const auto library : { false, true })
        {
            editorState().setPanel ((QVEditorPanel)panel);
            editorState().setLibraryVisible (library);
            // The expectation uses the page the editor state reports after both calls, so it holds
            // even if showing the library changes the page.
            const auto shown = editorState().getPanel();
            EXPECT_EQ (topBar().isVisible(), shown == QVEditorPanelNone && !library) << panel << library;
            EXPECT_EQ (controls().isVisible(), shown == QVEditorPanelControls && !library)
                << panel << library;
            // Back to the layers view with no library, so that no combination starts from what the
            // previous one left.
            editorState().setLibraryVisible (false);
            editorState().setPanel (QVEditorPanelNone);
        }
}

TEST_F (TopBar, NoPageHoldsAStateWhileItIsReplacedAndEachHoldsTheNewOneAfter)
{
    struct Watch : QVManager::Listener
    {
        explicit Watch (PanelFixture& h) : fixture (h) {}

        void stateWillChange() override
        {
            // One page still bound is enough to fail. Columns and strips are asked for their
            // layer, as each is bound to one of the four layers.
            bool any = fixture.topBar().getBoundState() != nullptr ||
                       fixture.keyboardArea().getBoundState() != nullptr;
            for (int i = 0; i < 4; ++i)
                any = any || fixture.column (i).getBoundLayer() != nullptr ||
                      fixture.strip (i).getBoundLayer() != nullptr;
            unboundBefore = !any;
        }

        void stateChanged() override
        {
            auto& now = fixture.state();
            bool all =
                fixture.topBar().getBoundState() == &now && fixture.keyboardArea().getBoundState() == &now;
            for (int i = 0; i < 4; ++i)
                all = all && fixture.column (i).getBoundLayer() == &now.getLayer (i) &&
                      fixture.strip (i).getBoundLayer() == &now.getLayer (i);
            boundAfter = all;
        }

        PanelFixture& fixture;
        bool unboundBefore = false, boundAfter = false;
    };

    Watch watch (*this);
    manager().addListener (&watch); // after the editor and the layers block
    drag (topBar().getVolumeSlider(), 0.1f, 0.6f);
    // Kept for comparing addresses only. The undo replaces this state, so the pointer must not be
    // followed afterwards.
    const auto* old = &state();
    history().undo();
    manager().removeListener (&watch);

    ASSERT_NE (&state(), old);
    EXPECT_TRUE (watch.unboundBefore);
    EXPECT_TRUE (watch.boundAfter);
}

TEST (PagesOfAClosedEditor, LeaveNoModelListWhileTheInstrumentPlays)
{
    QVProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    auto& manager = processor.getManager();
    auto& state = manager.getCurrentState();

    std::atomic<bool> playing{ true };
    // Plays the part of the audio thread: blocks are processed without pause while this thread
    // opens and closes editors.
    std::thread player (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
            juce::MidiBuffer midi;
            while (playing.load())
                processor.processBlock (buffer, midi);
        });

    // Counted before any editor exists, so what remains is the instrument's own listeners. A page
    // that failed to leave would add to these in each of the three rounds.
    const auto managerListeners = manager.getListeners().size();
    const auto stateListeners = state.getListeners().size();
    std::array<int, 4> layerListeners{};
    for (int i = 0; i < 4; ++i)
        layerListeners[(size_t)i] = state.getLayer (i).getListeners().size();

    for (int round = 0; round < 3; ++round)
    {
        auto editor = std::make_unique<QVEditor> (processor);
        // Switches to the controls page so that it has been shown before the editor closes.
        manager.getEditorState().setPanel (QVEditorPanelControls);
        editor.reset();
    }

    // No assertion that could return early stands between the thread's start and this join. A
    // std::thread destroyed while joinable ends the program, and the processor must outlive the
    // loop that uses it.
    playing = false;
    player.join();

    EXPECT_EQ (manager.getListeners().size(), managerListeners);
    EXPECT_EQ (state.getListeners().size(), stateListeners);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (state.getLayer (i).getListeners().size(), layerListeners[(size_t)i]) << i;
}
