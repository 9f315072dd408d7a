/*
 * Exercises the preset side of the library against real files in temporary folders: saving,
 * loading, renaming, deleting, tagging, pack membership and program changes. A preset id is a
 * letter and a path, so "UBass" is Bass.tlset in the user folder and "IVintage/Keys" is
 * Vintage/Keys.tlset in the imported one. A typical test writes files and an index, loads the
 * content, clears the recorded events, acts, then compares disk, sets, browsing state, events and
 * popups. Several tests run a table of cases on one library, so the order of their rows matters.
 * Index writes are checked only after finishJobs.
 */
#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVState.h"
#include "library/LibraryTestFixture.h"
#include "library/QVPresetFile.h"
#include "support/FileSizeLimit.h"

using namespace tessellon::test;

namespace
{
using Tags = QVLibraryManager::Tags;

// Every file under the folder with its content, to show that nothing was written, moved or deleted.
juce::StringArray listTree (const juce::File& folder)
{
    juce::StringArray files;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        files.add (file.getRelativePathFrom (folder) +
                   (file.isDirectory() ? "/" : " " + file.loadFileAsString()));

    // findChildFiles promises no order, so the list is sorted to let two snapshots of an unchanged
    // folder compare equal.
    files.sort (false);
    return files;
}

juce::StringArray ids (const QVLibraryManager::IdSet& set)
{
    // Keeps the set's own order, so the expected lists in the tests have to be spelled in that
    // order too, such as UBass before UOther.
    juce::StringArray list;
    for (const auto& id : set)
        list.add (id);
    return list;
}

// The state document without the tags, to compare a preset file with the instrument's state.
std::unique_ptr<juce::XmlElement> withoutTags (const juce::XmlElement& root)
{
    // Works on a copy, so the caller's document keeps its tags for further checks.
    auto copy = std::make_unique<juce::XmlElement> (root);
    for (const auto* name : { "t0", "t1", "t2" })
        copy->removeAttribute (name);
    return copy;
}
} // namespace

// Fixture shared by the preset tests: short ways to the folders, the playing state and the newest
// popup. File names are given without the id's leading letter, so userFile ("Bass") belongs to the
// id "UBass".
struct PresetTest : LibraryTest
{
    juce::File user() { return library().getIndex().getUserPresetsFolder(); }
    juce::File imported() { return library().getIndex().getImportedPresetsFolder(); }
    juce::File userFile (const juce::String& name) { return user().getChildFile (name + ".tlset"); }

    // Asks the manager on each call instead of holding a reference, so it reaches whichever state
    // is current after a load.
    QVLayer& layer (int index) { return manager().getCurrentState().getLayer (index); }

    std::unique_ptr<juce::XmlElement> currentState()
    {
        // Goes through the manager's own saving in preset mode, under the root tag of a preset.
        // That makes the result directly comparable with a preset file once withoutTags has
        // stripped the file's tags.
        auto root = std::make_unique<juce::XmlElement> (QVLibraryManager::presetRootTag);
        manager().saveState (root.get(), QVManager::presetMode);
        return root;
    }

    // Packs of the index, then a fresh read of the content.
    void usePacks (const std::vector<std::pair<juce::String, juce::StringArray>>& packList)
    {
        // The order counts: loadContent reads the index written here, and the events are cleared
        // last so that a test sees only what it causes itself. Preset files should be in place
        // before this call, as ids of the index count only with their files.
        writeIndex (packList);
        library().loadContent();
        listener.events.clear();
    }

    std::optional<QVPopupType> newestPopup()
    {
        const auto* popup = popups().getNewestPopup();
        // No popup gives an empty optional, so a comparison with an expected type fails cleanly
        // instead of dereferencing null.
        return popup != nullptr ? std::optional (popup->type) : std::nullopt;
    }

    juce::String newestPopupText()
    {
        const auto* popup = popups().getNewestPopup();
        // Keeps what follows the last line break, which is where the tests expect the preset's
        // name. A message without a break comes back whole, and no popup gives an empty string.
        return popup != nullptr ? popup->message.fromLastOccurrenceOf ("\r\n", false, false) : juce::String();
    }
};

