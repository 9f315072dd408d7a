// The rows of round-robin layers and samples: what they show, what presses on them do, the sample
// chooser, and the flashes the engine's notes start.

#include <atomic>
#include <thread>

#include "SoundEditorTestFixture.h"
#include "core/QVLayerRenderer.h"

using namespace tessellon::test;

namespace
{
using Rows = SoundEditorTest;

// Writes a row as its button texts, with a star on those toggled on, so one string checks order,
// count and selection together: "1,2*,3,+".
juce::StringArray texts (const std::vector<std::unique_ptr<QVTextButton>>& row)
{
    juce::StringArray result;
    for (const auto& button : row)
        result.add (button->getButtonText() + (button->getToggleState() ? "*" : ""));
    return result;
}

// Darkening divides each channel by 1 + 0.4 and drops the fraction: 67 / 1.4 is 47.9 and gives 47.
const juce::Colour rowBody (47, 46, 59); // (67, 65, 83) darkened by 0.4
const juce::Colour rowOn (67, 65, 83);
} // namespace

TEST_F (Rows, TheLayerRowHoldsOneButtonPerRoundRobinLayerAndAPlus)
{
    struct Case
    {
        int layers, current;
        const char* shown;
        bool modeEnabled;
    };

    // With a single layer there is nothing to choose between, so the mode box is off. Eight layers
    // are the most there can be, so the last row has no "+".
    for (const auto& c : { Case{ 1, 0, "1*,+", false }, Case{ 3, 1, "1,2*,3,+", true },
                           Case{ 8, 7, "1,2,3,4,5,6,7,8*", true } })
    {
        SCOPED_TRACE (c.shown);
        // An element with attributes and no children sets the number of layers and the mode
        // without adding a sound. The editor is bound to this layer and rebuilds its row from it.
        juce::XmlElement sounds ("Sounds");
        sounds.setAttribute ("rrLayers", c.layers);
        sounds.setAttribute ("rrMode", 1);
        layer().loadSounds (sounds);
        layer().setCurrentRoundRobinLayer (c.current);

        EXPECT_EQ (texts (editor->getRoundRobinButtons()).joinIntoString (","), c.shown);
        EXPECT_EQ (editor->getRoundRobinModeBox().isEnabled(), c.modeEnabled);
        // A component keeps its alpha in 8 bits, so 0.33 comes back slightly off and needs a
        // tolerance.
        EXPECT_NEAR (editor->getRoundRobinModeBox().getAlpha(), c.modeEnabled ? 1.0f : 0.33f, 0.01f);
        EXPECT_EQ (editor->getRoundRobinModeBox().getText(), "RANDOM NON-REP");

        // Square buttons in a row from 13 % of the width.
        const auto& first = *editor->getRoundRobinButtons().front();
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (130, 365, 24, 24));
    }
}

TEST_F (Rows, TheSampleRowShowsTheSamplesOfASingleSelectedSound)
{
    auto* s = addSelectedSound ({ oneSecondSine(), oneSecondSine(), oneSecondSine() });
    ops().setSelectedSample (1);

    // A reference to the editor's own list, which is refilled as the selection changes. The later
    // checks see the new buttons through it, but a button taken from it earlier may be gone.
    const auto& row = editor->getSampleButtons();
    EXPECT_EQ (texts (row).joinIntoString (","), "1,2*,3,+");
    // The list keeps the order of the samples, and just the positions are mirrored, which puts the
    // "+" at the far left.
    EXPECT_GT (row[0]->getX(), row[1]->getX()) << "sample 1 at the right, the others to its left";
    EXPECT_GT (row[2]->getX(), row[3]->getX());
    EXPECT_TRUE (editor->getSampleRoundRobinModeBox().isEnabled());
    EXPECT_EQ (editor->getSampleRoundRobinModeBox().getAlpha(), 1.0f);

    // Two selected: one faded "+", which does nothing, and a faded empty mode box.
    auto* other = addSound ({ oneSecondSine() }, 64);
    ops().addToSelection (other);
    // Stops the test if the row has another size, before its first button is used.
    ASSERT_EQ (row.size(), 1u);
    EXPECT_EQ (row[0]->getButtonText(), "+");
    EXPECT_FALSE (row[0]->isEnabled());
    EXPECT_NEAR (row[0]->getAlpha(), 0.33f, 0.01f);
    EXPECT_FALSE (editor->getSampleRoundRobinModeBox().isEnabled());
    EXPECT_NEAR (editor->getSampleRoundRobinModeBox().getAlpha(), 0.33f, 0.01f);
    EXPECT_TRUE (editor->getSampleRoundRobinModeBox().getText().isEmpty());

    // A disabled button ignores the press, so no chooser opens and the first sound keeps its three
    // samples.
    hold (*row[0], 10);
    EXPECT_EQ (choosersOpened, 0);
    EXPECT_EQ (s->getNumSamples(), 3);

    // One sample: its mode shows, faded.
    auto* single = addSound ({ oneSecondSine() }, 66);
    // Set before the sound is selected, so the text below comes from filling the row and not from
    // a change made while it was shown.
    single->setRoundRobinMode (2);
    ops().selectOnly (single);
    EXPECT_EQ (texts (row).joinIntoString (","), "1*,+");
    EXPECT_FALSE (editor->getSampleRoundRobinModeBox().isEnabled());
    EXPECT_EQ (editor->getSampleRoundRobinModeBox().getText(), "RANDOM");
}

