/*
 * Drives the standalone holder through its whole life: start, change, save, start again, and
 * loading from damaged or outdated files. The tests meet in one place, the state file at its
 * default path, which a holder reads while it is being constructed. A test that plants a file must
 * therefore write it before it builds the holder, and a test of two starts must let the first
 * holder go before the second. File replacement and the matching of MIDI inputs are static
 * functions, tested without a holder. Because the path is fixed, runs that share a user data
 * folder would disturb each other.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "core/QVProcessor.h"
#include "panels/QVSettingsPanel.h"
#include "standalone/QVStandaloneHolder.h"
#include "support/FakeDevices.h"
#include "support/TestSupport.h"

namespace
{
// Every test starts without "state.qvx" and leaves none behind.
class StandaloneHolder : public ::testing::Test
{
protected:
    // Deleting here as well as in TearDown clears what a crashed run left behind, which would
    // otherwise turn a first start into a second one.
    void SetUp() override { stateFile().deleteFile(); }
    void TearDown() override { stateFile().deleteFile(); }

    // Asks the holder for the path, so the fixture follows if it moves; the literal path is pinned
    // once, in the first test.
    static juce::File stateFile() { return QVStandaloneHolder::getDefaultStateFile(); }

    // Null when the file is absent or does not parse, so callers assert on the result before they
    // use it.
    static std::unique_ptr<juce::XmlElement> readStateFile() { return juce::parseXML (stateFile()); }

    // The machine running the tests may have no audio device, or one without a name. The saved
    // attribute is then expected to be "DeviceDefault", and otherwise the name of the device now
    // open.
    static juce::String expectedDeviceName (QVStandaloneHolder& holder)
    {
        const auto* device = holder.getDeviceManager().getCurrentAudioDevice();
        return device != nullptr && device->getName().isNotEmpty() ? device->getName()
                                                                   : juce::String ("DeviceDefault");
    }
};

// A device list under the test's control. Fill `inputs` before the object is handed over:
// setDeviceSource takes it by moved unique_ptr, and the local pointer is null afterwards.
struct FakeDevices : QVMidiManager::DeviceSource
{
    juce::Array<juce::MidiDeviceInfo> getInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return {}; }

    juce::Array<juce::MidiDeviceInfo> inputs;
};

// Lists files and folders directly inside the given folder, without descending, so that a leftover
// of either kind makes a comparison fail.
juce::StringArray folderContents (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // Directory order depends on the file system; sorting makes the list comparable.
    names.sort (false);
    return names;
}
} // namespace

TEST_F (StandaloneHolder, AFirstStartOpensAtTheDefaultSizeAndSavesTheDefaultDevice)
{
    {
        // Lives in an inner scope so that its destructor has run before the last check of the
        // test, which expects the instance pointer to be cleared.
        QVStandaloneHolder holder;
        EXPECT_EQ (QVStandaloneHolder::getInstance(), &holder);
        // Spelled out rather than taken from getDefaultStateFile, since a changed location would
        // leave existing users' settings unread.
        EXPECT_EQ (holder.getStateFile().getFullPathName(),
                   juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                       .getChildFile ("Corvantis/Tessellon/state.qvx")
                       .getFullPathName());

        EXPECT_EQ (holder.getEditor().getWidth(), 1024);
        EXPECT_EQ (holder.getEditor().getHeight(), 768);
        EXPECT_EQ (holder.getProcessor().getActiveEditor(), &holder.getEditor());

        // Only "Output" plays: the layer buses have nowhere to go.
        auto& processor = holder.getProcessor();
        // An assertion, not an expectation, because the lines below index the buses by this count:
        // bus 0 is the main output, 1 to numLayerBuses are the layers.
        ASSERT_EQ (processor.getBusCount (false), 1 + QVProcessor::numLayerBuses);
        EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
        for (int bus = 1; bus < processor.getBusCount (false); ++bus)
            EXPECT_FALSE (processor.getBus (false, bus)->isEnabled()) << bus;
        // Expected exactly, with or without an audio device on the machine.
        EXPECT_EQ (processor.getSampleRate(), 44100.0);
        EXPECT_EQ (processor.getBlockSize(), 512);

        // Starting up must not write the file; it appears with the explicit save.
        EXPECT_FALSE (stateFile().exists());
        EXPECT_TRUE (holder.saveSettings());

        const auto saved = readStateFile();
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (saved->hasTagName ("Corvantis.Tessellon_State"));
        EXPECT_EQ (saved->getStringAttribute ("pv"), "1.3.6");
        EXPECT_EQ (saved->getIntAttribute ("e-width"), 1024);
        EXPECT_EQ (saved->getIntAttribute ("e-height"), 768);

        const auto* settings = saved->getChildByName ("Settings");
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getStringAttribute ("audio-device"), expectedDeviceName (holder));
        ASSERT_NE (settings->getChildByName ("Midi"), nullptr);
        // The fallback of -1 tells an absent attribute from a stored 0.
        EXPECT_EQ (settings->getChildByName ("Midi")->getIntAttribute ("input-channel", -1), 0);
        ASSERT_NE (settings->getChildByName ("MIDI-Inputs"), nullptr);
        // The element is written even with no input enabled, so a reader finds an empty list and
        // not a null child.
        EXPECT_EQ (settings->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);
    }

    EXPECT_EQ (QVStandaloneHolder::getInstance(), nullptr);
}

TEST_F (StandaloneHolder, ASecondStartComesBackAsTheFirstWasLeft)
{
    {
        // Scoped so that the first holder is gone before the second is built.
        QVStandaloneHolder first;
        // Each value set here differs from a first start (1024 x 768, channel 0), so a second
        // holder that ignored the file could not pass.
        first.getEditor().setSize (800, 600);
        auto& midi = first.getManager().getMidiManager();
        midi.inputChannel = 7;
        midi.setKeyMappingOctave (3);
        ASSERT_TRUE (first.saveSettings());
    }

    QVStandaloneHolder second;
    EXPECT_EQ (second.getEditor().getWidth(), 800);
    EXPECT_EQ (second.getEditor().getHeight(), 600);
    EXPECT_EQ (second.getManager().getMidiManager().inputChannel.load(), 7);
    EXPECT_EQ (second.getManager().getMidiManager().keyMappingOctave, 3);
}

TEST_F (StandaloneHolder, MissingForeignOrDamagedFilesChangeNothing)
{
    // The foreign root is well-formed and carries readable sizes. If the root's name were not
    // checked, the editor would open at 640 x 480.
    const std::vector<std::pair<const char*, juce::String>> files{
        { "not XML", "this is not a state" },
        { "a foreign root",
          "<Other e-width=\"640\" e-height=\"480\"><Settings audio-device=\"x\"/></Other>" },
        { "an empty file", "" },
    };

    for (const auto& [what, text] : files)
    {
        // SetUp removes the file but not its folder, which may not exist yet on a fresh machine.
        ASSERT_TRUE (stateFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (stateFile().replaceWithText (text));
        // Built after the file is in place, and destroyed at the end of each round before the next
        // file is written.
        QVStandaloneHolder holder;
        EXPECT_EQ (holder.getEditor().getWidth(), 1024) << what;
        EXPECT_EQ (holder.getEditor().getHeight(), 768) << what;
        EXPECT_EQ (holder.getManager().getMidiManager().inputChannel.load(), 0) << what;
    }

    // A saved file cut short at any length loads whole or not at all (the parser alone would take a
    // root whose attributes were cut off).
    QVStandaloneHolder holder;
    holder.getEditor().setSize (640, 480);
    holder.getManager().getMidiManager().inputChannel = 9;
    // This save is the reference from which the cut versions below are taken.
    ASSERT_TRUE (holder.saveSettings());
    juce::MemoryBlock whole;
    ASSERT_TRUE (stateFile().loadFileAsData (whole));

    auto& editorState = holder.getManager().getEditorState();
    auto& midi = holder.getManager().getMidiManager();
    // Covers each proper prefix, from 0 bytes to one byte short of the whole.
    for (size_t length = 0; length < whole.getSize(); ++length)
    {
        // Reset to values that are neither the defaults nor the saved ones, so the result shows
        // which happened: 640 x 480 means loaded, 1000 x 750 means left alone.
        editorState.setSize (1000, 750);
        midi.inputChannel = 0;
        // For length 0 JUCE deletes the file instead of writing an empty one, so the first round
        // covers a file that does not exist.
        ASSERT_TRUE (stateFile().replaceWithData (whole.getData(), length));
        holder.loadSettings();

        // Loading is allowed here because a cut that only drops white space after the closing tag
        // loses nothing. The width decides which case it is and the height must agree: 640 with
        // 750 would be a half-loaded file.
        const auto loaded = editorState.getWidth() == 640;
        EXPECT_TRUE (loaded || editorState.getWidth() == 1000) << length;
        EXPECT_EQ (editorState.getHeight(), loaded ? 480 : 750) << length;
        // A third value would mean that a damaged number had been taken over.
        EXPECT_TRUE (midi.inputChannel.load() == 0 || midi.inputChannel.load() == 9) << length;
    }
}

TEST_F (StandaloneHolder, AFailedWriteKeepsTheChoicesSavedBefore)
{
    // Only the parent exists at this point, so the first replaceFile call has to create the folder
    // itself.
    const auto folder = tessellon::test::makeTempDir().getChildFile ("not yet made");
    const auto target = folder.getChildFile ("state.qvx");

    // Builds a writer that puts out the text as plain bytes, with no byte order mark or line-end
    // conversion, and passes the stream's own success on as its result.
    const auto writeText = [] (const char* text)
    { return [text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }; };

    // The folder is made when missing.
    ASSERT_TRUE (QVStandaloneHolder::replaceFile (target, writeText ("first")));
    EXPECT_EQ (target.loadFileAsString(), "first");

    // A writer that fails half-way leaves the old file whole, and no stray file beside it.
    EXPECT_FALSE (QVStandaloneHolder::replaceFile (target,
                                                   [] (juce::OutputStream& out)
                                                   {
                                                       // Real bytes go out before the failure is reported;
                                                       // a version writing straight into the target would
                                                       // leave "half" there.
                                                       out.writeText ("half", false, false, nullptr);
                                                       return false;
                                                   }));
    EXPECT_EQ (target.loadFileAsString(), "first");
    EXPECT_EQ (folderContents (folder), juce::StringArray ("state.qvx"));

    // The failed attempt must not block the next one, and this time an existing target is
    // replaced.
    ASSERT_TRUE (QVStandaloneHolder::replaceFile (target, writeText ("second")));
    EXPECT_EQ (target.loadFileAsString(), "second");
    EXPECT_EQ (folderContents (folder), juce::StringArray ("state.qvx"));

    // A folder that cannot be made (a file stands in its place) fails without touching anything.
    const auto blocked = tessellon::test::makeTempDir().getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file"));
    EXPECT_FALSE (QVStandaloneHolder::replaceFile (blocked.getChildFile ("state.qvx"), writeText ("x")));
    EXPECT_EQ (blocked.loadFileAsString(), "a file");
}

TEST_F (StandaloneHolder, SavedMidiInputsAreFoundByIdentifierThenByName)
{
    // Two devices share the name "Keys", so a name alone cannot tell them apart.
    const juce::Array<juce::MidiDeviceInfo> present{ juce::MidiDeviceInfo ("Keys", "24:0"),
                                                     juce::MidiDeviceInfo ("Pads", "28:0"),
                                                     juce::MidiDeviceInfo ("Keys", "32:0") };

    // One lookup: the saved identifier and name, and the identifier expected back. An empty
    // `found` means no match.
    struct Case
    {
        const char* identifier;
        const char* name;
        const char* found;
    };

    // The identifier goes first: "32:0" with "Keys" gives "32:0", although the first "Keys" in the
    // list is "24:0". Only when no identifier matches does the name decide, and then "20:0" with
    // "Keys" gives "24:0".
    const std::vector<Case> cases{
        { "28:0", "Pads", "28:0" }, { "32:0", "Keys", "32:0" }, // still where it was
        { "20:0", "Pads", "28:0" }, { "20:0", "Keys", "24:0" }, // moved: the first of that name
        { "20:0", "Drums", "" },    { "", "", "" },             // gone
        { "28:0", "", "28:0" },     { "", "Pads", "28:0" },     // files written before names were kept
    };

    for (const auto& c : cases)
        EXPECT_EQ (QVStandaloneHolder::findMidiInput (c.identifier, c.name, present), juce::String (c.found))
            << c.identifier << " " << c.name;

    EXPECT_EQ (QVStandaloneHolder::findMidiInput ("24:0", "Keys", {}), juce::String());
}

TEST_F (StandaloneHolder, InputsThatAreGoneAreNeitherEnabledNorWrittenAgain)
{
    ASSERT_TRUE (stateFile().getParentDirectory().createDirectory());
    // Names a device and two inputs that do not exist, one of them under a tag other than "I",
    // next to a size, channel and octave that still have to load.
    ASSERT_TRUE (stateFile().replaceWithText (
        "<Corvantis.Tessellon_State pv=\"1.3.6\" e-width=\"900\" e-height=\"675\">"
        "<Settings audio-device=\"An audio device that is not there\">"
        "<Midi input-channel=\"4\" keyMappingOctave=\"6\"/>"
        "<MIDI-Inputs><I name=\"Gone\">99:0</I><Anything>98:0</Anything></MIDI-Inputs>"
        "</Settings></Corvantis.Tessellon_State>"));

    QVStandaloneHolder holder;
    EXPECT_EQ (holder.getEditor().getWidth(), 900);
    EXPECT_EQ (holder.getManager().getMidiManager().inputChannel.load(), 4);
    EXPECT_EQ (holder.getManager().getMidiManager().keyMappingOctave, 6);
    // Loading the rest of the file must not switch these on.
    EXPECT_FALSE (holder.isMidiInputEnabled ("99:0"));
    EXPECT_FALSE (holder.isMidiInputEnabled ("98:0"));

    // A device that cannot be opened leaves the default device (or none) in place.
    const auto* device = holder.getDeviceManager().getCurrentAudioDevice();
    EXPECT_TRUE (device == nullptr || device->getName() != "An audio device that is not there");

    // Devices listed but not enabled are not written.
    auto source = std::make_unique<FakeDevices>();
    // "Gone" is now listed as present, yet it was never enabled. The save has to go by what is
    // enabled, not by what is listed or what the old file held.
    source->inputs = { juce::MidiDeviceInfo ("Gone", "99:0"), juce::MidiDeviceInfo ("Keys", "24:0") };
    holder.getManager().getMidiManager().setDeviceSource (std::move (source));
    holder.setMidiInputEnabled ("24:0", false);
    ASSERT_TRUE (holder.saveSettings());

    const auto saved = readStateFile();
    ASSERT_NE (saved, nullptr);
    const auto* settings = saved->getChildByName ("Settings");
    ASSERT_NE (settings, nullptr);
    // The name written is that of the device in use, not the unavailable one read from the file.
    EXPECT_EQ (settings->getStringAttribute ("audio-device"), expectedDeviceName (holder));
    EXPECT_EQ (settings->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);
}

TEST_F (StandaloneHolder, TheSettingsPanelOffersTheHoldersDevices)
{
    QVStandaloneHolder holder;
    QVSettingsPanel panel (holder.getManager());
    // A holder already exists here, but the panel does not pick it up by itself; it has none until
    // it is given one.
    EXPECT_EQ (panel.getStandaloneHolder(), nullptr);
    EXPECT_EQ (panel.getDeviceManager(), nullptr);

    panel.setStandaloneHolder (&holder);
    EXPECT_EQ (panel.getStandaloneHolder(), &holder);
    EXPECT_EQ (panel.getDeviceManager(), &holder.getDeviceManager());

    // Passing null detaches the holder, and the device manager goes with it.
    panel.setStandaloneHolder (nullptr);
    EXPECT_EQ (panel.getDeviceManager(), nullptr);
}

TEST_F (StandaloneHolder, InputsAreSwitchedByIdentifierAndAnEmptyOneOpensNothing)
{
    // The callback supplies the device types; the array it fills owns what is added.
    auto fake = std::make_unique<tessellon::test::FakeHolderDevices> (
        [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        { types.add (new tessellon::test::FakeAudioDeviceType ("Fake", { "Out" })); });
    // Taken before the pointer is moved. The move hands over ownership without relocating the
    // object, so the reference stays valid while the holder keeps it.
    auto& devices = *fake;
    QVStandaloneHolder holder (std::move (fake));

    // Plays on the devices it was given.
    ASSERT_NE (holder.getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (holder.getDeviceManager().getCurrentAudioDevice()->getName(), "Out");

    // `opened` is the running total of enable calls after the step, not the number made by it.
    struct Step
    {
        const char* identifier;
        bool enable;
        int opened;
        std::set<juce::String> enabled;
    };

    // The device manager takes an empty identifier for every input, which would hand each message to
    // the processor twice.
    const std::vector<Step> steps{
        { "24:0", true, 1, { "24:0" } },
        { "", true, 1, { "24:0" } },
        { "", false, 1, { "24:0" } },
        { "24:0", false, 1, {} },
    };

    // State carries over, so the order of the steps matters. The first brings the count to 1; both
    // empty identifiers must leave count and set alone; the last empties the set while the count
    // stays at 1, as switching off is not counted.
    for (const auto& step : steps)
    {
        holder.setMidiInputEnabled (step.identifier, step.enable);
        EXPECT_EQ (devices.enableCalls, step.opened) << step.identifier << " " << step.enable;
        EXPECT_EQ (devices.enabled, step.enabled) << step.identifier << " " << step.enable;
        EXPECT_EQ (holder.isMidiInputEnabled ("24:0"), step.enabled.count ("24:0") > 0);
        EXPECT_FALSE (holder.isMidiInputEnabled (""));
    }
}
