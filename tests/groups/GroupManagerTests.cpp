/*
 * Drives the group manager against real group files in a temporary library and checks what each
 * call leaves on disk, in the layers, in the set of known names, in the popups and in the
 * listener's record. The record is one ordered list of strings, so tests clear it just before the
 * step they examine and then compare the whole sequence. Group names carry a leading G that the
 * file name lacks: "GKeys" lives in the file made by groupFile ("Keys"). The later tests add
 * threads to check which work runs outside the audio callback lock, and which waits for the
 * message thread.
 */
#include <atomic>
#include <thread>

#include "GroupTestFixture.h"
#include "core/QVEditorState.h"
#include "core/QVLayerRenderer.h"
#include "core/QVUndoHistory.h"
#include "groups/QVLayerSoundListOperations.h"

using tessellon::test::FileSizeLimit;
using tessellon::test::GroupTest;
using tessellon::test::writeGroup;

//==============================================================================
TEST_F (GroupTest, LoadingAGroupNamesTheLayerAndClearsItsEdits)
{
    writeGroup (groupFile ("Keys"));
    layer (2).setTouched (true);
    // Added after the layer is marked as touched, so the record holds only the change made by the
    // load. The listener is removed again at the end of the test.
    layer (2).addListener (&listener);

    EXPECT_TRUE (groups().loadGroupWithName ("GKeys", 2, false));

    EXPECT_EQ (groups().getGroupName (2), "GKeys");
    EXPECT_FALSE (layer (2).isTouched());
    // The order is part of the check: the new name is announced before the edits are cleared.
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:GKeys", "touched" }));
    EXPECT_TRUE (popups().getPopups().empty());
    layer (2).removeListener (&listener);
}

TEST_F (GroupTest, APreviewLoadLeavesTheNamesAlone)
{
    writeGroup (groupFile ("Keys"));
    groups().setGroupName ("GPad", 1);
    listener.events.clear();

    // A preview has its own state with its own layers, so the load takes a layer object instead of
    // an index. Index 1 is chosen on both sides to show that loading into the preview's layer 1
    // does not rename the main state's layer 1.
    QVState previewState (manager(), QVState::previewKind);
    auto& previewLayer = previewState.getLayer (1);
    EXPECT_TRUE (groups().loadGroupWithName ("GKeys", previewLayer, true));
    EXPECT_FALSE (groups().loadGroupWithName ("GMissing", previewLayer, true));

    EXPECT_EQ (groups().getGroupName (1), "GPad");
    EXPECT_TRUE (listener.events.isEmpty());
    ASSERT_EQ (popups().getPopups().size(), 1u); // a failed preview still says so
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::loadGroupFailed);
}

TEST_F (GroupTest, AnEmptyNameClearsTheLayerQuietly)
{
    groups().setGroupName ("GPad", 0);
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:GPad" }));

    // The result tells whether a group was loaded, not whether anything changed: the name is
    // cleared and announced, yet the call returns false.
    EXPECT_FALSE (groups().loadGroupWithName ({}, 0, false));

    EXPECT_TRUE (groups().getGroupName (0).isEmpty());
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:GPad", "name:" }));
    EXPECT_TRUE (popups().getPopups().empty());
}

TEST_F (GroupTest, AGroupThatCannotBeLoadedRaisesMessageElevenAndForgetsTheName)
{
    // Three different causes must end the same way: Foreign is XML with another root tag, Broken
    // is not XML at all, and Missing has no file.
    writeGroup (groupFile ("Foreign"), "Corvantis.Tessellon_Preset");
    ASSERT_TRUE (groupFile ("Broken").replaceWithText ("not xml"));
    writeGroup (groupFile ("Keys"));
    groups().refreshGroupNames();

    // Names that would lead out of the groups folder onto a real group file are not followed.
    writeGroup (groups().getGroupsFolder().getSiblingFile ("Escaped.tlgrp"));

    for (const auto* name : { "GMissing", "GForeign", "GBroken", "G../Escaped", "G..\\Escaped" })
    {
        SCOPED_TRACE (name);
        // Each round starts from a layer that shows a loadable group, otherwise an empty name
        // afterwards would prove nothing.
        groups().setGroupName ("GKeys", 3);
        listener.events.clear();

        EXPECT_FALSE (groups().loadGroupWithName (name, 3, false));

        EXPECT_TRUE (groups().getGroupName (3).isEmpty());
        // The single event carries the requested name, although the layer's name is empty by the
        // time the call returns. A listener that needs the current name has to ask the manager for
        // it.
        EXPECT_EQ (listener.events, juce::StringArray ({ "name:" + juce::String (name) }));
        ASSERT_NE (popups().getNewestPopup(), nullptr);
        EXPECT_EQ (popups().getNewestPopup()->message,
                   "Failed to load group with name:\r\n\r\n" + juce::String (name).substring (1));
        // Closes this round's popup, so that the newest one in the next round is really its own.
        popups().pressEscape();
    }

    // Foreign and Broken were both written to the folder, but neither remains among the names
    // after its failed load.
    EXPECT_EQ (groups().getGroupNameSet(), (QVLibraryManager::IdSet{ "GKeys" }));
    // The layers are numbered 0 to 3. The file for this name exists and loads elsewhere, so the
    // index alone makes the call fail.
    EXPECT_FALSE (groups().loadGroupWithName ("GKeys", 4, false)); // no such layer
}

