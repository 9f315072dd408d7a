/*
 * Drives the move of a sample library to another folder the way a user would, by asking for a new
 * location and pressing buttons in the popups that follow. The fixture builds a small library on
 * disk and wraps the request, the answer and the wait; its steps depend on each other, since a
 * move needs a built library and the result can be read only after the message loop has run. The
 * tests then compare the disk, the location the index records, the open popups and the rendered
 * sound with what they were before. Copying runs in the background, so several tests act while it
 * is still under way.
 */
#include "PackTestFixture.h"
#include "support/FileSizeLimit.h"

using namespace tessellon::test;

namespace
{
// A library with samples of every kind the move takes, files it leaves, and the user preset "UKit" and
// the user's group "GKit" that play kick.wav of a pack, the user's own KICK.WAV and tone.wav out of a
// pack's sample archive.
struct LibraryTransfer : PackTest
{
    // Stays the default location after a move, while library().getLibraryPath() follows the
    // library. Tests compare the two to tell which place is in use.
    juce::File oldRoot() { return QVLibraryManager::getDefaultLibraryPath(); }

    // Leaves the layers empty at the end, so whatever a test plays later must come from the saved
    // preset or group and not from sounds still loaded here.
    void makeLibrary()
    {
        // The two kick files differ in folder, in the case of their names and in pitch (220 and
        // 330 Hz). A move that mixed them up would change both the compared bytes and the rendered
        // sound.
        kick = writeWav (oldRoot().getChildFile ("Imported Samples/Night Kit/kick.wav"), 220.0, 16);
        loud = writeWav (oldRoot().getChildFile ("Kit/KICK.WAV"), 330.0, 24);
        // The loose tone.wav is written outside the library and only its bytes go into the
        // archive. The library itself thus holds that sound solely inside samples.tlsample.
        juce::MemoryBlock toneBytes;
        ASSERT_TRUE (
            writeWav (getTestHome().getChildFile ("tone.wav"), 440.0, 16).loadFileAsData (toneBytes));
        archive = writeArchive (oldRoot().getChildFile ("Imported Samples/Tones/samples.tlsample"),
                                { { "tone.wav", toneBytes } });
        ASSERT_TRUE (oldRoot().getChildFile ("Kit/notes.txt").replaceWithText ("not a sample"));
        ASSERT_TRUE (oldRoot().getChildFile ("Kit/cover.png").replaceWithText ("not a sample either"));

        // Sounds left in a layer would be saved along with the three added below, and the count of
        // three played locations would no longer hold.
        clearLayers();
        addSound (0, { kick });
        addSound (0, { loud });
        // A sound inside an archive is addressed as a child of the archive file, as if that were a
        // folder. The path therefore starts with the library's root and has to change with it.
        addSound (0, { archive.getChildFile ("tone.wav") });
        saveUserPreset ("Kit");
        ASSERT_TRUE (groups().saveGroupWithName ("GKit", 0));
        clearLayers();
        library().loadContent();
    }

    // A folder for the library that already holds "Imported Samples".
    juce::File makeTarget()
    {
        // The checks here use EXPECT because an ASSERT returns without a value, which a function
        // with a result doesn't allow.
        const auto target = makeTempDir().getChildFile ("New Library");
        EXPECT_TRUE (target.getChildFile ("Imported Samples").createDirectory());
        return target;
    }

    // Asks to move the library there and answers the question; true when it was asked.
    bool moveTo (const juce::File& target, int answer)
    {
        // Set again on each call, but the counter isn't reset: a test that moves twice sees the
        // sum.
        library().onLibraryPathChanged = [this] { ++pathChanges; };
        library().setLibraryPath (kiln::File (target));
        // The message loop doesn't run between the request and this look, so the question has to
        // be up by the time setLibraryPath returns. When there is another popup or none, no button
        // is pressed and the popup stays for the test to examine.
        const auto* question = popups().getNewestPopup();

        if (question == nullptr || question->type != QVPopupType::transferLibrary)
            return false;

        popups().pressButton (*question, answer);
        return true;
    }

    // Also usable when no move is running: without the progress popup the first wait ends at once
    // and only the remaining jobs are waited for.
    void waitForTheMove()
    {
        EXPECT_TRUE (runMessageLoopUntil ([this] { return !hasPopup (QVPopupType::transferringLibrary); }));
        finishJobs();
    }

