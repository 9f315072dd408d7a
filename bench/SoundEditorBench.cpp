// The per-sample sound editor at 1000 x 400 showing a 10 s stereo sample: the time to paint the whole
// editor and its waveform view at scale 1 and 2, against the 16.7 ms of a frame at 60 Hz; and the
// repaints the waveform view asks for over two seconds of its 30 ms timer, idle and while one voice
// plays the sound. Goals: no repaint while idle, at most one (of the waveform band) per tick while a
// voice plays.
//
// Usage: SoundEditorBench [paints = 50]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "PaintBench.h"
#include "core/QVLayer.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVLayerSoundListOperations.h"
#include "soundeditor/QVSoundEditor.h"

namespace
{
using bench::Clock;
using bench::frameMs;
using bench::millisecondsSince;
using bench::paintMs;
using bench::RepaintRecorder;

constexpr double rate = 48000.0;
constexpr int seconds = 10;
constexpr int ticksInTwoSeconds = 2000 / 30;
constexpr int blockSize = 480; // 10 ms
} // namespace

int main (int argc, char** argv)
{
    const auto runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-sound-editor-bench", {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        QVProcessor processor;
        auto& layer = processor.getManager().getCurrentState().getLayer (0);

        const auto file =
            bench::writeDecayingSine (root.getChildFile ("ten seconds.wav"), seconds, 220.0, 3.0, 0.3);
        QVSamplerSound::soundDescription d;
        d.samples.push_back ({ kiln::File (file), file, 120 });
        d.rootNote = d.baseKey = 60;
        d.keyRange = { 60, 61 };
        d.repitchMode = QVRepitchMode::resampling;
        d.loopActive = true;
        d.loopStart = 0.3f;
        d.loopEnd = 0.7f;
        d.loopCrossfade = 0.2f;
        d.fadeIn = 0.05f;
        d.fadeOut = 0.1f;
        auto* sound = layer.addSound (d, 0, 0, false);
        layer.getSoundListOperations().selectOnly (sound);

        const auto loadStart = Clock::now();
        while (!sound->getThumbnail()->isFullyLoaded() && millisecondsSince (loadStart) < 30000.0)
            juce::Thread::sleep (2);
        std::printf ("10 s stereo summary built in %.0f ms\n", millisecondsSince (loadStart));

        QVSoundEditor editor (processor.getManager());
        editor.setBounds (0, 0, 1000, 400);
        editor.bind (layer);
        editor.refresh();
        auto& waveform = editor.getWaveform();
        waveform.setPaintsWhileHidden (true);

        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto whole = paintMs (editor, scale, runs);
            const auto view = paintMs (waveform, scale, runs);
            std::printf ("paint at scale %.0f: editor %6.2f ms, waveform %6.2f ms; editor / frame %.3f\n",
                         scale, whole, view, whole / frameMs);
        }

        // Repaints: the view's own timer steps, two seconds of them.
        auto* recorder = new RepaintRecorder (waveform);
        waveform.setCachedComponentImage (recorder); // owned by the view
        const auto band = waveform.getWaveformBand().getIntersection (waveform.getLocalBounds());
        for (int i = 0; i < 3; ++i)
            waveform.tick(); // settles what the refresh left pending
        recorder->areas.clear();

        for (int i = 0; i < ticksInTwoSeconds; ++i)
            waveform.tick();

        const auto idle = (int)recorder->areas.size();
        std::printf ("idle: %d repaints in %d ticks (goal 0)\n", idle, ticksInTwoSeconds);

        processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        recorder->areas.clear();
        int wholeBands = 0;

        for (int i = 0; i < ticksInTwoSeconds; ++i)
        {
            for (int b = 0; b < 3; ++b) // 30 ms of audio between ticks
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                midi.clear();
            }

            const auto before = recorder->areas.size();
            waveform.tick();
            for (auto a = before; a < recorder->areas.size(); ++a)
                wholeBands += recorder->areas[a] == band ? 1 : 0;
        }

        const auto playing = (int)recorder->areas.size();
        std::printf (
            "one voice: %d repaints in %d ticks, %d of them the band; repaints per tick %.3f (goal <= 1)\n",
            playing, ticksInTwoSeconds, wholeBands, (double)playing / ticksInTwoSeconds);
        processor.releaseResources();
        waveform.setCachedComponentImage (nullptr);
        editor.unbind();

        if (idle != 0 || playing > ticksInTwoSeconds || wholeBands != playing)
            status = 1;
    }

    root.deleteRecursively();
    return status;
}
