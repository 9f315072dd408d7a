#include <functional>

#include <gtest/gtest.h>

#include "core/QVEditorState.h"
#include "library/LibraryTestFixture.h"

using namespace tessellon::test;

namespace
{
// Entry 0 is the default sample location. Entry 1 is the presets folder, which holds the index,
// the image cache and the user and imported presets.
const auto& folders()
{
    return libraryFolders();
}
} // namespace

//==============================================================================
TEST_F (LibraryTest, TheFirstStartMakesTheFoldersAndNoIndex)
{
    EXPECT_TRUE (library().getIndex().getUserPresetsFolder().isDirectory());
    EXPECT_TRUE (library().getIndex().getImportedPresetsFolder().isDirectory());
    EXPECT_TRUE (library().getIndex().getImageCacheFolder().isDirectory());
    EXPECT_TRUE (library().getImportedSamplesFolder().isDirectory());
    EXPECT_EQ (library().getImportedSamplesFolder(), folders()[0].getChildFile ("Imported Samples"));
    EXPECT_FALSE (library().hasStartupFailure());
    EXPECT_TRUE (popups().getPopups().empty());

    // The first change of content writes the index.
    EXPECT_FALSE (library().getIndex().getLibraryFile().exists());
    library().setFavorite ("ULead", true);
    // The write does not happen inside setFavorite, so the test runs the message loop until the
    // file turns up.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return library().getIndex().getLibraryFile().existsAsFile(); }));
}

TEST_F (LibraryTest, ImportedSamplesComeUnderTheLocationTheIndexNames)
{
    // This folder does not exist yet, so start-up has to create it along with "Imported Samples".
    const auto elsewhere = makeTempDir().getChildFile ("Moved Library");
    writeIndex ({}, elsewhere.getFullPathName());
    processor.reset();
    // With the default location gone, the last check can tell whether start-up made it again in
    // spite of the index. The processor goes first so that nothing is using the folder.
    folders()[0].deleteRecursively();

    processor = std::make_unique<QVProcessor>();

    EXPECT_TRUE (elsewhere.getChildFile ("Imported Samples").isDirectory());
    EXPECT_FALSE (folders()[0].exists());
}