    // The location the index on disk records; empty for the default.
    juce::String recordedPath()
    {
        // The result is empty too when the index can't be read or parsed, because parseXML then
        // gives null.
        const auto index = juce::parseXML (library().getIndex().getLibraryFile());
        return index != nullptr ? index->getStringAttribute ("path") : juce::String();
    }

    // Filled by makeLibrary. They are plain paths, so after a move they still name the old place,
    // which is how a test checks that a source is gone.
    juce::File loud, archive;
    int pathChanges = 0;
};
} // namespace

TEST_F (LibraryTransfer, YesMovesEverySampleAndThePresetsPlayFromTheNewPlace)
{
    makeLibrary();
    // The reference for the exact comparison after the move. The peak check below keeps that
    // comparison from passing on two silent renders.
    const auto before = render ("UKit");
    ASSERT_GT (peak (before), 0.05f);
    ASSERT_EQ (playedLocations().size(), 3);

    const auto target = makeTarget();
    // Paths relative to the library's root, so the same string finds a file at the old place and
    // at the new one.
    const juce::StringArray moved{ "Imported Samples/Night Kit/kick.wav", "Kit/KICK.WAV",
                                   "Imported Samples/Tones/samples.tlsample" };
    std::map<juce::String, juce::MemoryBlock> bytes;

    // The bytes must be read now, as the sources no longer exist when the copies are compared.
    for (const auto& path : moved)
        ASSERT_TRUE (oldRoot().getChildFile (path).loadFileAsData (bytes[path]));

    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    // Still without running the message loop: the progress popup replaces the question as soon as
    // the answer is given.
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::transferringLibrary);
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot()); // until the content has moved

    waitForTheMove();
    // A failed move would leave a libraryLocationFailed popup here, while success closes the
    // progress popup and shows nothing further.
    EXPECT_TRUE (popups().getPopups().empty());
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), target);
    EXPECT_EQ (pathChanges, 1);
    EXPECT_EQ (recordedPath(), target.getFullPathName());

    for (const auto& path : moved)
    {
        SCOPED_TRACE (path);
        juce::MemoryBlock copied;
        EXPECT_TRUE (target.getChildFile (path).loadFileAsData (copied));
        EXPECT_EQ (copied, bytes[path]);
        EXPECT_FALSE (oldRoot().getChildFile (path).exists());
    }

    // Only samples move; the folders stay where they were.
    for (const auto* path : { "Kit/notes.txt", "Kit/cover.png" })
    {
        EXPECT_TRUE (oldRoot().getChildFile (path).existsAsFile()) << path;
        EXPECT_FALSE (target.getChildFile (path).exists()) << path;
    }

    // kick.wav was the one file in this folder, so even a folder the move has emptied remains.
    EXPECT_TRUE (oldRoot().getChildFile ("Imported Samples/Night Kit").isDirectory());

    // A new instrument finds the library where the index says, and the preset and the group play the same.
    EXPECT_EQ (render ("UKit"), before);
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), target);
    EXPECT_TRUE (groupFindsItsSamples ("GKit"));

    // Equal sound alone wouldn't show which files are read, so the paths are checked as well.
    for (const auto& location : playedLocations())
        EXPECT_TRUE (location.startsWith (target.getFullPathName())) << location;
}