TEST_F (GroupTest, GroupNamesAreOrderedNaturallyIgnoringCase)
{
    // Plain character order would give "Pad 10", "Pad 9", "drums", since '1' sorts before '9' and
    // capitals before small letters. The set compares runs of digits as numbers, 9 before 10, and
    // ignores case, so "drums" comes first.
    for (const auto* name : { "Pad 10", "Pad 9", "drums" })
        writeGroup (groupFile (name));

    groups().refreshGroupNames();

    juce::StringArray names;
    for (const auto& name : groups().getGroupNameSet())
        names.add (name);

    EXPECT_EQ (names, juce::StringArray ({ "Gdrums", "GPad 9", "GPad 10" }));
    // Lookup uses the same comparison as the ordering, so a name is found in whatever case it is
    // asked for, and two spellings cannot both be in the set.
    EXPECT_EQ (groups().getGroupNameSet().count ("GDRUMS"), 1u);
}

//==============================================================================
TEST_F (GroupTest, SamplePathsStayInsideTheLibrary)
{
    const auto root = tessellon::test::makeTempDir().getChildFile ("Library");
    const kiln::File location (root);

    // Only resolves: it never imports, so no library is asked anything.
    struct NoSampleLibrary : QVGroupManager::SampleLibrary
    {
        bool deferWhileMoving (std::function<void()>) override { return false; }
        bool claimSampleFolder (const juce::String&) override { return true; }
        void releaseSampleFolder (const juce::String&) override {}
    } noLibrary;

    // A separate manager with a fixed library root. None of the files in the table is created
    // here, so a location can be returned for a file that does not exist.
    const QVGroupManager resolver (manager(), location, groups().getGroupsFolder(), noLibrary);
    const auto inside = [&] (const char* relative) { return root.getChildFile (relative).getFullPathName(); };

    // Exactly these bytes, as the framework's parser leaves them in an attribute of a document.
    const auto raw = [] (const char* bytes)
    {
        return juce::XmlDocument::parse ("<a f=\"" + juce::String::fromUTF8 (bytes) + "\"/>")
            ->getStringAttribute ("f");
    };

    struct Case
    {
        juce::String stored;
        juce::String expected; // empty: no location
    };

    // Relative paths must stay below the root at the end: "Drums/../kick.wav" goes down one level
    // and back up, which is fine, while the second ".." of "Drums/../../secret.wav" climbs out and
    // gives no location. Absolute paths follow another rule and are kept even outside the library,
    // as with "outside.wav". The "Sibling" case starts with the root's text without lying inside
    // it, so comparing prefixes needs a separator at the boundary. Backslashes count as
    // separators, and paths with a drive letter have no location.
    const Case cases[] = {
        { "", "" },
        { "Drums/kick.wav", inside ("Drums/kick.wav") },
        { "Drums\\kick.wav", inside ("Drums/kick.wav") },
        { "./Drums/kick.wav", inside ("Drums/kick.wav") },
        { "./Drums//kick.wav", "" }, // an empty segment: not a path this program writes
        { "Imported Samples\\Pack\\samples.tlsample\\s1.wav",
          inside ("Imported Samples/Pack/samples.tlsample/s1.wav") },
        { "Drums/../kick.wav", inside ("kick.wav") },
        { "../secret.wav", "" },
        { "Drums/../../secret.wav", "" },
        { "..\\..\\..\\etc\\passwd", "" },
        { root.getFullPathName() + "/Drums/kick.wav", inside ("Drums/kick.wav") },
        { root.getFullPathName() + "/../outside.wav", root.getSiblingFile ("outside.wav").getFullPathName() },
        { root.getFullPathName() + "Sibling/kick.wav", root.getFullPathName() + "Sibling/kick.wav" },
        { "/home/someone/My Samples/kick.wav", "/home/someone/My Samples/kick.wav" },
        { "\\home\\someone\\kick.wav", "/home/someone/kick.wav" },
        { "C:\\Samples\\kick.wav", "" },
        { "c:/Samples/kick.wav", "" },
        { "D:kick.wav", "" },
        { "\\\\server\\share\\kick.wav", "" }, // a network share means nothing here
        { raw ("\xc3/x.wav"), "" },            // broken UTF-8 before a separator
        { raw ("/lib/\xc3/x.wav"), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // A refused path comes back as a file whose full path name is empty, which is why an empty
        // expectation can be compared directly.
        EXPECT_EQ (resolver.resolveSamplePath (c.stored).getFullPathName(), c.expected);
    }

    // The library's own location is followed when it moves.
    EXPECT_EQ (groups().resolveSamplePath ("a.wav").getLocalFile(),
               manager().getLibraryManager().getLibraryPath().getLocalFile().getChildFile ("a.wav"));
}

//==============================================================================
TEST_F (GroupTest, SaveLoadIntoAnotherLayerAndDuplicate)
{
    const auto kick = sample ("Kit/kick.wav", 200.0);
    const auto snare = sample ("Kit/snare.wav", 300.0);
    // With a second round robin layer, the second sound can carry two samples. They are checked
    // below as f0 and f1, and the root records the count as rrLayers.
    layer (0).addRoundRobinLayer();
    addSound (0, { kick }, { 36, 48 });
    addSound (0, { snare, kick }, { 48, 60 }, 1);
    layer (0).setTouched (true);
    // Done before the record is cleared, so the "create:0" expected below comes from the save
    // itself.
    groups().setCreateGroupActive (false, 0, false);
    listener.events.clear();

    ASSERT_TRUE (groups().saveGroupWithName ("GKit", 0));

    EXPECT_EQ (groups().getGroupName (0), "GKit");
    EXPECT_FALSE (layer (0).isTouched());
    EXPECT_EQ (groups().getGroupNameSet().count ("GKit"), 1u);
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:GKit", "create:0" }));

    // The file: its root with the versions, and the samples below the library as relative paths.
    const auto saved = juce::XmlDocument::parse (groupFile ("Kit"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "Corvantis.Tessellon_Group");
    EXPECT_EQ (saved->getStringAttribute ("gv"), "1");
    EXPECT_EQ (saved->getStringAttribute ("pv"), "1.3.6");
    EXPECT_EQ (saved->getIntAttribute ("rrLayers"), 2);
    // Fatal on a mismatch, because the lines below dereference the second child.
    ASSERT_EQ (saved->getNumChildElements(), 2);
    EXPECT_EQ (saved->getChildElement (1)->getStringAttribute ("f0"), "Kit/snare.wav");
    EXPECT_EQ (saved->getChildElement (1)->getStringAttribute ("f1"), "Kit/kick.wav");

    ASSERT_TRUE (groups().loadGroupWithName ("GKit", 2, false));
    EXPECT_EQ (describeSounds (2), describeSounds (0));
    // Only layer 0 was given a second round robin layer by hand, so this count can only have come
    // from the file.
    EXPECT_EQ (layer (2).getRoundRobinLayers(), 2);
    EXPECT_EQ (groups().getGroupName (2), "GKit");

    // Each duplicate names the layer after the copy; a copy never replaces another group.
    listener.events.clear();
    // Layer 2 goes from "GKit" to "GKit Copy", and the second call copies that one to "GKit Copy
    // Copy". Layer 0 still shows "GKit", whose first choice "GKit Copy" is now taken, so its copy
    // becomes "GKit Copy 2".
    groups().duplicateCurrentGroup (2);
    groups().duplicateCurrentGroup (2);
    groups().duplicateCurrentGroup (0);

    EXPECT_EQ (groups().getGroupName (2), "GKit Copy Copy");
    EXPECT_EQ (groups().getGroupName (0), "GKit Copy 2");
    EXPECT_EQ (listener.events,
               juce::StringArray ({ "name:GKit Copy", "create:0", "list", "name:GKit Copy Copy", "create:0",
                                    "list", "name:GKit Copy 2", "create:0", "list" }));

    for (const auto* name : { "Kit", "Kit Copy", "Kit Copy Copy", "Kit Copy 2" })
    {
        EXPECT_TRUE (groupFile (name).existsAsFile()) << name;
        EXPECT_EQ (groups().getGroupNameSet().count ("G" + juce::String (name)), 1u) << name;
    }
}

TEST_F (GroupTest, RemovingAGroupTakesItFromEveryLayerThatShowedIt)
{
    writeGroup (groupFile ("Pad"));
    writeGroup (groupFile ("Keys"));
    groups().refreshGroupNames();
    addSound (0, { sample ("pad.wav") }, { 40, 50 });
    groups().setGroupName ("GPad", 0);
    groups().setGroupName ("GKeys", 1);
    groups().setGroupName ("GPad", 2);
    listener.events.clear();

    // Callers pass a layer's own entry, which the removal clears.
    groups().removeGroup (groups().getLayerGroupNames()[0]);

    EXPECT_FALSE (groupFile ("Pad").exists());
    EXPECT_EQ (groups().getLayerGroupNames(), (std::array<juce::String, 4>{ "", "GKeys", "", "" }));
    EXPECT_EQ (groups().getGroupNameSet(), (QVLibraryManager::IdSet{ "GKeys" }));
    // Two layers lost the name, but listeners get one name event for the whole removal, followed
    // by one for the list.
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:", "list" }));
    EXPECT_EQ (layer (0).getNumSounds(), 1); // the sounds stay, saved inline from now on

    // A group whose file is already gone still leaves the set.
    ASSERT_TRUE (groupFile ("Keys").deleteFile());
    groups().removeGroup ("GKeys");
    EXPECT_TRUE (groups().getGroupNameSet().empty());
    EXPECT_TRUE (groups().getGroupName (1).isEmpty());
}

TEST_F (GroupTest, StepsThroughTheGroupsWithWrapAround)
{
    struct Case
    {
        const char* current;
        int direction;
        const char* expected;
    };

    // Past either end the step wraps: forward from "GC" gives "GA", and back from "GA" gives "GC".
    // A layer without a name, or with one that is not in the set such as "GX", starts from outside
    // the list, so forward gives the first group and back gives the last.
    const Case cases[] = {
        { "GB", 1, "GC" }, { "GC", 1, "GA" }, { "GA", -1, "GC" }, { "GB", -1, "GA" },
        { "", 1, "GA" },   { "", -1, "GC" },  { "GX", 1, "GA" },  { "GX", -1, "GC" },
    };

    for (const auto* name : { "A", "B", "C" })
        writeGroup (groupFile (name));
    groups().refreshGroupNames();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + juce::String (c.direction));
        groups().setGroupName (c.current, 3);
        groups().loadAdjacentGroup (3, (std::int8_t)c.direction);
        EXPECT_EQ (groups().getGroupName (3), c.expected);
    }

    // With no groups left there is nothing to step to. The layer must then keep its name, and no
    // failure popup may appear.
    for (const auto* name : { "A", "B", "C" })
        groupFile (name).deleteFile();
    groups().refreshGroupNames();
    groups().setGroupName ("GB", 3);
    groups().loadAdjacentGroup (3, 1);
    EXPECT_EQ (groups().getGroupName (3), "GB");
    EXPECT_TRUE (popups().getPopups().empty());
}