TEST_F (Rows, LayerButtonsSelectAddAndOnALongPressRemoveWithAnUndoStep)
{
    juce::XmlElement sounds ("Sounds");
    sounds.setAttribute ("rrLayers", 3);
    layer().loadSounds (sounds);
    // One sound in each layer, so the number of sounds shows whether a removed layer took its own
    // along.
    for (int rr = 0; rr < 3; ++rr)
        addSound ({ oneSecondSine() }, 60, rr);

    // One press and the whole state expected after it. The cases run in order on the same layer,
    // so each starts from what the one before left behind.
    struct Case
    {
        const char* what;
        int button, milliseconds;
        int layers, current, sounds;
        size_t undoSteps;
    };

    // Each press acts once its button's own release is over: the row it rebuilds replaces that button.
    const Case cases[] = {
        { "click 3", 2, 10, 3, 2, 3, 0 },
        { "1499 ms on 2 selects it", 1, 1499, 3, 1, 3, 0 },
        { "1500 ms on 2 removes it and its sound; 3 takes its place", 1, 1500, 2, 1, 2, 1 },
        { "click +", 2, 10, 3, 2, 2, 1 },
        { "a long press on + adds too", 3, 2000, 4, 3, 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Looked up again in every round, and not used after the hold, because the press may have
        // replaced it.
        auto& button = *editor->getRoundRobinButtons()[(size_t)c.button];
        hold (button, c.milliseconds);
        EXPECT_EQ (layer().getRoundRobinLayers(), c.layers);
        EXPECT_EQ (layer().getCurrentRoundRobinLayer(), c.current);
        EXPECT_EQ (layer().getNumSounds(), c.sounds);
        EXPECT_EQ (undoSteps(), c.undoSteps);
        // One button per layer and the "+", until the eighth layer takes the place of the "+".
        EXPECT_EQ ((int)editor->getRoundRobinButtons().size(), juce::jmin (c.layers + 1, 8));
        EXPECT_TRUE (editor->getRoundRobinButtons()[(size_t)c.current]->getToggleState());
        pumpMessages (10);
    }

    manager().getUndoHistory().undo();
    EXPECT_EQ (layer().getNumSounds(), 3) << "the removed layer's sound is back";
}

TEST_F (Rows, SampleButtonsSelectAndRemoveAndEachRepointsTheWaveform)
{
    // 96000 samples at 48 kHz last two seconds. The files differ in length so that the length of
    // the thumbnail tells which one is shown.
    const auto twoSeconds = writeSine (makeTempDir().getChildFile ("two.wav"), 330.0, 96000);
    auto* s = addSelectedSound ({ oneSecondSine(), twoSeconds });
    EXPECT_EQ (s->getThumbnail()->getTotalLength(), 1.0);

    hold (*editor->getSampleButtons()[1], 10);
    EXPECT_EQ (s->getSelectedSample(), 1);
    EXPECT_EQ (s->getThumbnail()->getTotalLength(), 2.0);
    EXPECT_EQ (editor->getFileNameLabel().getText(), "two.wav") << "the editor follows the selection";
    // Selecting another sample does not repaint the waveform at once but leaves a refresh waiting.
    EXPECT_TRUE (editor->getWaveform().isRefreshPending());

    // Just below the limit this is a click on the sample already selected: nothing is removed and
    // no step recorded.
    hold (*editor->getSampleButtons()[1], 1499);
    EXPECT_EQ (s->getNumSamples(), 2);
    EXPECT_EQ (undoSteps(), 0u);

    // Removing the sample before the shown one keeps showing that one.
    hold (*editor->getSampleButtons()[0], 1500);
    EXPECT_EQ (s->getNumSamples(), 1);
    EXPECT_EQ (undoSteps(), 1u);
    EXPECT_EQ (s->getThumbnail()->getTotalLength(), 2.0);
    EXPECT_EQ (texts (editor->getSampleButtons()).joinIntoString (","), "1*,+");

    // A sound keeps its last sample.
    hold (*editor->getSampleButtons()[0], 1500);
    EXPECT_EQ (s->getNumSamples(), 1);
    pumpMessages (10);
}

TEST_F (Rows, RemovingTheShownSampleRepointsTheWaveformToTheOneTakingItsPlace)
{
    const auto twoSeconds = writeSine (makeTempDir().getChildFile ("two.wav"), 330.0, 96000);
    const auto threeSeconds = writeSine (makeTempDir().getChildFile ("three.wav"), 330.0, 144000);
    auto* s = addSelectedSound ({ oneSecondSine(), twoSeconds });

    // The new sample goes to the end of the list, index 2, and becomes the selected one. Its
    // 144000 samples last three seconds.
    ops().addSample (kiln::File (threeSeconds));
    EXPECT_EQ (s->getSelectedSample(), 2);
    EXPECT_EQ (s->getThumbnail()->getTotalLength(), 3.0) << "an added sample is shown";
    EXPECT_EQ (editor->getFileNameLabel().getText(), "three.wav");

    ops().setSelectedSample (0);
    // The selected index is 0 before and after, while the file behind it changes. An update
    // triggered by a changed index alone would leave the waveform on the removed sample.
    ops().removeSample (0);
    EXPECT_EQ (s->getSelectedSample(), 0);
    EXPECT_EQ (s->getThumbnail()->getTotalLength(), 2.0);
    EXPECT_EQ (editor->getFileNameLabel().getText(), "two.wav");
}

TEST_F (Rows, UntilASampleWasChosenTheSampleChooserOpensInTheDocumentsFolder)
{
    addSelectedSound();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Makes sure the folder exists in the home the test runs in. The call also succeeds when it is
    // there already.
    ASSERT_TRUE (documents.createDirectory());

    // The last button of the row is the "+", which opens the chooser.
    hold (*editor->getSampleButtons().back(), 10);
    ASSERT_EQ (choosersOpened, 1);
    EXPECT_EQ (chooser.folder, documents);
}

TEST_F (Rows, TheSampleChooserOpensInTheSampleFolderAndItsAnswerActsOnlyForTheSoundItWasOpenedFor)
{
    auto* s = addSelectedSound();
    const auto folder = makeTempDir();
    const auto chosen = writeSine (folder.getChildFile ("picked.wav"), 550.0, 4800);
    // Two different folders are in play: the one the chooser starts in, and the one holding the
    // picked file. An accepted answer is recognised by the change from one to the other.
    manager().getEditorState().setSampleFolder (makeTempDir());
    const auto start = manager().getEditorState().getSampleFolder();

    // Takes the button from the row on each call, since the row is rebuilt between the cases.
    const auto openChooser = [this] { hold (*editor->getSampleButtons().back(), 10); };

    openChooser();
    ASSERT_EQ (choosersOpened, 1);
    EXPECT_EQ (chooser.title, "PLEASE SELECT A SAMPLE...");
    EXPECT_EQ (chooser.folder, start);
    EXPECT_EQ (chooser.patterns, manager().getFormatManager().getWildcardForAllFormats());

    // An empty URL stands for a cancelled chooser and adds nothing.
    chooser.answer (juce::URL()); // cancelled
    EXPECT_EQ (s->getNumSamples(), 1);

    // The action in the middle runs between opening the chooser and answering it, and the flag
    // says whether the answer may still add a sample.
    struct Case
    {
        const char* what;
        std::function<void()> meanwhile;
        bool adds;
    };

    // The first case binds the very same layer again, so comparing layers would not be enough to
    // turn the answer down. The case that adds comes last because it leaves the loop.
    const Case cases[] = {
        { "another layer bound meanwhile",
          [this]
          {
              editor->unbind();
              editor->bind (layer());
          },
          false },
        { "another sound selected meanwhile",
          [this] { ops().selectOnly (addSound ({ oneSecondSine() }, 70)); }, false },
        { "the sound removed meanwhile", [this] { ops().pruneSelection(); }, false },
        { "nothing happened meanwhile", [] {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Brings the selection back to the sound under test, which the case before may have
        // changed.
        ops().selectOnly (s);
        const auto samples = s->getNumSamples();
        openChooser();
        // A copy of the callback, so that it can still be called whatever happens to the chooser's
        // record in between.
        auto answer = chooser.answer;
        c.meanwhile();
        answer (juce::URL (chosen));

        if (c.adds)
        {
            EXPECT_EQ (s->getNumSamples(), samples + 1);
            EXPECT_EQ (manager().getEditorState().getSampleFolder(), folder);
            break;
        }

        // A refused answer does not change the remembered folder either.
        EXPECT_EQ (manager().getEditorState().getSampleFolder(), start);

        // Pruning removed the sound, so its pointer must not be read again; a new sound takes over
        // for the next case. The String makes this a comparison of texts and not of pointers.
        if (c.what == juce::String ("the sound removed meanwhile"))
        {
            s = addSelectedSound();
            continue;
        }

        EXPECT_EQ (s->getNumSamples(), samples);
    }

    // An answer after the editor is gone reaches nothing.
    openChooser();
    // The callback is kept beyond the life of the editor and then called, so it has to notice by
    // itself that its editor is gone.
    auto answer = chooser.answer;
    editor.reset();
    answer (juce::URL (chosen));
    pumpMessages (10);
}

TEST_F (Rows, FlashStepsGoFromALargerBrighterBodyBackToTheRowLook)
{
    QVTextButton button (juce::Colours::transparentBlack);
    QVSoundEditor::styleRowButton (button);
    // Taken before the first step and compared again after the last, so the flash may leave no
    // trace in these values.
    const auto rest = std::make_tuple (button.insetX, button.bodyColour, button.bodyOnColour);
    EXPECT_EQ (button.bodyColour, rowBody);
    EXPECT_EQ (button.bodyOnColour, rowOn);

    // The counter runs down, and the inset with it grows from 10 - 0.25 * 20 = 5 back to 10. A
    // smaller inset means a larger body.
    for (int c = 20; c >= 0; --c)
    {
        SCOPED_TRACE (c);
        QVSoundEditor::applyFlashStep (button, c);
        const auto amount = (float)c / 100.0f;
        EXPECT_FLOAT_EQ (button.insetX, 10.0f - 0.25f * (float)c);
        EXPECT_FLOAT_EQ (button.insetY, button.insetX);
        EXPECT_EQ (button.bodyColour, rowBody.brighter (amount));
        // The pressed look gets the same colour, so a button held down during a flash does not
        // differ from the others.
        EXPECT_EQ (button.bodyDownColour, button.bodyColour);
        EXPECT_EQ (button.bodyOnColour, rowOn.brighter (amount));
    }

    EXPECT_EQ (std::make_tuple (button.insetX, button.bodyColour, button.bodyOnColour), rest);

    // The first step a running flash applies is 19 and not 20: 10 - 0.25 * 19 = 5.25. For a
    // channel of 67, 188 / 1.19 is 158, and 255 - 158 gives 97.
    QVSoundEditor::applyFlashStep (button, 19);
    EXPECT_FLOAT_EQ (button.insetX, 5.25f) << "the first step";
    EXPECT_EQ (button.bodyOnColour, juce::Colour (97, 95, 110)); // each channel 255 - (255 - v) / 1.19
}

TEST_F (Rows, NotesFlashTheButtonOfTheLayerAndSampleTheyPlayed)
{
    juce::XmlElement sounds ("Sounds");
    sounds.setAttribute ("rrLayers", 3);
    // Three layers here and two samples below, because a row with a single entry does not flash.
    layer().loadSounds (sounds);
    addSelectedSound ({ oneSecondSine(), oneSecondSine() });

    auto animator = kiln::Animator::getInstance();
    // Drives the animator by hand, one timer tick for each step, so the test counts steps and does
    // not measure time.
    const auto step = [&animator] (int n)
    {
        for (int i = 0; i < n; ++i)
            animator->timerCallback();
    };

    // As the synthesiser sends them at note-on, from the audio thread.
    auto& listeners = layer().getListeners();
    // The calls come from a thread that may not touch components, so the editor has to pass them
    // on to the message thread. That is why the buttons are watched while the message loop runs.
    std::thread audio (
        [&listeners]
        {
            listeners.call (&QVLayer::Listener::blinkRoundRobinLayer, 1);
            listeners.call (&QVLayer::Listener::blinkSampleRoundRobinLayer, 1);
        });
    audio.join();

    // The indices sent count from 0, so 1 means the second button in both rows.
    auto& layerButton = *editor->getRoundRobinButtons()[1];
    auto& sampleButton = *editor->getSampleButtons()[1];
    ASSERT_TRUE (runMessageLoopUntil ([&] { return layerButton.insetX < 10.0f; }));
    EXPECT_LT (sampleButton.insetX, 10.0f);

    step (5); // 100 ms on, a second note restarts the flash from its brightest step
    // Remembered before the second note, to show that the flash had already moved on from its
    // first step and was really restarted.
    const auto later = layerButton.insetX;
    layer().getListeners().call (&QVLayer::Listener::blinkRoundRobinLayer, 1);
    // A call made on the message thread takes effect without pumping, so this single step already
    // shows the brightest look again.
    step (1);
    EXPECT_FLOAT_EQ (layerButton.insetX, 5.25f);
    EXPECT_GT (later, 5.25f);

    // Step 19 has just been applied, so 19 more bring the counter to 0 and the button to its
    // resting look.
    step (19);
    EXPECT_FLOAT_EQ (layerButton.insetX, 10.0f);
    EXPECT_EQ (layerButton.bodyColour, rowBody);

    // Outside the rows, or with a single layer or sample, nothing flashes.
    layer().getListeners().call (&QVLayer::Listener::blinkRoundRobinLayer, 7);
    layer().getListeners().call (&QVLayer::Listener::blinkSampleRoundRobinLayer, 5);
    juce::XmlElement single ("Sounds");
    // An element without attributes gives a single layer and rebuilds the row, so the button
    // references taken above must not be used any more.
    layer().loadSounds (single);
    addSelectedSound();
    auto& only = *editor->getRoundRobinButtons()[0];
    layer().getListeners().call (&QVLayer::Listener::blinkRoundRobinLayer, 0);
    layer().getListeners().call (&QVLayer::Listener::blinkSampleRoundRobinLayer, 0);
    step (1);
    EXPECT_FLOAT_EQ (only.insetX, 10.0f);
    EXPECT_FLOAT_EQ (editor->getSampleButtons()[0]->insetX, 10.0f);
    pumpMessages (10);
}

// Under the sanitizers: the removed layer's sounds go, and the layer's round-robin count and mode change,
// while notes play on another thread.
TEST_F (Rows, RemovingALayerWhileNotesPlayFreesNothingInUse)
{
    juce::XmlElement sounds ("Sounds");
    sounds.setAttribute ("rrLayers", 4);
    sounds.setAttribute ("rrMode", 2);
    layer().loadSounds (sounds);
    // Ten keys, 40 to 76 in steps of 4, in each of four layers make 40 sounds. Their ranges
    // together cover the notes 40 to 79 that the thread plays.
    for (int rr = 0; rr < 4; ++rr)
        for (int key = 40; key < 80; key += 4)
        {
            QVSamplerSound::soundDescription d;
            d.samples.push_back ({ kiln::File (oneSecondSine()), oneSecondSine(), 120 });
            d.rootNote = d.baseKey = key;
            d.keyRange = { key, key + 4 };
            d.repitchMode = QVRepitchMode::resampling;
            layer().addSound (d, 0, rr, false);
        }

    // Has to be done before the thread starts, because processBlock relies on the rate and block
    // size given here.
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running{ true };
    std::thread audio (
        [this, &running]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
            int note = 40;
            while (running)
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
                // Ends the note 17 above the one just started, wrapping at 80: with note 40 it is
                // 57. A note is therefore held for 23 blocks, and many voices are still playing
                // when their layer goes.
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (note + 17) % 40), 100);
                // Goes up by one and wraps: 79 gives 40 + 40 % 40 = 40.
                note = 40 + (note - 39) % 40;
                buffer.clear();
                // The lock is held around each block, as a plugin wrapper holds it, so code on the
                // message thread can take it to keep a block from running.
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
        });

    for (int i = 0; i < 3; ++i)
    {
        juce::Thread::sleep (30);
        // Goes through the three modes while notes are being chosen by them. The synchronous
        // notification applies each one before the removal that follows.
        editor->getRoundRobinModeBox().setSelectedItemIndex (i % 3, juce::sendNotificationSync);
        // The second button is a layer in every round, with 4, 3 and then 2 layers left, so each
        // press removes one.
        hold (*editor->getRoundRobinButtons()[1], 1500);
        pumpMessages (5);
    }

    // The thread has to be finished before the resources it renders with are released.
    running = false;
    audio.join();
    processor.releaseResources();
    EXPECT_EQ (layer().getRoundRobinLayers(), 1);
    // Three of the four layers are gone, each with its ten sounds.
    EXPECT_EQ (layer().getNumSounds(), 10);
}