TEST_F (LibraryTransfer, ADeclinedOrRefusedMoveChangesNothing)
{
    makeLibrary();
    const auto outside = makeTarget();
    // The folder must exist, or the case would turn into the last one, where a nonexistent target
    // is turned down without a popup.
    ASSERT_TRUE (oldRoot().getChildFile ("Kit/Inner").createDirectory());
    // Removed at the end: later tests walk the whole home, links included.
    const auto link = makeTempDir().getChildFile ("library link");
    ASSERT_TRUE (oldRoot().createSymbolicLink (link, true));
    // A shared_ptr runs its deleter even for a null pointer, so this acts as a guard that also
    // works when an ASSERT leaves the test early. deleteFile on a symbolic link removes the link
    // and not the library behind it.
    const std::shared_ptr<void> removeLink (nullptr, [link] (void*) { link.deleteFile(); });

    struct Case
    {
        const char* what;
        juce::File target;
        // The expected result of moveTo. Where it is false the No is never pressed, because there
        // is no question to answer.
        bool asks;
        std::vector<QVPopupType> shown; // after the answer
    };

    const std::vector<Case> cases{
        { "answer No", outside, true, {} },
        { "a folder inside the library",
          oldRoot().getChildFile ("Kit/Inner"),
          false,
          { QVPopupType::libraryLocationFailed } },
        { "a folder the library lies in",
          oldRoot().getParentDirectory(),
          false,
          { QVPopupType::libraryLocationFailed } },
        { "the library itself through a link", link, false, {} },
        { "a folder that does not exist", outside.getSiblingFile ("missing"), false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each case over the whole test home, so a stray file or folder shows up
        // wherever it was made.
        const auto before = takeSnapshot (getTestHome());

        EXPECT_EQ (moveTo (c.target, QVPopupController::resultNo), c.asks);
        finishJobs();

        EXPECT_EQ (popupTypes(), c.shown);
        EXPECT_EQ (compareSnapshots (before, takeSnapshot (getTestHome())).joinIntoString (" "), "");
        EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot());
        EXPECT_EQ (pathChanges, 0);

        // A refusal says why, and names the folder.
        if (!c.shown.empty())
            EXPECT_TRUE (popups().getNewestPopup()->message.contains (c.target.getFullPathName()));

        // Clears the popups so that the next case's list holds its own alone. The newest one is
        // fetched again each time round because dismissing changes the list.
        while (popups().getNewestPopup() != nullptr)
            popups().dismissPopup (*popups().getNewestPopup());
    }
}

TEST_F (LibraryTransfer, CancelDuringTheCopyKeepsTheSourcesAndRemovesOnlyTheCopies)
{
    makeLibrary();

    // Enough files that the copy is well under way, and far from done, when the answer comes.
    juce::Random random (7);
    // The fixed seed gives the same bytes on every run. 300 files of 8192 bytes make 2,457,600
    // bytes to copy. They hold noise without a WAV header, yet they count as samples: the last
    // check of this test expects s299.wav to move.
    ASSERT_TRUE (oldRoot().getChildFile ("Bulk").createDirectory());

    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock noise (8192);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        ASSERT_TRUE (oldRoot()
                         .getChildFile ("Bulk/s" + juce::String (i).paddedLeft ('0', 3) + ".wav")
                         .replaceWithData (noise.getData(), noise.getSize()));
    }

    const auto target = makeTarget();
    // mine.wav has a sample's extension and was there first. Cleaning up the target by file type
    // instead of by what was copied would delete it.
    ASSERT_TRUE (target.getChildFile ("Own").createDirectory());
    ASSERT_TRUE (target.getChildFile ("Own/mine.wav").replaceWithText ("the user's own"));
    ASSERT_TRUE (target.getChildFile ("readme.txt").replaceWithText ("the user's own too"));

    const auto oldBefore = takeSnapshot (oldRoot());
    const auto targetBefore = takeSnapshot (target);
    const auto indexBefore = library().getIndex().getLibraryFile().loadFileAsString();

    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    // Progress above zero shows that copying has begun; cancelling earlier would leave no copies
    // to remove.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return library().transferProgress.load() > 0.0; }));

    // Both values are read before the button is pressed, while the copying goes on. They are
    // checked further down to show that the cancel really came in the middle.
    const auto progressAtCancel = library().transferProgress.load();
    const auto copiesAtCancel = takeSnapshot (target).size() - targetBefore.size();
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    ASSERT_EQ (popups().getNewestPopup()->type, QVPopupType::transferringLibrary);
    popups().pressButton (*popups().getNewestPopup(), QVPopupController::resultCancel);
    finishJobs();

    EXPECT_LT (progressAtCancel, 1.0);
    // Without at least one copy at that moment, the comparison of the target below would prove
    // nothing about the removal.
    EXPECT_GT (copiesAtCancel, 0u);
    EXPECT_TRUE (popups().getPopups().empty());
    EXPECT_EQ (compareSnapshots (oldBefore, takeSnapshot (oldRoot())).joinIntoString (" "), "");
    EXPECT_EQ (compareSnapshots (targetBefore, takeSnapshot (target)).joinIntoString (" "), "");
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot());
    EXPECT_EQ (library().getIndex().getLibraryFile().loadFileAsString(), indexBefore);
    EXPECT_EQ (pathChanges, 0);

    // The library can move again afterwards.
    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    // The same target is used again, so this also shows that the cancelled attempt left nothing
    // there that blocks a second one.
    waitForTheMove();
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), target);
    EXPECT_TRUE (target.getChildFile ("Bulk/s299.wav").existsAsFile());
    EXPECT_FALSE (oldRoot().getChildFile ("Bulk/s299.wav").exists());
}

