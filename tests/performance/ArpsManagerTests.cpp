/*
 * Tests the manager that lists, loads, saves, removes, copies and steps through arpeggio patterns.
 * The fixture acts as the manager's owner: it supplies the engine for a layer index and collects
 * popup messages, while a recorder logs the listener calls in order. User patterns are files in a
 * temporary folder, and factory patterns come from the binary resources. Actions apply to the
 * layer of the current panel, so tests select a panel, act, and then look at the engine, the
 * loaded name, the folder and the log. Files changed behind the manager's back are seen after a
 * refresh.
 */
#include <gtest/gtest.h>

#include "PerformanceFixtures.h"
#include "performance/QVArpsManager.h"
#include "resources/QVBinaryResources.h"
#include "support/TestSupport.h"

using tessellon::test::ArpState;

namespace
{
// Turns each callback into a short text with its value, so that one comparison checks which calls
// came, with what and in which order. The enum values appear as numbers, for example "panel 1" for
// layer2.
struct Recorder : QVArpsManager::Listener
{
    void copiedPatternChanged (bool available) override
    {
        calls.add ("copied " + juce::String ((int)available));
    }
    void showSaveArpPanelChanged (bool show) override { calls.add ("savePanel " + juce::String ((int)show)); }
    void currentArpEnginePanelChanged (QVArpEnginesPanels p) override
    {
        calls.add ("panel " + juce::String ((int)p));
    }
    void currentSequencerTypeChanged (QVArpSequencerType t) override
    {
        calls.add ("row " + juce::String ((int)t));
    }
    void showPatternsPopupChanged (bool show, juce::Component*) override
    {
        calls.add ("popup " + juce::String ((int)show));
    }
    void loadedPatternChanged() override { calls.add ("loaded"); }
    void patternsChanged() override { calls.add ("patterns"); }

    juce::StringArray calls;
};

class ArpsManagerTest : public ::testing::Test, public QVArpsManager::Owner
{
protected:
    // The manager comes first because the state takes a pointer to it. The recorder is added last,
    // so the log starts without anything from the set-up.
    ArpsManagerTest()
    {
        tessellon::test::preparePlayhead (playhead);
        manager = std::make_unique<QVArpsManager> (*this, folder);
        state = std::make_unique<ArpState> (playhead, manager.get());
        manager->listeners.add (&recorder);
    }

    // The recorder is declared after the manager and so is destroyed before it; it has to leave
    // the listener list while both still exist.
    ~ArpsManagerTest() override { manager->listeners.remove (&recorder); }

    // Looks the state up at each call. The manager is built before the state, so it must not ask
    // for an engine until the constructor has made one.
    QVArpEngine& getArpEngineOfCurrentState (int layerIndex) override { return state->engine (layerIndex); }

    // The type number and the text are joined, so a test can compare both at once, as in "16:
    // Gone".
    void addPopupMessage (int popupType, const juce::String& text) override
    {
        popups.add (juce::String (popupType) + ": " + text);
    }

    // Keeps the manager's order, which the tests on sorting and on positions in the list rely on.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& info : manager->getPatterns())
            result.add (info.name);
        return result;
    }

    // Not getChildFile: it takes a name starting with "~" for a home folder.
    juce::File fileOf (const juce::String& name) const
    {
        return juce::File (folder.getFullPathName() + "/" + name + ".tlpat");
    }

    // A pattern on layer 0's engine that differs from every default.
    void shapeLayer0()
    {
        // The engine is set directly and not through the manager, so no listener call is logged
        // and no loaded name changes. The steps are random; tests compare against this engine
        // instead of fixed values.
        auto& e = state->engine (0);
        e.setSequencerActive (true, false);
        e.setSequencerLength (12, false);
        e.setSwing (20, false);
        e.setArpeggiatorMode (QVArpeggiatorMode::down, false);
        e.setArpeggiatorNoteLength (10, false);
        e.randomVolumeSequence();
        e.randomOctSequence();
        e.randomDensitySequence();
    }

