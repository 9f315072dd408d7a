#include <sys/stat.h>

#include "PackTestFixture.h"
#include "core/QVUndoHistory.h"
#include "sampler/QVSoundResource.h"
#include "support/FileSizeLimit.h"

using namespace tessellon::test;

namespace
{
// An imported pack "Night Kit" as an import leaves it, with its samples in "Imported Samples/Night Kit":
// kick.wav, pad.wav and Drums/hat.wav.
//   INight Kit/Kick  layer 0: kick; a sound of three round-robin samples (hat, pad, kick); the user's own
//                    snare outside the library; tom.wav of another folder of the library.
//   INight Kit/Pad   layer 0: kick; layer 1: the group "GPad" (pad).
//   INight Kit/Pads  layer 1: the group "GPad" as well.
//   UMine            a user preset added to the pack, layer 0: hat.
// Nothing outside the pack plays its samples, and the instrument has none of them loaded.
struct ArchivedSamples : PackTest
{
    juce::File packFolder() { return library().getImportedSamplesFolder().getChildFile ("Night Kit"); }
    juce::File archive() { return packFolder().getChildFile ("samples.tlsample"); }
    juce::File importedPreset (const juce::String& name)
    {
        return library().getIndex().getImportedPresetsFolder().getChildFile ("Night Kit/" + name + ".tlset");
    }
    juce::File groupFile (const juce::String& name)
    {
        return groups().getGroupsFolder().getChildFile (name + QVGroupManager::groupExtension);
    }

    void makePackSamples()
    {
        kick = writeWav (packFolder().getChildFile ("kick.wav"), 220.0, 16);
        pad = writeWav (packFolder().getChildFile ("pad.wav"), 330.0, 24);
        hat = writeWav (packFolder().getChildFile ("Drums/hat.wav"), 550.0, 16, 4800);
    }

    void makeNightKit()
    {
        makePackSamples();
        snare = writeWav (home().getChildFile ("Own/snare.wav"), 440.0, 24);
        tom = writeWav (libraryRoot().getChildFile ("Kit/tom.wav"), 110.0, 16);

        clearLayers();
        addSound (0, { kick });
        addSound (0, { hat, pad, kick });
        addSound (0, { snare });
        addSound (0, { tom });
        writePreset (importedPreset ("Kick"));

        clearLayers();
        addSound (1, { pad });
        ASSERT_TRUE (groups().saveGroupWithName ("GPad", 1));
        addSound (0, { kick });
        writePreset (importedPreset ("Pad"));

        clearLayers();
        groups().loadGroupWithName ("GPad", 1, false);
        writePreset (importedPreset ("Pads"));

        clearLayers();
        addSound (0, { hat });
        saveUserPreset ("Mine");
        clearLayers();

        writeIndex ({ { "Night Kit", { "INight Kit/Kick", "INight Kit/Pad", "INight Kit/Pads", "UMine" } } });
        library().loadContent();
        ASSERT_EQ (library().getNumPacks(), 1);
        ASSERT_EQ (library().getPack (0)->presets.size(), 4u);
    }

    // Every sample reference of the document ("f" attributes at any depth), in document order.
    static juce::StringArray references (const juce::File& file)
    {
        juce::StringArray found;
        const auto root = juce::parseXML (file);

        std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element)
        {
            for (int a = 0; a < element.getNumAttributes(); ++a)
                if (element.getAttributeName (a).startsWithChar ('f'))
                    found.add (element.getAttributeValue (a));

            for (const auto* child : element.getChildIterator())
                collect (*child);
        };

        if (root != nullptr)
            collect (*root);

        return found;
    }

    void setArchived (bool archived)
    {
        library().setPackUsingArchivedSamples (0, archived);
        finishJobs();
    }

    // How many of the played locations lie in the pack's folder, and how many in its archive.
    int packLocations() { return countLocations ("/Night Kit/"); }
    int archivedLocations() { return countLocations ("/Night Kit/samples.tlsample/"); }

    int countLocations (const juce::String& part)
    {
        int count = 0;

        for (const auto& location : playedLocations())
            count += location.contains (part) ? 1 : 0;

        return count;
    }

