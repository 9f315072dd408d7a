// The whole sound-editor page at 1024 x 768 with 64 mapped sounds, one of them selected and shown with
// its 10 s stereo sample: the time to paint the page (closed and with the group list open) at scale 1
// and 2, against the 16.7 ms of a frame at 60 Hz; and the repaints the page asks for over 10 s while it
// shows and nobody touches it. Goal: no repaint without input or sound.
//
// The idle count is meaningful only with a display, where the page's timers run as they do for a user:
// run it under xvfb-run. Without one the page lies off-screen and its timers stay still.
//
// Usage: SoundEditorPageBench [paints = 30] [idle seconds = 10]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "PaintBench.h"
#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "groups/QVLayerSoundListOperations.h"
#include "soundeditor/QVGroupsPanel.h"
#include "soundeditor/QVSoundEditor.h"
#include "soundeditor/QVSoundEditorTopComponent.h"
#include "soundeditor/QVSoundsMappingsEditor.h"
#include "soundeditor/QVSoundsEditorPanel.h"

namespace juce
{
// The framework's step of the Linux message loop (its modal loops are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using bench::Clock;
using bench::frameMs;
using bench::millisecondsSince;
using bench::paintMs;

constexpr int numSounds = 64;
constexpr int firstKey = 24;

void runMessages (double milliseconds)
{
    const auto start = Clock::now();
    while (millisecondsSince (start) < milliseconds)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty() &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const auto runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 30;
    const auto idleSeconds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 10;

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-sound-page-bench", {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        QVProcessor processor;
        auto& manager = processor.getManager();
        auto& layer = manager.getCurrentState().getLayer (0);

        // One key each over 64 keys, all shown; the sound on C4 plays ten seconds and is the one shown.
        const auto shortTone = bench::writeDecayingSine (root.getChildFile ("short.wav"), 1, 110.0, 2.0, 0.4);
        const auto longTone =
            bench::writeDecayingSine (root.getChildFile ("ten seconds.wav"), 10, 110.0, 2.0, 0.4);
        QVSamplerSound* shown = nullptr;

        for (int i = 0; i < numSounds; ++i)
        {
            const auto key = firstKey + i;
            const auto& file = key == 60 ? longTone : shortTone;
            QVSamplerSound::soundDescription d;
            d.samples.push_back ({ kiln::File (file), file, 120 });
            d.rootNote = d.baseKey = key;
            d.keyRange = { key, key + 1 };
            d.velocityMin = (i % 2) * 64;
            d.velocityMax = d.velocityMin + 63;
            d.repitchMode = QVRepitchMode::resampling;
            d.loopActive = key == 60;
            d.loopStart = 0.3f;
            d.loopEnd = 0.7f;
            auto* sound = layer.addSound (d, 0, 0, false);
            if (key == 60)
                shown = sound;
        }

        layer.setMappingRangeLow (firstKey);
        layer.setMappingRangeHigh (firstKey + numSounds);
        layer.getSoundListOperations().selectOnly (shown);
        manager.getGroupManager().saveGroupWithName ("GBench", 0);
        for (int i = 1; i <= 11; ++i)
            manager.getGroupManager().saveGroupWithName ("GBench " + juce::String (i), 0);

        const auto loadStart = Clock::now();
        while (!shown->getThumbnail()->isFullyLoaded() && millisecondsSince (loadStart) < 30000.0)
            juce::Thread::sleep (2);

        const auto onScreen = hasDisplay();
        juce::Component window;
        window.setBounds (0, 0, 1024, 768);
        QVSoundsEditorPanel page (manager);
        window.addAndMakeVisible (page);
        page.setBounds (window.getLocalBounds());
        page.getSoundEditor().getWaveform().setPaintsWhileHidden (true);
        page.bind (layer);
        if (manager.getEditorState().getPanel() != QVEditorPanelSoundEditor)
            manager.getEditorState().setPanel (QVEditorPanelSoundEditor);
        page.refresh();

        std::printf ("sound-editor page 1024 x 768, %d mapped sounds, one 10 s stereo sample shown (%s)\n",
                     numSounds, onScreen ? "in a window" : "off-screen");

        for (const auto scale : { 1.0f, 2.0f })
        {
            manager.getGroupManager().setShowGroupPopupForSoundEditor (false);
            const auto closed = paintMs (page, scale, runs);
            const auto header = paintMs (page.getHeader(), scale, runs);
            const auto map = paintMs (page.getMappingsEditor(), scale, runs);
            manager.getGroupManager().setShowGroupPopupForSoundEditor (true);
            const auto open = paintMs (page, scale, runs);
            const auto list = paintMs (page.getGroupsPanel(), scale, runs);
            std::printf (
                "paint at scale %.0f: page %6.2f ms (%.3f of a frame), header %5.2f ms, map %5.2f ms, "
                "page with the group list %6.2f ms (the list alone %5.2f ms)\n",
                scale, closed, closed / frameMs, header, map, open, list);
        }

        manager.getGroupManager().setShowGroupPopupForSoundEditor (false);

        if (onScreen)
        {
            bench::ignoreHarmlessXErrors();
            window.addToDesktop (0);
            window.setVisible (true);
            page.refresh();
        }

        // What showing the page starts settles first; then nobody touches it.
        runMessages (500.0);
        auto* recorder = new bench::RepaintRecorder (page);
        page.setCachedComponentImage (recorder); // owned by the page
        recorder->areas.clear();
        runMessages (idleSeconds * 1000.0);

        const auto idle = (int)recorder->areas.size();
        std::printf ("idle for %d s: %d repaints (goal 0)\n", idleSeconds, idle);
        page.setCachedComponentImage (nullptr);

        if (onScreen)
            window.removeFromDesktop();

        page.unbind();
        status = idle == 0 ? 0 : 1;
    }

    root.deleteRecursively();
    return status;
}
