/*
 * Imports pack archives through the library and judges the outcome by the popups shown, the index,
 * the installed files and two snapshots of the home folder, one taken before the import and one
 * after. Most tests build a sound archive, change one thing about it, write it and import it; the
 * tables of cases state whether the pack is refused whole or installs with parts left out. Later
 * tables replace finished zip entries instead of documents and share runHostileCases. Tests that
 * loop keep one fixture, so a round has to remove its packs, close its popups or wipe the library
 * before the next one starts. The last tests run the program again as a child process to install
 * an exported pack under another home, and check how picture sizes are read.
 */
#include <cstdlib>
#include <map>

#include "PackTestFixture.h"
#include "core/QVProcessor.h"
#include "library/ImportPackJob.h"
#include "support/FileSizeLimit.h"
#include "support/RawZip.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
// Adds to PackTest one sample, one archive path and helpers that sort snapshot differences.
// Several helpers have the pack name "Hostile" built in, so a test that makes the pack land in a
// numbered folder must spell out that path itself.
struct ImportTest : PackTest
{
    // Writes the sample but only sets the path of the archive, which a test has to write itself.
    // The archive lies under home(), so a test that compares snapshots must write it before the
    // first one, or the archive counts as a change made by the import.
    ImportTest()
    {
        tone = writeWav (home().getChildFile ("Own/tone.wav"), 440.0, 16);
        archive = home().getChildFile ("archives/Hostile.tlpack");
    }

    // What a successful import of "Hostile" may change: its own folders, the pictures, the groups and the
    // index. Anything else under HOME is the user's.
    juce::StringArray changesOutsideTheLibrary (const juce::StringArray& changes)
    {
        // The two "Hostile" folders are named exactly: files in "Hostile(1)" would be reported as
        // outside. The picture cache and the groups folder are shared by packs and are allowed as
        // a whole.
        const juce::File allowed[] = { library().getIndex().getImportedPresetsFolder().getChildFile (
                                           "Hostile"),
                                       library().getImportedSamplesFolder().getChildFile ("Hostile"),
                                       library().getIndex().getImageCacheFolder(), groups().getGroupsFolder(),
                                       library().getIndex().getLibraryFile() };
        juce::StringArray outside;

        for (const auto& change : changes)
        {
            // A change is one mark character followed by a path relative to home(), so the mark is
            // cut off first: "+Own/x.wav" becomes the file Own/x.wav under home().
            const auto file = home().getChildFile (change.substring (1));
            // The folder itself is compared as well as its content, because isAChildOf is false
            // for the folder and the import may have created it.
            const auto inside =
                std::any_of (std::begin (allowed), std::end (allowed),
                             [&] (const juce::File& a) { return file == a || file.isAChildOf (a); });

            // Added only: nothing of the user's is ever replaced or deleted.
            if (!inside || !change.startsWith ("+"))
                if (!(change.startsWith ("*") && file == library().getIndex().getLibraryFile()))
                    outside.add (change);
        }

        return outside;
    }

    // What stays once the pack was removed again: the index, and the groups folder it may have made.
    juce::StringArray leftAfterRemoval (const juce::StringArray& changes)
    {
        // Works on a copy and strikes out the index under both marks, since it is reported as
        // added or as changed depending on whether it existed at the first snapshot. The groups
        // folder can only appear as added. What remains was left behind by the pack, so callers
        // expect an empty list.
        auto left = changes;
        left.removeString ("+" + library().getIndex().getLibraryFile().getRelativePathFrom (home()));
        left.removeString ("*" + library().getIndex().getLibraryFile().getRelativePathFrom (home()));
        left.removeString ("+" + groups().getGroupsFolder().getRelativePathFrom (home()));
        return left;
    }

    // Relies on pressEscape returning false once nothing is left to close. Loops call it at the
    // end of a round because the next round compares the whole list of popups with an exact
    // expectation.
    void closePopups()
    {
        while (popups().pressEscape())
            ;
    }

    // Compares the display name exactly, including case, and returns null when no pack matches.
    // The index keeps ownership, so the pointer must not be used after the pack is removed or the
    // instrument is restarted.
    const QVLibraryManager::Pack* findPack (const juce::String& name)
    {
        for (const auto& pack : library().getIndex().getPacks())
            if (pack->name == name)
                return pack.get();

        return nullptr;
    }

    // Reads the preset back from disk, not from the library's memory. The result is null when the
    // file is missing or does not parse. Presets are looked for under "Hostile" even in tests
    // whose samples go to "Hostile(1)", because only the sample folder is numbered there.
    std::unique_ptr<juce::XmlElement> installedPreset (const juce::String& name)
    {
        return juce::parseXML (
            library().getIndex().getImportedPresetsFolder().getChildFile ("Hostile/" + name + ".tlset"));
    }

    // The files of the folder, relative to it, sorted.
    static juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            names.add (entry.getFile().getRelativePathFrom (folder));

        // The order in which a directory is listed is not defined, so the names are sorted to make
        // them comparable with a literal list. Sorting with case puts "Own/mine.wav" before
        // "samples.tlsample" and "tone.wav".
        names.sort (false);
        return names;
    }

    // The folder of each sample the group file names.
    juce::Array<juce::File> groupSampleFolders (const juce::String& groupName)
    {
        juce::Array<juce::File> folders;

        // A sound names its samples in attributes such as f0 and f1, so attributes that begin with
        // "f" are taken as sample paths and resolved the way the group manager does. Two samples
        // in one folder add it once, and a group file that does not parse gives an empty array.
        // The group name must be known to the manager, because its file is dereferenced directly.
        if (const auto root = juce::parseXML (*groups().getFileOfName (groupName)))
            for (const auto* sound : root->getChildIterator())
                for (int a = 0; a < sound->getNumAttributes(); ++a)
                    if (sound->getAttributeName (a).startsWithChar ('f'))
                        folders.addIfNotAlreadyThere (groups()
                                                          .resolveSamplePath (sound->getAttributeValue (a))
                                                          .getLocalFile()
                                                          .getParentDirectory());

        return folders;
    }

    // Open to the free function runHostileCases, which builds from the tone and overwrites the
    // archive through a reference to the test.
    juce::File tone, archive;
};

// Gives the form in which presets and groups store a sample after the import: "tone.wav" becomes
// "Imported Samples/Hostile/tone.wav". The path is relative, so it does not depend on where home()
// is.
juce::String installedPath (const juce::String& fileName)
{
    return "Imported Samples/Hostile/" + fileName;
}
} // namespace