    // The files of the pack folder, relative to it.
    juce::StringArray packFiles()
    {
        juce::StringArray names;

        for (const auto& entry :
             juce::RangedDirectoryIterator (packFolder(), true, "*", juce::File::findFiles))
            names.add (entry.getFile().getRelativePathFrom (packFolder()));

        names.sort (false);
        return names;
    }

    // Everything the job may touch: the library's samples, the presets and the groups.
    Snapshot snapshotOfContent()
    {
        auto snapshot = takeSnapshot (libraryRoot());

        for (const auto& [path, state] : takeSnapshot (QVLibraryManager::getPresetsFolder()))
            if (!path.endsWith ("library.qvx"))
                snapshot["Presets/" + path] = state;

        for (const auto& [path, state] : takeSnapshot (groups().getGroupsFolder()))
            snapshot["Groups/" + path] = state;

        return snapshot;
    }

    // The size of the archive of the pack's files: the same names and sizes make the same archive.
    juce::int64 archiveSize()
    {
        kiln::ZipWriter writer;

        for (const auto& entry :
             juce::RangedDirectoryIterator (packFolder(), true, "*", juce::File::findFiles))
            writer.addFile (entry.getFile(), 0, entry.getFile().getFileName());

        juce::MemoryOutputStream out;
        EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
        return (juce::int64)out.getDataSize();
    }

    // An index of packs, each a name and, when given, its sample folder.
    void writePacks (const std::vector<std::pair<juce::String, std::optional<juce::String>>>& packList)
    {
        juce::XmlElement root (QVLibraryManager::libraryRootTag);
        auto* packs = root.createNewChildElement ("Packs");

        for (const auto& [name, folder] : packList)
        {
            auto* pack = packs->createNewChildElement ("Pack");
            pack->setAttribute ("name", name);

            if (folder.has_value())
                pack->setAttribute ("sfolder", *folder);
        }

        writeXml (library().getIndex().getLibraryFile(), root);
        library().loadContent();
    }

    juce::StringArray entryNames()
    {
        kiln::ZipFile zip (archive());
        juce::StringArray names;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add (zip.getEntryName (i));

        names.sort (false);
        return names;
    }

    // Whether every sample the loaded instrument plays, and so the next state a host saves names, is there.
    bool playedSamplesExist()
    {
        const auto locations = playedLocations();

        return !locations.isEmpty() &&
               std::all_of (locations.begin(), locations.end(),
                            [] (const juce::String& location)
                            {
                                const juce::File file (location);
                                return location.contains (QVLibraryManager::sampleArchiveName)
                                           ? file.getParentDirectory().existsAsFile()
                                           : file.existsAsFile();
                            });
    }

    juce::File hat, tom;
};

const juce::String packPath = "Imported Samples/Night Kit/";
const juce::String archivePath = packPath + "samples.tlsample/";
} // namespace

