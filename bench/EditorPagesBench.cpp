// Paints each page of the editor whole, at 1024 x 768, at scale 1 and 2 (median of the runs), then, when
// a display is there (run it under "xvfb-run -a"), leaves the open editor on each page for a while and
// prints the process's CPU use meanwhile. Goals: a page under 8 ms at scale 1 and 30 ms at scale 2; an
// idle page under 2 % of a core.
//
// Then the built standalone program the same way: started on the display with a home of its own and
// its editor open, left idle, its CPU use and wake-ups counted from outside.
//
// Usage: EditorPagesBench [paint runs = 30] [idle seconds = 10]
//
// A new page is one more row of the table below: its name, the page value, and what it shows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include <csignal>
#include <spawn.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

#include "PaintBench.h"
#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVLayer.h"
#include "editor/QVEditor.h"
#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectsStack.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVArpEngine.h"
#include "performance/QVChordEngine.h"
#include "performance/QVXYPadEngine.h"

namespace juce
{
// The framework's step of the message loop; runDispatchLoopUntil needs modal loops, which stay off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using bench::Clock;
using bench::median;
using bench::millisecondsSince;

constexpr double goalMs[] = { 8.0, 30.0 }; // at scale 1, 2
constexpr double idleGoalPercent = 2.0;

struct Page
{
    const char* name;
    QVEditorPanel panel;
    std::function<void (QVState&)> setUp;
    std::function<void (QVProcessor&)> play = {}; // what the audio thread has done before the page shows
};

// Every layer's selected slot holds an effect of the type, with one of its settings modulated.
std::function<void (QVState&)> everyLayerWith (QVEffectType type)
{
    return [type] (QVState& state)
    {
        for (int i = 0; i < QVState::numLayers; ++i)
        {
            auto& stack = state.getLayer (i).getEffectsStack();
            stack.setSlotEffectType (0, (juce::uint8)type);
            stack.setSlotEffectType (1, (juce::uint8)QVEffectType::Chorus);
            stack.setSelectedSlot (0);

            if (const auto ids = QVEffects::getParameterIds ((int)type); !ids.empty())
                state.getModulationManager().addModulation (
                    QVModulationSourceId::ModulationEngine{ 0 },
                    QVModulationDestDescriptor::LayerEffectParameter{ i, 0, (std::uint8_t)type,
                                                                      ids.back().identifier });
        }
    };
}

// A held key on layer 1 for a few blocks, as a host plays it.
void holdAKey (QVProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    for (int block = 0; block < 20; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
}

// Each page with something on it to draw: linked and switched-off layers, a modulated setting.
const Page pages[] = {
    { "layers view (top bar, strips, keyboard)", QVEditorPanelNone,
      [] (QVState& state) { state.getLayer (2).getEnabled().setOn (false); } },
    { "controls", QVEditorPanelControls,
      [] (QVState& state)
      {
          state.getLayer (2).getEnabled().setOn (false);
          state.getModulationManager().addModulation (QVModulationSourceId::ModulationEngine{ 0 },
                                                      QVModulationDestDescriptor::LayerFineTune{ 1 });
      } },
    { "effects: reverb", QVEditorPanelEffects, everyLayerWith (QVEffectType::Reverb) },
    { "effects: delay", QVEditorPanelEffects, everyLayerWith (QVEffectType::Delay) },
    { "effects: EQ", QVEditorPanelEffects, everyLayerWith (QVEffectType::Equaliser) },
    { "effects: filter", QVEditorPanelEffects, everyLayerWith (QVEffectType::Filter) },
    { "effects: distortion", QVEditorPanelEffects, everyLayerWith (QVEffectType::Distortion) },
    { "effects: chorus", QVEditorPanelEffects, everyLayerWith (QVEffectType::Chorus) },
    { "effects: phaser", QVEditorPanelEffects, everyLayerWith (QVEffectType::Phaser) },
    { "effects: lo-fi", QVEditorPanelEffects, everyLayerWith (QVEffectType::LoFi) },
    { "effects: compressor", QVEditorPanelEffects, everyLayerWith (QVEffectType::Compressor) },
    { "effects: limiter", QVEditorPanelEffects, everyLayerWith (QVEffectType::Limiter) },
    { "effects: noise", QVEditorPanelEffects, everyLayerWith (QVEffectType::Noise) },
    { "master", QVEditorPanelMaster,
      [] (QVState& state)
      {
          auto& stack = state.getMasterEffects();
          stack.setSlotEffectType (0, (juce::uint8)QVEffectType::Reverb);
          stack.setSlotEffectType (1, (juce::uint8)QVEffectType::Limiter);
      } },
    { "modulation, 16 links", QVEditorPanelModulation,
      [] (QVState& state)
      {
          using D = QVModulationDestDescriptor;
          auto& modulations = state.getModulationManager();

          for (int i = 0; i < QVState::numLayers; ++i)
              for (const auto& destination : { D (D::LayerVolume{ i }), D (D::LayerPan{ i }),
                                               D (D::LayerFineTune{ i }), D (D::LayerAttack{ i }) })
                  modulations.addModulation (QVModulationSourceId::ModulationEngine{ i }, destination);
      } },
    { "chords", QVEditorPanelChords,
      [] (QVState& state)
      {
          for (int i = 0; i < QVState::numLayers; ++i)
          {
              auto& chords = state.getLayer (i).getChordEngine();
              chords.setEnabled (i != 2);
              chords.setBendEnabled (i % 2 == 0);
              chords.setVelocityOffset (25 * i);
          }
      } },
    { "arp (an arpeggio playing)", QVEditorPanelArpeggiator,
      [] (QVState& state)
      {
          auto& arp = state.getLayer (0).getArpEngine();
          arp.setActive (true, false);
          arp.setSequencerActive (true, false);
          arp.setArpeggiatorNoteLength (16, false);
          arp.randomVolumeSequence();
          arp.randomPanSequence();
      },
      holdAKey },
    { "vector (the point moving)", QVEditorPanelVector,
      [] (QVState& state)
      {
          auto& xy = state.getXYPad();
          xy.setActive (true);
          xy.setMovementActive (true);
          xy.setMovementShapeSelected (QVMovementShapes (4));
          xy.setPosition (0.5f, 0.4f);
      } },
};

double cpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec / 1.0e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// As a host's loop does: asleep until the next event (the pages' own timers bring them).
void runMessageLoopFor (double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    while (Clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}
// How often this process's threads have gone to sleep so far (their voluntary context switches): each
// is a wake-up later, and they count the same however busy the machine is.
long long wakeUps()
{
    long long total = 0;

    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                           juce::File::findDirectories))
    {
        const auto status = task.getFile().getChildFile ("status").loadFileAsString();
        total += status.fromFirstOccurrenceOf ("\nvoluntary_ctxt_switches:", false, false).getLargeIntValue();
    }

    return total;
}

// Another process's CPU seconds and its threads' sleeps so far, from /proc.
struct ProcessCount
{
    double cpuSeconds = 0.0;
    long long wakeUps = 0;
};

ProcessCount countProcess (pid_t pid)
{
    ProcessCount count;
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);