//==============================================================================
TEST_F (ImportTest, AnArchiveInstallsItsPackAndItsRemovalTakesBackWhatItInstalled)
{
    ArchiveBuilder (tone).write (archive);
    // The browser is moved away from Sounds first, so the later expectation that it shows Sounds
    // can only be met if the import switched it.
    library().setBrowserFolder (QVLibraryManager::User);
    const auto before = takeSnapshot (home());

    importPack (juce::URL (archive));

    EXPECT_TRUE (popups().getPopups().empty());
    const auto* pack = findPack ("Hostile");
    ASSERT_NE (pack, nullptr);
    EXPECT_EQ (pack->sfolder, "Hostile");
    // A preset id is a letter for its origin, then folder and name: "IHostile/Lead" is the
    // imported preset Lead of Hostile, while a preset the user saved as Mine is "UMine" elsewhere
    // in these tests.
    EXPECT_EQ (pack->presets, QVLibraryManager::IdSet ({ "IHostile/Lead" }));
    EXPECT_EQ (pack->icon.file, "icon.png");
    EXPECT_EQ (pack->cover.file, "cover.png");
    // The loader is run to show that the picture can really be produced; the file name alone would
    // also be set for a picture that cannot be read.
    EXPECT_TRUE (pack->icon.loader (8, 8).isValid());
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 0);
    EXPECT_EQ (library().getBrowsing().getBrowserFolder(), QVLibraryManager::Sounds);
    EXPECT_DOUBLE_EQ (library().importProgress.load(), 1.0);
    EXPECT_TRUE (groups().getGroupNameSet().count ("GTone") > 0);
    // The index is parsed from disk, which shows that the import had already saved it and had not
    // merely updated the pack list in memory.
    EXPECT_TRUE (juce::parseXML (library().getIndex().getLibraryFile())
                     ->getChildByName ("Packs")
                     ->getChildByName ("Pack") != nullptr);

    const auto lead = installedPreset ("Lead");
    ASSERT_NE (lead, nullptr);
    EXPECT_EQ (lead->getStringAttribute ("g1"), "GTone");
    const auto* sound =
        lead->getChildByName ("Layers")->getChildElement (0)->getChildByName ("Sounds")->getChildElement (0);
    // Inside the archive a sound refers to its sample by number. The import has to replace that
    // number with the path of the installed file, in the preset here and in the group file below.
    EXPECT_EQ (sound->getStringAttribute ("f0"), installedPath ("tone.wav"));
    const auto group = juce::parseXML (groups().getGroupsFolder().getChildFile ("Tone.tlgrp"));
    ASSERT_NE (group, nullptr);
    // In the archive the group carries its name as an attribute. Once installed, the file name
    // Tone.tlgrp carries it, so the attribute has to be gone.
    EXPECT_FALSE (group->hasAttribute ("name"));
    EXPECT_EQ (group->getChildElement (0)->getStringAttribute ("f0"), installedPath ("tone.wav"));
    EXPECT_TRUE (changesOutsideTheLibrary (compareSnapshots (before, takeSnapshot (home()))).isEmpty());

    // The index records what the import installed in a form where a reader that takes every child's
    // text as a preset id finds no more ids than the pack holds.
    {
        const auto index = juce::parseXML (library().getIndex().getLibraryFile());
        ASSERT_NE (index, nullptr);
        const auto* element = index->getChildByName ("Packs")->getChildByName ("Pack");
        // One child holds the preset id as its text and the other has no text, so a reader that
        // takes texts as ids gets one real id and an empty one. The samples and groups must
        // therefore not show up here as text.
        EXPECT_EQ (childTexts (element), juce::StringArray ({ "IHostile/Lead", "" }));
        const auto installed = QVLibraryManager::Installed::loadFromXml (*element);
        ASSERT_TRUE (installed.has_value());
        EXPECT_EQ (installed->samples, juce::StringArray ("tone.wav"));
        EXPECT_EQ (installed->groups, QVLibraryManager::IdSet ({ "GTone" }));
        EXPECT_EQ (installed->presets, QVLibraryManager::IdSet ({ "IHostile/Lead" }));
    }

    // Removed with its content by the next instrument, from what the index recorded: everything the
    // import added goes, and only that.
    restart();
    library().removePack (0, true);
    // Removal does part of its work in jobs, so the files are compared only after these have run.
    finishJobs();
    EXPECT_EQ (library().getNumPacks(), 0);
    EXPECT_EQ (groups().getGroupNameSet().count ("GTone"), 0);
    EXPECT_EQ (leftAfterRemoval (compareSnapshots (before, takeSnapshot (home()))), juce::StringArray());
}

// A preset of the pack may name a group the user made before the import; the archive did not bring it.
TEST_F (ImportTest, RemovingAPackKeepsAGroupTheUserHadBeforeItsImport)
{
    // Both answers to whether the user's content goes too are tried, because neither may touch a
    // group that the archive did not bring.
    for (const auto removeUserContent : { false, true })
    {
        SCOPED_TRACE (removeUserContent ? "Yes" : "No");
        // The attribute marks the file as the user's own, so the comparison of its text at the end
        // notices a group that was replaced as well as one that was deleted. The file is written
        // behind the manager's back, hence the refresh of its names before the import.
        juce::XmlElement mine (QVGroupManager::groupRootTag);
        mine.setAttribute ("mine", 1);
        writeXml (*groups().getFileOfName ("GDrums"), mine);
        groups().refreshGroupNames();

        ArchiveBuilder builder (tone);
        // The archive holds no group of this name, so the import can keep the reference only
        // because the user already has the group. A reference that neither side can meet is
        // cleared, as the "no layers" case below shows with GUnknown.
        builder.preset.setAttribute ("g2", "GDrums");
        builder.write (archive);
        importPack (juce::URL (archive));
        ASSERT_EQ (library().getNumPacks(), 1);
        ASSERT_EQ (installedPreset ("Lead")->getStringAttribute ("g2"), "GDrums");

        // The group the pack brought goes under both answers, while GDrums must stay although a
        // preset of the pack names it.
        library().removePack (0, removeUserContent);
        finishJobs();

        EXPECT_EQ (groups().getFileOfName ("GDrums")->loadFileAsString(), mine.toString());
        EXPECT_EQ (groups().getGroupNameSet().count ("GDrums"), 1u);
        EXPECT_EQ (groups().getGroupNameSet().count ("GTone"), 0u); // the one it brought goes

        // The files are wiped before the restart, so the instrument of the next round starts
        // without the pack and without GDrums.
        wipeLibrary();
        restart();
    }
}

// Removed without its samples, imported again and removed with them: the samples of the first install
// stay for the user's preset that plays them.
TEST_F (ImportTest, RemovingAPackWithItsSamplesKeepsThoseOfAnEarlierInstall)
{
    ArchiveBuilder (tone).write (archive);
    importPack (juce::URL (archive));
    ASSERT_EQ (library().getNumPacks(), 1);
    const auto first = library().getImportedSamplesFolder().getChildFile ("Hostile/tone.wav");
    ASSERT_TRUE (first.existsAsFile());

    // The user's preset plays the installed file itself and not a copy, so it falls silent if a
    // later removal takes that file. The layers are emptied again after saving, which leaves the
    // preset as the thing that refers to the sample.
    clearLayers();
    addSound (0, { first });
    saveUserPreset ("Mine");
    clearLayers();
    library().loadContent();

    // The answer false leaves the samples on disk. The import that follows finds the folder
    // "Hostile" in use and has to put its own copy elsewhere, so the last removal must delete that
    // second copy and not the first.
    library().removePack (0, false);
    finishJobs();
    importPack (juce::URL (archive));
    ASSERT_EQ (library().getNumPacks(), 1);
    library().removePack (0, true);
    finishJobs();

    EXPECT_TRUE (first.existsAsFile());
    // A file that exists could still be unreadable or no longer found by the preset, so the preset
    // is rendered and has to be heard.
    EXPECT_GT (peak (render ("UMine")), 0.05f);
}

// A group archive and a pack of one name: the second to arrive gets a sample folder of its own, so
// compacting and removing the pack never take the group's sample.
TEST_F (ImportTest, APackAndAGroupArchiveOfOneNameKeepToTheirOwnSampleFolders)
{
    // The order decides who gets the plain folder name. In the third order no folder exists on
    // disk when the pack asks for one, so looking at the disk would not be enough to keep the two
    // apart.
    enum Order
    {
        groupFirst,
        packFirst,
        packWhileTheGroupWaits // the group's job queued, its folder not made yet
    };

    for (const auto order : { groupFirst, packFirst, packWhileTheGroupWaits })
    {
        SCOPED_TRACE (order == groupFirst ? "group first" : order == packFirst ? "pack first" : "at once");
        const auto groupArchive = makeGroupArchive ("Hostile", tone);
        ArchiveBuilder (tone).write (archive);

        if (order == groupFirst)
            importGroupArchive (groupArchive, 1);

        if (order == packWhileTheGroupWaits)
        {
            {
                // While the blocker lives, the queued group job cannot run, so the pack is
                // requested when only the claim on "Hostile" speaks for the group. The end of the
                // block lets the jobs go.
                PoolBlocker blocker;
                groups().importGroup (juce::URL (groupArchive), 1);
                EXPECT_TRUE (library().isSampleFolderClaimed ("Hostile"));
                library().importPack (juce::URL (archive), {}, {});
            }

            // The first call lets the queued jobs end, and the message loop then delivers their
            // results until no loading popup is left. Handling those results may queue more jobs,
            // so the pool is emptied once more.
            finishJobs();
            EXPECT_TRUE (runMessageLoopUntil ([this] { return !hasPopup (QVPopupType::loading); }));
            finishJobs();
        }
        else
        {
            importPack (juce::URL (archive));
        }

        if (order == packFirst)
            importGroupArchive (groupArchive, 1);

        ASSERT_TRUE (popups().getPopups().empty());
        ASSERT_EQ (library().getNumPacks(), 1);
        ASSERT_TRUE (groupFindsItsSamples ("GHostile"));

        // Never one folder for both, whichever came first.
        const auto packFolder =
            library().getImportedSamplesFolder().getChildFile (library().getPack (0)->sfolder);
        // With the pack first it owns "Hostile" and the group has to go elsewhere. With the group
        // first, or still waiting in the queue, the name is taken and the pack gets "Hostile(1)".
        EXPECT_EQ (library().getPack (0)->sfolder, order == packFirst ? "Hostile" : "Hostile(1)");
        EXPECT_FALSE (groupSampleFolders ("GHostile").contains (packFolder));

        // A group's folder is kept from other installs only while its import runs.
        EXPECT_EQ (library().isSampleFolderClaimed ("Hostile"), order == packFirst);

        // Compacting moves the pack's loose samples into one archive file and takes the loose ones
        // away. In a shared folder it could take the group's sample with them, so the group is
        // checked after this step and again after the removal.
        library().setPackUsingArchivedSamples (0, true);
        finishJobs();
        EXPECT_TRUE (library().isPackUsingArchivedSamples (0));
        EXPECT_TRUE (groupFindsItsSamples ("GHostile"));

        library().removePack (0, true);
        finishJobs();
        EXPECT_TRUE (groupFindsItsSamples ("GHostile"));
        // Finding the files is not enough: the group must still load, here into layer 2, after the
        // pack and its folder are gone.
        EXPECT_TRUE (groups().loadGroupWithName ("GHostile", 2, false));
        EXPECT_GT (layer (2).getNumSounds(), 0);

        closePopups();
        wipeLibrary();
        restart();
    }
}