    QVPlayhead playhead;
    // Naming the folder here does not create it. Tests that put files in by hand before any save
    // create it first.
    juce::File folder = tessellon::test::makeTempDir().getChildFile ("Patterns");
    // Declared before state, which holds a pointer to it, so it outlives the state.
    std::unique_ptr<QVArpsManager> manager;
    std::unique_ptr<ArpState> state;
    Recorder recorder;
    juce::StringArray popups;
};

TEST_F (ArpsManagerTest, TheFactoryPatternsAreListedInOrderAndLoad)
{
    struct Header
    {
        const char* name;
        int sequencerLength, mode, stepLength;
    };
    // The rows stand in the order the manager must list them, since the first loop compares by
    // index.
    const Header table[] = {
        { "Analog Clock", 16, 4, 13 },   { "Analog Ladder", 8, 4, 13 },   { "Binary Blossom", 8, 4, 10 },
        { "Chromatic Drift", 4, 4, 10 }, { "Floating Glass", 8, 4, 13 },  { "Grid Runner", 16, 4, 13 },
        { "Horizon Move", 32, 4, 13 },   { "Neon Cascade", 16, 4, 10 },   { "Pixel Bounce", 8, 4, 13 },
        { "Polysix Bounce", 16, 4, 13 }, { "Pulse Runner", 16, 4, 10 },   { "Razor Stabs", 4, 4, 13 },
        { "Retro Sequencer", 8, 4, 13 }, { "Skywave Spiral", 4, 4, 10 },  { "Starlit Sequencer", 16, 4, 10 },
        { "Synthwave Glide", 8, 4, 13 }, { "Trigger Bounce", 16, 4, 13 }, { "Triplet Drive", 24, 2, 13 },
        { "Turbo Runner", 4, 4, 13 },    { "Voltage Jump", 4, 4, 13 },
    };

    // Asserted before the loop, which would otherwise run past the end of the table.
    ASSERT_EQ (names().size(), 20);
    int i = 0;
    for (const auto& info : manager->getPatterns())
    {
        EXPECT_EQ (info.name, table[i].name);
        EXPECT_TRUE (info.isFactory);
        // Spaces become underscores: "Analog Clock" is found as "Analog_Clock_tlpat".
        EXPECT_EQ (info.resourceName, juce::String (table[i].name).replaceCharacter (' ', '_') + "_tlpat");
        ++i;
    }

    // All patterns load one after another into the same engine, so each must replace what the last
    // one set. After "Triplet Drive" with length 24 and mode 2, "Turbo Runner" has to bring back 4
    // and 4.
    for (const auto& header : table)
    {
        ASSERT_TRUE (manager->loadPattern (header.name)) << header.name;
        const auto& e = state->engine (0);
        EXPECT_TRUE (e.isActive() && e.isSequencerActive()) << header.name;
        EXPECT_EQ (e.getSequencerLength(), header.sequencerLength) << header.name;
        EXPECT_EQ ((int)e.getArpeggiatorMode(), header.mode) << header.name;
        EXPECT_EQ (e.getArpeggiatorNoteLength(), header.stepLength) << header.name;
        EXPECT_EQ (e.getSwing(), 0);
        EXPECT_EQ (manager->getLoadedPattern (0), header.name);
    }
    EXPECT_TRUE (popups.isEmpty());
}

