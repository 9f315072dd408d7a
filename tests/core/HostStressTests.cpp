// Hosts that create, drive and destroy the plug-in many times, as a DAW does over a working day: cycle
// after cycle, one to four instances (the built VST3 plug-in loaded through the framework's VST3 host,
// and instances made in this process, whose library a test can reach) are prepared at 44.1, 48 or 96 kHz
// with varied block sizes, play notes from a rich state on a host audio thread, open and close their
// editors on a virtual display, swap states, load and preview presets, import a pack and write the
// library index, and are destroyed in a random order: while those jobs run (with a program change's
// preset load still on its way to the message thread), with their editor open up to the call that
// deletes the instance (some opened just before), and while the audio thread is inside a block of
// another instance.
//
// The order is drawn from a seed that the test prints; TESSELLON_HOST_STRESS_SEED replays it and
// TESSELLON_HOST_STRESS_CYCLES sets the number of cycles (the sanitizer runs ask for more).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "InstrumentFixture.h"
#include "Vst3PluginFixture.h"
#include "kiln/ThreadPool.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
constexpr const char* seedVariable = "TESSELLON_HOST_STRESS_SEED";
constexpr const char* cyclesVariable = "TESSELLON_HOST_STRESS_CYCLES";
constexpr const char* reportVariable = "TESSELLON_HOST_STRESS_REPORT";
constexpr int defaultCycles = 10;

// Counted in the plain and the address-checked build. The thread sanitizer's allocation hook, once
// installed, has every thread read its own flag on each heap call, and the shadow of a thread's storage
// outlives the thread: an X server's shared image mapped there later reads as a race.
#if defined(__SANITIZE_THREAD__)
constexpr bool countHeapCalls = false;
#else
constexpr bool countHeapCalls = true;
#endif

constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int blockSizes[] = { 32, 64, 128, 256, 333, 480, 512, 1024 };

// The user presets that program changes of bank 0 pick, in this order, and that the browser previews.
const juce::StringArray presetIds{ "UStress A", "UStress B" };

int environmentNumber (const char* name, int fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr && *text != 0 ? std::atoi (text) : fallback;
}

std::int64_t environmentSeed()
{
    const char* text = std::getenv (seedVariable);
    return text != nullptr && *text != 0 ? std::atoll (text) : 0;
}

//==============================================================================
// What every cycle draws on: plug-in documents to load, user presets, and a pack archive to import.
struct Material
{
    Material()
    {
        const auto folder = makeTempDir();
        packArchive = folder.getChildFile ("Stress Pack.tlpack");
        juce::File indexFile;

        {
            QVProcessor maker;
            auto& manager = maker.getManager();
            auto& library = manager.getLibraryManager();
            indexFile = library.getIndex().getLibraryFile();

            // Light presets, so that the pack and its imports stay small.
            makeRich (manager.getCurrentState(), folder.getChildFile ("presets"), 48000.0, 2400);
            require (library.savePreset (presetIds[0], {}, -1), "the first preset saved");
            manager.getCurrentState().getLayer (0).getEnabled().setOn (false);
            require (library.savePreset (presetIds[1], {}, -1), "the second preset saved");

            // The pack as an export writes it, from an index that holds both presets.
            juce::XmlElement index (QVLibraryManager::libraryRootTag);
            index.setAttribute ("v", 1);
            index.createNewChildElement ("Favorite");
            auto* pack = index.createNewChildElement ("Packs")->createNewChildElement ("Pack");
            pack->setAttribute ("name", "Stress Pack");
            for (const auto& id : presetIds)
                pack->createNewChildElement ("P")->addTextElement (id);
            require (index.writeTo (indexFile), "the index written");
            library.loadContent();
            require (library.getNumPacks() == 1, "the pack listed");

            std::atomic<bool> exported{ false };
            library.exportPack (
                0, packArchive, [&exported] { exported = true; }, false);
            require (runMessageLoopUntil ([&] { return exported.load(); }, 60000), "the pack exported");
        }

        // The library starts without the pack, so that the first import installs it and later ones
        // find its name taken.
        juce::XmlElement empty (QVLibraryManager::libraryRootTag);
        empty.setAttribute ("v", 1);
        require (empty.writeTo (indexFile), "the index emptied");

        // The host states: the rich state with samples long enough to stream, another with different
        // sounds, and the defaults.
        for (const auto& [name, frames] : { std::pair{ "rich", 96000 }, std::pair{ "other", 30000 } })
        {
            QVProcessor source;
            makeRich (source.getManager().getCurrentState(), folder.getChildFile (name), 48000.0, frames);
            documents.push_back (saveDocument (source));
        }

        QVProcessor defaults;
        documents.push_back (saveDocument (defaults));
    }

