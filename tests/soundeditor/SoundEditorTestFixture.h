#pragma once

// The sound editor of layer 0 of one instrument, 1000 x 400 inside a stand-in editor window (so that its
// edits reach that instrument's undo history), and the sounds it shows, made from generated WAVs.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVLayerSoundListOperations.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFileHandle.h"
#include "soundeditor/QVSoundEditor.h"
#include "support/EditorFixture.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace tessellon::test
{
// A 16-bit WAV whose frames the function gives, channel by channel.
inline juce::File writeWav (const juce::File& file, int channels, int frames, double sampleRate,
                            const std::function<float (int channel, int frame)>& sample)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, sample (c, i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::FileOutputStream (file), sampleRate, (unsigned int)channels, 16, {}, 0));
    if (writer == nullptr)
        return {};
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

// A sine of a second, and one of 61 seconds (at a low rate, to keep the file small): longer than the
// repitching back end takes.
inline juce::File oneSecondSine()
{
    static const auto file = writeSine (makeTempDir().getChildFile ("sine1s.wav"), 440.0, 48000);
    return file;
}

inline juce::File sixtyOneSecondSine()
{
    static const auto file = writeSine (makeTempDir().getChildFile ("sine61s.wav"), 220.0, 61 * 8000, 8000.0);
    return file;
}

struct SoundEditorTest : ::testing::Test
{
    SoundEditorTest()
    {
        host.addAndMakeVisible (*editor);
        editor->setBounds (0, 0, 1000, 400);
        editor->launchSampleChooser = [this] (const juce::String& title, const juce::File& folder,
                                              const juce::String& patterns,
                                              std::function<void (const juce::URL&)> answer)
        {
            chooser = { title, folder, patterns, std::move (answer) };
            ++choosersOpened;
        };
        // As the page does around every state replacement (an undo, a preset load).
        host.keepBound (
            [this] (QVState& state)
            {
                if (editor == nullptr)
                    return;
                editor->bind (state.getLayer (0));
                editor->refresh();
            },
            [this]
            {
                if (editor != nullptr)
                    editor->unbind();
            });
    }

    ~SoundEditorTest() override { editor.reset(); }

    QVManager& manager() { return processor.getManager(); }
    QVLayer& layer (int index = 0) { return manager().getCurrentState().getLayer (index); }
    QVLayerSoundListOperations& ops() { return layer().getSoundListOperations(); }
    size_t undoSteps() { return manager().getUndoHistory().getNumUndoSteps(); }

    // A resampled sound over [key, key + 1) playing the files as its round-robin samples.
    QVSamplerSound* addSound (const std::vector<juce::File>& files, int key = 60, int roundRobinLayer = 0,
                              QVRepitchMode mode = QVRepitchMode::resampling)
    {
        QVSamplerSound::soundDescription d;
        for (const auto& file : files)
            d.samples.push_back ({ kiln::File (file), file, 120 });
        d.rootNote = key;
        d.baseKey = key;
        d.keyRange = { key, key + 1 };
        d.repitchMode = mode;
        return layer().addSound (d, 0, roundRobinLayer, false);
    }

    QVSamplerSound* addSelectedSound (const std::vector<juce::File>& files = { oneSecondSine() })
    {
        auto* sound = addSound (files);
        ops().selectOnly (sound);
        return sound;
    }

    static bool summaryLoaded (QVSamplerSound& sound)
    {
        return waitUntil ([&sound] { return sound.getThumbnail()->isFullyLoaded(); }, 20000);
    }

    // A press of that length on a component, in its coordinates.
    static std::pair<juce::MouseEvent, juce::MouseEvent> press (juce::Component& c, juce::Point<float> at,
                                                                int milliseconds)
    {
        const auto down = juce::Time (1'000'000'000);
        const auto up = down + juce::RelativeTime::milliseconds (milliseconds);
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto make = [&] (juce::Time when, juce::ModifierKeys mods)
        {
            return juce::MouseEvent (source, at, mods, juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation,
                                     juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &c, &c, when, at, down, 1, false);
        };
        return { make (down, leftButton), make (up, noButton) };
    }

    // Presses and releases a button as a hand does, for that long.
    static void hold (juce::Component& button, int milliseconds)
    {
        const auto [down, up] = press (button, button.getLocalBounds().getCentre().toFloat(), milliseconds);
        button.mouseDown (down);
        button.mouseUp (up);
    }

    struct Chooser
    {
        juce::String title;
        juce::File folder;
        juce::String patterns;
        std::function<void (const juce::URL&)> answer;
    };

    QVProcessor processor;
    EditorFixture host{ processor };
    std::unique_ptr<QVSoundEditor> editor = std::make_unique<QVSoundEditor> (processor.getManager());
    Chooser chooser;
    int choosersOpened = 0;
};
} // namespace tessellon::test