TEST_F (ArpsManagerTest, StepsThroughFactoryThenUserPatternsInNaturalOrderAndWraps)
{
    // With nothing loaded, a step forward takes the first pattern and a step back the last.
    manager->selectAdjacentPattern (1);
    EXPECT_EQ (manager->getLoadedPattern (0), "Analog Clock");
    // An empty name clears the loaded pattern, so the step back starts from nothing again.
    manager->loadPattern ({});
    manager->selectAdjacentPattern (-1);
    EXPECT_EQ (manager->getLoadedPattern (0), "Voltage Jump");

    // Saved out of order on purpose. Natural order reads the digits as a number, so "A 9" comes
    // before "A 10", where plain text order would reverse them.
    for (const auto* name : { "b", "A 10", "A 9" })
        ASSERT_TRUE (manager->savePattern (name));

    const auto all = names();
    // Starts at index 19, the last of the 20 factory patterns, to show where the two groups meet;
    // 23 - 19 = 4 names remain.
    EXPECT_EQ (juce::StringArray (all.begin() + 19, all.size() - 19),
               juce::StringArray ({ "Voltage Jump", "A 9", "A 10", "b" }));

    // Crosses from the last factory pattern into the user patterns, then wraps from the very last
    // entry to the first and back again.
    manager->loadPattern ("Voltage Jump");
    manager->selectAdjacentPattern (1);
    EXPECT_EQ (manager->getLoadedPattern (0), "A 9");
    manager->loadPattern ("b");
    manager->selectAdjacentPattern (1);
    EXPECT_EQ (manager->getLoadedPattern (0), "Analog Clock");
    manager->selectAdjacentPattern (-1);
    EXPECT_EQ (manager->getLoadedPattern (0), "b");
}

TEST_F (ArpsManagerTest, ASavedPatternIsAPatternFileThatLoadsBack)
{
    shapeLayer0();
    ASSERT_TRUE (manager->savePattern ("My Run (2)"));
    EXPECT_EQ (manager->getLoadedPattern (0), "My Run (2)");
    // Saving makes the new name the loaded pattern of the shown layer, and that is announced once.
    // No change of the pattern list is reported.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "loaded" }));

    const auto text = fileOf ("My Run (2)").loadFileAsString();
    // The declaration and its CRLF line end are part of the expected file text.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto root = juce::XmlDocument::parse (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Corvantis.Tessellon_Pattern");
    // The format number must be the first attribute.
    EXPECT_EQ (root->getAttributeName (0), "v");
    EXPECT_EQ (root->getStringAttribute ("v"), "1");
    EXPECT_EQ (root->getStringAttribute ("pv"), "1.3.6");
    // The file holds the pattern form of the settings, so loading one carries no on/off switch.
    EXPECT_FALSE (root->hasAttribute ("active"));
    EXPECT_NE (root->getChildByName ("step31"), nullptr);

    // No temporary file is left behind, and nothing but the pattern is listed.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // Reads the folder again, so the count of 21 comes from what is on disk and not from what the
    // save added to the list.
    manager->refreshPatterns();
    EXPECT_EQ (names().size(), 21);

    // Loaded into another layer, it is the same pattern.
    manager->setCurrentArpEnginePanel (QVArpEnginesPanels::layer2);
    ASSERT_TRUE (manager->loadPattern ("My Run (2)"));
    // Layer 0 still holds the settings that were saved, so it serves as the reference for the copy
    // loaded from disk.
    const auto& a = state->engine (0);
    const auto& b = state->engine (1);
    EXPECT_EQ (b.getSequencerSteps(), a.getSequencerSteps());
    EXPECT_EQ (b.getSequencerLength(), 12);
    EXPECT_EQ (b.getSwing(), 20);
    EXPECT_EQ (b.getArpeggiatorMode(), QVArpeggiatorMode::down);
    EXPECT_EQ (b.getArpeggiatorNoteLength(), 10);

    // Saving twice replaces the file and lists the name once.
    ASSERT_TRUE (manager->savePattern ("My Run (2)"));
    EXPECT_EQ (names().size(), 21);
}