TEST_F (LibraryTransfer, AFileThatCannotBeCopiedMovesNothing)
{
    makeLibrary();
    // Half of the smallest size is the limit in the second case, so each of the three samples
    // exceeds it whichever is copied first. A smallest file of 1000 bytes, for example, gives a
    // limit of 500.
    const auto smallest = std::min ({ kick.getSize(), loud.getSize(), archive.getSize() });

    struct Case
    {
        const char* what;
        // The returned pointer keeps the fault in force until the end of the loop's body. It is
        // empty where the fault is just a file on disk. A shared_ptr<void> still destroys the
        // FileSizeLimit it was made from correctly.
        std::function<std::shared_ptr<void> (const juce::File& target)> fault;
        // For the size limit only the old root is expected, since the test doesn't fix which
        // sample fails first.
        std::function<juce::String (const juce::File& target)> named; // the file the message names
    };

    const std::vector<Case> cases{
        { "a file of the user's at a sample's place in the new folder",
          [] (const juce::File& target)
          {
              EXPECT_TRUE (target.getChildFile ("Kit").createDirectory());
              // The content must differ from the library's KICK.WAV, because an identical file at
              // that place counts as already copied.
              EXPECT_TRUE (target.getChildFile ("Kit/KICK.WAV").replaceWithText ("the user's own"));
              return std::shared_ptr<void>();
          },
          [] (const juce::File& target) { return target.getChildFile ("Kit/KICK.WAV").getFullPathName(); } },
        { "a disk that fills",
          [&] (const juce::File&) { return std::make_shared<FileSizeLimit> ((rlim_t)smallest / 2); },
          [this] (const juce::File&) { return oldRoot().getFullPathName() + "/"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = makeTarget();
        // The fault comes before the snapshot, so the user's file planted in the target belongs to
        // the state that must be found unchanged.
        const auto fault = c.fault (target);
        const auto before = takeSnapshot (getTestHome());

        ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
        waitForTheMove();

        EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::libraryLocationFailed }));
        EXPECT_TRUE (popups().getNewestPopup()->message.contains (c.named (target)))
            << popups().getNewestPopup()->message;
        // Covers both roots: no source may be gone, and samples copied before the failure must
        // have been removed again.
        EXPECT_EQ (compareSnapshots (before, takeSnapshot (getTestHome())).joinIntoString (" "), "");
        EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot());
        EXPECT_EQ (recordedPath(), "");
        EXPECT_EQ (pathChanges, 0);

        while (popups().getNewestPopup() != nullptr)
            popups().dismissPopup (*popups().getNewestPopup());
    }
}