TEST_F (ArchivedSamples, CompactingAndExpandingKeepEveryPresetPlayingTheSameSamples)
{
    makeNightKit();

    const juce::StringArray presets{ "INight Kit/Kick", "INight Kit/Pad", "UMine" };
    std::vector<std::vector<float>> before;

    for (const auto& id : presets)
    {
        before.push_back (render (id));
        EXPECT_GT (peak (before.back()), 0.05f) << id;
    }

    // Nothing loaded names the samples while they move.
    restart();
    const auto snareReference = snare.getFullPathName();

    struct Expected
    {
        juce::File document;
        juce::StringArray loose, archived;
    };

    // The sub-folder's hat comes out beside the others: entries have no folders.
    const std::vector<Expected> expected{
        { importedPreset ("Kick"),
          { packPath + "kick.wav", packPath + "Drums/hat.wav", packPath + "pad.wav", packPath + "kick.wav",
            snareReference, "Kit/tom.wav" },
          { archivePath + "kick.wav", archivePath + "hat.wav", archivePath + "pad.wav",
            archivePath + "kick.wav", snareReference, "Kit/tom.wav" } },
        { importedPreset ("Pad"), { packPath + "kick.wav" }, { archivePath + "kick.wav" } },
        { userPreset ("Mine"), { packPath + "Drums/hat.wav" }, { archivePath + "hat.wav" } },
        { groupFile ("Pad"), { packPath + "pad.wav" }, { archivePath + "pad.wav" } },
    };

    for (const auto& e : expected)
        ASSERT_EQ (references (e.document), e.loose) << e.document.getFullPathName();

    const std::map<juce::String, juce::int64> sizes{ { "kick.wav", kick.getSize() },
                                                     { "pad.wav", pad.getSize() },
                                                     { "hat.wav", hat.getSize() } };

    ASSERT_FALSE (library().isPackUsingArchivedSamples (0));
    setArchived (true);

    SCOPED_TRACE ("compacted");
    EXPECT_TRUE (popups().getPopups().empty());
    EXPECT_TRUE (library().isPackUsingArchivedSamples (0));
    EXPECT_EQ (packFiles(), juce::StringArray ("samples.tlsample"));
    EXPECT_FALSE (packFolder().getChildFile ("Drums").exists());

    {
        // Stored whole, so the sampler streams each entry in place.
        kiln::ZipFile zip (archive());
        ASSERT_EQ (zip.getNumEntries(), 3);

        for (const auto& [name, bytes] : sizes)
        {
            const auto index = zip.getIndexOfFileName (name, true);
            ASSERT_GE (index, 0) << name;
            EXPECT_EQ (zip.getStoredEntryData (index).second, bytes) << name;
        }
    }

    for (const auto& e : expected)
        EXPECT_EQ (references (e.document), e.archived) << e.document.getFullPathName();

    for (size_t i = 0; i < (size_t)presets.size(); ++i)
    {
        EXPECT_EQ (render (presets[(int)i]), before[i]) << presets[(int)i];
        EXPECT_GT (archivedLocations(), 0) << presets[(int)i];
        EXPECT_EQ (packLocations(), archivedLocations()) << presets[(int)i];
    }

    restart();
    setArchived (false);

    SCOPED_TRACE ("expanded");
    EXPECT_TRUE (popups().getPopups().empty());
    EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
    EXPECT_EQ (packFiles(), juce::StringArray ({ "hat.wav", "kick.wav", "pad.wav" }));

    for (auto e : expected)
    {
        for (auto& reference : e.loose)
            reference = reference.replace ("Drums/", "");

        EXPECT_EQ (references (e.document), e.loose) << e.document.getFullPathName();
    }

    for (size_t i = 0; i < (size_t)presets.size(); ++i)
    {
        EXPECT_EQ (render (presets[(int)i]), before[i]) << presets[(int)i];
        EXPECT_EQ (archivedLocations(), 0) << presets[(int)i];
    }
}

