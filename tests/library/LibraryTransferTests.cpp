#include "PackTestRig.h"
#include "support/FileSizeLimit.h"

using namespace tessellon::test;

namespace
{
// A library with samples of every kind the move takes, files it leaves, and the user preset "UKit" that
// plays kick.wav of a pack, the user's own KICK.WAV and tone.wav out of a pack's sample archive.
struct LibraryTransfer : PackTest
{
    juce::File oldRoot() { return QVLibraryManager::getDefaultLibraryPath(); }

    void makeLibrary()
    {
        kick = writeWav (oldRoot().getChildFile ("Imported Samples/Night Kit/kick.wav"), 220.0, 16);
        loud = writeWav (oldRoot().getChildFile ("Kit/KICK.WAV"), 330.0, 24);
        juce::MemoryBlock toneBytes;
        ASSERT_TRUE (
            writeWav (getTestHome().getChildFile ("tone.wav"), 440.0, 16).loadFileAsData (toneBytes));
        archive = writeArchive (oldRoot().getChildFile ("Imported Samples/Tones/samples.tlsample"),
                                { { "tone.wav", toneBytes } });
        ASSERT_TRUE (oldRoot().getChildFile ("Kit/notes.txt").replaceWithText ("not a sample"));
        ASSERT_TRUE (oldRoot().getChildFile ("Kit/cover.png").replaceWithText ("not a sample either"));

        clearLayers();
        addSound (0, { kick });
        addSound (0, { loud });
        addSound (0, { archive.getChildFile ("tone.wav") });
        saveUserPreset ("Kit");
        clearLayers();
        library().loadContent();
    }

    // A folder for the library that already holds "Imported Samples".
    juce::File makeTarget()
    {
        const auto target = makeTempDir().getChildFile ("New Library");
        EXPECT_TRUE (target.getChildFile ("Imported Samples").createDirectory());
        return target;
    }

    // Asks to move the library there and answers the question; true when it was asked.
    bool moveTo (const juce::File& target, int answer)
    {
        library().onLibraryPathChanged = [this] { ++pathChanges; };
        library().setLibraryPath (kiln::File (target));
        const auto* question = popups().getNewestPopup();

        if (question == nullptr || question->type != QVPopupType::transferLibrary)
            return false;

        popups().pressButton (*question, answer);
        return true;
    }

    void waitForTheMove()
    {
        EXPECT_TRUE (runMessageLoopUntil ([this] { return !hasPopup (QVPopupType::transferringLibrary); }));
        finishJobs();
    }

    // The location the index on disk records; empty for the default.
    juce::String recordedPath()
    {
        const auto index = juce::parseXML (library().getLibraryFile());
        return index != nullptr ? index->getStringAttribute ("path") : juce::String();
    }

    juce::File loud, archive;
    int pathChanges = 0;
};
} // namespace

TEST_F (LibraryTransfer, YesMovesEverySampleAndThePresetsPlayFromTheNewPlace)
{
    makeLibrary();
    const auto before = render ("UKit");
    ASSERT_GT (peak (before), 0.05f);
    ASSERT_EQ (playedLocations().size(), 3);

    const auto target = makeTarget();
    const juce::StringArray moved{ "Imported Samples/Night Kit/kick.wav", "Kit/KICK.WAV",
                                   "Imported Samples/Tones/samples.tlsample" };
    std::map<juce::String, juce::MemoryBlock> bytes;

    for (const auto& path : moved)
        ASSERT_TRUE (oldRoot().getChildFile (path).loadFileAsData (bytes[path]));

    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::transferringLibrary);
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot()); // until the content has moved

    waitForTheMove();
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

    EXPECT_TRUE (oldRoot().getChildFile ("Imported Samples/Night Kit").isDirectory());

    // A new instrument finds the library where the index says, and the preset plays the same.
    EXPECT_EQ (render ("UKit"), before);
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), target);

    for (const auto& location : playedLocations())
        EXPECT_TRUE (location.startsWith (target.getFullPathName())) << location;
}