TEST_F (ArpsManagerTest, FactoryNamesAreProtectedButTheirLowerCaseIsAUserName)
{
    // A factory name is refused before anything is written, as the missing file shows.
    EXPECT_FALSE (manager->savePattern ("Analog Clock"));
    EXPECT_FALSE (fileOf ("Analog Clock").exists());

    EXPECT_TRUE (manager->savePattern ("analog clock"));
    EXPECT_TRUE (fileOf ("analog clock").existsAsFile());
    // Index 20 is the first place after the 20 factory patterns.
    EXPECT_EQ (names()[20], "analog clock");

    // A user file of a factory name, put there by hand, is listed after the factory patterns; the name
    // still loads the factory pattern and cannot be removed.
    manager->removePattern ("analog clock");
    EXPECT_FALSE (fileOf ("analog clock").exists());
    ASSERT_TRUE (
        fileOf ("Analog Clock").replaceWithText ("<Corvantis.Tessellon_Pattern sequencerLength=\"3\"/>"));
    // The file was made without the manager, so it is listed only after this call.
    manager->refreshPatterns();
    ASSERT_EQ (names().size(), 21);
    EXPECT_EQ (names()[0], "Analog Clock");
    EXPECT_EQ (names()[20], "Analog Clock");
    EXPECT_FALSE (std::prev (manager->getPatterns().end())->isFactory);

    ASSERT_TRUE (manager->loadPattern ("Analog Clock"));
    // 16 is the factory pattern's length. The file of the same name holds 3, which would appear if
    // the name led to the file.
    EXPECT_EQ (state->engine (0).getSequencerLength(), 16);

    manager->removePattern ("Analog Clock");
    EXPECT_TRUE (fileOf ("Analog Clock").existsAsFile());
    EXPECT_EQ (names().size(), 21);
}

TEST_F (ArpsManagerTest, SavingNeverLosesTheOldFileWhenTheNewOneCannotBeWritten)
{
    // The longest name whose pattern file the file system still takes; the save cannot create its
    // temporary file beside it, so it fails.
    const auto name = juce::String::repeatedString ("x", 255 - 6);
    // The name has 249 characters and the extension 6, which makes a file name of 255.
    ASSERT_TRUE (folder.createDirectory());
    // appendText writes straight into the file. replaceWithText goes through a temporary file
    // beside it, and would fail here for the same reason as the save.
    ASSERT_TRUE (fileOf (name).appendText ("<Corvantis.Tessellon_Pattern sequencerLength=\"3\"/>"));
    manager->refreshPatterns();

    // Makes the engine differ from the old file, whose length of 3 is then proof that nothing was
    // written over it.
    shapeLayer0();
    EXPECT_FALSE (manager->savePattern (name));

    EXPECT_TRUE (fileOf (name).existsAsFile()) << "the old pattern is still there";
    EXPECT_TRUE (fileOf (name).loadFileAsString().contains ("sequencerLength=\"3\""));
    // A failed save leaves the loaded name alone and announces nothing.
    EXPECT_TRUE (manager->getLoadedPattern (0).isEmpty());
    EXPECT_TRUE (recorder.calls.isEmpty());
}