    static std::unique_ptr<juce::XmlElement> saveDocument (QVProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    }

    std::vector<std::unique_ptr<juce::XmlElement>> documents;
    juce::File packArchive;
};

//==============================================================================
// One instance in the host: the processor (a hosted VST3 instance, or one of this process), its editor,
// and what the audio thread keeps for it.
struct Plugin
{
    Plugin (std::unique_ptr<juce::AudioProcessor> p, QVProcessor* own, const Material& material,
            juce::int64 seed)
        : processor (std::move (p)), local (own), random (seed)
    {
        // The documents as this host stores them: inside the VST3 host's own wrapping, or plain.
        juce::MemoryBlock initial;
        processor->getStateInformation (initial);

        for (const auto& document : material.documents)
        {
            if (local != nullptr)
            {
                states.emplace_back();
                juce::AudioProcessor::copyXmlToBinary (*document, states.back());
            }
            else
            {
                states.push_back (withDocument (initial, *document));
            }
        }

        midi.ensureSize (4096);
    }

    void loadState (int index)
    {
        const auto& state = states[(size_t)index % states.size()];
        processor->setStateInformation (state.getData(), (int)state.getSize());
    }

    // While the audio thread leaves this instance alone.
    void prepare (double rate, int blockSize)
    {
        sampleRate = rate;
        maxBlockSize = blockSize;
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        buffer.setSize (processor->getTotalNumOutputChannels(), blockSize);
        blocksSincePrepare = 0;
    }

    // Audio thread: one block of a length up to the prepared one, with notes, controllers, the wheel,
    // pressure and any program change the message thread asked for.
    void render()
    {
        const auto length = random.nextInt (3) == 0 ? maxBlockSize : 1 + random.nextInt (maxBlockSize);
        midi.clear();

        if (const auto program = pendingProgram.exchange (-1); program >= 0)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
            midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        }

        if (random.nextInt (4) == 0)
        {
            if (heldNote >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, heldNote), random.nextInt (length));

            heldNote = 36 + random.nextInt (60);
            midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) (40 + random.nextInt (87))),
                           random.nextInt (length));
        }

        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + random.nextInt (4), random.nextInt (128)),
                       random.nextInt (length));
        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (length));
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, random.nextInt (128)),
                       random.nextInt (length));

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), length);

        {
            // As the framework's players hold it.
            const juce::ScopedLock lock (processor->getCallbackLock());

            // The first blocks after a prepare may size what the framework keeps for the notes it sees.
            if (countHeapCalls && local != nullptr && ++blocksSincePrepare > 4)
            {
                const AllocationCounter::Scope counting;
                processor->processBlock (block, midi);
                heapCalls += AllocationCounter::count();
            }
            else
            {
                processor->processBlock (block, midi);
            }
        }

        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            const auto* samples = block.getReadPointer (channel);

            for (int i = 0; i < length; ++i)
                if (!std::isfinite (samples[i]))
                    nonFinite = true;
        }

        if (!nonFinite)
            loudest = std::max (loudest, block.getMagnitude (0, length));
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    QVProcessor* const local; // this process's instance, whose library the test reaches
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<juce::MemoryBlock> states;

    // The audio thread's, or the message thread's while this instance is out of the audio graph.
    juce::Random random;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    int blocksSincePrepare = 0;
    int heldNote = -1;
    float loudest = 0.0f;
    bool nonFinite = false;
    int heapCalls = 0;

    std::atomic<int> pendingProgram{ -1 };
};

//==============================================================================
// The host's audio engine: one thread that renders every instance of the graph in turn, block after
// block, as long as it runs. The graph changes under the lock a host's engine holds for a pass.
class AudioEngine
{
public:
    AudioEngine() : thread ([this] { run(); }) {}

    ~AudioEngine()
    {
        running = false;
        thread.join();
    }

    void add (Plugin& plugin)
    {
        const std::lock_guard<std::mutex> lock (graphLock);
        graph.push_back (&plugin);
    }

    // Returns once the audio thread has finished any block of the instance.
    void remove (Plugin& plugin)
    {
        const std::lock_guard<std::mutex> lock (graphLock);
        graph.erase (std::remove (graph.begin(), graph.end(), &plugin), graph.end());
    }