//==============================================================================
TEST_F (PresetTest, ASavedPresetLoadsBackTheStateItWasSavedFrom)
{
    writePreset (userFile ("Other"));
    usePacks ({ { "Basses", { "UOther" } } });

    // Two values are changed in different layers before the state is captured, so the round trip
    // has something specific to bring back.
    layer (0).getGlide().setNormalisedValue (0.7f);
    layer (2).getEnabled().setOn (false);
    const auto saved = currentState();

    // Tag 129 lies above 127, so a tag squeezed through a signed byte would come back as -127 and
    // fail the checks for "129" below. The last argument puts the preset into pack 0.
    ASSERT_TRUE (library().savePreset ("UBass", Tags{ 129, 3, 0 }, 0));
    EXPECT_EQ (listener.events, juce::StringArray ({ "current", "loaded:UBass" }));

    // The file: the state's document with the tags after its attributes, behind an XML declaration.
    const auto text = userFile ("Bass").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto file = juce::XmlDocument::parse (text);
    ASSERT_NE (file, nullptr);
    // The false makes the order of attributes count as well, so the file must match the state's
    // document in sequence and not only in content.
    EXPECT_TRUE (withoutTags (*file)->isEquivalentTo (saved.get(), false));
    // With n attributes, t0 at n - 3 leaves exactly two places after it, which is room for t1 and
    // t2 at the very end.
    const auto count = file->getNumAttributes();
    EXPECT_EQ (file->getAttributeName (count - 3), "t0");
    EXPECT_EQ (file->getStringAttribute ("t0"), "129");
    EXPECT_EQ (file->getStringAttribute ("t2"), "0");

    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBass");
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (Tags{ 129, 3, 0 }));
    EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 0);
    EXPECT_EQ (ids (library().getIndex().getUserPresets()), juce::StringArray ({ "UBass", "UOther" }));
    EXPECT_EQ (ids (library().getPack (0)->presets), juce::StringArray ({ "UBass", "UOther" }));
    // Pending jobs are finished before the index file is read, so that the check does not race
    // with its writing.
    finishJobs();
    EXPECT_TRUE (library().getIndex().getLibraryFile().loadFileAsString().contains ("<P>UBass</P>"));

    // Another state, another preset loaded, then back.
    layer (0).getGlide().setNormalisedValue (0.1f);
    layer (2).getEnabled().setOn (true);
    library().loadPreset ("UOther");
    // Guards the comparison further down: if the state had not really changed by now, finding it
    // equal after the reload would prove nothing.
    ASSERT_FALSE (currentState()->isEquivalentTo (saved.get(), false));
    listener.events.clear();

    library().loadPreset ("UBass");
    EXPECT_TRUE (currentState()->isEquivalentTo (saved.get(), false));
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBass");
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (Tags{ 129, 3, 0 }));
    // Loading reports only the loaded preset, while saving above also reported "current" ahead of
    // it.
    EXPECT_EQ (listener.events, juce::StringArray ({ "loaded:UBass" }));
    EXPECT_TRUE (popups().getPopups().empty());
}

TEST_F (PresetTest, APresetOfANewerVersionLeavesThePreviousOneLoaded)
{
    writePreset (userFile ("Bass"), 1, 2, 3);
    // The file is a valid document of the present state in which only the version is raised, so
    // the version alone can be the reason for the refusal. Tag 9 would show up in the loaded tags
    // if they were taken over too early.
    auto future = currentState();
    future->setAttribute ("v", 2);
    future->setAttribute ("t0", 9);
    writeXml (userFile ("Future"), *future);
    usePacks ({ { "A", { "UBass" } }, { "B", { "UFuture" } } });

    library().loadPreset ("UBass");
    // An edit after loading sets the playing state apart from the file of UBass. The last check
    // therefore also notices a reload of the old preset, not just a load of the new one.
    layer (1).getGlide().setNormalisedValue (0.4f);
    const auto playing = currentState();
    // The address is kept to show that the very same state object stays current, not an equal
    // replacement.
    auto* state = &manager().getCurrentState();
    listener.events.clear();

    library().loadPreset ("UFuture");

    EXPECT_EQ (newestPopup(), QVPopupType::newerVersion);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBass");
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (Tags{ 1, 2, 3 }));
    // UFuture sits in pack 1, so an index of 0 shows that the pack of the refused preset was not
    // recorded either.
    EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 0);
    EXPECT_TRUE (listener.events.isEmpty());
    EXPECT_EQ (&manager().getCurrentState(), state);
    EXPECT_TRUE (currentState()->isEquivalentTo (playing.get(), false));
}