// Does without the fixture, because each case has to spoil the folders before its own processor
// starts.
TEST (LibraryStartUp, AFolderThatCannotBeMadeRaisesMessageZeroAndStopsThere)
{
    const auto& standard = QVLibraryManager::getStandardFolders();
    const auto presets = standard[1];

    // Each blocker makes one folder impossible; the folders after it are not attempted.
    struct Case
    {
        const char* what;
        // Returns whether the obstacle took effect; a case that returns false is skipped.
        std::function<bool()> block;
        // Tells how far start-up got. The user folder is made before the imported one, so it
        // exists only in the case where the imported folder is what fails.
        bool userFolderMade;
    };

    const Case cases[] = {
        { "presets folder is a file",
          [&] { return presets.deleteRecursively() && presets.replaceWithText ("in the way"); }, false },
        { "imported folder is a file",
          [&] { return standard[1].getChildFile ("Imported").replaceWithText ("in the way"); }, true },
        { "read-only parent",
          [&]
          {
              // Root may write anywhere; there the case proves nothing and is left out.
              return presets.setReadOnly (true) && !presets.getChildFile ("probe").createDirectory();
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wipeLibrary();

        // An index left by an earlier start that must not be read.
        juce::XmlElement index (QVLibraryManager::libraryRootTag);
        index.createNewChildElement ("Favorite")->createNewChildElement ("F")->addTextElement ("ULead");
        ASSERT_TRUE (presets.createDirectory());
        // The index is valid and names a favourite, so reading it would show in the manager's
        // favourites.
        ASSERT_TRUE (index.writeTo (presets.getChildFile ("library.qvx")));

        const auto blocked = c.block();
        // The read-only case tries to create this folder to see whether the ban holds. Where it
        // does not, as for root, the folder was really made and has to go.
        presets.getChildFile ("probe").deleteRecursively();

        if (!blocked)
        {
            presets.setReadOnly (false);
            continue;
        }

        {
            // The inner scope destroys the processor before the permissions are restored and the
            // folders are wiped again.
            QVProcessor processor;
            auto& library = processor.getManager().getLibraryManager();
            auto& popups = processor.getManager().getPopupController();

            EXPECT_TRUE (library.hasStartupFailure());
            // One failure gives one message, as start-up does not go on to the later folders and
            // fail there too.
            ASSERT_EQ (popups.getPopups().size(), 1u);
            EXPECT_EQ (popups.getNewestPopup()->type, QVPopupType::presetSystemFailed);
            EXPECT_EQ (library.getIndex().getUserPresetsFolder().isDirectory(), c.userFolderMade);
            EXPECT_FALSE (library.getIndex().getImageCacheFolder().exists());
            // Where the index survived the blocker, an empty set shows that it was not read.
            EXPECT_TRUE (library.getIndex().getFavorites().empty());
            EXPECT_FALSE (library.getImportedSamplesFolder().exists());
        }

        // A folder left read-only would keep the next wipe from removing what is in it.
        presets.setReadOnly (false);
    }

    wipeLibrary();
}

TEST_F (LibraryTest, UserPresetsAreFoundInTheirFolderInNaturalCaseBlindOrder)
{
    const auto user = library().getIndex().getUserPresetsFolder();
    ASSERT_TRUE (user.createDirectory());

    // The two spellings of "bass" are one preset to the library, on a file system that tells them
    // apart as well as on one that does not. The text file has the wrong extension.
    for (const auto* name : { "Pad 10.tlset", "Pad 2.tlset", "bass.tlset", "Bass.tlset", "notes.txt" })
        ASSERT_TRUE (user.getChildFile (name).replaceWithText ("x"));
    // User presets are not searched for in subfolders, so this one must stay out of the list.
    ASSERT_TRUE (user.getChildFile ("Sub").getChildFile ("Deep.tlset").create());

    library().loadContent();

    juce::StringArray ids;
    for (const auto& id : library().getIndex().getUserPresets())
        ids.add (id);

    ASSERT_EQ (ids.size(), 3);
    // Case is ignored here because either spelling may be the one that was kept.
    EXPECT_TRUE (ids[0].equalsIgnoreCase ("Ubass"));
    EXPECT_EQ (ids[1], "UPad 2");
    EXPECT_EQ (ids[2], "UPad 10");
}

TEST_F (LibraryTest, APresetThatCannotBeLoadedRaisesMessageSevenAndChangesNothing)
{
    const auto user = library().getIndex().getUserPresetsFolder();
    writePreset (user.getChildFile ("Known.tlset"));
    // A preset is loaded first so that the failures below have something they could wrongly
    // replace.
    library().loadPreset ("UKnown");
    ASSERT_EQ (library().getBrowsing().getLoadedPreset(), "UKnown");
    listener.events.clear();

    // Not a preset document, not XML, and a preset id that leads out of its folder onto a real preset.
    juce::XmlElement group ("Corvantis.Tessellon_Group");
    // Well-formed XML with the wrong root tag, so the refusal depends on the tag and not on
    // parsing.
    writeXml (user.getChildFile ("Group.tlset"), group);
    ASSERT_TRUE (user.getChildFile ("Garbage.tlset").replaceWithText ("<<<"));
    // A real preset, two levels above the user folder. Opening it would succeed, so just the check
    // on the id can turn it away.
    writePreset (folders()[1].getParentDirectory().getChildFile ("Escaped.tlset"));

    const std::pair<const char*, const char*> cases[] = {
        { "UMissing", "Missing" },
        { "UGroup", "Group" },
        { "UGarbage", "Garbage" },
        { "U../../Escaped", "../../Escaped" },
        { "IPack/../../../Escaped", "Escaped" },
    };

    for (const auto& [id, shown] : cases)
    {
        SCOPED_TRACE (id);
        library().loadPreset (id);
        ASSERT_NE (popups().getNewestPopup(), nullptr);
        EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::loadPresetFailed);
        EXPECT_EQ (popups().getNewestPopup()->message,
                   "Failed to load preset with name:\r\n\r\n" + juce::String (shown));
        // Closing the popup makes sure that the newest one in the next round belongs to that
        // round.
        popups().pressEscape();
    }

    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UKnown");
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST_F (LibraryTest, LoadingAPresetRecordsItsTagsAndPack)
{
    const auto user = library().getIndex().getUserPresetsFolder();
    writePreset (user.getChildFile ("Lead.tlset"), 3, 130, 300);
    writePreset (
        library().getIndex().getImportedPresetsFolder().getChildFile ("Vintage").getChildFile ("Keys.tlset"));
    // "UOther" has no file and drops out, but its pack keeps its place, so "Second" stays at index
    // 1.
    writeIndex ({ { "First", { "UOther" } }, { "Second", { "ULead", "IVintage/Keys" } } });
    library().loadContent();

    library().loadPreset ("ULead");
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "ULead");
    // Each tag is kept in one byte, so 300 comes back as 300 & 0xff, which is 44.
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (QVLibraryManager::Tags{ 3, 130, 300 & 0xff }));
    EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 1);
    EXPECT_EQ (listener.events, juce::StringArray ({ "loaded:ULead", "current" }));
    EXPECT_TRUE (popups().getPopups().empty());

    // The pack the browser shows wins over the preset's own.
    library().setSelectedPackIndex (0);
    listener.events.clear();
    library().loadPreset ("IVintage/Keys");
    // "IVintage/Keys" belongs to pack 1, yet the selected pack 0 is recorded.
    EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 0);
    EXPECT_EQ (listener.events, juce::StringArray ({ "loaded:IVintage/Keys", "current" }));
}