    // Waits (a while at most) until the audio thread is inside a block, when there is one to render;
    // whether it is.
    bool waitUntilInsideABlock()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;

        while (!insideBlock.load() && juce::Time::getMillisecondCounter() < deadline)
        {
            {
                const std::lock_guard<std::mutex> lock (graphLock);
                if (graph.empty())
                    return false;
            }
            std::this_thread::yield();
        }

        return insideBlock.load();
    }

    std::int64_t getBlocks() const noexcept { return blocks.load(); }

private:
    void run()
    {
        while (running)
        {
            {
                const std::lock_guard<std::mutex> lock (graphLock);

                for (auto* plugin : graph)
                {
                    insideBlock = true;
                    plugin->render();
                    insideBlock = false;
                    ++blocks;
                }
            }

            // A pass a millisecond at most, and room for the message thread to change the graph.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::mutex graphLock;
    std::vector<Plugin*> graph;
    std::atomic<bool> running{ true };
    std::atomic<bool> insideBlock{ false };
    std::atomic<std::int64_t> blocks{ 0 };
    std::thread thread;
};

//==============================================================================
struct Totals
{
    int instances = 0, hosted = 0, editors = 0, steps = 0;
    // Instances destroyed with their editor open, with jobs running, while another's block rendered.
    int withEditor = 0, withJobs = 0, duringBlock = 0;
    std::int64_t blocks = 0;
    float loudest = 0.0f;
};

class StressHost
{
public:
    StressHost (const Material& m, Vst3Loader& l, juce::int64 seed) : material (m), loader (l), random (seed)
    {
    }

    void runCycle (int cycle)
    {
        const auto rate = sampleRates[random.nextInt ((int)std::size (sampleRates))];
        const auto blockSize = blockSizes[random.nextInt ((int)std::size (blockSizes))];
        const auto count = 1 + random.nextInt (4);

        std::fprintf (stderr, "cycle %d: %d instance(s) at %.0f Hz, blocks of up to %d\n", cycle, count, rate,
                      blockSize);

        {
            AudioEngine engine;
            std::vector<std::unique_ptr<Plugin>> plugins;

            for (int i = 0; i < count; ++i)
            {
                plugins.push_back (create (rate, blockSize));
                engine.add (*plugins.back());
            }

            const auto steps = 8 + random.nextInt (16);
            for (int step = 0; step < steps; ++step)
                drive (engine, *plugins[(size_t)random.nextInt ((int)plugins.size())]);

            totals.steps += steps;
            destroyAll (engine, plugins);
            totals.blocks += engine.getBlocks();
        }

        // Sometimes the next cycle starts at once, sometimes the message loop catches up first.
        if (random.nextBool())
            pumpMessages (random.nextInt (50));
    }

    const Totals& getTotals() const noexcept { return totals; }

private:
    std::unique_ptr<Plugin> create (double rate, int blockSize)
    {
        std::unique_ptr<juce::AudioProcessor> processor;
        QVProcessor* local = nullptr;
        const auto hosted = random.nextInt (5) < 3;

        if (hosted)
        {
            processor = loader.createInstance (rate, blockSize);
            require (processor != nullptr, "the VST3 instance made");
            ++totals.hosted;
        }
        else
        {
            auto own = std::make_unique<QVProcessor>();
            local = own.get();
            processor = std::move (own);
        }

        ++totals.instances;
        std::fprintf (stderr, "  %s instance\n", hosted ? "a VST3" : "an own");

        auto plugin = std::make_unique<Plugin> (std::move (processor), local, material, random.nextInt64());

        // A project reopened: its state first, then the prepare.
        plugin->loadState (random.nextInt (3) == 0 ? 1 : 0);
        plugin->prepare (rate, blockSize);
        return plugin;
    }

    void drive (AudioEngine& engine, Plugin& plugin)
    {
        auto& processor = *plugin.processor;
        auto* local = plugin.local;
        auto* library = local != nullptr ? &local->getManager().getLibraryManager() : nullptr;

        // The library is reached only in this process's instances.
        switch (random.nextInt (local != nullptr ? 13 : 7))
        {
            case 0:
                plugin.loadState (random.nextInt ((int)plugin.states.size()));
                break;

            case 1:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                require (saved.getSize() > 0, "a state saved");
                break;
            }

            case 2:
                // Bank 0: program 1 and 2 are the user presets, 0 resets the instrument.
                plugin.pendingProgram = random.nextInt (presetIds.size() + 1);
                break;

            case 3:
                processor.setCurrentProgram (random.nextInt (presetIds.size() + 1));
                break;

            case 4:
                toggleEditor (plugin);
                break;

            case 5:
            {
                // A host changing its device settings: out of the graph, released, prepared anew.
                engine.remove (plugin);
                processor.releaseResources();
                plugin.prepare (sampleRates[random.nextInt ((int)std::size (sampleRates))],
                                blockSizes[random.nextInt ((int)std::size (blockSizes))]);
                engine.add (plugin);
                break;
            }

            case 6:
                // A burst of loads, one right after the other.
                for (int i = 0, n = 2 + random.nextInt (6); i < n; ++i)
                    plugin.loadState (random.nextInt ((int)plugin.states.size()));
                break;

            case 7:
            {
                // Some hosts restore state from a thread of their own.
                const auto index = random.nextInt ((int)plugin.states.size());
                std::atomic<bool> done{ false };
                std::thread host (
                    [&]
                    {
                        plugin.loadState (index);
                        done = true;
                    });
                runMessageLoopUntil ([&] { return done.load(); }, 60000);
                host.join();
                break;
            }

            case 8:
                library->previewPreset (presetIds[random.nextInt (presetIds.size())], random.nextInt (5));
                break;

            case 9:
                library->loadPreset (presetIds[random.nextInt (presetIds.size())]);
                break;

            case 10:
                library->importPack (juce::URL (material.packArchive), {}, {});
                break;

            case 11:
                library->saveContent();
                break;

            case 12:
                local->getManager().stopPreview();
                break;

            default:
                break;
        }

        pumpMessages (random.nextInt (40));
    }

    void toggleEditor (Plugin& plugin)
    {
        if (plugin.editor != nullptr)
        {
            plugin.editor.reset();
            return;
        }

        plugin.editor.reset (plugin.processor->createEditorIfNeeded());
        require (plugin.editor != nullptr, "an editor made");
        ++totals.editors;

        auto& editor = *plugin.editor;
        editor.setTopLeftPosition (20 + random.nextInt (200), 20 + random.nextInt (200));
        editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor.setVisible (true);
    }

    // In a random order, each in a random way; the audio thread keeps rendering the others meanwhile.
    void destroyAll (AudioEngine& engine, std::vector<std::unique_ptr<Plugin>>& plugins)
    {
        // Some editors open just before the end: a session closed with its windows showing, some of
        // them still being built.
        for (auto& plugin : plugins)
            if (plugin->editor == nullptr && random.nextInt (3) == 0)
                toggleEditor (*plugin);
        pumpMessages (random.nextInt (20));

        std::vector<size_t> order (plugins.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        for (auto i = order.size(); i > 1; --i)
            std::swap (order[i - 1], order[(size_t)random.nextInt ((int)i)]);

        for (const auto index : order)
        {
            auto plugin = std::move (plugins[index]);

            // Out of the graph; the host lets it go, or keeps its resources until the end.
            engine.remove (*plugin);

            // Jobs still running: a preset load on its way to the message thread, from a program change
            // in a last block the host renders here; and, where the library is in reach, a pack import
            // and an index write on the pool, and a preview sounding.
            const auto withJobs = random.nextBool();
            if (withJobs)
            {
                plugin->pendingProgram = 1 + random.nextInt (presetIds.size());
                plugin->render();

                if (plugin->local != nullptr)
                {
                    auto& library = plugin->local->getManager().getLibraryManager();
                    library.importPack (juce::URL (material.packArchive), {}, {});
                    library.saveContent();
                    if (random.nextBool())
                        library.previewPreset (presetIds[random.nextInt (presetIds.size())], -1);
                }
            }

            if (random.nextBool())
                plugin->processor->releaseResources();

            totals.loudest = std::max (totals.loudest, plugin->loudest);
            require (!plugin->nonFinite, "every sample finite");
            require (plugin->heapCalls == 0,
                     "the audio thread made " + juce::String (plugin->heapCalls) + " heap calls");

            const auto editorOpen = plugin->editor != nullptr;
            totals.withEditor += editorOpen ? 1 : 0;
            totals.withJobs += withJobs ? 1 : 0;

            // An open editor goes just before its instance, with no message loop in between.
            plugin->editor.reset();

            const auto duringBlock = engine.waitUntilInsideABlock();
            totals.duringBlock += duringBlock ? 1 : 0;
            std::fprintf (stderr, "  %s instance destroyed%s%s%s\n",
                          plugin->local != nullptr ? "an own" : "a VST3",
                          editorOpen ? ", its editor open" : "", withJobs ? ", its jobs running" : "",
                          duringBlock ? ", another rendering" : "");
            plugin.reset();
        }
    }

    const Material& material;
    Vst3Loader& loader;
    juce::Random random;
    Totals totals;
};

[[noreturn]] void stressCycles()
{
    ignoreXErrors();

    const auto seed = environmentSeed();
    const auto cycles = environmentNumber (cyclesVariable, defaultCycles);

    {
        Vst3Loader loader;
        require (loader.load(), "the VST3 bundle loads");

        const Material material;
        StressHost host (material, loader, seed);
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int cycle = 0; cycle < cycles; ++cycle)
            host.runCycle (cycle);

        const auto& totals = host.getTotals();
        const auto summary =
            juce::String (cycles) + " cycles, " + juce::String (totals.instances) + " instances (" +
            juce::String (totals.hosted) + " VST3), " + juce::String (totals.editors) + " editors opened, " +
            juce::String (totals.steps) + " host calls, destroyed " + juce::String (totals.withEditor) +
            " with the editor open, " + juce::String (totals.withJobs) + " with jobs running, " +
            juce::String (totals.duringBlock) + " while another rendered, " + juce::String (totals.blocks) +
            " blocks in " + juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) +
            " s";
        std::fprintf (stderr, "%s\n", summary.toRawUTF8());

        // For the test to show: what this process prints is seen only when it fails.
        if (const char* report = std::getenv (reportVariable))
            juce::File (report).replaceWithText (summary);

        require (totals.loudest > 0.01f, "the instances played their notes");
        require (runMessageLoopUntil ([] { return kiln::ThreadPool::getShared()->getNumJobs() == 0; }, 60000),
                 "the pool's jobs finished");
    }

    // The child's HOME holds a library and samples; nothing removes it after a quick exit.
    getTestHome().deleteRecursively();
    checksPassed();
}

