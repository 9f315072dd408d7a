/*
 * Exercises the library's index on disk: what a save writes, what a later load reads back, and how
 * saves on the shared thread pool behave when they overlap, fail or are still pending as the
 * instrument goes. A typical test changes a favourite, lets the pool drain with finishJobs, then
 * parses the index through readIndex and compares ids. PoolBlocker holds the pool so that a save
 * stays queued while the test looks at it, and must be stopped before finishJobs can succeed.
 * After restart, what the library knows has to come from the file.
 */
#include <thread>

#include <gtest/gtest.h>

#include "library/LibraryTestFixture.h"
#include "support/FileSizeLimit.h"

using namespace tessellon::test;

namespace
{
// Counts waiting jobs as well as running ones, since the false argument does not narrow the list
// to active jobs. The pool is shared, so the result covers jobs of that name from any instrument
// in the process.
int countJobs (const juce::String& name)
{
    const auto names = kiln::ThreadPool::getShared()->getNamesOfAllJobs (false);
    return (int)std::count (names.begin(), names.end(), name);
}

// Reads what is on disk, not the manager's state in memory. The result is null when the file is
// missing or is not well-formed XML.
std::unique_ptr<juce::XmlElement> readIndex (const QVLibraryManager& library)
{
    return juce::XmlDocument::parse (library.getIndex().getLibraryFile());
}
} // namespace

//==============================================================================
TEST_F (LibraryTest, FavouritesAndPacksSurviveASaveAndANewInstrument)
{
    // All four files must exist before the index is read, because loading drops pack entries whose
    // preset file is missing.
    writePreset (library().getIndex().getUserPresetsFolder().getChildFile ("Lead.tlset"));
    writePreset (library().getIndex().getImportedPresetsFolder().getChildFile ("Vintage").getChildFile (
        "Keys 10.tlset"));
    writePreset (library().getIndex().getImportedPresetsFolder().getChildFile ("Vintage").getChildFile (
        "Keys 2.tlset"));
    writePreset (library().getIndex().getImportedPresetsFolder().getChildFile ("Vintage").getChildFile (
        juce::CharPointer_UTF8 ("Cl\xc3\xa9 \xe2\x99\xaf.tlset")));

    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.createNewChildElement ("Favorite");
    auto* pack = root.createNewChildElement ("Packs")->createNewChildElement ("Pack");
    pack->setAttribute ("name", "Vintage");
    pack->setAttribute ("author", "Someone");
    pack->setAttribute ("desc", "Old keys");
    pack->setAttribute ("c3", "ff0a0b0c");
    pack->setAttribute ("panel_alpha", 0.5);
    const auto accented = "IVintage/" + juce::String (juce::CharPointer_UTF8 ("Cl\xc3\xa9 \xe2\x99\xaf"));
    // The ids are listed unsorted, with "Keys 10" ahead of "Keys 2", so that the order found after
    // the save must come from the library.
    for (const auto& id : { juce::String ("IVintage/Keys 10"), juce::String ("ULead"),
                            juce::String ("IVintage/Keys 2"), accented })
        pack->createNewChildElement ("P")->addTextElement (id);
    writeXml (library().getIndex().getLibraryFile(), root);
    library().loadContent();

    // Neither "UPad" preset has a file, which a favourite does not need. "UPAD 2" equals "UPad 2"
    // when case is ignored, so four calls leave three favourites, in the spelling that came first.
    for (const auto* id : { "UPad 10", "UPad 2", "IVintage/Keys 2", "UPAD 2" })
        library().setFavorite (id, true);
    finishJobs();

    // The raw text is compared because parsing would hide the declaration, the blank line and the
    // kind of line ending.
    const auto text = library().getIndex().getLibraryFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Corvantis.Tessellon_PresetLibrary"));
    // Once the pairs are taken out, any line feed left over would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto written = readIndex (library());
    ASSERT_NE (written, nullptr);
    // Two attributes leave no room for "path", which is absent while the library stands at its
    // default location.
    EXPECT_EQ (written->getNumAttributes(), 2);
    EXPECT_EQ (written->getAttributeName (0), "v");
    EXPECT_EQ (written->getAttributeValue (0), "1");
    EXPECT_EQ (written->getAttributeName (1), "pv");
    EXPECT_EQ (written->getAttributeValue (1), "1.3.6");
    EXPECT_EQ (written->getChildElement (0)->getTagName(), "Favorite");
    EXPECT_EQ (written->getChildElement (1)->getTagName(), "Packs");
    EXPECT_EQ (childTexts (written->getChildElement (0)),
               juce::StringArray ({ "IVintage/Keys 2", "UPad 2", "UPad 10" }));
    const auto* writtenPack = written->getChildElement (1)->getChildElement (0);
    EXPECT_EQ (childTexts (writtenPack),
               juce::StringArray (accented, "IVintage/Keys 2", "IVintage/Keys 10", "ULead"));

    // From here on the values can only come from the file just written.
    restart();

    EXPECT_EQ (library().getIndex().getFavorites(),
               (QVLibraryManager::IdSet{ "UPad 2", "UPad 10", "IVintage/Keys 2" }));
    ASSERT_EQ (library().getNumPacks(), 1);
    const auto& read = *library().getPack (0);
    EXPECT_EQ (read.name, "Vintage");
    EXPECT_EQ (read.author, "Someone");
    EXPECT_EQ (read.desc, "Old keys");
    EXPECT_EQ (read.colours[3], juce::Colour (0xff0a0b0c));
    // 0.5 has an exact binary form, so comparing the floats for equality is sound after the trip
    // through text.
    EXPECT_EQ (read.panelAlpha, 0.5f);
    EXPECT_EQ (read.presets.size(), 4u);
}