// The pack's samples are what its import recorded: a file the user put beside them is neither compacted
// into the archive nor removed with the pack.
TEST_F (ImportTest, AFileTheUserPutInAPacksSampleFolderStaysThroughCompactionAndRemoval)
{
    // Removal has to find the pack's samples in both states, as the single archive and as loose
    // files, and must leave the user's file in either.
    for (const auto compacted : { true, false })
    {
        SCOPED_TRACE (compacted ? "removed compacted" : "removed expanded");
        ArchiveBuilder (tone).write (archive);
        importPack (juce::URL (archive));
        ASSERT_EQ (library().getNumPacks(), 1);
        const auto folder = library().getImportedSamplesFolder().getChildFile ("Hostile");
        juce::MemoryBlock mine;
        // The user's file sits in a subfolder of the pack's own sample folder, where taking the
        // whole folder would catch it. Its bytes are kept so that the end of the round can show it
        // is unchanged and not merely present.
        ASSERT_TRUE (writeWav (folder.getChildFile ("Own/mine.wav"), 660.0, 16).loadFileAsData (mine));

        library().setPackUsingArchivedSamples (0, true);
        finishJobs();
        EXPECT_TRUE (library().isPackUsingArchivedSamples (0));
        // Compacting has replaced tone.wav with the sample archive, while the user's file is still
        // loose beside it.
        EXPECT_EQ (filesIn (folder), juce::StringArray ({ "Own/mine.wav", "samples.tlsample" }));
        {
            // A single entry named tone.wav shows that mine.wav was not copied into the archive
            // either. The reader lives in a block of its own, so it is gone before the archive is
            // played and removed.
            kiln::ZipFile zip (folder.getChildFile (QVLibraryManager::sampleArchiveName));
            ASSERT_EQ (zip.getNumEntries(), 1);
            EXPECT_EQ (zip.getEntryName (0), "tone.wav");
        }
        // Plays the preset while its sample exists only inside the archive.
        EXPECT_GT (peak (render ("IHostile/Lead")), 0.05f);
        restart(); // nothing loaded plays the archive, so expanding takes it

        if (!compacted)
        {
            library().setPackUsingArchivedSamples (0, false);
            finishJobs();
            EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
            // Expanding is the exact reverse: tone.wav is back under its old name and the archive
            // file is gone.
            EXPECT_EQ (filesIn (folder), juce::StringArray ({ "Own/mine.wav", "tone.wav" }));
        }

        library().removePack (0, true);
        finishJobs();
        // The folder itself survives because it still holds a file that is not the pack's.
        EXPECT_EQ (filesIn (folder), juce::StringArray ("Own/mine.wav"));
        juce::MemoryBlock after;
        EXPECT_TRUE (folder.getChildFile ("Own/mine.wav").loadFileAsData (after));
        EXPECT_EQ (after, mine);

        wipeLibrary();
        restart();
    }
}