    // utime and stime are the 12th and 13th fields after the command's name.
    if (fields.size() > 13)
        count.cpuSeconds =
            (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / (double)sysconf (_SC_CLK_TCK);

    for (const auto& task : juce::RangedDirectoryIterator (
             juce::File ("/proc/" + juce::String (pid) + "/task"), false, "*", juce::File::findDirectories))
        count.wakeUps += task.getFile()
                             .getChildFile ("status")
                             .loadFileAsString()
                             .fromFirstOccurrenceOf ("\nvoluntary_ctxt_switches:", false, false)
                             .getLargeIntValue();

    return count;
}

// CPU time and wake-ups over a while of the message loop, per second.
struct Idle
{
    double percent = 0.0, wakeUpsPerSecond = 0.0;
};

Idle measureIdle (double seconds)
{
    const auto cpuBefore = cpuSeconds();
    const auto wakeUpsBefore = wakeUps();
    const auto start = Clock::now();
    runMessageLoopFor (seconds);
    const auto elapsed = millisecondsSince (start) / 1000.0;
    return { 100.0 * (cpuSeconds() - cpuBefore) / elapsed, (double)(wakeUps() - wakeUpsBefore) / elapsed };
}

// The editor with the layers block under its pages, as a host opens it.
struct OpenEditor
{
    explicit OpenEditor (QVProcessor& p) : processor (p)
    {
        processor.getManager().getEditorState().setSize (1024, 768);
        editor = std::make_unique<QVEditor> (processor);
    }

    ~OpenEditor() { editor.reset(); }

    void show (const Page& page)
    {
        auto& manager = processor.getManager();
        page.setUp (manager.getCurrentState());
        if (page.play)
            page.play (processor);
        for (int i = 0; i < QVState::numLayers; ++i)
            manager.getCurrentState().getLayer (i).notifyParametersChanged();
        manager.getEditorState().setPanel (page.panel);
    }