// The library's links lead to the user's own files, often outside it: the move makes each link again at
// the new place and deletes only the old link, never what it leads to.
TEST_F (LibraryTransfer, LinksMoveAsLinksAndWhatTheyLeadToStays)
{
    makeLibrary();
    const auto outside = makeTempDir();
    const auto ownFolder = outside.getChildFile ("Own Samples");
    const auto snare = writeWav (ownFolder.getChildFile ("snare.wav"), 440.0, 16);
    const auto loose = writeWav (outside.getChildFile ("loose.wav"), 550.0, 16);
    const auto kit = oldRoot().getChildFile ("Kit");
    // Taken before any link is made, so it records the user's files as the move must leave them.
    const auto outsideBefore = takeSnapshot (outside);
    const auto target = makeTarget();

    struct Case
    {
        const char* link;   // below the library
        juce::String text;  // what it holds
        juce::File leadsTo; // after the move, from the new place
    };

    // Three links lead out of the library and two to a sample within it. The text of up.wav is
    // relative to Kit and would lead elsewhere if kept as it is under another root. The absolute
    // alias names the old KICK.WAV, which the move deletes, so the new link has to name the copy.
    const std::vector<Case> cases{
        { "Kit/Own", ownFolder.getFullPathName(), ownFolder },
        { "Kit/linked.wav", loose.getFullPathName(), loose },
        { "Kit/up.wav", loose.getRelativePathFrom (kit), loose },
        { "Kit/alias.wav", "KICK.WAV", target.getChildFile ("Kit/KICK.WAV") },
        { "Kit/absolute alias.wav", loud.getFullPathName(), target.getChildFile ("Kit/KICK.WAV") },
    };

    for (const auto& c : cases)
        ASSERT_TRUE (juce::File::createSymbolicLink (oldRoot().getChildFile (c.link), c.text, false))
            << c.link;

    // Removed at the end: later tests walk the whole home, links included.
    const std::shared_ptr<void> removeLinks (nullptr,
                                             [&] (void*)
                                             {
                                                 // Both places are cleared because the test may stop
                                                 // before or after the move. The lists captured by
                                                 // reference are declared earlier than the guard and
                                                 // so are destroyed after it.
                                                 for (const auto& c : cases)
                                                 {
                                                     oldRoot().getChildFile (c.link).deleteFile();
                                                     target.getChildFile (c.link).deleteFile();
                                                 }
                                             });

    // A preset plays the user's snare through the folder link.
    clearLayers();
    // The path runs through the link Kit/Own: it lies below the library although the file it
    // reaches doesn't.
    addSound (0, { kit.getChildFile ("Own/snare.wav") });
    saveUserPreset ("Linked");
    clearLayers();
    library().loadContent();

    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    waitForTheMove();
    ASSERT_TRUE (popups().getPopups().empty());
    ASSERT_EQ (library().getLibraryPath().getLocalFile(), target);

    EXPECT_EQ (compareSnapshots (outsideBefore, takeSnapshot (outside)).joinIntoString (" "), "");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        const auto moved = target.getChildFile (c.link);
        // Tests for the link itself, since exists() follows links: the old alias.wav would seem
        // gone once KICK.WAV had moved, even if the link were still there.
        EXPECT_TRUE (moved.isSymbolicLink());
        EXPECT_EQ (moved.getLinkedTarget(), c.leadsTo);
        EXPECT_FALSE (oldRoot().getChildFile (c.link).isSymbolicLink());
    }

    EXPECT_GT (peak (render ("ULinked")), 0.05f);
    // The location keeps the way through the link, so it starts with the new root and not with the
    // folder of the user's snare.
    EXPECT_TRUE (playedLocations()[0].startsWith (target.getFullPathName()));
}

TEST_F (LibraryTransfer, AFileAlreadyAtItsNewPlaceCountsAsCopiedWhenItIsTheSame)
{
    makeLibrary();
    juce::MemoryBlock loudBytes;
    ASSERT_TRUE (loud.loadFileAsData (loudBytes));
    const auto target = makeTarget();
    const auto there = target.getChildFile ("Kit/KICK.WAV");
    // The copy needs its folder first, and && keeps that order. Unlike the user's own text file in
    // the test above, this file has the very bytes the move would write.
    ASSERT_TRUE (there.getParentDirectory().createDirectory() && loud.copyFileTo (there));

    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    waitForTheMove();

    EXPECT_TRUE (popups().getPopups().empty());
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), target);
    EXPECT_EQ (recordedPath(), target.getFullPathName());
    juce::MemoryBlock thereBytes;
    EXPECT_TRUE (there.loadFileAsData (thereBytes));
    EXPECT_EQ (thereBytes, loudBytes);
    // The source is deleted even though its copy was there beforehand.
    EXPECT_FALSE (loud.exists());
    EXPECT_GT (peak (render ("UKit")), 0.05f);
}