TEST_F (ImportTest, HostileNamesAndReferencesNeverReachOutsideTheLibrary)
{
    // A real, readable sample outside the library. A reference to it would work if the import
    // accepted it, so an empty attribute shows that it was refused and not simply not found.
    const auto outsideWav = writeWav (home().getChildFile ("Own/outside.wav"), 550.0, 16);
    const auto homePath = home().getFullPathName();
    const auto climb = juce::String ("../../../../../../");

    // One change to an otherwise sound archive. The check is called only for cases that install,
    // so refused cases leave it empty; a case that installs must supply one, since calling an
    // empty std::function throws.
    struct Case
    {
        juce::String what;
        std::function<void (ArchiveBuilder&)> damage;
        bool installs;
        std::function<void (ImportTest&)> check;
    };

    // The sound stays in the preset but its sample reference is emptied. The group's only sound
    // loses its sample too, so the group is not installed, and the preset's g1 is cleared so that
    // it does not name a group that does not exist.
    const auto noSample = [] (ImportTest& t)
    {
        const auto lead = t.installedPreset ("Lead");
        ASSERT_NE (lead, nullptr);
        EXPECT_EQ (lead->getChildByName ("Layers")
                       ->getChildElement (0)
                       ->getChildByName ("Sounds")
                       ->getChildElement (0)
                       ->getStringAttribute ("f0"),
                   "");
        EXPECT_EQ (lead->getStringAttribute ("g1"), ""); // its group played nothing of the archive
        EXPECT_EQ (t.groups().getGroupNameSet().count ("GTone"), 0);
    };

    // Goes further than noSample by expecting no sample file at all. That holds when the sample's
    // own name is refused, but not when only the references are wrong, because then the sample
    // itself is sound and is installed.
    const auto noSampleInstalled = [noSample] (ImportTest& t)
    {
        noSample (t);
        EXPECT_TRUE (t.library()
                         .getImportedSamplesFolder()
                         .getChildFile ("Hostile")
                         .findChildFiles (juce::File::findFiles, true)
                         .isEmpty());
    };

    const std::vector<Case> cases{
        { "pack name climbing out",
          [&] (ArchiveBuilder& a) { a.index.setAttribute ("name", climb + "evil"); },
          false,
          {} },
        { "pack name absolute",
          [&] (ArchiveBuilder& a) { a.index.setAttribute ("name", homePath + "/evil"); },
          false,
          {} },
        { "pack name empty", [] (ArchiveBuilder& a) { a.index.setAttribute ("name", ""); }, false, {} },
        { "pack name ..", [] (ArchiveBuilder& a) { a.index.setAttribute ("name", ".."); }, false, {} },
        { "pack name ~", [] (ArchiveBuilder& a) { a.index.setAttribute ("name", "~/evil"); }, false, {} },
        { "sample name climbing out",
          [&] (ArchiveBuilder& a)
          {
              // The only sample is replaced, so the preset and the group, which both refer to
              // number 0, now point to an entry whose name cannot be used.
              a.sounds().deleteAllChildElements();
              a.sounds().createNewChildElement ("S")->addTextElement (climb + "evil.wav");
          },
          true, noSampleInstalled },
        { "sample name absolute",
          [&] (ArchiveBuilder& a)
          {
              a.sounds().deleteAllChildElements();
              a.sounds().createNewChildElement ("S")->addTextElement (homePath + "/evil.wav");
          },
          true, noSampleInstalled },
        { "sample name empty",
          [] (ArchiveBuilder& a)
          {
              a.sounds().deleteAllChildElements();
              // An entry without text is a sample with an empty name. It still takes up number 0,
              // so the references reach it.
              a.sounds().createNewChildElement ("S");
          },
          true, noSampleInstalled },
        { "sample names beyond the sample entries",
          [] (ArchiveBuilder& a)
          {
              // The archive has one sample, number 0. So 1 is the first number past the end, and 7
              // lies well beyond it.
              a.presetSound().setAttribute ("f0", "1");
              a.group().getChildElement (0)->setAttribute ("f0", "7");
          },
          true, noSample },
        { "sample references that are no numbers",
          [&] (ArchiveBuilder& a)
          {
              // Only plain digits count as a reference. "+0" would give 0 if it were read as a
              // number and would then reach the real sample, yet it is refused like the letters
              // and the paths.
              a.presetSound().setAttribute ("f0", "-1");
              a.presetSound().setAttribute ("f1", "abc");
              a.presetSound().setAttribute ("f2", "/etc/passwd");
              a.presetSound().setAttribute ("f3", outsideWav.getFullPathName());
              a.presetSound().setAttribute ("f4", "+0");
              a.group().getChildElement (0)->setAttribute ("f0", outsideWav.getFullPathName());
          },
          true,
          [] (ImportTest& t)
          {
              const auto lead = t.installedPreset ("Lead");
              ASSERT_NE (lead, nullptr);
              const auto* sound = lead->getChildByName ("Layers")
                                      ->getChildElement (0)
                                      ->getChildByName ("Sounds")
                                      ->getChildElement (0);
              for (const auto* attribute : { "f0", "f1", "f2", "f3", "f4" })
                  EXPECT_EQ (sound->getStringAttribute (attribute), "") << attribute;
              EXPECT_EQ (t.groups().getGroupNameSet().count ("GTone"), 0);
          } },
        { "icon climbing out",
          [&] (ArchiveBuilder& a)
          {
              a.index.setAttribute ("icon", climb + "evil.png");
              // The archive holds an entry of exactly this name, so the icon is turned down for
              // its name and not because the picture is missing. The cover must not suffer from
              // it.
              a.pictures.emplace_back (climb + "evil.png", pngBytes (juce::Colours::green));
          },
          true,
          [] (ImportTest& t)
          {
              EXPECT_EQ (t.findPack ("Hostile")->icon.file, "");
              EXPECT_EQ (t.findPack ("Hostile")->cover.file, "cover.png");
          } },
        { "cover absolute",
          [&] (ArchiveBuilder& a)
          {
              a.index.setAttribute ("cover", homePath + "/evil.png");
              a.pictures.emplace_back (homePath + "/evil.png", pngBytes (juce::Colours::green));
          },
          true,
          [] (ImportTest& t)
          {
              EXPECT_EQ (t.findPack ("Hostile")->cover.file, "");
              // The blurred cover is derived from the cover, so without a cover it must have no
              // loader at all.
              EXPECT_FALSE (static_cast<bool> (t.findPack ("Hostile")->blurredCover.loader));
          } },
        { "icon that names no entry",
          [] (ArchiveBuilder& a) { a.index.setAttribute ("icon", "elsewhere.png"); }, true,
          [] (ImportTest& t) { EXPECT_EQ (t.findPack ("Hostile")->icon.file, ""); } },
        { "preset name climbing out",
          [&] (ArchiveBuilder& a) { a.presetEntry().setAttribute ("name", climb + "evil"); }, true,
          [] (ImportTest& t) { EXPECT_TRUE (t.findPack ("Hostile")->presets.empty()); } },
        { "preset name empty", [] (ArchiveBuilder& a) { a.presetEntry().setAttribute ("name", ""); }, true,
          [] (ImportTest& t) { EXPECT_TRUE (t.findPack ("Hostile")->presets.empty()); } },
        { "group name climbing out",
          [&] (ArchiveBuilder& a) { a.group().setAttribute ("name", "G" + climb + "evil"); }, true,
          [] (ImportTest& t)
          {
              // The preset still asks for GTone, but the archive's group no longer has that name,
              // so the reference finds nothing and is cleared. The empty groups folder shows that
              // the group was not written under some other name either.
              EXPECT_EQ (t.installedPreset ("Lead")->getStringAttribute ("g1"), "");
              EXPECT_TRUE (
                  t.groups().getGroupsFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
          } },
        { "one layer only",
          [] (ArchiveBuilder& a)
          {
              auto* layers = a.preset.getChildByName ("Layers");
              // Removes the second child until one layer is left, which keeps the first layer with
              // the sound.
              while (layers->getNumChildElements() > 1)
                  layers->removeChildElement (layers->getChildElement (1), true);
          },
          true, [] (ImportTest& t) { EXPECT_EQ (t.findPack ("Hostile")->presets.size(), 1u); } },
        { "no layers",
          [] (ArchiveBuilder& a)
          {
              // A preset without layers still installs and its group references are still handled:
              // g1 stays because the archive brings GTone, while g2 names a group that neither the
              // archive nor the user has and is cleared.
              a.preset.deleteAllChildElementsWithTagName ("Layers");
              a.preset.setAttribute ("g2", "GUnknown");
          },
          true,
          [] (ImportTest& t)
          {
              EXPECT_EQ (t.installedPreset ("Lead")->getStringAttribute ("g1"), "GTone");
              EXPECT_EQ (t.installedPreset ("Lead")->getStringAttribute ("g2"), "");
          } },
        { "deeply nested description",
          [] (ArchiveBuilder& a)
          {
              // Whole but for a branch nested far deeper than any document of ours.
              a.indexText = a.index.toString().replace (
                  "<Sounds>", juce::String::repeatedString ("<a>", 2000) +
                                  juce::String::repeatedString ("</a>", 2000) + "<Sounds>");
          },
          false,
          {} },
        { "description with a document type",
          [] (ArchiveBuilder& a)
          {
              // A parser that expands the entity would read the pack name as "Hostile" and find a
              // sound description, so a refusal can come only from the document type. The normal
              // XML header is left out because one is already written in front.
              a.indexText = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"Hostile\">]>" +
                            a.index.toString (juce::XmlElement::TextFormat().withoutHeader())
                                .replace ("\"Hostile\"", "\"&e;\"");
          },
          false,
          {} },
        { "description without its sounds",
          [] (ArchiveBuilder& a) { a.index.removeChildElement (&a.sounds(), true); },
          false,
          {} },
        { "preset nested deeply",
          [] (ArchiveBuilder& a)
          {
              // The root tag is the right one and the tags are balanced, so the depth of 2000 is
              // what costs the preset. The pack itself installs without it.
              a.presetText = "<" + juce::String (QVLibraryManager::presetRootTag) + ">" +
                             juce::String::repeatedString ("<a>", 2000) +
                             juce::String::repeatedString ("</a>", 2000) + "</" +
                             QVLibraryManager::presetRootTag + ">";
          },
          true, [] (ImportTest& t) { EXPECT_TRUE (t.findPack ("Hostile")->presets.empty()); } },
    };

    // What a pack that installs says it left out: samples (message 19), presets (7), groups (11).
    using P = QVPopupType;
    // The order within a row is the order in which the popups must appear. A case that is not
    // listed must install without a message, which includes pictures refused for their name. Where
    // the only sample is lost, the group that plays it is lost too, hence two messages.
    const std::map<juce::String, std::vector<QVPopupType>> leftOut{
        { "sample name climbing out", { P::missingSamples, P::loadGroupFailed } },
        { "sample name absolute", { P::missingSamples, P::loadGroupFailed } },
        { "sample name empty", { P::missingSamples, P::loadGroupFailed } },
        { "sample names beyond the sample entries", { P::loadGroupFailed } },
        { "sample references that are no numbers", { P::loadGroupFailed } },
        { "preset name climbing out", { P::loadPresetFailed } },
        { "preset name empty", { P::loadPresetFailed } },
        { "group name climbing out", { P::loadGroupFailed } },
        { "preset nested deeply", { P::loadPresetFailed } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ArchiveBuilder builder (tone);
        c.damage (builder);
        builder.write (archive);
        // Taken after the damaged archive is written, so the archive is part of both snapshots.
        const auto before = takeSnapshot (home());

        importPack (juce::URL (archive));
        const auto changes = compareSnapshots (before, takeSnapshot (home()));

        if (!c.installs)
        {
            // A refused pack gives exactly one message and leaves no difference on disk, not even
            // an empty folder.
            EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::importPackFailed }));
            EXPECT_TRUE (changes.isEmpty()) << changes.joinIntoString (", ");
            EXPECT_EQ (library().getNumPacks(), 0);
        }
        else
        {
            const auto said = leftOut.find (c.what);
            EXPECT_EQ (popupTypes(), said != leftOut.end() ? said->second : std::vector<QVPopupType>());
            EXPECT_TRUE (changesOutsideTheLibrary (changes).isEmpty()) << changes.joinIntoString (", ");
            ASSERT_NE (findPack ("Hostile"), nullptr);
            c.check (*this);

            library().removePack (0, true);

            // A group that no preset of the pack names is not known to be the pack's: it stays.
            groups().removeGroup ("GTone");
            finishJobs();
            // The paths are joined into one string so that a failure prints what was left behind.
            EXPECT_EQ (
                leftAfterRemoval (compareSnapshots (before, takeSnapshot (home()))).joinIntoString (", "),
                "");
        }

        closePopups();
    }
}