TEST_F (LibraryTest, PathIsWrittenOnlyWhenTheLibraryMoved)
{
    const auto elsewhere = makeTempDir();

    // In this order on one instrument: an index without "path" sets a moved location back.
    const std::pair<juce::String, juce::String> cases[] = {
        { {}, {} },
        { elsewhere.getFullPathName(), elsewhere.getFullPathName() },
        { {}, {} },
        { libraryFolders()[0].getFullPathName(), {} },
        { elsewhere.getFullPathName(), elsewhere.getFullPathName() },
        { "relative/Samples", {} },
    };

    auto favourite = 0;

    // An empty expectation means the default folder and no "path" attribute. Naming the default
    // folder outright, or giving a relative path, ends the same way.
    for (const auto& [path, expected] : cases)
    {
        SCOPED_TRACE (path);
        writeIndex ({}, path);
        library().loadContent();
        EXPECT_EQ (library().getLibraryPath().getLocalFile(),
                   expected.isEmpty() ? libraryFolders()[0] : juce::File (expected));

        // A new id each round, U1 to U6, makes every save follow a real change of content.
        library().setFavorite ("U" + juce::String (++favourite), true);
        finishJobs();

        const auto written = readIndex (library());
        ASSERT_NE (written, nullptr);
        // The presence check is needed as well, because a missing attribute and an empty one both
        // read as an empty string below.
        EXPECT_EQ (written->hasAttribute ("path"), expected.isNotEmpty());
        EXPECT_EQ (written->getStringAttribute ("path"), expected);
    }
}

TEST_F (LibraryTest, TwoQuickSavesLeaveOneWriteOfTheLaterContent)
{
    // With the pool free, the first save could finish before the second favourite is set, and the
    // job count would depend on timing.
    PoolBlocker blocker;

    library().setFavorite ("UFirst", true);
    library().setFavorite ("USecond", true);
    // The second request does not add a job, and since the pool is held nothing has reached the
    // disk.
    EXPECT_EQ (countJobs (QVLibraryManager::saveJobName), 1);
    EXPECT_FALSE (library().getIndex().getLibraryFile().exists());

    blocker.stop();
    finishJobs();

    EXPECT_EQ (childTexts (readIndex (library())->getChildByName ("Favorite")),
               juce::StringArray ({ "UFirst", "USecond" }));
}