TEST_F (GroupTest, HostileGroupNamesNeverReachOutsideTheGroupsFolder)
{
    // A real group file outside the folder, which no name may read, replace or delete.
    const auto bait = groups().getGroupsFolder().getSiblingFile ("Escaped.tlgrp");
    writeGroup (bait);
    // Keeping the text lets each round detect a replaced file as well as a deleted one.
    const auto baitText = bait.loadFileAsString();
    const auto kick = sample ("kick.wav");

    // The list covers separators of both kinds, an absolute path, the folder itself and its
    // parent, nothing after the G, a subfolder, a line break, and a part of 300 characters, more
    // than the 255 bytes common file systems allow in a name. "X../Escaped" shows that the first
    // character has to be checked and not just dropped, since what follows it would climb out of
    // the folder.
    const juce::String hostile[] = {
        "G../Escaped",
        "G..\\Escaped",
        "G/tmp/Escaped",
        "G..",
        "G.",
        "G",
        "Gsub/Escaped",
        "GEsc\naped",
        "Escaped",
        "X../Escaped",
        "G" + juce::String::repeatedString ("x", 300),
    };

    for (const auto& name : hostile)
    {
        SCOPED_TRACE (name);
        // Gives the layer something to save, so the refusal below is due to the name.
        addSound (0, { kick }, { 40, 50 });

        // Installing from a pack and removing report nothing that is checked here. Their proof is
        // at the end of the round: no names, an unchanged bait and a groups folder that is empty
        // at every depth.
        juce::XmlElement packGroup (QVGroupManager::groupRootTag);
        packGroup.setAttribute ("name", name);
        groups().addGroupFromXml (&packGroup);
        EXPECT_FALSE (groups().saveGroupWithName (name, 0));
        groups().removeGroup (name);

        // A host state that names the group of a layer, and one that carries its sounds inline.
        juce::XmlElement state (QVManager::stateRootTag);
        // Saving first yields a complete, valid state, in which only the group names are then
        // overwritten.
        manager().saveState (&state, QVManager::hostStateMode);
        state.setAttribute ("g0", name); // layer 0 carries its sounds inline
        state.setAttribute ("g1", name);
        // A name that is refused does not fail the session: the load succeeds and the layers are
        // merely left without a group.
        ASSERT_TRUE (manager().loadState (&state, QVManager::hostStateMode));
        EXPECT_TRUE (groups().getGroupName (0).isEmpty());
        EXPECT_TRUE (groups().getGroupName (1).isEmpty());
        EXPECT_EQ (layer (1).getNumSounds(), 0);

        EXPECT_TRUE (groups().getGroupNameSet().empty());
        EXPECT_EQ (bait.loadFileAsString(), baitText);
        EXPECT_TRUE (
            groups().getGroupsFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
        // pressEscape returns false once no popup is left, so this clears them all before the next
        // name.
        while (popups().pressEscape())
            ;
    }

    // What looks odd but is a plain file name stays a file of the folder.
    juce::XmlElement packGroup (QVGroupManager::groupRootTag);
    packGroup.setAttribute ("name", "G~");
    groups().addGroupFromXml (&packGroup);
    // The path is joined as text because JUCE's getChildFile takes a leading tilde as an absolute
    // path to the home folder and would look in the wrong place.
    EXPECT_TRUE (juce::File (groups().getGroupsFolder().getFullPathName() + "/~.tlgrp").existsAsFile());
    EXPECT_EQ (groups().getGroupNameSet().count ("G~"), 1u);
}

TEST_F (GroupTest, AFailedWriteLeavesTheOldGroupWhole)
{
    addSound (0, { sample ("a.wav") }, { 40, 50 });
    ASSERT_TRUE (groups().saveGroupWithName ("GKeys", 0));
    // A second layer shows the same group, to check that a failed replacement does not detach it.
    groups().setGroupName ("GKeys", 1);
    const auto before = groupFile ("Keys").loadFileAsString();

    // Thirty more sounds make the new file far larger than the old one plus the 100 bytes allowed
    // below, so writing starts normally and fails on the way.
    for (int i = 0; i < 30; ++i)
        addSound (0, { sample ("b" + juce::String (i) + ".wav") }, { 50, 60 });
    layer (0).setTouched (true);
    listener.events.clear();

    {
        // The disk fills up part way through the new file.
        const FileSizeLimit limit ((rlim_t)before.getNumBytesAsUTF8() + 100);

        EXPECT_FALSE (groups().saveGroupWithName ("GKeys", 0));

        // The second route to the same file. It begins with the stored group and adds the layer's
        // current sounds, so installing it meets the same limit.
        juce::XmlElement packGroup (*juce::XmlDocument::parse (groupFile ("Keys")));
        layer (0).saveSounds (packGroup);
        packGroup.setAttribute ("name", "GKeys");
        groups().addGroupFromXml (&packGroup);
    }

    EXPECT_EQ (groupFile ("Keys").loadFileAsString(), before);
    // The old group is the only entry, so no partly written file is left beside it.
    EXPECT_EQ (groups().getGroupsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // The edits were not stored, so the layer must go on reporting them as unsaved.
    EXPECT_TRUE (layer (0).isTouched());
    EXPECT_EQ (groups().getGroupName (1), "GKeys");
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST_F (GroupTest, AGroupFileMissingAtStateLoadKeepsTheLayersReference)
{
    addSound (1, { sample ("Kit/kick.wav") }, { 36, 48 });
    ASSERT_TRUE (groups().saveGroupWithName ("GKit", 1));
    const auto sounds = describeSounds (1);

    juce::XmlElement state (QVManager::stateRootTag);
    manager().saveState (&state, QVManager::hostStateMode);
    EXPECT_EQ (state.getStringAttribute ("g1"), "GKit");

    // The library's drive is not mounted yet when the host restores the session.
    const auto away = groupFile ("Kit").getSiblingFile ("away");
    // Still in the groups folder but under a name without the group extension, so looking up
    // "GKit" finds no file.
    ASSERT_TRUE (groupFile ("Kit").moveFileTo (away));
    ASSERT_TRUE (manager().loadState (&state, QVManager::hostStateMode));

    EXPECT_EQ (layer (1).getNumSounds(), 0);
    // Unlike a direct load, which forgets a name it cannot load, restoring a state keeps it.
    // Dropping it here would lose the reference the next time the session is saved.
    EXPECT_EQ (groups().getGroupName (1), "GKit");
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::loadGroupFailed);
    EXPECT_TRUE (popups().getNewestPopup()->message.endsWith ("Kit"));

    // Saved again meanwhile, the session still names the group and carries no empty sound list.
    juce::XmlElement again (QVManager::stateRootTag);
    manager().saveState (&again, QVManager::hostStateMode);
    EXPECT_EQ (again.getStringAttribute ("g1"), "GKit");

    // Once the drive is back, the session plays as before.
    ASSERT_TRUE (away.moveFileTo (groupFile ("Kit")));
    // Restores from the state saved while the file was away, which shows that nothing was lost in
    // that second save.
    ASSERT_TRUE (manager().loadState (&again, QVManager::hostStateMode));
    EXPECT_EQ (describeSounds (1), sounds);
}

TEST_F (GroupTest, NamesThatDifferOnlyInCaseAreOneGroup)
{
    addSound (0, { sample ("a.wav") }, { 40, 50 });
    ASSERT_TRUE (groups().saveGroupWithName ("GDrums", 0));
    // Only names the layer without loading, so that it holds the old spelling when the group is
    // saved under the new one.
    groups().setGroupName ("GDrums", 2);

    ASSERT_TRUE (groups().saveGroupWithName ("Gdrums", 0));

    // Together with the next check this needs a file system that tells case apart. Saving under
    // the new spelling has to remove the old file, or the folder would hold two files for one
    // entry in the set.
    EXPECT_FALSE (groupFile ("Drums").exists());
    EXPECT_TRUE (groupFile ("drums").existsAsFile());
    EXPECT_EQ (groups().getGroupNameSet().size(), 1u);
    EXPECT_EQ (*groups().getGroupNameSet().begin(), "Gdrums");
    // Other layers follow the new spelling, though only layer 0 was saved.
    EXPECT_EQ (groups().getGroupName (2), "Gdrums");

    groups().removeGroup ("GDRUMS");
    EXPECT_FALSE (groupFile ("drums").exists());
    EXPECT_TRUE (groups().getGroupNameSet().empty());
}

TEST_F (GroupTest, APackGroupInstalledFromAPoolThreadReachesTheNamesOnTheMessageThread)
{
    writeGroup (groupFile ("Pad"));
    groups().refreshGroupNames();
    groups().setGroupName ("GPad", 1);
    listener.events.clear();

    juce::XmlElement packGroup (QVGroupManager::groupRootTag);
    packGroup.setAttribute ("name", "GPad");
    // Marks the pack's version, so the file on disk shows whether the group was replaced. The copy
    // made next inherits it and only changes its name.
    packGroup.setAttribute ("rrLayers", 3);
    juce::XmlElement newGroup (packGroup);
    newGroup.setAttribute ("name", "GNew");

    std::thread job (
        [&]
        {
            groups().addGroupFromXml (&packGroup);
            groups().addGroupFromXml (&newGroup);
        });
    // The message loop does not run during this wait, so an install that waited for the message
    // thread would never let the join return.
    job.join();

    // The files are in place at once; the names follow on the message thread.
    EXPECT_EQ (juce::XmlDocument::parse (groupFile ("Pad"))->getIntAttribute ("rrLayers"), 3);
    // The name attribute only tells where to install the group and is not written into the file.
    EXPECT_FALSE (juce::XmlDocument::parse (groupFile ("New"))->hasAttribute ("name"));
    EXPECT_EQ (groups().getGroupName (1), "GPad");
    // The set held only "GPad" before, so a size of two means "GNew" has been added. Until the
    // loop runs, layer 1 still shows the replaced group, as checked above.
    EXPECT_TRUE (
        tessellon::test::runMessageLoopUntil ([this] { return groups().getGroupNameSet().size() == 2; }));

    // The replaced group is no longer what layer 1 plays.
    EXPECT_TRUE (groups().getGroupName (1).isEmpty());
    // Two installs lead to one list event, and the name event belongs to the replaced group alone.
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:", "list" }));
}

TEST_F (GroupTest, StartingANewGroupEmptiesTheLayerOnceUndoably)
{
    addSound (2, { sample ("a.wav") }, { 40, 50 });
    groups().setGroupName ("GPad", 2);
    // Switched on beforehand so that the test can see it end when a new group is started.
    groups().setEditGroupNameActive (true);
    auto& undo = manager().getUndoHistory();
    const auto steps = undo.getNumUndoSteps();
    listener.events.clear();

    groups().setCreateGroupActive (true, 2, true);

    // Emptying the layer and dropping its name together count as one step, so a single undo is
    // enough.
    EXPECT_EQ (undo.getNumUndoSteps(), steps + 1);
    EXPECT_EQ (layer (2).getNumSounds(), 0);
    EXPECT_TRUE (groups().getGroupName (2).isEmpty());
    EXPECT_TRUE (groups().isCreateGroupActive());
    EXPECT_FALSE (groups().isEditGroupNameActive());
    EXPECT_EQ (manager().getEditorState().getPanel(), QVEditorPanelSoundEditor);
    EXPECT_EQ (manager().getEditorState().getEditedLayer(), 2);
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:", "create:1" }));

    // Undone, the layer has its sound back.
    undo.undo();
    EXPECT_EQ (layer (2).getNumSounds(), 1);

    // A layer that does not exist changes nothing.
    groups().setCreateGroupActive (true, 4, true);
    // The undo brought the count back to its starting value, and layer 4 is one past the last, so
    // no step may be added.
    EXPECT_EQ (undo.getNumUndoSteps(), steps);
}

TEST_F (GroupTest, SaveAsWithoutANameAsksForOne)
{
    struct EditListener : QVGroupManager::Listener
    {
        void editGroupNameActiveChanged (bool active) override { values.push_back (active); }
        std::vector<bool> values;
    } edits;
    groups().addListener (&edits);

    groups().setEditGroupNameActiveFlag (true);
    groups().setEditGroupNameActive (true);
    // Stays pending through the attempt without a name and ends only when a named save has gone
    // through, so the user can correct the input and confirm again.
    EXPECT_TRUE (groups().isSaveAsPending());

    groups().confirmSaveGroupAs ({}, 0);
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::groupWithoutName);
    EXPECT_TRUE (groups().isSaveAsPending());
    popups().pressButton (*popups().getNewestPopup(), QVPopupController::resultOk);

    // The name is given here without the leading G, unlike in the other calls.
    groups().confirmSaveGroupAs ("Pad", 0);
    EXPECT_TRUE (groupFile ("Pad").existsAsFile());
    EXPECT_FALSE (groups().isSaveAsPending());
    EXPECT_EQ (edits.values, (std::vector<bool>{ true, true, false }));
    // The listener lives on this test's stack while the manager belongs to the fixture, so it has
    // to be removed before it goes out of scope.
    groups().removeListener (&edits);
}

//==============================================================================
namespace
{
// A sample format that, whenever a file of its kind is opened, asks from another thread whether the
// audio callback lock is free at that moment.
struct LockProbeFormat : juce::AudioFormat
{
    explicit LockProbeFormat (juce::CriticalSection& lockToProbe)
        : juce::AudioFormat ("Probe", ".probe"), lock (lockToProbe)
    {
    }

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream,
                                              bool deleteStreamIfOpeningFails) override
    {
        if (stream->readEntireStreamAsString().startsWith ("PROBE"))
        {
            // JUCE's CriticalSection can be entered again by the thread that already holds it, so
            // trying from the loading thread would succeed even while the lock is held. Only
            // another thread gets a true answer.
            std::thread other (
                [this]
                {
                    const auto free = lock.tryEnter();
                    if (free)
                        lock.exit();
                    (free ? opensWithLockFree : opensWithLockHeld)++;
                });
            // Waiting here keeps the loading thread's lock state unchanged during the probe, and
            // makes the plain integer counters readable afterwards without atomics.
            other.join();
        }

        // With the flag unset the stream stays with the caller, which may offer it to another
        // format.
        if (deleteStreamIfOpeningFails)
            delete stream;

        // No reader is ever produced, so the probe only counts openings and the sample never
        // plays.
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    juce::CriticalSection& lock;
    int opensWithLockFree = 0;
    int opensWithLockHeld = 0;
};
} // namespace

TEST_F (GroupTest, ALoadOpensItsSamplesBeforeShuttingTheAudioThreadOut)
{
    // The format manager owns a registered format and deletes it, so the pointer is only borrowed
    // for reading the counters.
    auto* probe = new LockProbeFormat (const_cast<juce::CriticalSection&> (processor->getCallbackLock()));
    manager().getFormatManager().registerFormat (probe, false);

    const auto probeFile = library().getChildFile ("probe.probe");
    ASSERT_TRUE (library().createDirectory() && groups().getGroupsFolder().createDirectory());
    ASSERT_TRUE (probeFile.replaceWithText ("PROBE"));
    juce::XmlElement group (QVGroupManager::groupRootTag);
    group.createNewChildElement ("S")->setAttribute ("f0", "probe.probe");
    ASSERT_TRUE (group.writeTo (groupFile ("Probe")));

    // The result is ignored because the probe's sample cannot be decoded. What matters is when its
    // file was opened.
    groups().loadGroupWithName ("GProbe", 0, false);

    // Without this check the next one would also pass if the file had never been opened.
    EXPECT_GT (probe->opensWithLockFree, 0);
    EXPECT_EQ (probe->opensWithLockHeld, 0);
}

// Meant for the thread sanitizer's build: the audio thread renders without pause, under the callback
// lock as a host holds it, while the message thread loads, edits and empties the layer it plays.
TEST_F (GroupTest, SoundListsChangeWhileTheAudioThreadRenders)
{
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    addSound (0, { sample ("a.wav", 220.0) }, { 0, 127 });
    ASSERT_TRUE (groups().saveGroupWithName ("GA", 0));
    addSound (0, { sample ("b.wav", 330.0) }, { 60, 70 });
    // The layer keeps its first sound, so "GA" holds one sound and "GB" two. Alternating between
    // them changes the length of the list that is being rendered.
    ASSERT_TRUE (groups().saveGroupWithName ("GB", 0));

    std::atomic<bool> running{ true };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
            juce::MidiBuffer midi;
            // Reserves room up front so that adding the two events does not allocate inside the
            // loop.
            midi.ensureSize (256);

            while (running)
            {
                midi.clear();
                // Notes run from 60 to 71 and each is released six blocks after it starts: block 0
                // starts 60, and block 6 ends (6 + 6) % 12 = 0, again 60. Several voices are
                // therefore sounding whenever the list changes.
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + blocks % 12, (juce::uint8)100), 3);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (blocks + 6) % 12), 9);

                // Held for one block only. It is released at the end of each pass, which gives the
                // message thread its chance to change the list.
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (buffer, midi);
                ++blocks;
            }
        });

    auto& ops = layer (0).getSoundListOperations();

    for (int round = 0; round < 20; ++round)
    {
        EXPECT_TRUE (groups().loadGroupWithName (round % 2 == 0 ? "GA" : "GB", 0, false));
        ops.selectLastSound();
        ops.mapSelectedSoundAcrossKeyboard();
        // Relies on the load at the top of the round having left at least one sound.
        ops.addToSelection (sounds (0).front());
        ops.pruneSelection();

        // True in rounds 4, 9, 14 and 19. Except after the last, the next round's load fills the
        // layer again.
        if (round % 5 == 4)
            groups().setCreateGroupActive (true, 0, false);

        tessellon::test::pumpMessages (5);
    }

    // Must come before the join, since the audio thread leaves its loop only when it sees this
    // flag cleared.
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}

TEST_F (GroupTest, APreviewFadingOutNeverPlaysASoundThatWasReplaced)
{
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    layer (0).getRelease().setValue (1.0f); // a long tail

    // Looping keeps the preview from ending by itself before the group is replaced.
    addSound (0, { sample ("long.wav", 220.0) }, { 0, 127 })->setLoopActive (true);
    ASSERT_TRUE (groups().saveGroupWithName ("GLong", 0));
    layer (0).getRenderer().startPreview (sounds (0).front());

    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    // Renders one block first, so the preview is already playing when its sound is replaced.
    // Everything here runs on the test's own thread, so the order of rendering and loading is
    // fixed.
    processor->processBlock (buffer, midi);

    // The old sound is freed as the group replaces it; the address sanitizer sees any later read.
    ASSERT_TRUE (groups().loadGroupWithName ("GLong", 0, false));

    // Twenty blocks of 256 samples are 5120 samples, about 107 ms at 48 kHz, which gives a fading
    // voice many chances to touch the freed sound.
    for (int i = 0; i < 20; ++i)
        processor->processBlock (buffer, midi);

    EXPECT_EQ (layer (0).getNumSounds(), 1);
}