TEST_F (ArpsManagerTest, LoadingReachesEveryLinkedLayerButSavingNamesOnlyTheShownOne)
{
    // Layers are numbered from 0 here, while the panels are named from 1: layer3 is index 2.
    state->link ({ 0, 2 });

    ASSERT_TRUE (manager->loadPattern ("Triplet Drive"));
    for (int i : { 0, 2 })
    {
        EXPECT_EQ (state->engine (i).getSequencerLength(), 24) << i;
        EXPECT_EQ (manager->getLoadedPattern (i), "Triplet Drive") << i;
    }
    // Layer 1 is not linked and keeps the starting length of 16.
    EXPECT_EQ (state->engine (1).getSequencerLength(), 16);
    EXPECT_TRUE (manager->getLoadedPattern (1).isEmpty());

    // Linked layers receive settings when a pattern is loaded, but a save changes no settings and
    // so names the shown layer alone. Layer 2 keeps the name it was loaded with.
    ASSERT_TRUE (manager->savePattern ("Mine"));
    EXPECT_EQ (manager->getLoadedPattern (0), "Mine");
    EXPECT_EQ (manager->getLoadedPattern (2), "Triplet Drive");

    // Removing a pattern loaded on two layers clears both; only the shown one is announced.
    manager->loadPattern ("Mine");
    manager->setCurrentArpEnginePanel (QVArpEnginesPanels::layer3);
    // Changing the panel is logged too, so the log is emptied to leave just the calls of the
    // removal.
    recorder.calls.clear();
    manager->removePattern ("Mine");
    EXPECT_TRUE (manager->getLoadedPattern (0).isEmpty() && manager->getLoadedPattern (2).isEmpty());
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "loaded", "patterns" }));
    EXPECT_FALSE (fileOf ("Mine").exists());
    EXPECT_FALSE (names().contains ("Mine"));

    // Now the pattern belongs to layer 3 alone and another layer is shown when it is removed. The
    // list still changes, but the shown name does not, so "loaded" is absent.
    manager->setCurrentArpEnginePanel (QVArpEnginesPanels::layer4);
    manager->loadPattern ("Neon Cascade");
    ASSERT_TRUE (manager->savePattern ("Other"));
    manager->setCurrentArpEnginePanel (QVArpEnginesPanels::layer1);
    recorder.calls.clear();
    manager->removePattern ("Other");
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "patterns" }));
}

TEST_F (ArpsManagerTest, APatternThatCannotBeReadRaisesThePopupAndLeavesTheList)
{
    ASSERT_TRUE (manager->savePattern ("Gone"));
    state->engine (0).setSwing (33, false);
    // Deleted behind the manager's back: the name is still listed and fails when it is read.
    ASSERT_TRUE (fileOf ("Gone").deleteFile());
    recorder.calls.clear();

    EXPECT_FALSE (manager->loadPattern ("Gone"));
    EXPECT_EQ (popups, juce::StringArray ({ "16: Gone" }));
    EXPECT_TRUE (manager->getLoadedPattern (0).isEmpty());
    // The save had made "Gone" the loaded pattern. The failed load clears that name, and this is
    // the change announced.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "loaded" }));
    EXPECT_FALSE (names().contains ("Gone")) << "until the list is next refreshed";
    EXPECT_EQ (state->engine (0).getSwing(), 33) << "no engine is touched";

    // Another root, text that is no XML, an unknown name: the same.
    ASSERT_TRUE (fileOf ("Foreign").replaceWithText ("<Corvantis.Tessellon_Preset/>"));
    // Both files are listed by a refresh, which goes by the folder and does not reject them for
    // their content. They fail on loading.
    ASSERT_TRUE (fileOf ("Noise").replaceWithText ("not xml at all"));
    manager->refreshPatterns();
    EXPECT_FALSE (manager->loadPattern ("Foreign"));
    EXPECT_FALSE (manager->loadPattern ("Noise"));
    EXPECT_FALSE (manager->loadPattern ("Nobody"));
    // One popup for "Gone" and one for each of the three names just tried.
    EXPECT_EQ (popups.size(), 4);

    // The root's tag is compared ignoring case.
    ASSERT_TRUE (fileOf ("Case").replaceWithText ("<corvantis.tessellon_pattern swing=\"7\"/>"));
    manager->refreshPatterns();
    EXPECT_TRUE (manager->loadPattern ("Case"));
    EXPECT_EQ (state->engine (0).getSwing(), 7);

    // An empty name clears quietly.
    popups.clear();
    // Returns false like a failure, but without a message, as nothing was asked for.
    EXPECT_FALSE (manager->loadPattern ({}));
    EXPECT_TRUE (popups.isEmpty());
    EXPECT_TRUE (manager->getLoadedPattern (0).isEmpty());
}