// The framework starts helper programs with fork(); counted from the first line of the checks.
std::atomic<int> forks{ 0 };

// Opening a window asks the desktop's settings for the theme; without an answer from the display the
// framework forks gsettings from a process full of threads (see DesktopSettings), and under the
// sanitizers such a child can hang with the test's pipe open. Twice, because the plug-in's framework
// sets its windowing up anew once its last instance has gone.
[[noreturn]] void editorsOpenWithoutForking()
{
    ignoreXErrors();
    pthread_atfork ([] { ++forks; }, nullptr, nullptr);

    {
        Vst3Loader loader;
        require (loader.load(), "the VST3 bundle loads");

        for (int round = 0; round < 2; ++round)
        {
            QVProcessor own;
            const auto hosted = loader.createInstance();
            require (hosted != nullptr, "the VST3 instance made");

            for (auto* processor : { (juce::AudioProcessor*)&own, (juce::AudioProcessor*)hosted.get() })
            {
                const std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
                require (editor != nullptr, "an editor made");
                editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
                editor->setVisible (true);
                pumpMessages (100);
            }
        }
    }

    require (forks == 0, juce::String (forks.load()) + " processes forked");
    checksPassed();
}
} // namespace

class HostStress : public OnVirtualDisplay
{
};

TEST_F (HostStress, InstancesMadeDrivenAndDestroyedCycleAfterCycleAsHostsDo)
{
    // The process that runs the checks runs this body too, up to the checks; the seed is drawn once,
    // here in the test's own process, and handed over through the environment with a file to report
    // into.
    juce::File report;

    if (std::getenv (displayVariable) == nullptr)
    {
        auto seed = environmentSeed();
        if (seed == 0)
            seed = juce::Random::getSystemRandom().nextInt64() & 0x7fffffffffffLL;

        const auto seedText = std::to_string (seed);
        setenv (seedVariable, seedText.c_str(), 1);
        std::printf ("host stress: seed %s, %d cycles (%s=%s replays it)\n", seedText.c_str(),
                     environmentNumber (cyclesVariable, defaultCycles), seedVariable, seedText.c_str());
        std::fflush (stdout);

        report = makeTempDir().getChildFile ("report.txt");
        setenv (reportVariable, report.getFullPathName().toRawUTF8(), 1);
    }

    runOnDisplay (stressCycles);

    if (report.existsAsFile())
        std::printf ("host stress: %s\n", report.loadFileAsString().toRawUTF8());
}

TEST_F (HostStress, EditorsOpenWithoutForkingAChild)
{
    runOnDisplay (editorsOpenWithoutForking);
}