TEST_F (LibraryTest, APresetOfANewerFormatIsRefusedAndTheLoadedPresetStays)
{
    juce::XmlElement root (QVLibraryManager::presetRootTag);
    // A preset with a higher version is refused, unlike an index, which is read whatever its
    // version says.
    root.setAttribute ("v", 2);
    writeXml (library().getIndex().getUserPresetsFolder().getChildFile ("Future.tlset"), root);

    library().loadPreset ("UFuture");

    // No preset was loaded before, so staying as it was means staying empty.
    EXPECT_TRUE (library().getBrowsing().getLoadedPreset().isEmpty());
    EXPECT_TRUE (listener.events.isEmpty());
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::newerVersion);
}

TEST_F (LibraryTest, SettingTheLoadedPresetReadsOnlyItsHeader)
{
    writePreset (library().getIndex().getUserPresetsFolder().getChildFile ("Lead.tlset"), 5, 6, 7);
    writeIndex ({ { "A", {} }, { "B", { "ULead" } }, { "C", { "ULead" } } });
    library().loadContent();

    library().setLoadedPreset ("ULead");
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (QVLibraryManager::Tags{ 5, 6, 7 }));
    // Both B and C hold the preset; the first pack that lists it wins, which is index 1 and not 2.
    EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 1);

    library().setLoadedPreset ("ULead");
    // An empty id unloads: the tags return to their defaults and the pack index to -1.
    library().setLoadedPreset ({});
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (QVLibraryManager::Tags{}));
    EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), -1);
    // Three calls give two pairs of events, because setting the same preset again is silent.
    EXPECT_EQ (listener.events, juce::StringArray ({ "loaded:ULead", "current", "loaded:", "current" }));
}

TEST_F (LibraryTest, SelectionAndFilterSettersNotifyOnlyOnChange)
{
    library().setBrowserFolder (QVLibraryManager::User);
    library().setBrowserFolder (QVLibraryManager::User);
    library().setSelectedPackIndex (2);
    library().setSelectedPackIndex (2);
    library().setPresetFilterCategory (130);
    library().setPresetFilterCategory (130);
    library().setPresetFilterTags ({ 1, 2, 3 });
    library().setPresetFilterTags ({ 1, 2, 3 });
    library().setPresetFilterWildcard ("pad");
    library().setPresetFilterWildcard ("pad");
    // The wildcard is compared with regard to case, so "Pad" after "pad" is a change. With the
    // category, the tags and "pad" that makes four "filter" events.
    library().setPresetFilterWildcard ("Pad");

    EXPECT_EQ (listener.events,
               juce::StringArray ({ "folder", "pack", "filter", "filter", "filter", "filter" }));

    // None of it reaches the disk.
    EXPECT_FALSE (library().getIndex().getLibraryFile().exists());
}