TEST_F (ArpsManagerTest, CopyAndPasteCarryAPatternBetweenLayers)
{
    manager->pasteCurrentArpPattern(); // nothing copied yet: nothing happens
    EXPECT_EQ (state->engine (0).getSequencerLength(), 16);

    shapeLayer0();
    manager->copyCurrentArpPattern();
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "copied 1" }));
    ASSERT_NE (manager->getCopiedPattern(), nullptr);
    // The copy is kept in memory under its own tag and without the format number that the root of
    // a pattern file carries.
    EXPECT_EQ (manager->getCopiedPattern()->getTagName(), "Pattern");
    EXPECT_FALSE (manager->getCopiedPattern()->hasAttribute ("v"));

    manager->setCurrentArpEnginePanel (QVArpEnginesPanels::layer3);
    manager->pasteCurrentArpPattern();
    EXPECT_EQ (state->engine (2).getSequencerSteps(), state->engine (0).getSequencerSteps());
    EXPECT_EQ (state->engine (2).getSequencerLength(), 12);
    // A paste brings settings without a name, even if they match a saved pattern.
    EXPECT_TRUE (manager->getLoadedPattern (2).isEmpty());
}

TEST_F (ArpsManagerTest, ViewStateChangesAreAnnounced)
{
    // The panel change below closes this save panel again and logs that before the new panel.
    // Repeating a panel or a row that is already current logs nothing, which is why each appears
    // once.
    manager->setShowSaveArpPanel (true);
    manager->setCurrentArpEnginePanel (QVArpEnginesPanels::layer2);
    manager->setCurrentArpEnginePanel (QVArpEnginesPanels::layer2);
    manager->setCurrentSequencerType (QVArpSequencerType::density);
    manager->setCurrentSequencerType (QVArpSequencerType::density);
    EXPECT_EQ (recorder.calls,
               juce::StringArray ({ "savePanel 1", "savePanel 0", "panel 1", "loaded", "row 3" }));

    // Opening the list rescans the folder; opening it again while open does not.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (fileOf ("Later").replaceWithText ("<Corvantis.Tessellon_Pattern/>"));
    manager->setShowPatternsPopup (true, nullptr);
    EXPECT_TRUE (names().contains ("Later"));
    // Added while the list is open. The second call finds the popup open already and does not scan
    // again, so the name stays out.
    ASSERT_TRUE (fileOf ("Later2").replaceWithText ("<Corvantis.Tessellon_Pattern/>"));
    manager->setShowPatternsPopup (true, nullptr);
    EXPECT_FALSE (names().contains ("Later2"));
    manager->setShowPatternsPopup (false, nullptr);
    EXPECT_EQ (recorder.calls[recorder.calls.size() - 1], "popup 0");
}

TEST_F (ArpsManagerTest, NamesCannotReachOutsideThePatternsFolder)
{
    ASSERT_TRUE (folder.createDirectory());
    // Lies one level above the patterns folder and has the right extension, so "../victim" would
    // lead to it if the name were simply joined to the folder's path.
    const auto victim = folder.getParentDirectory().getChildFile ("victim.tlpat");
    ASSERT_TRUE (victim.replaceWithText ("<Corvantis.Tessellon_Pattern/>"));

    manager->removePattern ("../victim");
    EXPECT_TRUE (victim.existsAsFile());

    // Separators are refused also when the path would stay inside, as with "sub/dir".
    EXPECT_FALSE (manager->savePattern ("../escaped"));
    EXPECT_FALSE (manager->savePattern ("sub/dir"));
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("escaped.tlpat").exists());

    EXPECT_TRUE (manager->savePattern ("~")); // a plain name here, not the home folder
    EXPECT_TRUE (fileOf ("~").existsAsFile());
    EXPECT_FALSE (manager->savePattern ({}));
    // Dots alone are no path step here: with the extension added, the file is called "....tlpat".
    EXPECT_TRUE (manager->savePattern ("..."));
    EXPECT_TRUE (fileOf ("...").existsAsFile());
}