TEST_F (ArchivedSamples, ACompactionThatCannotCompleteKeepsTheOriginals)
{
    makeNightKit();

    const auto size = archiveSize();
    const auto drums = packFolder().getChildFile ("Drums");

    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void>()> fault; // what it returns holds the fault until it goes
    };

    const std::vector<Case> cases{
        { "a pipe named like a sample",
          [&]
          {
              const auto made = makeNonRegularFiles (drums, ".wav");
              made.zeroes.deleteFile();
              made.folder.deleteFile();
              return std::shared_ptr<void> (nullptr, [made] (void*) { made.pipe.deleteFile(); });
          } },
        { "a link to a device named like a sample",
          [&]
          {
              const auto made = makeNonRegularFiles (drums, ".wav");
              made.pipe.deleteFile();
              made.folder.deleteFile();
              return std::shared_ptr<void> (nullptr, [made] (void*) { made.zeroes.deleteFile(); });
          } },
        { "a disk that fills half way", [&] { return std::make_shared<FileSizeLimit> ((rlim_t)size / 2); } },
        // Within the writer's last buffer: only the closing flush and reading the archive back tell.
        { "a disk that fills in the archive's last bytes",
          [&] { return std::make_shared<FileSizeLimit> ((rlim_t)size - 8); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        {
            const auto fault = c.fault();
            const auto before = snapshotOfContent();
            setArchived (true);
            EXPECT_EQ (compareSnapshots (before, snapshotOfContent()).joinIntoString (" "), "");
        }

        EXPECT_FALSE (archive().exists());
        EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
        EXPECT_TRUE (popups().getPopups().empty());
    }

    // Nothing was left in the way.
    setArchived (true);
    EXPECT_TRUE (library().isPackUsingArchivedSamples (0));
    EXPECT_EQ (archive().getSize(), size);
}

TEST_F (ArchivedSamples, OnlyASampleFolderOfThePacksOwnIsCompacted)
{
    makePackSamples();
    const auto imported = library().getImportedSamplesFolder();
    const auto other = writeWav (imported.getChildFile ("Other/kick.wav"), 440.0, 16);
    const auto empty = imported.getChildFile ("Empty");
    ASSERT_TRUE (empty.createDirectory());
    ASSERT_TRUE (packFolder().createSymbolicLink (imported.getChildFile ("Linked"), true));

    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, std::optional<juce::String>>> packs; // pack 0 is compacted
        std::function<void()> setUp;
    };

    const std::vector<Case> cases{
        { "a pack made in the editor: no folder of its own", { { "Edited", juce::String() } }, {} },
        { "a folder name that climbs out", { { "Climber", juce::String ("..") } }, {} },
        { "a folder name with a separator", { { "Deep", juce::String ("Night Kit/Drums") } }, {} },
        { "a folder another pack uses", { { "Night Kit", {} }, { "Twin", juce::String ("night kit") } }, {} },
        { "a folder that is a link", { { "Linked", {} } }, {} },
        { "a folder without files", { { "Empty", {} } }, {} },
        // The sampler finds entries ignoring letter case: both would be one entry.
        { "two different samples of one name",
          { { "Night Kit", {} } },
          [this] { writeWav (packFolder().getChildFile ("Drums/KICK.wav"), 880.0, 16); } },
        { "a name that would become a folder in the archive",
          { { "Night Kit", {} } },
          [this] { writeWav (packFolder().getChildFile ("Drums/a\\b.wav"), 880.0, 16); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writePacks (c.packs);

        if (c.setUp)
            c.setUp();

        const auto before = takeSnapshot (getTestHome());
        setArchived (true);
        EXPECT_EQ (compareSnapshots (before, takeSnapshot (getTestHome())).joinIntoString (" "), "");
        EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
        EXPECT_TRUE (popups().getPopups().empty());

        packFolder().getChildFile ("Drums/KICK.wav").deleteFile();
        packFolder().getChildFile ("Drums/a\\b.wav").deleteFile();
    }

    // The same sample in two folders is one entry.
    writePacks ({ { "Night Kit", {} } });
    ASSERT_TRUE (kick.copyFileTo (packFolder().getChildFile ("Drums/Kick.wav")));
    setArchived (true);
    EXPECT_TRUE (library().isPackUsingArchivedSamples (0));
    EXPECT_EQ (entryNames(), juce::StringArray ({ "hat.wav", "kick.wav", "pad.wav" }));
    EXPECT_TRUE (other.existsAsFile());
}

TEST_F (ArchivedSamples, LooseFilesBesideTheArchiveJoinItWhenTheyCanBeToldApart)
{
    makeNightKit();
    setArchived (true);
    ASSERT_TRUE (library().isPackUsingArchivedSamples (0));

    // What a job that kept its originals leaves: loose copies of entries, here with a new sample.
    kiln::ZipFile (archive()).uncompressEntryTo (
        kiln::ZipFile (archive()).getIndexOfFileName ("kick.wav", true),
        packFolder().getChildFile ("kick.wav"));
    writeWav (packFolder().getChildFile ("extra.wav"), 660.0, 16);
    EXPECT_FALSE (library().isPackUsingArchivedSamples (0));

    // A loose file that differs from the entry of its name is refused.
    writeWav (packFolder().getChildFile ("Drums/PAD.WAV"), 990.0, 16);
    const auto before = snapshotOfContent();
    setArchived (true);
    EXPECT_EQ (compareSnapshots (before, snapshotOfContent()).joinIntoString (" "), "");

    packFolder().getChildFile ("Drums").deleteRecursively();
    setArchived (true);
    EXPECT_TRUE (library().isPackUsingArchivedSamples (0));
    EXPECT_EQ (entryNames(), juce::StringArray ({ "extra.wav", "hat.wav", "kick.wav", "pad.wav" }));
    EXPECT_EQ (references (importedPreset ("Pad")), juce::StringArray (archivePath + "kick.wav"));
}

TEST_F (ArchivedSamples, AnExpansionThatCannotCompleteRemovesOnlyWhatItMade)
{
    makeNightKit();
    setArchived (true);
    ASSERT_TRUE (library().isPackUsingArchivedSamples (0));

    kiln::ZipFile zip (archive());
    ASSERT_EQ (zip.getNumEntries(), 3);
    const auto lastEntry = zip.getEntryName (2);
    const auto largest = std::max ({ kick.getSize(), pad.getSize(), hat.getSize() });

    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void>()> fault;
    };

    const std::vector<Case> cases{
        // A folder holding a file of its own: the pack still counts as archived.
        { "a folder of an entry's name",
          [&]
          {
              const auto folder = packFolder().getChildFile (lastEntry);
              EXPECT_TRUE (folder.createDirectory());
              EXPECT_TRUE (folder.getChildFile ("keep.txt").replaceWithText ("mine"));
              return std::shared_ptr<void> (nullptr, [folder] (void*) { folder.deleteRecursively(); });
          } },
        { "a disk that fills on the largest sample",
          [&] { return std::make_shared<FileSizeLimit> ((rlim_t)largest - 100); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fault = c.fault();
        ASSERT_TRUE (library().isPackUsingArchivedSamples (0));

        const auto before = snapshotOfContent();
        setArchived (false);
        EXPECT_EQ (compareSnapshots (before, snapshotOfContent()).joinIntoString (" "), "");
        EXPECT_TRUE (popups().getPopups().empty());
    }

    setArchived (false);
    EXPECT_EQ (packFiles(), juce::StringArray ({ "hat.wav", "kick.wav", "pad.wav" }));
}

TEST_F (ArchivedSamples, OneJobAtATimeForAFolderAndNoLibraryMoveMeanwhile)
{
    makeNightKit();

    const auto queued = []
    {
        int count = 0;

        for (const auto& name : kiln::ThreadPool::getShared()->getNamesOfAllJobs (false))
            count += name == QVLibraryManager::archiveJobName ? 1 : 0;

        return count;
    };

    {
        PoolBlocker blocker;

        // The folder still looks expanded while the first job waits: the second request is not queued.
        library().setPackUsingArchivedSamples (0, true);
        library().setPackUsingArchivedSamples (0, true);
        EXPECT_EQ (queued(), 1);

        // A move would list the files while they change.
        library().setLibraryPath (kiln::File (makeTempDir()));
        EXPECT_TRUE (popups().getPopups().empty());
    }

    finishJobs();
    EXPECT_TRUE (library().isPackUsingArchivedSamples (0));

    // Once the job has gone, both are possible again.
    library().setLibraryPath (kiln::File (makeTempDir()));
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::transferLibrary);
    popups().pressButton (*popups().getNewestPopup(), QVPopupController::resultNo);

    setArchived (false);
    EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
}

// Presets and groups outside the pack are not rewritten, nor is the instrument's loaded state: what they
// name stays, a loose file by not being compacted, the archive by outliving the expansion. The pack's
// other samples move all the same.
TEST_F (ArchivedSamples, WhatOutsideThePackPlaysStaysWhereItNamesIt)
{
    struct Case
    {
        const char* what;
        bool expand; // compacted first, with nothing outside, then expanded
        std::function<void()> arrange;
        juce::StringArray after; // the pack folder's files afterwards
        std::function<bool()> stillPlays;
    };

    const auto userPresetPlaying = [this] (const juce::File& sample)
    {
        clearLayers();
        addSound (0, { sample });
        saveUserPreset ("Outside");
        clearLayers();
        library().loadContent();
    };

    const auto outsidePresetPlays = [this] { return peak (render ("UOutside")) > 0.05f; };
    const juce::StringArray archiveWithKick{ "kick.wav", "samples.tlsample" };
    const juce::StringArray archiveWithHat{ "Drums/hat.wav", "samples.tlsample" };
    const juce::StringArray expandedWithArchive{ "hat.wav", "kick.wav", "pad.wav", "samples.tlsample" };

    const std::vector<Case> cases{
        { "a user preset outside the pack", false, [&] { userPresetPlaying (kick); }, archiveWithKick,
          outsidePresetPlays },
        { "a preset of another pack", false,
          [this]
          {
              clearLayers();
              addSound (0, { kick });
              writePreset (*library().getIndex().getPresetFile ("IOther/Kit"));
              clearLayers();
              writeIndex (
                  { { "Night Kit", { "INight Kit/Kick", "INight Kit/Pad", "INight Kit/Pads", "UMine" } },
                    { "Other", { "IOther/Kit" } } });
              library().loadContent();
          },
          archiveWithKick, [this] { return peak (render ("IOther/Kit")) > 0.05f; } },
        { "a group no preset of the pack plays", false,
          [this]
          {
              clearLayers();
              addSound (0, { kick });
              ASSERT_TRUE (groups().saveGroupWithName ("GSpare", 0));
              clearLayers();
          },
          archiveWithKick,
          [this]
          {
              restart();
              return groups().loadGroupWithName ("GSpare", 0, false) && playedSamplesExist();
          } },
        { "the loaded preset", false, [this] { library().loadPreset ("UMine"); }, archiveWithHat,
          [this] { return playedSamplesExist() && peak (renderSavedState()) > 0.05f; } },
        { "a copied layer", false,
          [this]
          {
              library().loadPreset ("UMine");
              manager().copyLayer (0);
              clearLayers();
          },
          archiveWithHat,
          [this]
          {
              manager().pasteLayer (2);
              pumpMessages (50);
              return playedSamplesExist() && peak (renderSavedState()) > 0.05f;
          } },
        { "an undo step", false,
          [this]
          {
              library().loadPreset ("UMine");
              manager().getUndoHistory().push();
              clearLayers();
          },
          archiveWithHat,
          [this]
          {
              manager().getUndoHistory().undo();
              pumpMessages (50);
              return playedSamplesExist() && peak (renderSavedState()) > 0.05f;
          } },
        { "a user preset outside the pack, of the archive", true,
          [&] { userPresetPlaying (archive().getChildFile ("kick.wav")); }, expandedWithArchive,
          outsidePresetPlays },
        { "the loaded preset, of the archive", true, [this] { library().loadPreset ("UMine"); },
          expandedWithArchive, [this] { return playedSamplesExist() && peak (renderSavedState()) > 0.05f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wipeLibrary();
        restart();
        makeNightKit();

        if (c.expand)
            setArchived (true);

        c.arrange();
        setArchived (!c.expand);

        EXPECT_EQ (packFiles(), c.after);
        EXPECT_TRUE (c.stillPlays());

        // The pack's own presets play from where the move took them.
        EXPECT_GT (peak (render ("INight Kit/Pad")), 0.05f);
    }
}

// A preset loaded while the job waits for its turn: the samples it plays stay loose, so the next state a
// host saves still names files that exist.
TEST_F (ArchivedSamples, APresetLoadedWhileTheSamplesMoveKeepsItsSamples)
{
    makeNightKit();

    {
        PoolBlocker blocker;
        library().setPackUsingArchivedSamples (0, true);
        library().loadPreset ("UMine");
        ASSERT_TRUE (playedSamplesExist());
    }

    finishJobs();
    EXPECT_TRUE (archive().existsAsFile());
    EXPECT_TRUE (playedSamplesExist());
    EXPECT_EQ (references (userPreset ("Mine")), juce::StringArray (archivePath + "hat.wav"));

    // The state a host saves now reloads with its sound.
    EXPECT_GT (peak (renderSavedState()), 0.05f);
}