TEST_F (LibraryTest, TheIndexIsReadAndWrittenBack)
{
    writePreset (library().getIndex().getUserPresetsFolder().getChildFile ("Lead.tlset"));
    const auto elsewhere = makeTempDir();

    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.setAttribute ("v", 2); // read like any other version
    root.setAttribute ("path", elsewhere.getFullPathName());
    auto* favourites = root.createNewChildElement ("Favorite");
    // "ulead" repeats "ULead" in another case, and "IGone/Pad" has no file but is kept, so three
    // entries become two favourites.
    for (const auto* id : { "ULead", "ulead", "IGone/Pad" })
        favourites->createNewChildElement ("F")->addTextElement (id);
    auto* pack = root.createNewChildElement ("Packs")->createNewChildElement ("Pack");
    pack->setAttribute ("name", "Vintage");
    pack->setAttribute ("c0", "ffff0000");
    pack->createNewChildElement ("P")->addTextElement ("ULead");
    // Unlike a favourite, a pack entry without a file is dropped, both from memory and from the
    // next save.
    pack->createNewChildElement ("P")->addTextElement ("UGone");
    writeXml (library().getIndex().getLibraryFile(), root);

    library().loadContent();

    EXPECT_EQ (library().getLibraryPath().getLocalFile(), elsewhere);
    EXPECT_EQ (library().getIndex().getFavorites().size(), 2u);
    EXPECT_TRUE (library().isFavorite ("ULEAD"));
    ASSERT_EQ (library().getNumPacks(), 1);
    EXPECT_EQ (library().getPack (0)->presets, (QVLibraryManager::IdSet{ "ULead" }));
    // The pack has no sample folder of its own in the index, so its name stands in.
    EXPECT_EQ (library().getPack (0)->sfolder, "Vintage");
    EXPECT_EQ (library().getPack (0)->colours[0], juce::Colours::red);

    // Removing the old index makes the reappearance of the file proof of a new write.
    ASSERT_TRUE (library().getIndex().getLibraryFile().deleteFile());
    library().setFavorite ("UNew", true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return library().getIndex().getLibraryFile().existsAsFile(); }));
    // The file can exist before its job has ended, so the pool must be empty before the index is
    // parsed.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager().getThreadPool().getNumJobs() == 0; }));

    const auto written = juce::XmlDocument::parse (library().getIndex().getLibraryFile());
    ASSERT_NE (written, nullptr);
    // The save puts down its own version and does not carry over the 2 that was read.
    EXPECT_EQ (written->getStringAttribute ("v"), "1");
    EXPECT_EQ (written->getStringAttribute ("path"), elsewhere.getFullPathName());
    // The two favourites that were read plus "UNew" make three.
    EXPECT_EQ (written->getChildByName ("Favorite")->getNumChildElements(), 3);
    const auto* writtenPack = written->getChildByName ("Packs")->getFirstChildElement();
    EXPECT_EQ (writtenPack->getStringAttribute ("c0"), "ffff0000");
    EXPECT_EQ (writtenPack->getFirstChildElement()->getAllSubText(), "ULead");
    EXPECT_EQ (writtenPack->getNumChildElements(), 1);
}

TEST_F (LibraryTest, ColoursComeFromTheCurrentPackOrTheDefaults)
{
    using Pack = QVLibraryManager::Pack;

    for (int d = 0; d < numColourDestinations; ++d)
        EXPECT_EQ (library().getColour (d), Pack::getDefaultColour (d));

    EXPECT_EQ (library().getColour (4), juce::Colour (67, 65, 83));
    EXPECT_EQ (library().getColour (7), juce::Colours::white);
    // An index outside the known destinations gives white instead of reading beyond the colours.
    EXPECT_EQ (library().getColour (-1), juce::Colours::white);

    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.createNewChildElement ("Favorite");
    auto* packs = root.createNewChildElement ("Packs");
    // Both packs set the same colour to different values, so the result tells which pack was used.
    packs->createNewChildElement ("Pack")->setAttribute ("c_btnback", "ff010203");
    packs->createNewChildElement ("Pack")->setAttribute ("c_btnback", "ff040506");
    writeXml (library().getIndex().getLibraryFile(), root);
    writePreset (library().getIndex().getUserPresetsFolder().getChildFile ("Lead.tlset"));
    library().loadContent();

    // With no preset loaded the selected pack shows; with one loaded, its pack, unless the library is open.
    library().setSelectedPackIndex (0);
    EXPECT_EQ (library().getColour (QVColourButton), juce::Colour (1, 2, 3));

    library().setLoadedPreset ("ULead");
    // The loaded preset is in neither pack, so there is no current pack and the default shows,
    // although pack 0 is still selected.
    EXPECT_EQ (library().getColour (QVColourButton), Pack::getDefaultColour (QVColourButton));

    manager().getEditorState().setLibraryVisible (true);
    // With the library open the selection counts again, even though a preset is loaded.
    EXPECT_EQ (library().getColour (QVColourButton), juce::Colour (1, 2, 3));

    library().setSelectedPackIndex (9); // no such pack: no current pack
    EXPECT_EQ (library().getColour (QVColourButton), Pack::getDefaultColour (QVColourButton));
}