// An import writes where the library was when it started: one on its way keeps the library from
// moving, and one asked for while the library moves starts once it has moved.
TEST_F (LibraryTransfer, ImportsInstallWhereTheLibraryIs)
{
    makeLibrary();
    const auto tone = writeWav (makeTempDir().getChildFile ("tone.wav"), 440.0, 16);
    const auto packArchive = ArchiveBuilder (tone).write (makeTempDir().getChildFile ("Hostile.tlpack"));
    const auto groupArchive = makeGroupArchive ("Solo", tone);

    // Enough files that the move is still copying, its files listed, when the import is asked for.
    ASSERT_TRUE (oldRoot().getChildFile ("Bulk").createDirectory());
    // Zeroed blocks of 64 KiB; 300 of them make 19,660,800 bytes. They are written once and travel
    // with the library from one case to the next.
    juce::MemoryBlock bulk (65536, true);

    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (oldRoot()
                         .getChildFile ("Bulk/s" + juce::String (i) + ".wav")
                         .replaceWithData (bulk.getData(), bulk.getSize()));

    struct Case
    {
        const char* what;
        bool duringTheMove;
        std::function<void()> import;
        std::function<bool()> installed; // where the library now is
    };

    // Asks for the current folder on each call, so it fits both cases that stay and cases that
    // move. The pack must be listed, its sample must lie there and its preset must sound.
    const auto packInstalled = [this]
    {
        return library().getNumPacks() == 1 &&
               library().getImportedSamplesFolder().getChildFile ("Hostile/tone.wav").existsAsFile() &&
               peak (render ("IHostile/Lead")) > 0.05f;
    };

    const std::vector<Case> cases{
        { "a pack import on its way", false, [&] { library().importPack (juce::URL (packArchive), {}, {}); },
          packInstalled },
        { "a group import on its way", false, [&] { groups().importGroup (juce::URL (groupArchive), 0); },
          [this] { return groupFindsItsSamples ("GSolo"); } },
        { "a pack import asked for during the move", true,
          [&] { library().importPack (juce::URL (packArchive), {}, {}); }, packInstalled },
        { "a group import asked for during the move", true,
          [&] { groups().importGroup (juce::URL (groupArchive), 0); },
          [this] { return groupFindsItsSamples ("GSolo"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = makeTarget();
        // The cases build on each other: the first two leave the library at the default place, the
        // third moves it to its target and the fourth starts from there.
        const auto from = library().getLibraryPath().getLocalFile();

        if (c.duringTheMove)
        {
            ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
            ASSERT_TRUE (runMessageLoopUntil ([this] { return library().transferProgress.load() > 0.0; }));
            // If the move had already ended, the import below would be an ordinary one and the
            // case would show nothing.
            ASSERT_TRUE (hasPopup (QVPopupType::transferringLibrary));
            c.import();
        }
        else
        {
            // Keeps the import queued while the move is asked for. Its destructor frees the pool
            // at the end of this block, also when an ASSERT leaves early, and the import can then
            // run.
            PoolBlocker blocker;
            c.import();
            // Yes is passed but never pressed: instead of the question there is a popup asking to
            // wait.
            EXPECT_FALSE (moveTo (target, QVPopupController::resultYes));
            ASSERT_NE (popups().getNewestPopup(), nullptr);
            EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::waitForDownloads);
            EXPECT_TRUE (popups().getNewestPopup()->message.isNotEmpty());
            popups().dismissPopup (*popups().getNewestPopup());
        }

        waitForTheMove();
        // An import held back by the move starts only after it, so its own loading popup has to be
        // waited out separately, along with the jobs it adds.
        EXPECT_TRUE (runMessageLoopUntil ([this] { return !hasPopup (QVPopupType::loading); }));
        finishJobs();
        EXPECT_TRUE (popups().getPopups().empty());
        EXPECT_EQ (library().getLibraryPath().getLocalFile(), c.duringTheMove ? target : from);
        EXPECT_TRUE (c.installed());

        // The next case starts without the pack and the group.
        while (library().getNumPacks() > 0)
            library().removePack (0, true);

        // Otherwise the group from the second case could satisfy the check of the fourth without a
        // new import.
        groups().removeGroup ("GSolo");
        finishJobs();
    }
}

// A preset loaded before the move: once the library has moved the instrument plays the copies, so the
// state a host saves then names files that exist, and goes on existing once the old folder is cleared.
TEST_F (LibraryTransfer, TheLoadedInstrumentPlaysFromTheNewPlaceAfterTheMove)
{
    makeLibrary();
    // Besides giving the reference, this leaves "UKit" loaded, which the move then has to carry
    // over.
    const auto before = render ("UKit");
    ASSERT_GT (peak (before), 0.05f);
    const auto target = makeTarget();

    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    waitForTheMove();
    ASSERT_EQ (library().getLibraryPath().getLocalFile(), target);
    EXPECT_EQ (library().getBrowsing().getLoadedPreset(), "UKit");

    // Read without rendering the preset again, so these are the sounds of the instrument that was
    // loaded before the move.
    const auto locations = playedLocations();
    ASSERT_EQ (locations.size(), 3);

    for (const auto& location : locations)
        EXPECT_TRUE (location.startsWith (target.getFullPathName())) << location;

    // Takes away the old folder with everything the move left there, so a saved state that still
    // named a file in it could no longer render the same sound.
    oldRoot().deleteRecursively();
    EXPECT_EQ (renderSavedState(), before);
}