TEST_F (LibraryTest, ReadingTheIndexAgainKeepsAChangeStillOnItsWay)
{
    writeIndex ({});
    library().loadContent();

    PoolBlocker blocker;
    library().setFavorite ("UKept", true);

    // Without the pending write, this read would bring back the index without the favourite.
    library().loadContent();
    EXPECT_TRUE (library().isFavorite ("UKept"));
    // The held pool cannot have run the job, so the load itself took it off the queue and saw to
    // its write before reading.
    EXPECT_EQ (countJobs (QVLibraryManager::saveJobName), 0);

    blocker.stop();
    finishJobs();
    EXPECT_EQ (childTexts (readIndex (library())->getChildByName ("Favorite")),
               juce::StringArray ({ "UKept" }));
}

TEST_F (LibraryTest, ASaveFromAnotherThreadIsBuiltOnTheMessageThread)
{
    library().setFavorite ("UA", true);
    finishJobs();
    // The index is removed so that its return can only be the work of the save asked for by the
    // worker.
    ASSERT_TRUE (library().getIndex().getLibraryFile().deleteFile());

    std::thread worker ([this] { library().saveContent(); });
    // No messages are handled during the join, so a saveContent that waited for the message thread
    // would hang here.
    worker.join();

    // The message loop has to run before the file can appear, as the save is passed on to this
    // thread.
    EXPECT_TRUE (
        runMessageLoopUntil ([this] { return library().getIndex().getLibraryFile().existsAsFile(); }));
    finishJobs();
    EXPECT_EQ (childTexts (readIndex (library())->getChildByName ("Favorite")), juce::StringArray ({ "UA" }));
}

TEST_F (LibraryTest, AnIndexWriteCutShortLeavesTheOldIndexWhole)
{
    library().setFavorite ("UOld", true);
    finishJobs();
    const auto before = library().getIndex().getLibraryFile().loadFileAsString();

    // Every write of this process stops after a few bytes, as on a full disk; even root is held to it.
    {
        // The declaration, the blank line and the root's tag name alone come to 76 characters, so
        // 64 bytes cut any index short. finishJobs stays inside the scope because the write
        // happens on the pool, and it would meet no limit after the scope ends.
        const FileSizeLimit limit (64);
        library().setFavorite ("UNew", true);
        finishJobs();
    }

    // The failed write costs neither side: the file keeps its old text and memory keeps the new
    // favourite.
    EXPECT_EQ (library().getIndex().getLibraryFile().loadFileAsString(), before);
    EXPECT_TRUE (library().isFavorite ("UNew"));

    // The next save tries again.
    library().setFavorite ("UNext", true);
    finishJobs();
    // "UNew" arrives along with "UNext" because a save writes the whole content, not just the
    // latest change.
    EXPECT_EQ (childTexts (readIndex (library())->getChildByName ("Favorite")),
               juce::StringArray ({ "UNew", "UNext", "UOld" }));
}