TEST (LibraryPack, AttributesRoundTripWithTheirMissingValues)
{
    QVLibraryManager::Pack fresh;
    // A new pack starts fully opaque, while a pack read without the attribute gets 0, as the bare
    // element below shows.
    EXPECT_EQ (fresh.panelAlpha, 1.0f);

    juce::XmlElement written ("Pack");
    fresh.name = "Vintage";
    fresh.saveToXml (&written);
    EXPECT_EQ (written.getStringAttribute ("c0"), "ffff6370");
    // In hex, 43 41 53 is 67, 65, 83, the colour expected for destination 4 in the test above.
    EXPECT_EQ (written.getStringAttribute ("c_gradtop"), "ff434153");

    QVLibraryManager::Pack read;
    read.loadFromXml (&written, {});
    EXPECT_EQ (read.colours, fresh.colours);
    EXPECT_EQ (read.panelAlpha, 1.0f);

    // A bare element: no colours, no opacity, the name as sample folder.
    juce::XmlElement bare ("Pack");
    bare.setAttribute ("name", "Drums");
    // A leading "#" and capital digits are accepted, though saving writes lower case without the
    // "#".
    bare.setAttribute ("c1", "#FFFF0000");
    QVLibraryManager::Pack fromBare;
    fromBare.loadFromXml (&bare, {});
    EXPECT_EQ (fromBare.sfolder, "Drums");
    // A colour missing from the element becomes transparent black and not the default colour of
    // its destination.
    EXPECT_EQ (fromBare.colours[0], juce::Colour());
    EXPECT_EQ (fromBare.colours[1], juce::Colours::red);
    EXPECT_EQ (fromBare.panelAlpha, 0.0f);

    juce::XmlElement black ("Pack");
    fromBare.saveToXml (&black);
    // Transparent black has the value 0 and is written without padding, so a single digit stands
    // for all eight.
    EXPECT_EQ (black.getStringAttribute ("c0"), "0");
}

TEST (LibraryPresetIds, DisplayNamesAndFiles)
{
    EXPECT_EQ (QVLibraryManager::getPresetDisplayName ("UWarm Pad"), "Warm Pad");
    EXPECT_EQ (QVLibraryManager::getPresetDisplayName ("IVintage/Sub/Keys"), "Keys");
    // An imported id without a slash has no folder part to cut off, so it comes back whole, letter
    // included. Other letters are simply dropped.
    EXPECT_EQ (QVLibraryManager::getPresetDisplayName ("IKeys"), "IKeys");
    EXPECT_EQ (QVLibraryManager::getPresetDisplayName ("XKeys"), "Keys");
}

TEST_F (LibraryTest, PresetIdsThatLeadOutOfTheirFolderNameNoPreset)
{
    const auto user = library().getIndex().getUserPresetsFolder();
    const auto imported = library().getIndex().getImportedPresetsFolder();

    // An empty file stands for an id that names no preset. A letter other than U or I, such as X,
    // leads to the imported folder.
    const std::pair<const char*, juce::File> cases[] = {
        { "ULead", user.getChildFile ("Lead.tlset") },
        { "IVintage/Keys", imported.getChildFile ("Vintage").getChildFile ("Keys.tlset") },
        { "XOther", imported.getChildFile ("Other.tlset") },
        { "U../Escaped", {} },
        { "IVintage/../../Escaped", {} },
        { "IVintage\\..\\..\\Escaped", {} },
        { "U/etc/passwd", {} },
        { "U~/Escaped", {} },
        { "", {} },
    };

    // Parent steps are refused with either kind of slash, as are absolute paths, home paths and
    // the empty id.
    for (const auto& [id, expected] : cases)
    {
        SCOPED_TRACE (id);
        const auto file = library().getIndex().getPresetFile (id);
        // Both checks are needed: an id that is refused must give no value at all, not an empty
        // file wrapped as a result.
        EXPECT_EQ (file.has_value(), expected != juce::File());
        EXPECT_EQ (file.value_or (juce::File()), expected);
    }

    // An index naming a preset outside the folders does not bring it into a pack, though it exists.
    writePreset (folders()[1].getChildFile ("Escaped.tlset"), 7);
    writeIndex ({ { "Vintage", { "U../Escaped", "IVintage/../../Escaped" } } });
    library().loadContent();
    // The pack itself is loaded; just the two ids that leave their folders are dropped from it.
    EXPECT_TRUE (library().getPack (0)->presets.empty());

    library().setLoadedPreset ("U../Escaped");
    EXPECT_EQ (library().getBrowsing().getLoadedPresetTags(), (QVLibraryManager::Tags{}));
}