    double paintMs (float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1024.0f * scale),
                           juce::roundToInt (768.0f * scale), true);
        const auto start = Clock::now();
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor->paintEntireComponent (g, true);
        }
        return millisecondsSince (start);
    }

    QVProcessor& processor;
    std::unique_ptr<QVEditor> editor;
};

} // namespace

int main (int argc, char** argv)
{
    const auto runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 30;
    const auto idleSeconds = argc > 2 ? std::max (0.0, std::atof (argv[2])) : 10.0;

    // A home of its own, so no user file is touched.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tessellon-pages-bench", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        std::printf ("%-42s %22s %22s\n", "page, painted whole at 1024 x 768", "scale 1 (goal 8 ms)",
                     "scale 2 (goal 30 ms)");

        for (const auto& page : pages)
        {
            QVProcessor processor;
            OpenEditor open (processor);
            open.show (page);
            std::printf ("%-42s", page.name);

            for (int s = 0; s < 2; ++s)
            {
                const auto scale = (float)(s + 1);
                open.paintMs (scale); // fonts and images made once
                std::vector<double> ms;
                for (int run = 0; run < runs; ++run)
                    ms.push_back (open.paintMs (scale));

                const auto m = median (ms);
                status |= m < goalMs[s] ? 0 : 1;
                std::printf ("  %9.2f ms (%.2f goal)", m, m / goalMs[s]);
            }

            std::printf ("\n");
        }

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::printf ("no display: run under \"xvfb-run -a\" for the idle figures\n");
        }
        else if (idleSeconds > 0.0)
        {
            bench::ignoreHarmlessXErrors();
            std::printf ("\n%-42s %22s %12s\n", "page, open and idle", "CPU, % of one core", "wake-ups/s");

            // The framework's own share: an empty window of the same size, whose peer keeps its timers
            // (the vertical-blank timer at the display's rate, 100 Hz where the display reports none).
            {
                juce::Component bare;
                bare.setSize (1024, 768);
                bare.setOpaque (true);
                bare.setTopLeftPosition (40, 40);
                bare.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
                bare.setVisible (true);
                runMessageLoopFor (3.0);
                const auto idle = measureIdle (idleSeconds);
                std::printf ("%-42s %13.2f %% %12.0f   (the framework alone)\n",
                             "an empty window of the same size", idle.percent, idle.wakeUpsPerSecond);
                bare.removeFromDesktop();
            }

            for (const auto& page : pages)
            {
                QVProcessor processor;
                OpenEditor open (processor);
                open.show (page);
                open.editor->setTopLeftPosition (40, 40);
                open.editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
                open.editor->setVisible (true);
                runMessageLoopFor (3.0); // mapped, painted once, the start-up's background work done

                const auto idle = measureIdle (idleSeconds);
                status |= idle.percent < idleGoalPercent ? 0 : 2;
                std::printf ("%-42s %13.2f %% %12.0f   (%.2f goal)\n", page.name, idle.percent,
                             idle.wakeUpsPerSecond, idle.percent / idleGoalPercent);
                open.editor->removeFromDesktop();
            }
        }
    }

#ifdef TESSELLON_STANDALONE_BINARY
    // The standalone program, started as a user starts it, idle with its editor open.
    if (idleSeconds > 0.0 && std::getenv ("DISPLAY") != nullptr)
    {
        const auto programHome = home.getChildFile ("standalone");
        programHome.createDirectory();
        const std::string program = TESSELLON_STANDALONE_BINARY;
        const auto homeEntry = "HOME=" + programHome.getFullPathName().toStdString();
        std::vector<std::string> environment;

        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp (*entry, "HOME=", 5) != 0)
                environment.emplace_back (*entry);

        environment.push_back (homeEntry);
        std::vector<char*> argv{ const_cast<char*> (program.c_str()), nullptr }, envp;

        for (auto& entry : environment)
            envp.push_back (entry.data());

        envp.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;

        if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        {
            juce::Thread::sleep (6000); // started, mapped, painted, the start-up's background work done
            const auto before = countProcess (pid);
            const auto start = Clock::now();
            juce::Thread::sleep ((int)(idleSeconds * 1000.0));
            const auto after = countProcess (pid);
            const auto elapsed = millisecondsSince (start) / 1000.0;
            const auto percent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed;
            status |= percent < idleGoalPercent ? 0 : 2;
            std::printf ("%-42s %13.2f %% %12.0f   (%.2f goal)\n", "standalone program, editor open", percent,
                         (double)(after.wakeUps - before.wakeUps) / elapsed, percent / idleGoalPercent);
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }

        posix_spawn_file_actions_destroy (&actions);
    }
#endif

    home.deleteRecursively();
    return status;
}