//==============================================================================
TEST_F (LibraryTest, TheInstrumentGoingAwayStopsItsJobsAndWritesWhatWasPending)
{
    writeIndex ({ { "Vintage", {} } });
    library().loadContent();

    // Scaling a large, detailed image takes time, which gives the icon job a chance to be still
    // running when the instrument goes.
    juce::Image big (juce::Image::ARGB, 3000, 2000, true);
    juce::Graphics (big).fillCheckerBoard (big.getBounds().toFloat(), 7.0f, 5.0f, juce::Colours::red,
                                           juce::Colours::blue);

    // The first round ends the instrument while its jobs wait behind the blocker, the second while
    // the icon job may be at work.
    for (const auto queued : { true, false })
    {
        SCOPED_TRACE (queued ? "queued" : "running");
        std::unique_ptr<PoolBlocker> blocker;

        if (queued)
            blocker = std::make_unique<PoolBlocker>();

        const auto favourite = queued ? "UQueued" : "URunning";
        library().setPackIconImage (0, {}, big);
        library().setFavorite (favourite, true);

        // The wait also ends when the icon job is gone, since a quick one may finish before it is
        // ever seen running.
        if (!queued)
            waitUntil (
                []
                {
                    return countJobs (QVLibraryManager::iconJobName) == 0 ||
                           kiln::ThreadPool::getShared()->getNamesOfAllJobs (true).contains (
                               QVLibraryManager::iconJobName);
                },
                1000);

        library().removeListener (&listener);
        // In the queued round the pool is still held, so the pending save has to be written by the
        // destruction itself.
        processor.reset();

        // Nothing of the old instrument is left on the pool, and what it sent afterwards finds nothing.
        EXPECT_EQ (countJobs (QVLibraryManager::iconJobName), 0);
        EXPECT_EQ (countJobs (QVLibraryManager::saveJobName), 0);
        blocker.reset();
        pumpMessages (50);

        // The path is built from the standard folders, as library() would reach through the
        // processor that was just destroyed.
        const auto index = juce::XmlDocument::parse (libraryFolders()[1].getChildFile ("library.qvx"));
        ASSERT_NE (index, nullptr);
        // The list is searched rather than compared whole, because the second round's index still
        // holds "UQueued" from the first.
        EXPECT_TRUE (childTexts (index->getChildByName ("Favorite")).contains (favourite));
        // An icon job that was stopped leaves no file behind, not even a partial one.
        EXPECT_TRUE (libraryFolders()[1]
                         .getChildFile ("ImageCache")
                         .findChildFiles (juce::File::findFiles, false)
                         .isEmpty());

        processor = std::make_unique<QVProcessor>();
        library().addListener (&listener);
    }
}

TEST_F (LibraryTest, AfterShutDownNothingStartsAndChangesAreWrittenAtOnce)
{
    writeIndex ({ { "Vintage", {} } });
    library().loadContent();
    library().shutDown();

    // The index is read below without waiting for the pool, so this call must have written it
    // before returning.
    library().setFavorite ("ULate", true);
    library().setPackIconImage (0, {}, juce::Image (juce::Image::RGB, 4, 4, true));
    EXPECT_EQ (countJobs (QVLibraryManager::saveJobName), 0);
    EXPECT_EQ (countJobs (QVLibraryManager::iconJobName), 0);
    EXPECT_EQ (childTexts (readIndex (library())->getChildByName ("Favorite")),
               juce::StringArray ({ "ULate" }));
}

// An index whose "path" named the root of the file system made start-up create "/Imported Samples"; a
// file was taken for a folder too. Such a location stands for the default one.
TEST_F (LibraryTest, AnIndexNamingTheRootOrAFileAsTheLocationKeepsTheDefault)
{
    const auto folder = makeTempDir();
    const auto file = folder.getChildFile ("samples.wav");
    ASSERT_TRUE (file.replaceWithText ("not a folder"));
    const auto rootImports = juce::File ("/Imported Samples");
    // The machine may already have such a folder, so the test asks that its presence does not
    // change, not that it is absent.
    const auto rootImportsExisted = rootImports.exists();

    // Climbing above the root, the framework took the path for one relative to the working folder.
    const juce::String refused[] = { "/",
                                     "//",
                                     "/.",
                                     folder.getFullPathName() + "/..",
                                     folder.getFullPathName() + "/../../../../../../..",
                                     file.getFullPathName(),
                                     "~",
                                     "~/Samples" };

    // The temporary folder's parent does exist, yet a path that reaches it through ".." is refused
    // like the rest.
    for (const auto& path : refused)
    {
        SCOPED_TRACE (path);
        writeIndex ({}, path);
        restart();

        EXPECT_EQ (library().getLibraryPath().getFullPathName(), libraryFolders()[0].getFullPathName());
        EXPECT_TRUE (library().getImportedSamplesFolder().isDirectory());
        EXPECT_EQ (rootImports.exists(), rootImportsExisted);
        EXPECT_EQ (file.loadFileAsString(), "not a folder");
    }

    // A folder, even one that is not there yet, stays the location.
    for (const auto& path : { folder.getFullPathName(), folder.getFullPathName() + "/Not Yet" })
    {
        SCOPED_TRACE (path);
        writeIndex ({}, path);
        restart();
        EXPECT_EQ (library().getLibraryPath().getLocalFile(), juce::File (path));
    }
}