TEST_F (PresetTest, SavingMovesAUserPresetBetweenPacksAndLeavesImportedSetsAlone)
{
    writePreset (userFile ("Lead"));
    writePreset (imported().getChildFile ("Vintage").getChildFile ("Keys.tlset"));
    usePacks ({ { "A", { "ULead" } }, { "B", {} }, { "C", { "IVintage/Keys" } } });
    library().setFavorite ("ULead", true);
    finishJobs();

    struct Case
    {
        const char* what;
        const char* id;
        short packIndex;
        juce::StringArray packA, packB, packC;
        short loadedPack;
        bool indexWritten;
    };

    // The rows build on each other: the first moves ULead from A to C, and the later ones expect
    // to find it there. A pack index of -1 leaves the membership alone, yet -1 is what gets
    // recorded as the loaded pack.
    const Case cases[] = {
        { "moved from A to C", "ULead", 2, {}, {}, { "IVintage/Keys", "ULead" }, 2, true },
        { "no pack: keeps its pack", "ULead", -1, {}, {}, { "IVintage/Keys", "ULead" }, -1, false },
        { "imported into B: no set changes",
          "IVintage/Keys",
          1,
          {},
          {},
          { "IVintage/Keys", "ULead" },
          1,
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // With the index file gone, its existence after the save tells whether this save wrote it.
        // deleteFile also succeeds when there is no file, which the third row needs because the
        // second writes none.
        ASSERT_TRUE (library().getIndex().getLibraryFile().deleteFile());

        ASSERT_TRUE (library().savePreset (c.id, Tags{}, c.packIndex));
        finishJobs();

        EXPECT_EQ (ids (library().getPack (0)->presets), c.packA);
        EXPECT_EQ (ids (library().getPack (1)->presets), c.packB);
        EXPECT_EQ (ids (library().getPack (2)->presets), c.packC);
        EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), c.loadedPack);
        EXPECT_EQ (library().getIndex().getLibraryFile().exists(), c.indexWritten);
    }

    // The favourite was set before the saves, so overwriting and moving a preset must not drop it.
    EXPECT_TRUE (library().isFavorite ("ULead"));
    EXPECT_EQ (ids (library().getIndex().getUserPresets()), juce::StringArray ({ "ULead" }));
}

TEST_F (PresetTest, NamesThatLeadElsewhereOrAreNoFileNameAreRefused)
{
    writePreset (userFile ("Bass"));
    library().loadContent();
    library().loadPreset ("UBass");
    listener.events.clear();
    // The snapshot starts one level above the library folder, because "U../Escaped" would land in
    // that folder and "U../../Escaped" in its parent.
    const auto presetsRoot = libraryFolders()[1].getParentDirectory();
    const auto before = listTree (presetsRoot);

    // The ids cover an empty name, names made of dots, both kinds of slash, an imported id without
    // its folder or its name, one level too many, and a first letter that is neither U nor I.
    for (const auto* id : { "", "U", "U.", "U..", "U../Escaped", "U../../Escaped", "U/tmp/Escaped", "Ua/b",
                            "Ua\\b", "I", "IVintage", "IVintage/", "I/Keys", "I../Keys", "I./Keys",
                            "IVintage/..", "IVintage/a/b", "IVintage/../../Escaped", "XOther" })
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (library().savePreset (id, Tags{ 1, 2, 3 }, -1));
        EXPECT_FALSE (library().renamePreset ("UBass", id));
        EXPECT_EQ (newestPopup(), QVPopupType::savePresetFailed);
        // The popup names the preset that was to be renamed, not the refused id.
        EXPECT_EQ (newestPopupText(), "Bass");
        // Dismisses the popup before the next id. Type and text are the same for each id, so one
        // left open could pass for the next one's.
        popups().pressEscape();
    }

    EXPECT_EQ (listTree (presetsRoot), before);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBass");
    EXPECT_TRUE (listener.events.isEmpty());

    // Their near neighbours are fine.
    EXPECT_TRUE (library().savePreset ("U.Bass..", Tags{}, -1));
    // Dots are refused only when they make up the whole name, so ".Bass.." is an ordinary name. An
    // imported id needs exactly one folder and one name here.
    EXPECT_TRUE (library().savePreset ("IVintage/Keys", Tags{}, -1));
    EXPECT_TRUE (userFile (".Bass..").existsAsFile());
    EXPECT_TRUE (imported().getChildFile ("Vintage").getChildFile ("Keys.tlset").existsAsFile());
}

