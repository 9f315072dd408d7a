// The map's keyboard plays the edited layer alone, through the editor's own keyboard state.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "core/QVLayerRenderer.h"
#include "core/QVMidiManager.h"
#include "panels/QVKeyboardMPEComponent.h"
#include "soundeditor/QVMappingsEditorKeyboard.h"
#include "soundeditor/MappingsEditorRig.h"

using namespace tessellon::test;

namespace
{
struct MappingsKeyboard : MappingsEditorTest
{
    MappingsKeyboard()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
    }

    ~MappingsKeyboard() override { processor.releaseResources(); }

    void addSoundToLayer (int index)
    {
        const auto file = sine ("layer" + juce::String (index) + ".wav", 48000);
        QVSamplerSound::soundDescription d;
        d.samples.push_back ({ kiln::File (file), file, 120 });
        d.keyRange = { 0, 127 };
        ASSERT_NE (manager().getCurrentState().getLayer (index).addSound (d, 0, 0, false), nullptr);
    }

    int soundingNotes (int index)
    {
        std::vector<QVLayerRenderer::ActiveNote> notes;
        manager().getCurrentState().getLayer (index).getRenderer().copyActiveNotes (notes);
        return (int)notes.size();
    }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);
    }
};
} // namespace

TEST_F (MappingsKeyboard, ItsNotesPlayTheEditedLayerOnly)
{
    addSoundToLayer (0);
    addSoundToLayer (1);
    manager().getEditorState().setEditedLayer (1);
    EXPECT_FALSE (editor.getKeyboard().getWantsKeyboardFocus());

    // What a click on key 60 does (the click itself needs a window: see the on-screen tests).
    auto& state = *manager().getMidiManager().mappingKeyboardState;
    state.noteOn (1, 60, 0.8f);

    processBlock();
    EXPECT_EQ (soundingNotes (1), 1);
    EXPECT_EQ (soundingNotes (0), 0) << "the editor's keyboard is not the main input";
    EXPECT_FALSE (manager().getMidiManager().keyboardState->isNoteOn (1, 60));
    state.noteOff (1, 60, 0.0f);
}

TEST_F (MappingsKeyboard, NotesPlayedOnTheEditedLayerLightItsKeys)
{
    addSoundToLayer (0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
    processor.processBlock (buffer, midi);

    EXPECT_TRUE (manager().getMidiManager().mappingKeyboardState->isNoteOn (1, 48));
    editor.getKeyboard().timerCallback(); // the framework's poll of the state
    const auto image = paintToImage (editor.getKeyboard());
    const auto key = editor.getKeyboard().getRectangleForKey (48).getCentre().toInt();
    EXPECT_TRUE (pixelIs (image, key.x, key.y, QVMappingsEditorKeyboard::keyDownColour));
}

TEST_F (MappingsKeyboard, PlayedNotesAreTakenOnlyWhileTheKeyboardShows)
{
    juce::MPENote note;
    note.initialNote = 64;
    editor.getKeyboard().noteAdded (note);
    pumpMessages();
    EXPECT_TRUE (editor.getKeyboard().getPlayedNotes().empty());
}

// The audio thread tells the keyboard states' listeners of the notes it plays, holding the processor's
// callback lock, while the editor's keyboards come and go: the framework's keyboard joins its state
// before the parts derived from it are made and leaves after they are gone, so neither keyboard may be
// called in between (the thread sanitizer's build sees it when one is).
TEST_F (MappingsKeyboard, KeyboardsComeAndGoWhileTheAudioThreadPlaysTheirStates)
{
    addSoundToLayer (0);
    manager().getEditorState().setEditedLayer (0);

    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
            juce::MidiBuffer midi;
            midi.ensureSize (256);

            for (int note = 0; running; ++note)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + note % 48, (juce::uint8)100), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (note + 47) % 48), 100);

                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });

    // The keyboards come and go only once the audio thread plays, and it goes on playing through them,
    // however slowly a loaded machine starts it.
    EXPECT_TRUE (tessellon::test::waitUntil ([&] { return blocks.load() > 0; }, 30000));
    const auto before = blocks.load();

    for (int i = 0; i < 20; ++i)
    {
        QVMappingsEditorKeyboard mapping (*manager().getMidiManager().mappingKeyboardState, manager(),
                                          i % 2 == 0);
        QVKeyboardMPEComponent keyboards (manager());
    }

    EXPECT_TRUE (tessellon::test::waitUntil ([&] { return blocks.load() > before; }, 30000));
    running = false;
    audio.join();
}