TEST_F (ImportTest, SamplesNeverReplaceAFileAndTakeFreeNumberedNames)
{
    // The same name twice in the archive, once with a user's file in a folder of the pack's name: the
    // pack gets a folder of its own beside it.
    for (const auto existing : { false, true })
    {
        SCOPED_TRACE (existing ? "a file was there" : "no folder");
        const auto taken = library().getImportedSamplesFolder().getChildFile ("Hostile");

        if (existing)
            ASSERT_TRUE (taken.createDirectory() && taken.getChildFile ("tone.wav").replaceWithText ("mine"));

        ArchiveBuilder builder (tone);
        // The archive now has two samples called tone.wav, numbers 0 and 1. The first keeps its
        // name and the second becomes tone(1).wav; the preset is pointed at number 1, so its
        // stored path shows whether renaming and reference agree.
        builder.sounds().createNewChildElement ("S")->addTextElement ("tone.wav");
        builder.presetSound().setAttribute ("f0", "1");
        builder.write (archive);
        importPack (juce::URL (archive));
        ASSERT_TRUE (popups().getPopups().empty());

        // A folder that already holds a file is not shared: the pack moves to "Hostile(1)". The
        // samples are numbered inside that folder all the same, which gives
        // "Hostile(1)/tone(1).wav".
        const juce::String folderName = existing ? "Hostile(1)" : "Hostile";
        EXPECT_EQ (library().getPack (0)->sfolder, folderName);
        EXPECT_EQ (installedPreset ("Lead")
                       ->getChildByName ("Layers")
                       ->getChildElement (0)
                       ->getChildByName ("Sounds")
                       ->getChildElement (0)
                       ->getStringAttribute ("f0"),
                   "Imported Samples/" + folderName + "/tone(1).wav");
        EXPECT_TRUE (
            library().getImportedSamplesFolder().getChildFile (folderName + "/tone(1).wav").existsAsFile());

        // Removal has to work from the folder the pack was really given. Going by the pack's name
        // would reach the user's "Hostile" in the second round.
        library().removePack (0, true);
        finishJobs();

        if (existing)
            EXPECT_EQ (taken.getChildFile ("tone.wav").loadFileAsString(), "mine");
    }
}

TEST_F (ImportTest, AFailedImportRemovesOnlyWhatItMadeAndSaysSo)
{
    // The folders of the pack exist already, with a file of the user's where a sample will go.
    const auto samples = library().getImportedSamplesFolder().getChildFile ("Hostile");
    ASSERT_TRUE (samples.createDirectory() && samples.getChildFile ("tone.wav").replaceWithText ("mine"));
    // Both folders are there before the snapshot, and snapshots list folders as well as files. A
    // clean-up that deletes a folder the import did not make therefore shows up as a difference.
    ASSERT_TRUE (library().getIndex().getImportedPresetsFolder().getChildFile ("Hostile").createDirectory());

    // The preset is too large for the disk: it fails after the samples, pictures and group are in.
    ArchiveBuilder builder (tone);
    // The padding alone is 200000 characters, twice the limit of 100000 set below, so the preset
    // cannot be written whole. The other files must stay under the limit, or the import would fail
    // earlier than this test wants.
    builder.preset.setAttribute ("padding", juce::String::repeatedString ("x", 200000));
    builder.write (archive);
    const auto before = takeSnapshot (home());

    {
        // The limit lasts for the block and so covers the import alone. The archive was written
        // before it.
        const FileSizeLimit limit (100000);
        importPack (juce::URL (archive));
    }

    // Gives late messages time to arrive, so that a second popup would be seen by the exact
    // comparison that follows.
    pumpMessages (50);
    EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::importPackFailed }));
    EXPECT_EQ (popups().getNewestPopup()->message,
               QVPopupController::getMessageText (QVPopupType::importPackFailed, "Hostile"));
    EXPECT_EQ (library().getNumPacks(), 0);
    EXPECT_EQ (groups().getGroupNameSet().count ("GTone"), 0);
    EXPECT_EQ (compareSnapshots (before, takeSnapshot (home())).joinIntoString (", "), "");
    EXPECT_EQ (samples.getChildFile ("tone.wav").loadFileAsString(), "mine");
}

TEST_F (ImportTest, ATakenPackOrGroupNameIsRefusedAndTouchesNothing)
{
    struct Case
    {
        juce::String what;
        // Puts the library into the state that blocks the import. It runs before the snapshot, so
        // what it writes does not count as a change.
        std::function<void (ImportTest&)> arrange;
        QVPopupType popup;
        juce::String text;
    };

    // Returns a function that is called much later from the table, so the file name is captured by
    // value; a reference would be dangling by then.
    const auto userGroup = [] (const juce::String& fileName)
    {
        return [fileName] (ImportTest& t)
        {
            juce::XmlElement root (QVGroupManager::groupRootTag);
            root.setAttribute ("mine", 1);
            writeXml (t.groups().getGroupsFolder().getChildFile (fileName), root);
            t.groups().refreshGroupNames();
        };
    };

    const std::vector<Case> cases{
        { "pack of that name",
          [] (ImportTest& t)
          {
              t.writeIndex ({ { "Hostile", {} } });
              t.library().loadContent();
          },
          QVPopupType::packNameExists, "Hostile" },
        { "pack of that name in other letters",
          [] (ImportTest& t)
          {
              // Names are compared without regard to case, while the message still shows the name
              // as the archive spells it.
              t.writeIndex ({ { "hostile", {} } });
              t.library().loadContent();
          },
          QVPopupType::packNameExists, "Hostile" },
        { "renamed pack keeping the folders of that name",
          [] (ImportTest& t)
          {
              // No pack is called "Hostile" here, but a preset id lies under IHostile/ and a
              // sample folder of that name is in use. The import must look at the folders in use
              // and not just at the pack names, or the two packs would mix their files.
              t.writeIndex ({ { "Friendly", { "IHostile/Old" } } });
              t.library().loadContent();
              auto* p = t.library().createCachedPack (-1);
              p->name = "Friendly too";
              p->sfolder = "Hostile";
              t.library().releaseCachedPack (false, (short)t.library().getNumPacks());
          },
          QVPopupType::packNameExists, "Hostile" },
        { "user's group of that name", userGroup ("Tone.tlgrp"), QVPopupType::groupNameExists, "Tone" },
        { "user's group file in other letters", userGroup ("tone.tlgrp"), QVPopupType::groupNameExists,
          "Tone" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange (*this);
        // Jobs started by the arrangement must end first, or their files could appear between the
        // two snapshots.
        finishJobs();
        ArchiveBuilder (tone).write (archive);
        // The number of packs differs between the cases, so it is compared with its own earlier
        // value and not with zero.
        const auto numPacks = library().getNumPacks();
        const auto before = takeSnapshot (home());

        importPack (juce::URL (archive));

        EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ c.popup }));
        // The text for a group is "Tone", without the leading G of its id and in the archive's
        // spelling, even when the user's file is tone.tlgrp.
        EXPECT_EQ (popups().getNewestPopup()->message, QVPopupController::getMessageText (c.popup, c.text));
        EXPECT_EQ (compareSnapshots (before, takeSnapshot (home())).joinIntoString (", "), "");
        EXPECT_EQ (library().getNumPacks(), numPacks);
        closePopups();

        // The next case starts from an empty library.
        listener.events.clear();
        // The order matters: the listener is taken off while the library still exists, the old
        // instrument goes before its files are wiped, and the listener is then added to the
        // library of the new one.
        library().removeListener (&listener);
        processor.reset();
        wipeLibrary();
        processor = std::make_unique<QVProcessor>();
        library().addListener (&listener);
    }
}