TEST_F (PresetTest, ANameInOtherLetterCaseIsTheSamePreset)
{
    writePreset (userFile ("Bass"), 1);
    library().loadContent();

    // A file no set names yet (copied in meanwhile) counts as well.
    writePreset (userFile ("Lead"), 2);

    // The save must find Bass.tlset despite the other spelling and overwrite it, which is why t0
    // goes from 1 to 9 below and no second file appears.
    ASSERT_TRUE (library().savePreset ("UBASS", Tags{ 9, 0, 0 }, -1));
    ASSERT_TRUE (library().savePreset ("ULEAD", Tags{ 8, 0, 0 }, -1));
    // The recorded id takes the spelling of the file on disk, not the "ULEAD" that was asked for.
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "ULead");

    // The names are read from the folder itself. Asking whether Bass.tlset exists would also
    // succeed for BASS.tlset on a file system that ignores letter case.
    juce::StringArray files;
    for (const auto& file : user().findChildFiles (juce::File::findFiles, false))
        files.add (file.getFileName());
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ({ "Bass.tlset", "Lead.tlset" }));
    EXPECT_EQ (ids (library().getIndex().getUserPresets()), juce::StringArray ({ "UBass", "ULead" }));
    EXPECT_EQ (juce::XmlDocument::parse (userFile ("Bass"))->getIntAttribute ("t0"), 9);

    // Tags, pack membership and deletion all reach the one file.
    EXPECT_TRUE (library().setTagsForPreset ("UbASS", Tags{ 7, 0, 0 }));
    EXPECT_EQ (juce::XmlDocument::parse (userFile ("Bass"))->getIntAttribute ("t0"), 7);

    // The two flags are the ones the deletion cases further down call keepPackEntry and save, so
    // here the pack entry may go and the index is not saved.
    library().deletePreset ("UbAsS", false, false);
    EXPECT_FALSE (userFile ("Bass").exists());
    EXPECT_EQ (ids (library().getIndex().getUserPresets()), juce::StringArray ({ "ULead" }));
}

TEST_F (PresetTest, AFailedWriteKeepsTheOldPresetWhole)
{
    writePreset (userFile ("Bass"), 5, 6, 7);
    library().loadContent();
    library().loadPreset ("UBass");
    // Jobs from the load are finished first, so that nothing still pending falls under the size
    // limit or alters the folder after the snapshot.
    finishJobs();
    const auto before = listTree (user());

    // Both the save and the re-tag write the whole document, far longer than the limit.
    {
        // The limit is confined to this block, so the checks that follow run outside its scope.
        const FileSizeLimit limit (256);
        EXPECT_FALSE (library().savePreset ("UBass", Tags{ 1, 1, 1 }, -1));
        EXPECT_FALSE (library().setTagsForPreset ("UBass", Tags{ 2, 2, 2 }));
        EXPECT_FALSE (library().savePreset ("UNew", Tags{}, -1));
    }

    // No half-written file beside it either.
    EXPECT_EQ (listTree (user()), before);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBass");
    // Neither the 1, 1, 1 of the failed save nor the 2, 2, 2 of the failed re-tag may reach the
    // browsing state, which has to agree with the file.
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (Tags{ 5, 6, 7 }));
    // The failed save under a new name must not leave an id without a file in the set.
    EXPECT_EQ (ids (library().getIndex().getUserPresets()), juce::StringArray ({ "UBass" }));
}

