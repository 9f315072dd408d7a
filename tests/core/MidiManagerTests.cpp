/*
 * Checks the MIDI manager: note name parsing, pitch bend ranges, key mapping, the XML form of its
 * settings, wheel movements in both directions and the device lists. Wheels found in a block reach
 * the listeners later, through the message loop, so the tests run that loop before they look at
 * the recorded calls. Wheels moved on screen go the other way: the send methods leave a value
 * behind, and the next processIncoming() puts it into the block. Scoped helpers register a
 * listener or switch MPE on and undo it when their block ends.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVMidiManager.h"
#include "core/QVSettings.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
// Writes a callback and its value as one string, so a whole sequence of notifications, repeats
// included, is compared with a single list.
struct RecordingListener : QVMidiManager::Listener
{
    void pitchWheelValueChanged (int value) override { calls.add ("pitch " + juce::String (value)); }
    void modWheelValueChanged (int value) override { calls.add ("mod " + juce::String (value)); }
    void perNotePitchBendRangeChanged (int range) override { calls.add ("perNote " + juce::String (range)); }
    void masterPitchBendRangeChanged (int range) override { calls.add ("master " + juce::String (range)); }
    void midiInputsChanged() override { calls.add ("inputs"); }
    void midiOutputDevicesChanged() override { calls.add ("outputDevices"); }
    void midiOutputsChanged() override { calls.add ("outputs"); }

    juce::StringArray calls;
};

// Registers for the test's lifetime.
struct ScopedListener : RecordingListener
{
    // The manager is held by reference and must outlive the listener. Declaring the listener after
    // the InstrumentFixture ensures this, as locals are destroyed in reverse order.
    explicit ScopedListener (QVMidiManager& m) : midi (m) { midi.addListener (this); }
    ~ScopedListener() override { midi.removeListener (this); }
    QVMidiManager& midi;
};

// MPE is a setting of the shared QVSettings instance and would carry over into later tests if left
// on. The destructor switches it off rather than restoring the earlier value, so these scopes must
// not be nested.
struct ScopedMpe
{
    explicit ScopedMpe (bool on) { QVSettings::getInstance().setMpeEnabled (on); }
    ~ScopedMpe() { QVSettings::getInstance().setMpeEnabled (false); }
};

// A device list that the test changes at will.
struct FakeDevices : QVMidiManager::DeviceSource
{
    juce::Array<juce::MidiDeviceInfo> getInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return outputs; }

    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
};

// Gives one string per event, such as "5 Note off C3 Velocity 0 Channel 1", so a comparison covers
// sample position, order and content together.
juce::StringArray describe (const juce::MidiBuffer& midi)
{
    juce::StringArray events;
    for (const auto metadata : midi)
        events.add (juce::String (metadata.samplePosition) + " " + metadata.getMessage().getDescription());
    return events;
}

// Name and identifier are joined, as in "Keys/20:0", so a change in just one of them shows as
// well.
juce::StringArray names (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray result;
    for (const auto& device : devices)
        result.add (device.name + "/" + device.identifier);
    return result;
}
} // namespace

TEST (MidiManager, NoteNamesWithOctaveArgumentThree)
{
    // With 3 as the argument C3 is 60, which makes a note 12 * (octave + 2) plus its semitone: G8
    // is 12 * 10 + 7 = 127. A name without an octave comes out as in octave 1, so "E" is 36 + 4 =
    // 40, and an empty text gives 36. A plain number is passed on without a range check, as "-5"
    // shows.
    const std::vector<std::pair<const char*, int>> cases{
        { "C3", 60 },  { "f#3", 66 }, { "Db3", 61 }, { "db3", 61 },  { "B2", 59 },
        { "G8", 127 }, { "C-2", 0 },  { "E", 40 },   { "64", 64 },   { "-5", -5 },
        { "", 36 },    { "H3", 59 },  { "Bb3", 70 }, { " A 3", 69 }, { "c#", 37 },
    };

    for (const auto& [text, note] : cases)
        EXPECT_EQ (QVMidiManager::parseNoteName (text, 3), note) << text;
}

TEST (MidiManager, RangesNotifyOnlyWhenTheyChangeAndShapeTheMpeLayout)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();
    ScopedListener listener (midi);

    // 48 and 2 are the ranges a fresh manager already has, so setting them again must be silent.
    midi.setPerNotePitchBendRange (48);
    midi.setMasterPitchBendRange (2);
    EXPECT_TRUE (listener.calls.isEmpty());

    midi.setPerNotePitchBendRange (24);
    midi.setMasterPitchBendRange (12);
    midi.setMasterPitchBendRange (12);
    EXPECT_EQ (listener.calls, (juce::StringArray{ "perNote 24", "master 12" }));
    EXPECT_EQ (midi.getPerNotePitchBendRange(), 24);
    EXPECT_EQ (midi.getMasterPitchBendRange(), 12);

    // The ranges must also reach the keyboard state. A lower zone with 15 member channels has
    // channel 1 as its master and takes up all sixteen channels, which leaves no room for an upper
    // zone.
    const auto zone = midi.mpeKeyboardState->getZoneLayout().getLowerZone();
    EXPECT_TRUE (zone.isActive());
    EXPECT_EQ (zone.numMemberChannels, 15);
    EXPECT_EQ (zone.perNotePitchbendRange, 24);
    EXPECT_EQ (zone.masterPitchbendRange, 12);
    EXPECT_FALSE (midi.mpeKeyboardState->getZoneLayout().getUpperZone().isActive());
}

TEST (MidiManager, KeyMappingOctaveFromTheKeysAndFromAStoredState)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();

    midi.setKeyMappingOctave (0);
    midi.setKeyMappingOctave (9);
    // The setter refuses a value outside 1 to 8 instead of clamping it: a clamped 9 would read 8
    // here.
    EXPECT_EQ (midi.keyMappingOctave, 5);
    midi.setKeyMappingOctave (8);
    EXPECT_EQ (midi.keyMappingOctave, 8);
    midi.setKeyMappingOctave (1);
    EXPECT_EQ (midi.keyMappingOctave, 1);

    // A stored octave comes back as it was while every mapped key still plays a MIDI note.
    const std::vector<std::pair<int, int>> stored{ { 9, 9 },  { 0, 0 },   { 3, 3 },
                                                   { 10, 9 }, { 500, 9 }, { -4, 0 } };

    // Loading accepts a wider range than the setter. 0 to 9 are kept as stored, and what lies
    // beyond is clamped, so 500 becomes 9 and -4 becomes 0.
    for (const auto& [saved, loaded] : stored)
    {
        juce::XmlElement element ("MidiManager");
        element.setAttribute ("keyMappingOctave", saved);
        midi.loadFromXml (&element);
        EXPECT_EQ (midi.keyMappingOctave, loaded) << saved;
        EXPECT_GE (12 * midi.keyMappingOctave, 0) << saved;
        // Octave 9 starts at note 12 * 9 = 108, so the mapping fits as long as numMappedKeys is at
        // most 20: 108 + 20 - 1 = 127.
        EXPECT_LE (12 * midi.keyMappingOctave + QVMidiManager::numMappedKeys - 1, 127) << saved;
    }
}

TEST (MidiManager, SettingsSurviveTheXmlRoundTrip)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();

    midi.inputChannel = 3;
    midi.setKeyMappingOctave (7);
    midi.outputSlots[2].channel = 9;
    juce::XmlElement saved ("MidiManager");
    midi.saveToXml (&saved);
    midi.saveToXml (nullptr);

    EXPECT_EQ (saved.getIntAttribute ("input-channel"), 3);
    const auto* outputs = saved.getChildByName ("Outputs");
    ASSERT_NE (outputs, nullptr);
    EXPECT_EQ (outputs->getIntAttribute ("output-arp"), 4);
    EXPECT_EQ (outputs->getIntAttribute ("output-channel2"), 9);
    EXPECT_TRUE (outputs->hasAttribute ("output-device3"));

    // Loaded back into the same instance (an instance is large), after every value was changed.
    midi.inputChannel = 0;
    midi.keyMappingOctave = 5;
    for (auto& slot : midi.outputSlots)
        slot.channel = 16;
    // Registered after the values were overwritten, so that the recorded calls come from the load.
    ScopedListener listener (midi);

    midi.loadFromXml (&saved);
    EXPECT_EQ (midi.inputChannel.load(), 3);
    EXPECT_EQ (midi.keyMappingOctave, 7);
    // The slots were set to 16 after saving, so slot + 1 can only come from the stored element.
    // Slot 2 returns with the 9 it was given.
    for (int slot = 0; slot < QVMidiManager::numOutputSlots; ++slot)
        EXPECT_EQ (midi.outputSlots[(size_t)slot].channel, slot == 2 ? 9 : slot + 1) << slot;
    EXPECT_EQ (listener.calls, (juce::StringArray{ "inputs", "outputs" }));

    // Without "Outputs" only the inputs are announced and the slots stay; missing values fall back.
    listener.calls.clear();
    juce::XmlElement bare ("MidiManager");
    midi.loadFromXml (&bare);
    midi.loadFromXml (nullptr);
    // A missing input channel becomes omni, while a missing octave keeps the current 7. The null
    // load that follows adds no second "inputs".
    EXPECT_EQ (midi.inputChannel.load(), QVMidiManager::omni);
    EXPECT_EQ (midi.keyMappingOctave, 7);
    EXPECT_EQ (midi.outputSlots[2].channel, 9);
    EXPECT_EQ (listener.calls, (juce::StringArray{ "inputs" }));
}

TEST (MidiManager, IncomingWheelsAreMirroredByChannelRule)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();

    struct Case
    {
        bool mpe;
        int inputChannel;
        int messageChannel;
        bool mirrored;
    };

    // Without MPE a wheel is mirrored when its channel equals the chosen input channel, and under
    // omni neither channel tried here is. With MPE the chosen channel plays no part: channel 1,
    // the master of the lower zone, is mirrored even when 7 is chosen, and a message on 7 is not.
    const std::vector<Case> cases{
        { false, QVMidiManager::omni, 1, false },
        { false, QVMidiManager::omni, 5, false },
        { false, 2, 2, true },
        { false, 2, 1, false },
        { true, QVMidiManager::omni, 1, true },
        { true, 7, 1, true },
        { true, 7, 7, false },
        { true, QVMidiManager::omni, 2, false },
    };

    // Rises by one per case, so no two cases send the same values: the first sends pitch 8101 and
    // mod wheel 11, the eighth 8108 and 18. A late call from an earlier case would therefore be
    // recognised.
    int value = 100;
    for (const auto& c : cases)
    {
        const ScopedMpe mpe (c.mpe);
        midi.inputChannel = c.inputChannel;
        ScopedListener listener (midi);

        ++value;
        juce::MidiBuffer block;
        block.addEvent (juce::MidiMessage::pitchWheel (c.messageChannel, 8000 + value), 0);
        block.addEvent (juce::MidiMessage::controllerEvent (c.messageChannel, 1, value - 90), 3);
        // Controller 2 is not the mod wheel and must cause no call, which is why two calls are
        // expected from three events.
        block.addEvent (juce::MidiMessage::controllerEvent (c.messageChannel, 2, 5), 4);
        // Mirroring may read the block but must not change it, so its events are compared before
        // and after.
        const auto before = describe (block);
        midi.processIncoming (block);
        EXPECT_EQ (describe (block), before);

        const juce::StringArray expected{ "pitch " + juce::String (8000 + value),
                                          "mod " + juce::String (value - 90) };
        const auto label = juce::String (c.mpe ? "mpe " : "") + "input " + juce::String (c.inputChannel) +
                           " message " + juce::String (c.messageChannel);

        if (c.mirrored)
        {
            EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return listener.calls.size() >= 2; }))
                << label;
            EXPECT_EQ (listener.calls, expected) << label;
            EXPECT_EQ (midi.getPitchWheel(), 8000 + value) << label;
        }
        else
        {
            // The absence of a call cannot be waited for, so the loop runs for three mirror
            // intervals to give a wrong call time to arrive.
            tessellon::test::pumpMessages (3 * QVMidiManager::wheelMirrorMilliseconds);
            EXPECT_TRUE (listener.calls.isEmpty()) << label;
            EXPECT_NE (midi.getPitchWheel(), 8000 + value) << label;
        }
    }
}

TEST (MidiManager, ScreenWheelsGoOutOnTheRightChannelAheadOfTheBlock)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();
    ScopedListener listener (midi);

    // "OMNI" sends on channel 1; the injected wheels lead a note-on at sample 0.
    midi.sendModWheel (90);
    midi.sendPitchWheel (12000);
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
    midi.processIncoming (block);
    // The wheels share sample 0 with the note-on and must still precede it, so that the note
    // starts with the new positions.
    EXPECT_EQ (describe (block),
               (juce::StringArray{ "0 Controller Modulation Wheel (coarse): 90 Channel 1",
                                   "0 Pitch wheel 12000 Channel 1", "0 Note on C3 Velocity 100 Channel 1",
                                   "5 Note off C3 Velocity 0 Channel 1" }));

    // Sent once: the next block is untouched, and the same value again queues nothing.
    juce::MidiBuffer next;
    midi.sendModWheel (90);
    midi.processIncoming (next);
    EXPECT_TRUE (next.isEmpty());

    // Several movements before a block: the newest of each wheel goes out, on the chosen channel.
    midi.inputChannel = 5;
    midi.sendModWheel (10);
    midi.sendModWheel (20);
    midi.processIncoming (next);
    // A wheel holds one pending value rather than a queue: 20 replaces 10 before the block is
    // processed. The pitch wheel has not moved since the first block and adds nothing.
    EXPECT_EQ (describe (next),
               (juce::StringArray{ "0 Controller Modulation Wheel (coarse): 20 Channel 5" }));

    {
        // Input channel 5 is still chosen, yet with MPE the wheel goes out on channel 1. Position
        // 0 is a real movement here, so it must not be taken for "nothing pending".
        const ScopedMpe mpe (true);
        juce::MidiBuffer mpeBlock;
        midi.sendPitchWheel (0);
        midi.processIncoming (mpeBlock);
        EXPECT_EQ (describe (mpeBlock), (juce::StringArray{ "0 Pitch wheel 0 Channel 1" }));
    }

    // The screen's own movements are not mirrored back to it.
    tessellon::test::pumpMessages (3 * QVMidiManager::wheelMirrorMilliseconds);
    EXPECT_TRUE (listener.calls.isEmpty());
}

TEST (MidiManager, TheAudioThreadNeitherAllocatesNorLosesTheNewestScreenWheel)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();
    midi.inputChannel = 1;

    juce::MidiBuffer block;
    // Room is reserved beforehand, because a MidiBuffer that has to grow while the two wheels are
    // merged would allocate inside the counted call.
    block.ensureSize (4096);
    // Twelve bytes are more than a juce::MidiMessage stores in place, so building one from this
    // event during the scan would show up as a heap allocation.
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };

    const auto fill = [&block, &sysex]
    {
        block.clear();
        block.addEvent (sysex, (int)sizeof (sysex), 0);
        for (int i = 0; i < 64; ++i)
        {
            block.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 40, (juce::uint8)90), i);
            block.addEvent (juce::MidiMessage::pitchWheel (1, 100 * i), i);
            block.addEvent (juce::MidiMessage::controllerEvent (1, 1, i), i);
        }
    };

    fill();
    // This pass is not counted, so work done once on first use stays out of the figure. The wheels
    // are sent after it, which leaves both pending for the counted pass.
    midi.processIncoming (block);
    midi.sendModWheel (99);
    midi.sendPitchWheel (3);
    fill();

    // Mirroring and the merge of the screen's wheels take no heap call, long messages included.
    ASSERT_TRUE (tessellon::test::AllocationCounter::available());
    {
        const tessellon::test::AllocationCounter::Scope counting;
        midi.processIncoming (block);
    }
    EXPECT_EQ (tessellon::test::AllocationCounter::count(), 0);
    // One long message, 3 * 64 channel messages and the two merged wheels make 195 events.
    EXPECT_EQ (block.getNumEvents(), 1 + 3 * 64 + 2);

    // A stream of screen movements against a busy audio thread: the newest value is always the one
    // that arrives, whatever the interleaving.
    std::atomic<bool> running{ true };
    // -1 is not a controller value, so a run in which nothing arrived cannot pass the final check.
    std::atomic<int> lastSeen{ -1 };
    std::thread audio (
        [&]
        {
            juce::MidiBuffer audioBlock;
            audioBlock.ensureSize (4096);
            while (running.load())
            {
                // The block is emptied before each pass, so a mod wheel event found afterwards was
                // put there by the manager.
                audioBlock.clear();
                midi.processIncoming (audioBlock);
                for (const auto metadata : audioBlock)
                    if (metadata.getMessage().isControllerOfType (1))
                        lastSeen = metadata.getMessage().getControllerValue();
            }
            // The last value may be sent after the loop's final pass has looked and before it sees
            // the flag. The flag is cleared after the last send, so one more pass is sure to find
            // that value.
            audioBlock.clear();
            midi.processIncoming (audioBlock);
            for (const auto metadata : audioBlock)
                if (metadata.getMessage().isControllerOfType (1))
                    lastSeen = metadata.getMessage().getControllerValue();
        });

    // Neighbouring values differ, also where 127 is followed by 0, so none is dropped as a repeat
    // of the one before.
    for (int i = 0; i < 2000; ++i)
        midi.sendModWheel (i % 128);
    running = false;
    audio.join();
    // The thread has been joined, so its last pass is complete. The newest of the 2000 values is
    // 1999 % 128 = 79.
    EXPECT_EQ (lastSeen.load(), 1999 % 128);
}

TEST (MidiManager, DevicePollingFollowsTheDeviceSource)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();

    const juce::MidiDeviceInfo keys ("Keys", "20:0"), pads ("Pads", "24:0"), synth ("Synth", "28:0");

    auto source = std::make_unique<FakeDevices>();
    // The manager owns the source once it is handed over. Moving the pointer leaves the object
    // where it is, so the test can go on changing the lists through this reference.
    auto& devices = *source;
    devices.inputs = { keys, pads };
    devices.outputs = { synth };
    midi.setDeviceSource (std::move (source));
    // The lists are already filled although no poll was asked for: setDeviceSource() reads them
    // itself.
    EXPECT_EQ (names (midi.inputDevices), (juce::StringArray{ "Keys/20:0", "Pads/24:0" }));
    EXPECT_EQ (names (midi.outputDevices), (juce::StringArray{ "Synth/28:0" }));

    struct Step
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> inputs, outputs;
        juce::StringArray calls, storedInputs, storedOutputs;
    };

    // The steps build on one another. An empty input list announces nothing and leaves the stored
    // inputs as they were, while an empty output list is taken over. That is why "every device
    // gone" and the step after it still show the two inputs from "reordered", until "an input
    // back" replaces them.
    const std::vector<Step> steps{
        { "nothing changed", { keys, pads }, { synth }, {}, { "Keys/20:0", "Pads/24:0" }, { "Synth/28:0" } },
        { "an input renamed",
          { keys, juce::MidiDeviceInfo ("Pads mk2", "24:0") },
          { synth },
          { "inputs" },
          { "Keys/20:0", "Pads mk2/24:0" },
          { "Synth/28:0" } },
        { "an identifier changed",
          { keys, juce::MidiDeviceInfo ("Pads mk2", "32:0") },
          { synth },
          { "inputs" },
          { "Keys/20:0", "Pads mk2/32:0" },
          { "Synth/28:0" } },
        { "reordered",
          { juce::MidiDeviceInfo ("Pads mk2", "32:0"), keys },
          { synth },
          { "inputs" },
          { "Pads mk2/32:0", "Keys/20:0" },
          { "Synth/28:0" } },
        { "every device gone", {}, {}, { "outputDevices" }, { "Pads mk2/32:0", "Keys/20:0" }, {} },
        { "an output renamed",
          {},
          { juce::MidiDeviceInfo ("Synth B", "28:0") },
          { "outputDevices" },
          { "Pads mk2/32:0", "Keys/20:0" },
          { "Synth B/28:0" } },
        { "an input back",
          { keys },
          { juce::MidiDeviceInfo ("Synth B", "28:0") },
          { "inputs" },
          { "Keys/20:0" },
          { "Synth B/28:0" } },
    };

    for (const auto& step : steps)
    {
        // Each step gets a listener of its own, so calls from earlier steps are not in the list.
        ScopedListener listener (midi);
        devices.inputs = step.inputs;
        devices.outputs = step.outputs;
        midi.pollDevices();
        EXPECT_EQ (listener.calls, step.calls) << step.what;
        EXPECT_EQ (names (midi.inputDevices), step.storedInputs) << step.what;
        EXPECT_EQ (names (midi.outputDevices), step.storedOutputs) << step.what;
    }
}

TEST (MidiManager, TheTimerPollsTheDevices)
{
    InstrumentFixture instance;
    auto& midi = instance.manager().getMidiManager();

    auto source = std::make_unique<FakeDevices>();
    auto& devices = *source;
    midi.setDeviceSource (std::move (source));

    ScopedListener listener (midi);
    // The device appears after the source was installed, so it takes a later poll to find it.
    devices.inputs = { juce::MidiDeviceInfo ("Keys", "20:0") };
    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return listener.calls.contains ("inputs"); },
                                                       2 * QVMidiManager::devicePollMilliseconds + 1000));
    EXPECT_EQ (names (midi.inputDevices), (juce::StringArray{ "Keys/20:0" }));
}