TEST_F (ImportTest, StoppingAnImportRemovesWhatItMadeWithoutAMessage)
{
    ArchiveBuilder (tone).write (archive);
    const auto before = takeSnapshot (home());

    // Asked to stop at once: the folders and pictures are made before the first sample looks.
    {
        // The job runs on this thread and not in the pool, with its exit flag already set, so it
        // meets the request at the same point in each run. The block destroys the job before the
        // result is checked.
        QVLibraryManager::ImportPackJob job (library(), juce::URL (archive), {}, {});
        job.signalJobShouldExit();
        job.runJob();
    }

    ASSERT_TRUE (runMessageLoopUntil ([this] { return popups().getPopups().empty(); }));
    EXPECT_EQ (library().getNumPacks(), 0);
    EXPECT_EQ (compareSnapshots (before, takeSnapshot (home())).joinIntoString (", "), "");

    // The instrument goes away in the middle of the samples: the job stops, or its result finds nobody.
    ArchiveBuilder many (tone);
    // Adds 299 entries to the one the builder has, 300 in all, so that copying lasts long enough
    // to be interrupted. They share one name, so the files get numbered names.
    for (int i = 1; i < 300; ++i)
        many.sounds().createNewChildElement ("S")->addTextElement ("tone.wav");
    many.write (archive);
    const auto beforeMany = takeSnapshot (home());

    // This call returns while the job is still at work, which the test needs in order to interrupt
    // it.
    library().importPack (juce::URL (archive), {}, {});
    const auto samples = library().getImportedSamplesFolder().getChildFile ("Hostile");
    // Waiting for the first sample file makes sure the instrument is destroyed after copying has
    // begun and not before the job starts.
    EXPECT_TRUE (waitUntil ([&] { return samples.getNumberOfChildFiles (juce::File::findFiles) > 0; }));
    library().removeListener (&listener);
    processor.reset();
    // Messages that the job posted before it ended are delivered now, when the library they were
    // meant for no longer exists. They must neither crash nor bring files back.
    pumpMessages (100);

    EXPECT_EQ (compareSnapshots (beforeMany, takeSnapshot (home())).joinIntoString (", "), "");
    processor = std::make_unique<QVProcessor>();
    library().addListener (&listener);
}

TEST_F (ImportTest, DownloadsThatFailLeaveNothingBehind)
{
    const auto bytes = [&]
    {
        ArchiveBuilder (tone).write (archive);
        juce::MemoryBlock b;
        archive.loadFileAsData (b);
        return b;
    }();

    // Archives in the temporary folder are counted before and after, so files that were already
    // there do not disturb the test.
    const auto temporaryArchives = []
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .findChildFiles (juce::File::findFiles, false, "*.tlpack")
            .size();
    };

    const auto temporaryBefore = temporaryArchives();
    const auto before = takeSnapshot (home());

    LoopbackServer missing (bytes, 404);
    // Answers with success but states a length 1000 bytes beyond the real size, so the transfer
    // ends short of what was promised and has to count as failed.
    LoopbackServer cut (bytes, 200, (juce::int64)bytes.getSize() + 1000);

    for (const auto& url : { missing.getURL ("/Hostile.tlpack"), cut.getURL ("/Hostile.tlpack"),
                             juce::URL ("ftp://127.0.0.1/Hostile.tlpack") })
    {
        SCOPED_TRACE (url.toString (false));
        importPack (url);
        EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::importPackFailed }));
        closePopups();
    }

    // One request for each server shows that the address was really asked and that a failed
    // download is not repeated.
    EXPECT_EQ (missing.getNumRequests(), 1);
    EXPECT_EQ (cut.getNumRequests(), 1);
    EXPECT_EQ (library().getNumPacks(), 0);
    EXPECT_EQ (compareSnapshots (before, takeSnapshot (home())).joinIntoString (", "), "");
    EXPECT_EQ (temporaryArchives(), temporaryBefore);
}

TEST_F (ImportTest, ATruncatedArchiveInstallsNothing)
{
    ArchiveBuilder (tone).write (archive);
    juce::MemoryBlock whole;
    archive.loadFileAsData (whole);
    const auto before = takeSnapshot (home());
    const auto cut = home().getChildFile ("archives/cut.tlpack");

    // Cuts the archive at evenly spaced lengths from 0 up to just below the whole; 2300 bytes
    // would give 0, 100, 200 and so on to 2200. The minimum step of 1 keeps the loop moving for an
    // archive under 23 bytes, where the division gives 0.
    for (size_t length = 0; length < whole.getSize(); length += std::max<size_t> (1, whole.getSize() / 23))
    {
        SCOPED_TRACE (length);
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), length));
        // The cut archive lies under home() and changes in each round, so each round needs a
        // snapshot of its own. The one taken before the loop is used at the end, once the cut file
        // is deleted.
        const auto withCut = takeSnapshot (home());
        importPack (juce::URL (cut));

        EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::importPackFailed }));
        EXPECT_EQ (compareSnapshots (withCut, takeSnapshot (home())).joinIntoString (", "), "");
        closePopups();
    }

    EXPECT_EQ (library().getNumPacks(), 0);
    cut.deleteFile();
    EXPECT_EQ (compareSnapshots (before, takeSnapshot (home())).joinIntoString (", "), "");
}

//==============================================================================
namespace
{
rawzip::Entry storedEntry (const juce::String& name, const juce::MemoryBlock& bytes)
{
    return rawzip::stored (name.toStdString(), bytes);
}

// A stored entry of that many bytes whose data is a hole of a sparse file: nothing may read it.
rawzip::Entry holeEntry (const juce::String& name, juce::int64 numBytes)
{
    rawzip::Entry entry;
    entry.name = name.toStdString();
    entry.holeBytes = numBytes;
    return entry;
}

// The opening of a PNG file stating a picture of that size, with a valid header; no picture follows.
juce::MemoryBlock pngHeader (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    out.write ("\x89PNG\r\n\x1a\n", 8);
    // The chunk is built apart from the output because its checksum covers the type and the data
    // but not the length written in front of them.
    juce::MemoryOutputStream chunk;
    chunk.write ("IHDR", 4);
    chunk.writeIntBigEndian ((int)width);
    chunk.writeIntBigEndian ((int)height);
    const juce::uint8 rest[] = { 8, 6, 0, 0, 0 };
    chunk.write (rest, sizeof (rest));
    // The length counts the data without the type: 4 bytes of width, 4 of height and the 5 that
    // follow, 13 in all.
    out.writeIntBigEndian (13);
    out << chunk.getMemoryBlock();
    out.writeIntBigEndian (
        (int)crc32 (0, static_cast<const Bytef*> (chunk.getData()), (uInt)chunk.getDataSize()));
    return out.getMemoryBlock();
}

// Replaces one finished entry of the zip, where the earlier cases change the documents before they
// are packed. This allows false sizes, checksums and names that a builder of sound archives would
// not produce.
struct HostileCase
{
    juce::String what;
    juce::String entry;                                           // the entry made hostile
    std::function<rawzip::Entry (const juce::MemoryBlock&)> make; // what is written for it instead
    bool installs;
    std::vector<QVPopupType> said; // when it installs: what it says it left out
    std::function<void (ImportTest&)> check;
};
} // namespace

// Runs each case on the archive of the builder: an archive that is refused changes nothing on disk and
// says so; one that installs changes nothing outside the library and says what it left out.
void runHostileCases (ImportTest& t, const std::vector<HostileCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The callback is asked for each entry by name and swaps the one that matches; the others
        // are stored unchanged. An entry name in a case that matches nothing leaves the archive
        // sound, so it has to be spelled exactly as the builder spells it.
        ArchiveBuilder (t.tone).writeRaw (
            t.archive, [&] (const juce::String& name, const juce::MemoryBlock& bytes)
            { return name == c.entry ? c.make (bytes) : storedEntry (name, bytes); });
        const auto before = takeSnapshot (t.home());

        t.importPack (juce::URL (t.archive));
        const auto changes = compareSnapshots (before, takeSnapshot (t.home()));

        if (!c.installs)
        {
            EXPECT_EQ (t.popupTypes(), std::vector<QVPopupType> ({ QVPopupType::importPackFailed }));
            EXPECT_TRUE (changes.isEmpty()) << changes.joinIntoString (", ");
            EXPECT_EQ (t.library().getNumPacks(), 0);
        }
        else
        {
            EXPECT_EQ (t.popupTypes(), c.said);
            EXPECT_TRUE (t.changesOutsideTheLibrary (changes).isEmpty()) << changes.joinIntoString (", ");
            ASSERT_NE (t.findPack ("Hostile"), nullptr);

            // Unlike in the earlier table, the check may be empty here; the popups and the changes
            // on disk are then the whole test.
            if (c.check)
                c.check (t);

            t.library().removePack (0, true);
            // Removal finds a pack's groups through its presets. When the preset was left out,
            // GTone is not known to be the pack's and has to be removed by hand, or the next case
            // would be refused because the name is taken.
            t.groups().removeGroup ("GTone");
            t.finishJobs();
        }

        t.closePopups();
    }
}