//==============================================================================
TEST_F (PresetTest, RenamingRefusesANameThatIsTaken)
{
    writePreset (userFile ("Bass"));
    writePreset (userFile ("Lead"));
    const auto vintage = imported().getChildFile ("Vintage");
    writePreset (vintage.getChildFile ("Keys.tlset"));
    writePreset (vintage.getChildFile ("Pad.tlset"));
    writePreset (vintage.getChildFile ("Stray.tlset")); // on disk, in no set
    usePacks ({ { "Vintage", { "IVintage/Keys", "IVintage/Pad" } } });
    const auto before = listTree (libraryFolders()[1]);

    struct Case
    {
        const char* oldId;
        const char* newId;
        QVPopupType popup;
        const char* text;
    };

    // A taken name is reported with the new id minus its first letter, so "IVintage/pad" gives
    // "Vintage/pad". Any other failure here is reported with the old preset's shown name, so
    // "IVintage/Keys" gives just "Keys". Taken means the same letters in any case, and that
    // includes the preset's own name.
    const Case cases[] = {
        { "UBass", "Ubass", QVPopupType::presetNameExists, "bass" }, // letter case only
        { "UBass", "ULEAD", QVPopupType::presetNameExists, "LEAD" }, // another user preset
        { "IVintage/Keys", "IVintage/pad", QVPopupType::presetNameExists, "Vintage/pad" },     // same pack
        { "IVintage/Keys", "IVintage/STRAY", QVPopupType::presetNameExists, "Vintage/STRAY" }, // a file
        { "UMissing", "UFresh", QVPopupType::savePresetFailed, "Missing" },
        { "IVintage/Keys", "UKeys", QVPopupType::savePresetFailed, "Keys" }, // another folder
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.newId);
        EXPECT_FALSE (library().renamePreset (c.oldId, c.newId));
        EXPECT_EQ (newestPopup(), c.popup);
        EXPECT_EQ (newestPopupText(), c.text);
        popups().pressEscape();
    }

    EXPECT_EQ (listTree (libraryFolders()[1]), before);
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST_F (PresetTest, RenamingCarriesEveryEntryOfThePresetAlong)
{
    writePreset (userFile ("Bass"));
    const auto vintage = imported().getChildFile ("Vintage");
    writePreset (vintage.getChildFile ("Keys.tlset"));
    usePacks ({ { "Basses", { "UBass" } }, { "Vintage", { "IVintage/Keys" } } });
    library().setFavorite ("IVintage/Keys", true);
    library().loadPreset ("UBass");
    // One preset is loaded and the other only open, so the two renames each reach a different
    // entry of the browsing state.
    library().preloadPreset ("IVintage/Keys");
    finishJobs();
    listener.events.clear();

    ASSERT_TRUE (library().renamePreset ("UBass", "UDeep Bass"));
    // Renaming the loaded preset reports it again under its new id, without a load having been
    // asked for.
    EXPECT_EQ (listener.events, juce::StringArray ({ "loaded:UDeep Bass" }));
    EXPECT_FALSE (userFile ("Bass").exists());
    EXPECT_TRUE (userFile ("Deep Bass").existsAsFile());
    EXPECT_EQ (ids (library().getIndex().getUserPresets()), juce::StringArray ({ "UDeep Bass" }));
    EXPECT_EQ (ids (library().getPack (0)->presets), juce::StringArray ({ "UDeep Bass" }));

    ASSERT_TRUE (library().renamePreset ("IVintage/Keys", "IVintage/Organ"));
    EXPECT_EQ (library().getBrowsing().getOpenPreset(), "IVintage/Organ");
    EXPECT_TRUE (library().isFavorite ("IVintage/Organ"));
    EXPECT_FALSE (library().isFavorite ("IVintage/Keys"));
    EXPECT_EQ (ids (library().getPack (1)->presets), juce::StringArray ({ "IVintage/Organ" }));
    EXPECT_TRUE (vintage.getChildFile ("Organ.tlset").existsAsFile());
    // The count is still 1: renaming a preset that is open but not loaded tells the listener
    // nothing.
    EXPECT_EQ (listener.events.size(), 1);

    finishJobs();
    const auto index = library().getIndex().getLibraryFile().loadFileAsString();
    // The index holds pack entries and favourites as separate elements, P and F, and the new id
    // has to reach both kinds.
    EXPECT_TRUE (index.contains ("<P>UDeep Bass</P>"));
    EXPECT_TRUE (index.contains ("<F>IVintage/Organ</F>"));
}

