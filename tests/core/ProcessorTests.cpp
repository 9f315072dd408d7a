/*
 * Drives the whole processor as a host would: it asks fixed questions, proposes bus layouts, runs
 * audio blocks with MIDI, passes positions, and saves and restores state. An instrument fixture
 * owns the processor and its manager, and the test thread acts as the message thread. Work that a
 * block hands over, such as loading a preset after a program change, is finished only when the
 * message loop is pumped. Two tests add a second thread as the host, and there the test has to
 * keep the loop running until that thread is done.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "core/QVUndoHistory.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;
using Set = juce::AudioChannelSet;

// The first output is the main bus and those after it are the layers. Leaving out the inputs gives
// a layout with no input bus.
Layout makeLayout (std::vector<Set> outputs, std::vector<Set> inputs = {})
{
    Layout layout;
    for (const auto& set : outputs)
        layout.outputBuses.add (set);
    for (const auto& set : inputs)
        layout.inputBuses.add (set);
    return layout;
}

// Controller 0 is the MIDI bank select. It sits at sample 0 and the program change at sample 1, so
// the bank is known when the program arrives. A negative bank sends no bank select and leaves the
// one chosen earlier in force.
juce::MidiBuffer bankAndProgram (int bank, int program)
{
    juce::MidiBuffer midi;
    if (bank >= 0)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, bank), 0);
    midi.addEvent (juce::MidiMessage::programChange (1, program), 1);
    return midi;
}

void writePreset (const juce::File& file, float masterVolume)
{
    juce::XmlElement root (QVLibraryManager::presetRootTag);
    root.setAttribute ("v", 1);
    root.createNewChildElement ("Master")->setAttribute ("volume", masterVolume);
    // A failed assertion leaves just this helper and not its caller. The caller notices by
    // counting the presets it has loaded.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (file));
}
} // namespace

TEST (Processor, AnswersTheHostsFixedQuestions)
{
    InstrumentFixture instance;
    auto& p = instance.processor;

    EXPECT_EQ (p.getName(), "Tessellon");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 128);
    EXPECT_EQ (p.getProgramName (0), "INIT");
    EXPECT_EQ (p.getProgramName (1), "Preset 1");
    EXPECT_EQ (p.getProgramName (127), "Preset 127");

    // Asserted before the loop, which reads the buses 0 to 4 without a check of its own.
    ASSERT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 5);
    const char* names[] = { "Output", "Layer 1", "Layer 2", "Layer 3", "Layer 4" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (p.getBus (false, i)->getName(), names[i]);
        EXPECT_EQ (p.getBus (false, i)->getCurrentLayout(), Set::stereo());
        EXPECT_TRUE (p.getBus (false, i)->isEnabled());
    }
}

TEST (Processor, AcceptsOneOrFiveOutputBusesWithMatchingLayerBuses)
{
    InstrumentFixture instance;
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled(), quad = Set::quadraphonic();

    struct Case
    {
        const char* name;
        Layout layout;
        bool accepted;
    };

    // Accepted are one or five outputs and no input, with a mono or stereo main bus and four
    // layers that are alike: off, mono or stereo. The layers need not match the main bus, so a
    // mono main bus may stand beside stereo layers.
    const std::vector<Case> cases{
        { "main mono alone", makeLayout ({ mono }), true },
        { "main stereo alone", makeLayout ({ stereo }), true },
        { "four stereo layers", makeLayout ({ stereo, stereo, stereo, stereo, stereo }), true },
        { "four mono layers", makeLayout ({ stereo, mono, mono, mono, mono }), true },
        { "four disabled layers", makeLayout ({ stereo, off, off, off, off }), true },
        { "mono main, stereo layers", makeLayout ({ mono, stereo, stereo, stereo, stereo }), true },
        { "an input bus", makeLayout ({ stereo }, { stereo }), false },
        { "no output", makeLayout ({}), false },
        { "two outputs", makeLayout ({ stereo, stereo }), false },
        { "three outputs", makeLayout ({ stereo, stereo, stereo }), false },
        { "four outputs", makeLayout ({ stereo, stereo, stereo, stereo }), false },
        { "six outputs", makeLayout ({ stereo, stereo, stereo, stereo, stereo, stereo }), false },
        { "main disabled", makeLayout ({ off, stereo, stereo, stereo, stereo }), false },
        { "main quad", makeLayout ({ quad }), false },
        { "mixed layers", makeLayout ({ stereo, stereo, mono, stereo, stereo }), false },
        { "one layer off", makeLayout ({ stereo, stereo, stereo, off, stereo }), false },
        { "quad layers", makeLayout ({ stereo, quad, quad, quad, quad }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (instance.processor.isBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (Processor, MonoAndDisabledBusesAreNeverWrittenPastTheirChannels)
{
    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();

    for (const auto& outputs : { std::vector<Set>{ mono, mono, mono, mono, mono },
                                 std::vector<Set>{ mono, stereo, stereo, stereo, stereo },
                                 std::vector<Set>{ stereo, off, off, off, off } })
    {
        InstrumentFixture instance;
        auto& p = instance.processor;
        // The layout has to be in place before prepareToPlay, which is where the processor learns
        // what it will play into.
        ASSERT_TRUE (p.setBusesLayout (makeLayout (outputs)));
        p.prepareToPlay (48000.0, 256);

        const auto channels = p.getTotalNumOutputChannels();
        // Disabled layers have no width of their own, so the layer is expected to take that of the
        // main bus. The three layouts give 1, 2 and 2 channels per layer, in buffers of 5, 9 and 2
        // channels.
        const auto layerChannels = outputs[1] == off ? outputs[0].size() : outputs[1].size();
        EXPECT_EQ (instance.processor.getPlayhead().layerChannels[0], layerChannels);

        // A buffer exactly as wide as the layout, under the address sanitizer in its build.
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
        p.processBlock (buffer, midi);
        // A new JUCE buffer has undefined samples, so silence over its channels has to come from
        // processBlock, even with a note on in the block.
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    }
}

// A host that prepares from a thread of its own (as Linux hosts do, the plug-in's message thread being
// separate) while the message thread installs states, as a program change or a restore does: the
// prepare waits for the message thread to stop at a safe point, so no state is prepared from values
// half changed and the live state ends at the rate and block size the host prepared last. The thread
// sanitizer's build sees any overlap of the two.
TEST (Processor, PreparingFromAHostThreadKeepsClearOfStatesBeingInstalled)
{
    InstrumentFixture instance (48000.0, 512);
    auto& p = instance.processor;
    // Saved before the host thread starts, so that the loop below just installs it and does not
    // read the instance while it is being prepared.
    const auto state = instance.saveHostState();

    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            // The last round is 19, an odd number, so the final prepare is at 44100 Hz with blocks
            // of 256. The checks after the join depend on that.
            for (int i = 0; i < 20; ++i)
                p.prepareToPlay (i % 2 == 0 ? 96000.0 : 44100.0, i % 2 == 0 ? 1024 : 256);
            done = true;
        });

    // Restoring and pumping alternate, so the host thread meets both an installation in progress
    // and a message thread that can stop for it. Without the pumping, a prepare that waits for
    // this thread might never finish.
    while (!done)
    {
        p.setStateInformation (state.getData(), (int)state.getSize());
        tessellon::test::pumpMessages (1);
    }

    host.join();
    EXPECT_EQ (instance.state().getSampleRate(), 44100.0);
    EXPECT_EQ (instance.state().getBlockSize(), 256);
}

// A Linux host deletes the plug-in from a thread of its own while the plug-in's message thread goes on
// with its timers and deliveries: nothing of the instance may run on the message thread while it is
// taken apart (the thread sanitizer's build sees it when it does).
TEST (Processor, AHostThreadDestroysItWhileTheMessageThreadRuns)
{
    // Whether the two threads collide depends on timing, so the teardown is repeated with a new
    // instance each time.
    for (int round = 0; round < 4; ++round)
    {
        auto instance = std::make_unique<InstrumentFixture> (48000.0, 256);
        instance->process (256);
        // Replaces the live state between two blocks, and the pumping afterwards lets timers and
        // deliveries get going, so the instance is busy and not idle when it is destroyed.
        instance->model().setState (std::make_unique<QVState> (instance->manager(), QVState::liveKind));
        instance->process (256);
        tessellon::test::pumpMessages (60);

        std::atomic<bool> done{ false };
        std::thread host (
            [&]
            {
                // From here the host thread alone touches the pointer. The test thread looks at
                // the flag and nothing else until the join.
                instance.reset();
                done = true;
            });

        // Joining straight away would block the message thread, while the point is that it goes on
        // running during the teardown. The flag is waited for first, for up to 20 seconds.
        EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return done.load(); }, 20000));
        host.join();
    }
}

TEST (Processor, HostPositionBecomesThePlayheadPosition)
{
    InstrumentFixture instance (48000.0, 512);
    auto& p = instance.processor;
    auto& playhead = p.getPlayhead();

    // The quarter notes count just when the time is present and 0: two of them at 120 bpm last one
    // second, 48000 samples at this rate. Without a tempo 120 is assumed, so one quarter note
    // gives 24000. Without a time the position is 0, whatever the quarter notes say.
    struct Case
    {
        const char* name;
        std::optional<juce::int64> timeInSamples;
        std::optional<double> quarterNotes;
        std::optional<double> bpm;
        juce::int64 expected;
    };

    const std::vector<Case> cases{
        { "time 0, two quarter notes at 120", 0, 2.0, 120.0, 48000 },
        { "time 0 without a musical position", 0, std::nullopt, 120.0, 0 },
        { "time 0 at quarter note 0", 0, 0.0, 120.0, 0 },
        { "a time other than 0 wins", 1000, 2.0, 120.0, 1000 },
        { "no time at all", std::nullopt, 2.0, 120.0, 0 },
        { "no tempo counts as 120", 0, 1.0, std::nullopt, 24000 },
        { "time 0, one quarter note at 60", 0, 1.0, 60.0, 48000 },
    };

    for (const auto& c : cases)
    {
        // A new object for each case, so that a field the case leaves out is absent and not left
        // over from the case before.
        juce::AudioPlayHead::PositionInfo position;
        if (c.timeInSamples)
            position.setTimeInSamples (*c.timeInSamples);
        if (c.quarterNotes)
            position.setPpqPosition (*c.quarterNotes);
        if (c.bpm)
            position.setBpm (*c.bpm);

        // None of the cases expects -1, so a result of 0 must have been written and cannot be a
        // position that was left untouched.
        playhead.position = -1;
        p.syncWithHost (position);
        EXPECT_EQ (playhead.position, c.expected) << c.name;
    }

    // A play head that does not follow the host is left alone.
    playhead.setSyncToHost (false, false);
    playhead.position = 7;
    juce::AudioPlayHead::PositionInfo position;
    position.setTimeInSamples (100);
    p.syncWithHost (position);
    EXPECT_EQ (playhead.position, 7);
}

//==============================================================================
class ProgramChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Other tests may have left presets in the folder, and an extra file would move the
        // program numbers. The new files are written before loadContent, which is what brings them
        // into the index.
        library().getIndex().getUserPresetsFolder().deleteRecursively();

        // Character-code order differs from the library's own order for both pairs.
        for (const auto* name : { "9", "10", "b", "C" })
            writePreset (
                library().getIndex().getUserPresetsFolder().getChildFile (juce::String (name) + ".tlset"),
                0.5f);

        library().loadContent();
        ASSERT_EQ (library().getIndex().getUserPresets().size(), 4u);
    }

    QVLibraryManager& library() { return instance.manager().getLibraryManager(); }

    // The marker "none" is no preset's name, so as long as it stays nothing was loaded. The MIDI
    // goes through a block of 64 samples and the loop then runs until the marker is replaced. A
    // case that expects "none" has to use up the whole 300 ms.
    juce::String afterProgramChange (int bank, int program)
    {
        library().setLoadedPreset ("none");
        instance.process (64, bankAndProgram (bank, program));
        tessellon::test::runMessageLoopUntil (
            [&] { return library().getBrowsing().getLoadedPreset() != "none"; }, 300);
        return library().getBrowsing().getLoadedPreset();
    }

    InstrumentFixture instance;
};

TEST_F (ProgramChange, BankAndProgramChooseAmongTheUserPresets)
{
    struct Case
    {
        const char* name;
        int bank;
        int program;
        juce::String loaded;
    };

    // The cases share one instance and a chosen bank stays chosen, so the one without a bank must
    // come first. Programs count from 1 through the names sorted by character code: 10, 9, C, b.
    // Program 2 is therefore "9", reported with a U in front. Program 4 is the last, and 5 loads
    // nothing.
    const std::vector<Case> cases{
        { "before any bank select", -1, 1, "none" },
        { "bank 0, program 1: the first by character code", 0, 1, "U10" },
        { "bank 0, program 2", 0, 2, "U9" },
        { "bank 0, program 3", 0, 3, "UC" },
        { "bank 0, program 4", 0, 4, "Ub" },
        { "past the last user preset", 0, 5, "none" },
        { "bank 1 without packs", 1, 1, "none" },
        { "program 0 resets, in any bank", 5, 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (afterProgramChange (c.bank, c.program), c.loaded) << c.name;
}

TEST_F (ProgramChange, AStateRestoreForgetsTheBank)
{
    // Loading a preset first proves that bank 0 is in force, so there is something for the restore
    // to forget.
    EXPECT_EQ (afterProgramChange (0, 1), "U10");

    const auto state = instance.saveHostState();
    instance.processor.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (instance.processor.getBank(), -1);
    EXPECT_EQ (instance.processor.getProgram(), 0);

    // With bank 0 still chosen, program 2 would load "U9". Without a bank, it leaves the marker in
    // place.
    EXPECT_EQ (afterProgramChange (-1, 2), "none");
}

TEST_F (ProgramChange, ProgramZeroResetsTheInstrument)
{
    auto& manager = instance.manager();
    auto* before = &manager.getCurrentState();
    // Gives the history a step, so that the later count of 0 shows that the reset cleared it.
    manager.getUndoHistory().push();

    EXPECT_EQ (afterProgramChange (0, 0), "");
    EXPECT_NE (&manager.getCurrentState(), before);
    EXPECT_EQ (manager.getUndoHistory().getNumUndoSteps(), 0u);

    // setCurrentProgram on the message thread acts at once.
    instance.process (16, bankAndProgram (0, 127)); // bank 0, nothing loaded
    tessellon::test::pumpMessages();
    library().setLoadedPreset ("none");
    instance.processor.setCurrentProgram (2);
    // Read without pumping in between, so the load has to be complete when setCurrentProgram
    // returns.
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "U9");
}

TEST (Processor, CreatingAnInstanceWritesNoFile)
{
    // The library makes its empty folders at the first start; a file comes only with a change of content.
    const auto listing = []
    {
        juce::StringArray paths;
        for (const auto& file : tessellon::test::getTestHome().findChildFiles (juce::File::findFiles, true))
            paths.add (file.getFullPathName());
        paths.sort (false);
        return paths;
    };

    // Files from earlier tests may be here already, so the test compares two listings and does not
    // expect an empty folder.
    const auto before = listing();
    {
        InstrumentFixture instance;
        instance.process (512);
        const auto state = instance.saveHostState();
        instance.processor.setStateInformation (state.getData(), (int)state.getSize());
    }
    // The instance is gone by now, so files written during its teardown count too, as do those
    // from messages that are still waiting and run here.
    tessellon::test::pumpMessages();

    EXPECT_EQ (listing(), before);
}