// What an archive states is bounded before it is believed: a sample stated larger than the disk holds
// stops the import before anything is written; a bomb of a sample, a picture larger than any picture or
// one that would decode to gigabytes, and a preset larger than any preset are left out, and said.
TEST_F (ImportTest, WhatAnArchiveStatesIsBoundedBeforeAnythingIsWritten)
{
    const auto free = home().getBytesFreeOnVolume();
    // JUCE reports 0 when it cannot find out the free space, and the sizes below would then mean
    // nothing.
    ASSERT_GT (free, 0);

    const auto noSampleInstalled = [] (ImportTest& t)
    {
        EXPECT_TRUE (t.library()
                         .getImportedSamplesFolder()
                         .getChildFile ("Hostile")
                         .findChildFiles (juce::File::findFiles, true)
                         .isEmpty());
        EXPECT_EQ (t.installedPreset ("Lead")
                       ->getChildByName ("Layers")
                       ->getChildElement (0)
                       ->getChildByName ("Sounds")
                       ->getChildElement (0)
                       ->getStringAttribute ("f0"),
                   "");
    };

    const auto noIcon = [] (ImportTest& t)
    {
        EXPECT_EQ (t.findPack ("Hostile")->icon.file, "");
        EXPECT_EQ (t.findPack ("Hostile")->cover.file, "cover.png");
        // The one file is the cover, so nothing of the refused icon was left in the cache.
        EXPECT_EQ (t.library().getIndex().getImageCacheFolder().getNumberOfChildFiles (juce::File::findFiles),
                   1);
    };

    runHostileCases (
        *this,
        {
            { "a sample stated larger than the disk",
              "_samples/s0",
              [free] (const juce::MemoryBlock&)
              {
                  // At a ratio deflate can reach; its data is a hole nothing may read.
                  rawzip::Entry huge;
                  // The stated size is the free space plus 1 GiB, so a little space freed during
                  // the test does not make it fit. The compressed size is a 500th of it, a ratio
                  // deflate can reach, so the import cannot refuse the entry for an impossible
                  // ratio and has to compare it with the disk.
                  huge.name = "_samples/s0";
                  huge.method = 8;
                  huge.declaredSize = free + ((juce::int64)1 << 30);
                  huge.holeBytes = huge.declaredSize / 500;
                  return huge;
              },
              false,
              {},
              {} },
            { "a bomb for a sample",
              "_samples/s0",
              [] (const juce::MemoryBlock&) { return rawzip::zeroBomb ("_samples/s0", 64 << 20); },
              true,
              { QVPopupType::missingSamples, QVPopupType::loadGroupFailed },
              noSampleInstalled },
            { "an icon stating 32768 x 32768 pixels",
              "icon.png",
              [] (const juce::MemoryBlock&) { return storedEntry ("icon.png", pngHeader (32768, 32768)); },
              true,
              { QVPopupType::imageLoadFailed },
              noIcon },
            { "an icon larger than any picture",
              "icon.png",
              [] (const juce::MemoryBlock&)
              { return holeEntry ("icon.png", QVPackArchive::maxPictureBytes + 1); },
              true,
              { QVPopupType::imageLoadFailed },
              noIcon },
            { "a preset larger than any preset",
              QVPackArchive::getPresetEntryName (0),
              [] (const juce::MemoryBlock&) {
                  // One byte above the limit is the smallest size that must be left out. The icon
                  // case above uses the picture limit in the same way.
                  return holeEntry (QVPackArchive::getPresetEntryName (0),
                                    QVPackArchive::maxDocumentBytes + 1);
              },
              true,
              { QVPopupType::loadPresetFailed },
              [] (ImportTest& t) { EXPECT_TRUE (t.findPack ("Hostile")->presets.empty()); } },
        });
}

// Every document is checked against its checksum, as samples were: a damaged "pack.qvx" installs
// nothing, a damaged preset is left out.
TEST_F (ImportTest, DocumentsThatFailTheirChecksumAreNotInstalled)
{
    // The inner function is called after this one has returned, so it holds its own copy of the
    // name.
    const auto damaged = [] (const juce::String& name)
    {
        return [name] (const juce::MemoryBlock& bytes)
        {
            auto entry = storedEntry (name, bytes);
            // Flipping one bit of the stored checksum guarantees a mismatch while the document
            // itself stays whole and would parse, so only a comparison of checksums can turn it
            // down.
            entry.crc ^= 1;
            return entry;
        };
    };

    runHostileCases (*this,
                     {
                         { "index", "pack.qvx", damaged ("pack.qvx"), false, {}, {} },
                         { "preset",
                           QVPackArchive::getPresetEntryName (0),
                           damaged (QVPackArchive::getPresetEntryName (0)),
                           true,
                           { QVPopupType::loadPresetFailed },
                           [] (ImportTest& t)
                           {
                               EXPECT_TRUE (t.findPack ("Hostile")->presets.empty());
                               // The name Lead has to come from the pack's index, because the
                               // damaged preset cannot be relied on for it.
                               EXPECT_EQ (t.popups().getNewestPopup()->message,
                                          "Failed to load preset with name:\r\n\r\nLead");
                           } },
                     });
}

// A name with a control character names nothing: "pack.qvx" followed by a zero byte and more was taken
// for "pack.qvx".
TEST_F (ImportTest, EntryNamesWithControlCharactersNameNothing)
{
    // The name is a std::string because it may contain a zero byte. The callers give the length
    // for the same reason: "pack.qvx", the zero and "evil" are 8 + 1 + 4 = 13 characters, and
    // without the length the string would end at the zero.
    const auto renamed = [] (std::string name)
    { return [name] (const juce::MemoryBlock& bytes) { return rawzip::stored (name, bytes); }; };

    runHostileCases (*this,
                     {
                         { "index", "pack.qvx", renamed (std::string ("pack.qvx\0evil", 13)), false, {}, {} },
                         { "sample",
                           "_samples/s0",
                           renamed (std::string ("_samples/s0\0", 12)),
                           true,
                           { QVPopupType::missingSamples, QVPopupType::loadGroupFailed },
                           {} },
                         { "preset",
                           QVPackArchive::getPresetEntryName (0),
                           renamed ("_presets/p0.tlset\n"),
                           true,
                           { QVPopupType::loadPresetFailed },
                           {} },
                     });
}

// What is sound installs, and what the archive names but does not hold, or names so that it cannot be
// installed, is said: samples in the details of message 19, presets in message 7, groups in message 11.
TEST_F (ImportTest, APartialInstallSaysWhatItLeftOut)
{
    ArchiveBuilder builder (tone);
    // This becomes sample 1 and the next one sample 2. Sample 0, which the preset and the group
    // play, is untouched, so Lead and GTone install and no message about groups appears.
    builder.sounds().createNewChildElement ("S")->addTextElement ("gone.wav");
    builder.sounds().createNewChildElement ("S")->addTextElement (
        juce::String ("bad") + juce::String::charToString (1) + "name.wav");
    auto* presets = builder.index.getChildByName ("Presets");
    // These become presets 1 and 2, one with a name and one without, to show how each is reported.
    presets->createNewChildElement ("P")->setAttribute ("name", "Missing");
    presets->createNewChildElement ("P")->setAttribute ("name", "");

    // Sample 1 and presets 1 and 2 have no entries.
    auto entries = builder.entries();
    // Drops the data of sample 1 alone. Sample 2 keeps its entry and is left out for the control
    // character in its name.
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [] (const auto& e)
                                   { return e.first == QVPackArchive::getSampleEntryName (1); }),
                   entries.end());
    writeArchive (archive, entries);

    importPack (juce::URL (archive));

    ASSERT_NE (findPack ("Hostile"), nullptr);
    EXPECT_EQ (findPack ("Hostile")->presets, QVLibraryManager::IdSet ({ "IHostile/Lead" }));
    EXPECT_TRUE (groups().getGroupNameSet().count ("GTone") > 0);
    ASSERT_EQ (popupTypes(),
               std::vector<QVPopupType> ({ QVPopupType::missingSamples, QVPopupType::loadPresetFailed }));
    // The control character is shown as a question mark, so the name can be printed in the
    // message.
    EXPECT_EQ (popups().getPopups()[0]->details, "gone.wav\r\nbad?name.wav");
    // A preset without a name is listed by the name its entry would have, so the user still sees
    // that something is missing.
    EXPECT_EQ (popups().getPopups()[1]->message,
               "Failed to load preset with name:\r\n\r\nMissing\r\n" + QVPackArchive::getPresetEntryName (2));
}