TEST (PresetFile, AMoveNeverReplacesAFileThatIsThere)
{
    const auto folder = makeTempDir();
    const auto source = folder.getChildFile ("Bass.tlset");
    const auto target = folder.getChildFile ("Lead.tlset");
    ASSERT_TRUE (source.replaceWithText ("bass"));
    ASSERT_TRUE (target.replaceWithText ("lead"));

    // A refusal must leave both files untouched. juce::File::moveFileTo would not do as a plain
    // substitute, because it replaces an existing target.
    EXPECT_FALSE (QVPresetFile::moveToFreeName (source, target));
    EXPECT_EQ (source.loadFileAsString(), "bass");
    EXPECT_EQ (target.loadFileAsString(), "lead");

    // The same pair of paths then works once the target is free, which shows that the existing
    // file was the only obstacle.
    ASSERT_TRUE (target.deleteFile());
    EXPECT_TRUE (QVPresetFile::moveToFreeName (source, target));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (target.loadFileAsString(), "bass");
}

//==============================================================================
TEST_F (PresetTest, DeletingRemovesTheEntriesItIsAskedTo)
{
    struct Case
    {
        const char* what;
        bool fileThere;
        bool keepPackEntry;
        bool save;
        bool inPack;
        bool indexWritten;
    };

    // keepPackEntry spares only the pack's set; the user set and the favourite lose the id in
    // every row. The last row deletes the file and the entries too, but leaves the index on disk
    // unwritten.
    const Case cases[] = {
        { "trash", true, false, true, false, true },
        { "pack removal keeps the pack entry", true, true, true, true, true },
        { "a missing file counts as deleted", false, false, true, false, true },
        { "not saved when not asked", true, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The row without a file relies on the row before it having deleted Bass.tlset.
        if (c.fileThere)
            writePreset (userFile ("Bass"));
        usePacks ({ { "Basses", { "UBass" } } });
        library().setFavorite ("UBass", true);
        library().loadPreset ("UBass");
        finishJobs();
        // setFavorite and the load come before this point and their jobs are done, so an index
        // file found after the deletion was written by the deletion.
        ASSERT_TRUE (library().getIndex().getLibraryFile().deleteFile());
        listener.events.clear();

        library().deletePreset ("UBass", c.keepPackEntry, c.save);
        finishJobs();

        EXPECT_FALSE (userFile ("Bass").exists());
        EXPECT_TRUE (library().getIndex().getUserPresets().empty());
        EXPECT_FALSE (library().isFavorite ("UBass"));
        EXPECT_EQ (library().getPack (0)->presets.count ("UBass") > 0, c.inPack);
        EXPECT_EQ (library().getIndex().getLibraryFile().exists(), c.indexWritten);

        // The loaded preset stays recorded; nobody is told.
        EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UBass");
        EXPECT_TRUE (listener.events.isEmpty());
    }
}

TEST_F (PresetTest, AFileThatCannotBeDeletedChangesNothing)
{
    // A folder under a preset's name, and an id that leads out of the folder onto a real file.
    ASSERT_TRUE (userFile ("Folder").createDirectory());
    // Content inside the folder lets the snapshot reveal a deletion that emptied the folder but
    // left it standing.
    ASSERT_TRUE (userFile ("Folder").getChildFile ("inside").replaceWithText ("x"));
    writePreset (libraryFolders()[1].getChildFile ("Escaped.tlset"));
    // Both ids are put into the index, so the deletion is asked for ids that a pack really names.
    usePacks ({ { "Odd", { "UFolder", "U../Escaped" } } });
    const auto before = listTree (libraryFolders()[1]);

    library().deletePreset ("UFolder", false, true);
    library().deletePreset ("U../Escaped", false, true);
    finishJobs();

    EXPECT_EQ (listTree (libraryFolders()[1]), before);
}

TEST_F (PresetTest, TagsAreRewrittenInTheFileAndFollowedByTheOpenAndLoadedPreset)
{
    writePreset (userFile ("Bass"), 1, 2, 3);
    library().loadContent();
    // Parsed before the tags change, as the reference that everything except the tags must still
    // match, including the order of attributes.
    const auto original = juce::XmlDocument::parse (userFile ("Bass"));
    library().loadPreset ("UBass");
    // The same preset is made both loaded and open, so one change of tags has to update two
    // places.
    library().preloadPreset ("UBass");
    listener.events.clear();

    ASSERT_TRUE (library().setTagsForPreset ("UBass", Tags{ 130, 0, 64 }));

    const auto written = juce::XmlDocument::parse (userFile ("Bass"));
    EXPECT_EQ (written->getIntAttribute ("t0"), 130);
    EXPECT_EQ (written->getIntAttribute ("t2"), 64);
    // t2 is still the last attribute, so the rewritten file keeps the layout that a fresh save
    // produces.
    EXPECT_EQ (written->getAttributeName (written->getNumAttributes() - 1), "t2");
    EXPECT_TRUE (withoutTags (*written)->isEquivalentTo (withoutTags (*original).get(), false));

    EXPECT_EQ (library().getBrowsing().getOpenPresetTags(), (Tags{ 130, 0, 64 }));
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (Tags{ 130, 0, 64 }));
    // Only the open preset is reported, although the tags of the loaded one have changed as well.
    EXPECT_EQ (listener.events, juce::StringArray ({ "open:UBass" }));

    // Not a preset: nothing written, nobody told.
    writeXml (userFile ("Group"), juce::XmlElement ("Corvantis.Tessellon_Group"));
    EXPECT_FALSE (library().setTagsForPreset ("UGroup", Tags{ 1, 1, 1 }));
    // Re-tagging needs an existing preset file. It must not create one for an unknown id, which
    // the next check confirms.
    EXPECT_FALSE (library().setTagsForPreset ("UMissing", Tags{ 1, 1, 1 }));
    EXPECT_FALSE (userFile ("Missing").exists());
    EXPECT_FALSE (userFile ("Group").loadFileAsString().contains ("t0"));
    EXPECT_EQ (listener.events.size(), 1);
}