TEST_F (ArpsManagerTest, TruncatedOrDamagedPatternsNeverHarmTheEngine)
{
    int size = 0;
    // Takes the bytes of a real factory pattern as the base; size receives their number.
    const auto* data = QVBinaryResources::getArpPattern ("Binary_Blossom_tlpat", size);
    ASSERT_NE (data, nullptr);
    ASSERT_TRUE (folder.createDirectory());

    // Checks the ranges that the engine's tables rely on: 1 to 32 steps in use, a note length of
    // at most 20, and a density from 0 to 5 in each step, including steps beyond the current
    // length.
    auto checkEngine = [this]
    {
        const auto& e = state->engine (0);
        EXPECT_TRUE (e.getSequencerLength() >= 1 && e.getSequencerLength() <= 32);
        EXPECT_TRUE (e.getArpeggiatorNoteLength() <= 20);
        for (const auto& step : e.getSequencerSteps())
            EXPECT_TRUE (step.density >= 0 && step.density <= 5);
    };

    // Every length of a valid file.
    for (int length = 0; length <= size; ++length)
    {
        // Length 0 gives an empty file and length size the whole one.
        ASSERT_TRUE (fileOf ("Cut").replaceWithData (data, (size_t)length));
        manager->refreshPatterns();
        const bool loaded = manager->loadPattern ("Cut");
        // Only the complete file is required to load. A file cut near its end may still parse, for
        // instance if just a line break is lost, so the result of shorter ones is left open.
        if (length == size)
        {
            EXPECT_TRUE (loaded);
        }
        // Runs after failed loads as well, when the engine must still hold valid values.
        checkEngine();
    }

    // Values no panel makes, and bytes flipped at random.
    const auto text = juce::String::fromUTF8 (data, size)
                          .replace ("sequencerLength=\"8\"", "sequencerLength=\"0\"")
                          .replace ("stepLength=\"10\"", "stepLength=\"-3000\"")
                          .replace ("density=\"1\"", "density=\"2147483647\"")
                          .replace ("octaveIndex=\"0\"", "octaveIndex=\"-99\"")
                          .replace ("volume=\"1.0\"", "volume=\"nan\"");
    ASSERT_TRUE (fileOf ("Odd").replaceWithText (text));
    manager->refreshPatterns();
    // The file is well formed XML, so it loads; the wrong numbers are put in range as they are
    // read. Length 0 becomes 1 and step length -3000 becomes 0.
    ASSERT_TRUE (manager->loadPattern ("Odd"));
    checkEngine();
    EXPECT_EQ (state->engine (0).getSequencerLength(), 1);
    EXPECT_EQ (state->engine (0).getArpeggiatorNoteLength(), 0);

    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    juce::Random random (1234);
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock bytes (data, (size_t)size);
        for (int flips = 0; flips < 8; ++flips)
            bytes[(size_t)random.nextInt (size)] = (char)random.nextInt (256);
        ASSERT_TRUE (fileOf ("Flip").replaceWithData (bytes.getData(), bytes.getSize()));
        manager->refreshPatterns();
        // The result is ignored: changed bytes may leave the XML readable or not, and both are
        // fine as long as the engine's values stay in range.
        manager->loadPattern ("Flip");
        checkEngine();
    }

    // The engine still plays whatever was loaded.
    state->engine (0).setActive (true, false);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
    // 200 blocks of 512 are 102400 samples, a little over two seconds at 48 kHz.
    for (int block = 0; block < 200; ++block)
    {
        state->engine (0).processIncomingMidi (midi);
        // Takes the key out once the engine has read it, so it is pressed in the first block alone
        // and stays held.
        midi.clear();
        state->engine (0).renderNextBlock (midi, 512);
        // Drops the engine's own notes; left in the buffer, they would be read as played keys in
        // the next round.
        midi.clear();
    }
}
} // namespace
