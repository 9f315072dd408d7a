/*
 * Checks when choosing a new sample folder raises the question of moving the library, and what
 * each answer leads to. setLibraryPath does not switch the location by itself: it may raise a
 * popup, and the answer passed to pressButton decides what follows. The cases share one processor
 * and look at its newest popup, so each has to close what it opened before the next begins.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "kiln/File.h"
#include "library/QVLibraryManager.h"
#include "support/TestSupport.h"

namespace
{
struct LibraryLocation : ::testing::Test
{
    QVLibraryManager& library() { return processor.getManager().getLibraryManager(); }
    QVPopupController& popups() { return processor.getManager().getPopupController(); }

    QVProcessor processor;
    // This matches the processor's location as long as no index on disk names another one.
    const juce::File current = QVLibraryManager::getDefaultLibraryPath();
};
} // namespace

TEST_F (LibraryLocation, OnlyAnotherExistingFolderRaisesTheMoveQuestion)
{
    const auto other = tessellon::test::makeTempDir();

    struct Case
    {
        const char* what;
        juce::File folder;
        bool asks;
    };

    // The silent cases come first, while no popup is open, so a null newest popup proves that
    // nothing was asked.
    const std::vector<Case> cases{
        { "the library's own folder", current, false },
        { "a folder that does not exist", other.getChildFile ("missing"), false },
        { "another folder", other, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        library().setLibraryPath (kiln::File (c.folder));

        if (!c.asks)
        {
            EXPECT_EQ (popups().getNewestPopup(), nullptr);
            continue;
        }

        ASSERT_NE (popups().getNewestPopup(), nullptr);
        const auto& popup = *popups().getNewestPopup();
        EXPECT_EQ (popup.type, QVPopupType::transferLibrary);
        EXPECT_EQ (popup.details, "Old sample library location:\r\n" + current.getFullPathName() +
                                      "\r\n\r\nNew sample library location:\r\n" + other.getFullPathName());
        popups().dismissPopup (popup);
    }
}

TEST_F (LibraryLocation, TheAnswerKeepsTheLocationUntilTheContentHasMoved)
{
    struct Case
    {
        const char* what;
        // One of the controller's result codes, handed to pressButton as if the user had chosen
        // it.
        int answer;
        bool blocked; // a file stands where the new folder's "Imported Samples" would go
        bool madeImports;
        bool refused;
    };

    const std::vector<Case> cases{
        { "no", QVPopupController::resultNo, false, false, false },
        { "yes, but the folder cannot hold the imports", QVPopupController::resultYes, true, false, true },
        // Last: the move it starts holds back any other until it ends.
        { "yes", QVPopupController::resultYes, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = tessellon::test::makeTempDir();
        const auto imports = target.getChildFile ("Imported Samples");
        // A file of that name keeps a folder from being created there, which makes the move fail
        // at its first step.
        if (c.blocked)
            ASSERT_TRUE (imports.replaceWithText ("in the way"));

        library().setLibraryPath (kiln::File (target));
        ASSERT_NE (popups().getNewestPopup(), nullptr);
        popups().pressButton (*popups().getNewestPopup(), c.answer);

        EXPECT_EQ (imports.isDirectory(), c.madeImports);
        // Even after a yes the old location holds, because the content has not been moved yet.
        EXPECT_EQ (library().getLibraryPath().getLocalFile(), current);

        const auto* refusal = popups().getNewestPopup();
        // A popup of another type does not count as a refusal, but it is still dismissed below.
        EXPECT_EQ (refusal != nullptr && refusal->type == QVPopupType::libraryLocationFailed, c.refused);
        if (refusal != nullptr)
            popups().dismissPopup (*refusal);
    }
}