//==============================================================================
TEST_F (PresetTest, AddingToAPackTakesThePresetOutOfEveryOther)
{
    writePreset (userFile ("Bass"));
    usePacks ({ { "A", { "UBass" } }, { "B", {} }, { "C", { "UBass" } } });
    // Removed up front, so that the check at the end can tell whether adding or removing wrote the
    // index again.
    ASSERT_TRUE (library().getIndex().getLibraryFile().deleteFile());
    // Pack C is selected and holds the preset, so taking it out of C changes what the selected
    // pack shows. That is what the "pack" event in the third row stands for.
    library().setSelectedPackIndex (2);
    library().loadPreset ("UBass");
    listener.events.clear();

    struct Case
    {
        const char* what;
        short packIndex;
        juce::StringArray events;
        std::array<bool, 3> inPacks;
    };

    // Three packs make 0 to 2 valid, so 3 is the first index out of range and changes nothing,
    // just like -1. The third row clears both A and C at once. The fourth repeats it: C no longer
    // loses anything, so only "current" remains.
    const Case cases[] = {
        { "out of range", 3, {}, { true, false, true } },
        { "negative", -1, {}, { true, false, true } },
        { "the selected pack loses it", 1, { "pack", "current" }, { false, true, false } },
        { "already there: stays, told again", 1, { "current" }, { false, true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        library().addPresetToPack ("UBass", c.packIndex);

        EXPECT_EQ (listener.events, c.events);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (library().getPack (i)->presets.count ("UBass") > 0, c.inPacks[(size_t)i]) << i;
        // The loaded preset's pack index follows the move. The first two rows skip this check, as
        // nothing has moved there yet.
        if (c.packIndex == 1)
            EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 1);
        listener.events.clear();
    }

    // Pack 7 does not exist and the call is ignored. The next call removes "UBass" although it is
    // spelled "ubass", so removal disregards letter case.
    library().removePresetFromPack ("UBass", 7);
    library().removePresetFromPack ("ubass", 1);
    EXPECT_TRUE (library().getPack (1)->presets.empty());
    EXPECT_TRUE (listener.events.isEmpty());

    // Neither saves the index: the caller does.
    finishJobs();
    EXPECT_FALSE (library().getIndex().getLibraryFile().exists());
}

TEST_F (PresetTest, FindingAnImportedPresetByItsShownName)
{
    usePacks (
        { { "A", { "UKeys", "IA/Pad" } }, { "B", { "IB/Keys", "IB/Sub/Lead" } }, { "C", { "IC/Keys" } } });

    // Ids of the index count only with their files.
    for (const auto* path : { "A/Pad", "B/Keys", "B/Sub/Lead", "C/Keys" })
        writePreset (imported().getChildFile (juce::String (path) + ".tlset"));
    writePreset (userFile ("Keys"));
    // A second read is needed because usePacks loaded the content before these files existed.
    library().loadContent();

    // Packs are searched in order and user presets are passed over: UKeys in A is skipped, and
    // IB/Keys comes before IC/Keys. The shown name is the last part of the path, so "Lead" finds
    // IB/Sub/Lead. Letter case counts here, unlike in the ids of the other tests.
    EXPECT_EQ (library().findImportedPreset ("Keys"), "IB/Keys");
    EXPECT_EQ (library().findImportedPreset ("Lead"), "IB/Sub/Lead");
    EXPECT_EQ (library().findImportedPreset ("keys"), "");
    EXPECT_EQ (library().findImportedPreset ("Organ"), "");
}

//==============================================================================
TEST_F (PresetTest, ProgramChangesLoadFromTheUserPresetsOrAPackCountedFromTheEnd)
{
    for (const auto* name : { "U1", "U2" })
        writePreset (userFile (juce::String (name).substring (1)));
    for (const auto* path : { "First/b", "First/a", "Last/z", "Last/y" })
        writePreset (imported().getChildFile (juce::String (path) + ".tlset"));
    usePacks ({ { "First", { "IFirst/b", "IFirst/a" } }, { "Last", { "ILast/z", "ILast/y" } } });

    processor->setRateAndBufferSizeDetails (48000.0, 64);
    processor->prepareToPlay (48000.0, 64);

    // Sends one block with the bank select at sample 0 and the program change at sample 1, so the
    // bank is known when the program arrives. The load is awaited on the message loop, and the id
    // recorded by then is returned.
    const auto afterProgramChange = [&] (int bank, int program)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, bank), 0);
        midi.addEvent (juce::MidiMessage::programChange (1, program), 1);
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 64);

        // A placeholder that is no real id. It makes a new load visible even when the same preset
        // was loaded before, and it is what remains when the program change leads nowhere, after
        // the full wait.
        library().setLoadedPreset ("none");
        processor->processBlock (buffer, midi);
        runMessageLoopUntil ([&] { return library().getBrowsing().getLoadedPreset() != "none"; }, 300);
        return library().getBrowsing().getLoadedPreset();
    };

    // Bank 0 is the user presets, bank 1 the last pack and bank 2 the one before it. Programs
    // count from 1 in the order of the set, not of the index, so bank 1 program 1 gives ILast/y
    // although ILast/z is listed first. Bank 2 program 3 exceeds the pack's two presets and bank 3
    // the two packs, so both load nothing.
    const std::tuple<int, int, juce::String> cases[] = {
        { 0, 2, "U2" },       { 1, 1, "ILast/y" }, { 1, 2, "ILast/z" },
        { 2, 1, "IFirst/a" }, { 2, 3, "none" },    { 3, 1, "none" },
    };

    for (const auto& [bank, program, loaded] : cases)
        EXPECT_EQ (afterProgramChange (bank, program), loaded) << bank << " " << program;
}