TEST_F (LibraryTransfer, ADeclinedOrRefusedMoveChangesNothing)
{
    makeLibrary();
    const auto outside = makeTarget();
    ASSERT_TRUE (oldRoot().getChildFile ("Kit/Inner").createDirectory());
    // Removed at the end: later tests walk the whole home, links included.
    const auto link = makeTempDir().getChildFile ("library link");
    ASSERT_TRUE (oldRoot().createSymbolicLink (link, true));
    const std::shared_ptr<void> removeLink (nullptr, [link] (void*) { link.deleteFile(); });

    struct Case
    {
        const char* what;
        juce::File target;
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
        const auto before = takeSnapshot (getTestHome());

        EXPECT_EQ (moveTo (c.target, QVPopupController::resultNo), c.asks);
        finishJobs();

        EXPECT_EQ (popupTypes(), c.shown);
        EXPECT_EQ (compareSnapshots (before, takeSnapshot (getTestHome())).joinIntoString (" "), "");
        EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot());
        EXPECT_EQ (pathChanges, 0);

        while (popups().getNewestPopup() != nullptr)
            popups().dismissPopup (*popups().getNewestPopup());
    }
}

TEST_F (LibraryTransfer, CancelDuringTheCopyKeepsTheSourcesAndRemovesOnlyTheCopies)
{
    makeLibrary();

    // Enough files that the copy is well under way, and far from done, when the answer comes.
    juce::Random random (7);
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
    ASSERT_TRUE (target.getChildFile ("Own").createDirectory());
    ASSERT_TRUE (target.getChildFile ("Own/mine.wav").replaceWithText ("the user's own"));
    ASSERT_TRUE (target.getChildFile ("readme.txt").replaceWithText ("the user's own too"));

    const auto oldBefore = takeSnapshot (oldRoot());
    const auto targetBefore = takeSnapshot (target);
    const auto indexBefore = library().getLibraryFile().loadFileAsString();

    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    ASSERT_TRUE (runMessageLoopUntil ([this] { return library().transferProgress.load() > 0.0; }));

    const auto progressAtCancel = library().transferProgress.load();
    const auto copiesAtCancel = takeSnapshot (target).size() - targetBefore.size();
    ASSERT_NE (popups().getNewestPopup(), nullptr);
    ASSERT_EQ (popups().getNewestPopup()->type, QVPopupType::transferringLibrary);
    popups().pressButton (*popups().getNewestPopup(), QVPopupController::resultCancel);
    finishJobs();

    EXPECT_LT (progressAtCancel, 1.0);
    EXPECT_GT (copiesAtCancel, 0u);
    EXPECT_TRUE (popups().getPopups().empty());
    EXPECT_EQ (compareSnapshots (oldBefore, takeSnapshot (oldRoot())).joinIntoString (" "), "");
    EXPECT_EQ (compareSnapshots (targetBefore, takeSnapshot (target)).joinIntoString (" "), "");
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot());
    EXPECT_EQ (library().getLibraryFile().loadFileAsString(), indexBefore);
    EXPECT_EQ (pathChanges, 0);

    // The library can move again afterwards.
    ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
    waitForTheMove();
    EXPECT_EQ (library().getLibraryPath().getLocalFile(), target);
    EXPECT_TRUE (target.getChildFile ("Bulk/s299.wav").existsAsFile());
    EXPECT_FALSE (oldRoot().getChildFile ("Bulk/s299.wav").exists());
}

TEST_F (LibraryTransfer, AFileThatCannotBeCopiedMovesNothing)
{
    makeLibrary();
    const auto smallest = std::min ({ kick.getSize(), loud.getSize(), archive.getSize() });

    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void> (const juce::File& target)> fault;
    };

    const std::vector<Case> cases{
        { "a file of the user's at a sample's place in the new folder",
          [] (const juce::File& target)
          {
              EXPECT_TRUE (target.getChildFile ("Kit").createDirectory());
              EXPECT_TRUE (target.getChildFile ("Kit/KICK.WAV").replaceWithText ("the user's own"));
              return std::shared_ptr<void>();
          } },
        { "a disk that fills",
          [&] (const juce::File&) { return std::make_shared<FileSizeLimit> ((rlim_t)smallest / 2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = makeTarget();
        const auto fault = c.fault (target);
        const auto before = takeSnapshot (getTestHome());

        ASSERT_TRUE (moveTo (target, QVPopupController::resultYes));
        waitForTheMove();

        EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::libraryLocationFailed }));
        EXPECT_EQ (compareSnapshots (before, takeSnapshot (getTestHome())).joinIntoString (" "), "");
        EXPECT_EQ (library().getLibraryPath().getLocalFile(), oldRoot());
        EXPECT_EQ (recordedPath(), "");
        EXPECT_EQ (pathChanges, 0);

        while (popups().getNewestPopup() != nullptr)
            popups().dismissPopup (*popups().getNewestPopup());
    }
}