//==============================================================================
// Under one HOME a pack is made and exported; a second test process, with an empty HOME of its own,
// installs it and plays it.
TEST_F (PackTest, APackExportedUnderOneHomeInstallsAndPlaysUnderAnEmptyOne)
{
    makeNightKit();
    const auto out = makeTempDir();
    const auto plain = out.getChildFile ("Night Kit.tlpack");
    const auto flac = out.getChildFile ("Night Kit (FLAC).tlpack");
    ASSERT_TRUE (exportPack (plain, false));
    ASSERT_TRUE (exportPack (flac, true));

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // The plain archive is installed from a file and the FLAC one from a URL, so two runs cover
    // both formats and both ways in.
    for (const auto& [archive, source] : { std::pair (plain, "file"), std::pair (flac, "url") })
    {
        SCOPED_TRACE (source);
        const auto log = out.getChildFile (juce::String ("child-") + source + ".log");
        // Starts this same program with a filter for the one test meant for the child. Its name
        // begins with DISABLED_, so GoogleTest skips it unless the extra flag is given. The
        // archive and the way to fetch it travel in environment variables.
        ChildProcess child ({ program.getFullPathName().toStdString(), "--gtest_also_run_disabled_tests",
                              "--gtest_filter=PackImportChild.DISABLED_InstallsAndPlaysInAnEmptyHome" },
                            { "TESSELLON_PACK_ARCHIVE=" + archive.getFullPathName().toStdString(),
                              std::string ("TESSELLON_PACK_SOURCE=") + source },
                            log.getFullPathName().toStdString());
        ASSERT_TRUE (child.started());
        // Waits up to 240000 ms, four minutes. An empty status means the child did not end in that
        // time.
        const auto status = child.waitForExit (240000);
        ASSERT_TRUE (status.has_value());
        EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0) << log.loadFileAsString();
        // GoogleTest also exits with 0 when a filter matches no test, so the log has to say that
        // one test really passed. Renaming the child test without changing the filter is caught
        // here.
        EXPECT_TRUE (log.loadFileAsString().contains ("[  PASSED  ] 1 test")) << log.loadFileAsString();
    }
}

namespace
{
// Run by the test above, in a process of its own.
struct PackImportChild : PackTest
{
};
} // namespace

// Depends on the two environment variables set by the parent, so the DISABLED_ prefix keeps it out
// of ordinary runs.
TEST_F (PackImportChild, DISABLED_InstallsAndPlaysInAnEmptyHome)
{
    const auto* archivePath = std::getenv ("TESSELLON_PACK_ARCHIVE");
    const auto* source = std::getenv ("TESSELLON_PACK_SOURCE");
    ASSERT_NE (archivePath, nullptr);
    ASSERT_NE (source, nullptr);
    const juce::File archive (archivePath);
    const auto asFlac = juce::String (source) == "url";

    // Nothing of the first HOME is here.
    ASSERT_FALSE (archive.isAChildOf (home()));
    EXPECT_EQ (library().getNumPacks(), 0);
    EXPECT_FALSE (groups().getGroupsFolder().getChildFile ("Pad.tlgrp").exists());

    // Declared outside the branch so that the server outlives it, and left empty when the archive
    // is read from a file.
    std::unique_ptr<LoopbackServer> server;

    if (asFlac)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (archive.loadFileAsData (bytes));
        server = std::make_unique<LoopbackServer> (bytes);
        importPack (server->getURL ("/Night%20Kit.tlpack"));
        EXPECT_EQ (server->getNumRequests(), 1);
    }
    else
    {
        importPack (juce::URL (archive));
    }

    // The message after the assertion is evaluated only if it fails, which is when there is a
    // newest popup to ask.
    ASSERT_TRUE (popups().getPopups().empty()) << popups().getNewestPopup()->message;
    ASSERT_EQ (library().getNumPacks(), 1);
    const auto* pack = library().getPack (0);
    EXPECT_EQ (pack->name, "Night Kit");
    EXPECT_EQ (pack->author, "Someone");
    EXPECT_EQ (pack->presets, QVLibraryManager::IdSet ({ "INight Kit/Kick Bass", "INight Kit/Pad Keys" }));
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 0);
    EXPECT_EQ (library().getBrowsing().getBrowserFolder(), QVLibraryManager::Sounds);

    // The index and the group file are written; the group plays the installed sample.
    const auto index = juce::parseXML (library().getIndex().getLibraryFile());
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getChildByName ("Packs")->getChildElement (0)->getStringAttribute ("name"),
               "Night Kit");
    const auto group = juce::parseXML (groups().getGroupsFolder().getChildFile ("Pad.tlgrp"));
    ASSERT_NE (group, nullptr);
    // The format decides the extension of the installed sample: "pad.wav" from the plain archive
    // and "pad.flac" from the other. The group file must name the one that was installed.
    const auto extension = asFlac ? juce::String (".flac") : juce::String (".wav");
    EXPECT_EQ (group->getChildElement (0)->getStringAttribute ("f0"),
               "Imported Samples/Night Kit/pad" + extension);
    EXPECT_TRUE (groups().getGroupNameSet().count ("GPad") > 0);
    EXPECT_TRUE (library().getIndex().getImageCacheFolder().getChildFile ("img.png").existsAsFile());
    EXPECT_TRUE (library().getIndex().getImageCacheFolder().getChildFile ("img(2).png").existsAsFile());

    // Each preset plays a note.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    for (const auto* presetId : { "INight Kit/Kick Bass", "INight Kit/Pad Keys" })
    {
        SCOPED_TRACE (presetId);
        library().loadPreset (presetId);
        ASSERT_EQ (library().getBrowsing().getLoadedPreset(), presetId);
        // Loading may need the message loop to finish, so it gets some time before the first note.
        pumpMessages (50);

        float peak = 0.0f;

        // Allows at most 40 blocks of 512 frames, 20480 in all or about 0.43 seconds at 48000 Hz,
        // and stops as soon as the running peak reaches 0.05. The note starts in the first block
        // only and is held through the rest.
        for (int block = 0; block < 40 && peak < 0.05f; ++block)
        {
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);

            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
            buffer.clear();
            processor->processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 512));
            // Audio and messages share this thread, so work that waits for the message loop can
            // proceed only between blocks.
            pumpMessages (5);
        }

        EXPECT_GT (peak, 0.05f);

        // Releases the key, so the next preset is not judged with this note still held.
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
        processor->processBlock (buffer, off);
    }
}

// The size a picture states is read from its first bytes, as the decoder would take it, before anything
// decodes it.
TEST (PackPictures, SizesAreReadFromTheOpeningBytes)
{
    // Encodes a picture with JUCE's own writer, so the expected size comes from a real file and
    // not from bytes written by hand.
    const auto encode = [] (juce::ImageFileFormat& format, int width, int height)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (format.writeImageToStream (makePicture (width, height, juce::Colours::green), out));
        return out.getMemoryBlock();
    };

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;

    // A GIF whose first picture is larger than its screen: the decoder makes an image of the picture's size.
    const juce::uint8 gifBytes[] = { 'G', 'I', 'F', '8',  '9',  'a',  10,   0,    10, 0, 0,
                                     0,   0,   '!', 0xf9, 4,    0,    0,    0,    0,  0, ',',
                                     0,   0,   0,   0,    0x40, 0x1f, 0x20, 0x4e, 0 };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // Width and height in that order, or empty when no size can be read. The sizes are not
        // square where the format is a real one, so swapped values would be noticed.
        std::optional<std::pair<int, int>> size;
    };

    // The GIF must report its picture, 8000 by 20000, and not its smaller screen. The oversized
    // PNG has a header and no picture data, so its size can be known only from the opening bytes.
    // The cut PNG ends after 12 bytes, the 8 of the signature and the 4 of the chunk length,
    // before any size is stated.
    const std::vector<Case> cases{
        { "PNG", encode (png, 30, 20), std::make_pair (30, 20) },
        { "JPEG", encode (jpeg, 33, 17), std::make_pair (33, 17) },
        { "GIF", juce::MemoryBlock (gifBytes, sizeof (gifBytes)), std::make_pair (8000, 20000) },
        { "PNG stating 32768 x 32768", pngHeader (32768, 32768), std::make_pair (32768, 32768) },
        { "text", textBytes ("not a picture at all"), std::nullopt },
        { "cut PNG", juce::MemoryBlock (pngHeader (5, 5).getData(), 12), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The stream reads the bytes in place without copying them, so the case has to outlive it.
        juce::MemoryInputStream in (c.bytes, false);
        EXPECT_EQ (QVPackArchive::readPictureSize (in), c.size);
    }
}
