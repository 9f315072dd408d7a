/*
 * Checks the popup controller in two parts: the static tables that give a popup type its header,
 * buttons, keys and text, and the live list of open popups. Messages added on the test's thread
 * open at once, while those from a worker wait until the message loop runs, which is why the
 * threaded tests join the worker first and then pump. Closing a popup hands a result to the
 * callback given with the message, and a recording listener logs additions, detail changes and
 * removals in order. The tests built on the fixture get a fresh controller and listener each.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVPopupController.h"
#include "support/TestSupport.h"

namespace
{
using PC = QVPopupController;

// Logs an event as a word and the number of the type, such as "added 32", so one comparison of the
// list checks kind, type and order together.
struct RecordingListener : QVPopupController::Listener
{
    void popupAdded (const QVPopupController::Popup& popup) override
    {
        events.push_back ("added " + juce::String ((int)popup.type));
        // Once false it stays false, so a single addition on a wrong thread is still visible at
        // the end of the test.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    void popupDetailsChanged (const QVPopupController::Popup& popup) override
    {
        events.push_back ("details " + juce::String ((int)popup.type));
    }

    void popupRemoved (const QVPopupController::Popup& popup) override
    {
        events.push_back ("removed " + juce::String ((int)popup.type));
    }

    std::vector<juce::String> events;
    bool onMessageThread = true;
};

struct ControllerTest : ::testing::Test
{
    ControllerTest() { controller.addListener (&listener); }
    // Runs before the members are destroyed. The listener is declared last and goes first, so the
    // controller would otherwise be left with a pointer to a dead object.
    ~ControllerTest() override { controller.removeListener (&listener); }

    QVPopupController controller;
    RecordingListener listener;
};
} // namespace

//==============================================================================
TEST (PopupTable, HeadersButtonsProgressAndDetailsFollowTheType)
{
    // Walks the raw numbers of the enum, so the ranges below depend on its order. Inserting a type
    // in the middle shifts those after it and breaks these checks.
    for (int t = 0; t < numPopupTypes; ++t)
    {
        const auto type = (QVPopupType)t;
        SCOPED_TRACE (t);

        EXPECT_EQ (PC::getHeaderText (type), t > 20 ? "WARNING" : "ERROR");
        // The ranges for progress bars and for missing buttons overlap but differ: 31 has a bar
        // and still an Ok button, while 32 to 34 have a bar and no button.
        EXPECT_EQ (PC::hasProgressBar (type), t >= 31 && t <= 34);
        EXPECT_EQ (PC::hasDetailsBox (type), t == 19 || t == 26 || t == 29);

        // Ok is what remains when no branch applies: types 0 to 20, 30 and 31.
        int expectedButtons = PC::okButton;
        if (t == 21)
            expectedButtons = PC::yesButton | PC::noButton | PC::cancelButton;
        else if (t >= 22 && t <= 29)
            expectedButtons = PC::yesButton | PC::noButton;
        else if (t >= 32)
            expectedButtons = PC::noButtons;

        EXPECT_EQ (PC::getButtons (type), expectedButtons);
    }
}

TEST (PopupTable, KeysPressTheRightButton)
{
    // Escape: Ok, else Cancel, else No; Return: Yes.
    EXPECT_EQ (PC::getEscapeResult (QVPopupType::loadGroupFailed), PC::resultOk);
    // This type has Yes, No and Cancel, so it shows that Cancel goes before No. The next one has
    // no Cancel and falls back to No.
    EXPECT_EQ (PC::getEscapeResult (QVPopupType::deletePack), PC::resultCancel);
    EXPECT_EQ (PC::getEscapeResult (QVPopupType::deletePreset), PC::resultNo);
    // No result at all, as opposed to a result of some value: a popup without buttons cannot be
    // answered from the keyboard.
    EXPECT_EQ (PC::getEscapeResult (QVPopupType::loading), std::nullopt);
    EXPECT_EQ (PC::getReturnResult (QVPopupType::deletePack), PC::resultYes);
    // Return does not stand in for Ok. A popup with just that button is closed by Escape.
    EXPECT_EQ (PC::getReturnResult (QVPopupType::newerVersion), std::nullopt);
}

TEST (PopupTable, MessageTexts)
{
    struct Case
    {
        QVPopupType type;
        const char* text;
        const char* expected;
    };

    // The text "ignored" marks types whose message must not contain what the caller passed. A
    // failed pack import has two wordings, chosen by whether a name was given: without one the
    // sentence ends in a full stop and a hint, with one it ends in a colon and the name. The
    // numbered types without a name of their own give an empty message even when text is passed.
    const Case cases[] = {
        { QVPopupType::presetSystemFailed, "ignored",
          "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem "
          "persists." },
        { QVPopupType::importPackFailed, "", "Failed to import pack.\r\n\r\nThe file may be damaged." },
        { QVPopupType::importPackFailed, "Drums", "Failed to import pack:\r\n\r\nDrums" },
        { QVPopupType::loadPresetFailed, "Warm Pad", "Failed to load preset with name:\r\n\r\nWarm Pad" },
        { QVPopupType::newerVersion, "ignored",
          "The preset or plugin state was saved with newer version of Tessellon" },
        { QVPopupType::loadGroupFailed, "Keys", "Failed to load group with name:\r\n\r\nKeys" },
        { QVPopupType::groupWithoutName, "",
          "Unable to save group without a name.\r\n\r\n Please add a name before attempting to save." },
        { QVPopupType::deletePack, "Vintage",
          "Are you sure you want to delete Vintage pack?\r\n\r\nRemove user presets and imported samples "
          "along "
          "with the pack?" },
        { QVPopupType::deleteGroup, "Keys",
          "Are you sure you want to Delete this Group ?\r\n\r\nKeys \r\n\r\nThe Group will be permanently "
          "deleted "
          "which may affect Presets that are using this Group." },
        { QVPopupType::deleteSounds, "a\nb",
          "Are you sure you want to delete the following sounds?\r\n\r\n" },
        { QVPopupType::transferLibrary, "/old\r\n/new",
          "Would you like to transfer content of the library folder to new location?\r\nThis action is "
          "recommended" },
        { QVPopupType::transferringLibrary, "", "Transfering library content to new location" },
        { QVPopupType::loading, "", "Loading...\r\n\r\nPlease wait." },
        { QVPopupType::type6, "x", "" },
        // Why the library location was refused is the caller's to say; without its words the message still
        // says what failed.
        { QVPopupType::libraryLocationFailed, "", "Failed to set the library location." },
        { QVPopupType::libraryLocationFailed,
          "Failed to move the library. A different file is already at:"
          "\r\n\r\n/new/kick.wav",
          "Failed to move the library. A different file is already at:\r\n\r\n/new/kick.wav" },
        { QVPopupType::type20, "x", "" },
        { QVPopupType::type30, "x", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.type);
        EXPECT_EQ (PC::getMessageText (c.type, c.text), juce::String (c.expected));
    }
}

//==============================================================================
TEST_F (ControllerTest, MessagesFromAnotherThreadArriveInOrderOnTheMessageThread)
{
    // Two different types in a known order, so that a swap on the way to the message thread shows
    // in the log.
    std::thread worker (
        [this]
        {
            controller.addPopupMessage (QVPopupType::loading, {}, {}, nullptr);
            controller.addPopupMessage (QVPopupType::loadGroupFailed, "Keys", {}, nullptr);
        });
    worker.join();

    // Posted, not added on the worker.
    EXPECT_TRUE (controller.getPopups().empty());

    // The loop runs until both are in the list. It is an assertion because the newest popup is
    // dereferenced below, which needs one to be open.
    ASSERT_TRUE (
        tessellon::test::runMessageLoopUntil ([this] { return controller.getPopups().size() == 2; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (listener.events, (std::vector<juce::String>{ "added 32", "added 11" }));
    EXPECT_EQ (controller.getNewestPopup()->message, "Failed to load group with name:\r\n\r\nKeys");
}

TEST_F (ControllerTest, RemovingFromAnotherThreadClosesOnlyTheNewestOfTheType)
{
    // The callbacks add 100 or 200 to their result, so the number tells which of two popups of the
    // same type was closed: 200 is the second one, closed with result 0.
    std::vector<int> results;
    std::atomic<double> progress{ 0.25 };
    controller.addPopupMessage (
        QVPopupType::loading, {}, [&] (int r) { results.push_back (100 + r); }, &progress);
    controller.addPopupMessage (
        QVPopupType::loading, {}, [&] (int r) { results.push_back (200 + r); }, &progress);
    // No message loop has run since the two calls, so on this thread a popup must be in the list
    // when the call returns.
    ASSERT_EQ (controller.getPopups().size(), 2u);
    // The popup carries the caller's own pointer and not a copy of the number, so the value has to
    // stay alive for as long as the popup may read it.
    EXPECT_EQ (controller.getNewestPopup()->progress, &progress);

    std::thread worker ([this] { controller.removePopupMessage (QVPopupType::loading, 0); });
    worker.join();

    ASSERT_TRUE (
        tessellon::test::runMessageLoopUntil ([this] { return controller.getPopups().size() == 1; }));
    EXPECT_EQ (results, (std::vector<int>{ 200 }));

    // A type with nothing open closes nothing.
    controller.removePopupMessage (QVPopupType::exporting, 0);
    EXPECT_EQ (controller.getPopups().size(), 1u);
}

TEST_F (ControllerTest, AButtonRunsTheCallbackWhileThePopupIsOpenAndOnlyButtonsCallLastClosed)
{
    int lastClosed = 0;
    controller.onLastPopupClosed = [&] { ++lastClosed; };

    // Stays 0 if the callback never runs, so the check for 1 covers both that it ran and that its
    // popup was still in the list.
    size_t openDuringCallback = 0;
    controller.addPopupMessage (
        QVPopupType::deletePreset, "Pad",
        [&] (int result)
        {
            EXPECT_EQ (result, PC::resultYes);
            openDuringCallback = controller.getPopups().size();
            controller.addPopupMessage (QVPopupType::savePresetFailed, "Pad", {}, nullptr); // a follow-up
        },
        nullptr);

    // Return means Yes for this type. The callback opens a second popup before the first is taken
    // away, so the list never becomes empty and the handler for the last closed popup must not
    // run.
    controller.pressReturn();
    EXPECT_EQ (openDuringCallback, 1u);
    ASSERT_EQ (controller.getPopups().size(), 1u);
    EXPECT_EQ (controller.getNewestPopup()->type, QVPopupType::savePresetFailed);
    EXPECT_EQ (lastClosed, 0);

    controller.pressEscape(); // its Ok
    EXPECT_TRUE (controller.getPopups().empty());
    EXPECT_EQ (lastClosed, 1);

    // Closing from code also empties the list, yet the count stays at 1: the handler answers to a
    // button, not to the list becoming empty.
    controller.addPopupMessage (QVPopupType::exporting, {}, {}, nullptr);
    controller.removePopupMessage (QVPopupType::exporting, 0);
    EXPECT_TRUE (controller.getPopups().empty());
    EXPECT_EQ (lastClosed, 1);
}

TEST_F (ControllerTest, APressOutsideAnswersAsEscapeAndLeavesProgressAlone)
{
    // The pack-removal question answers Cancel: No would remove the pack on a stray click.
    const std::pair<QVPopupType, int> cases[] = {
        { QVPopupType::newerVersion, PC::resultOk },
        { QVPopupType::deletePack, PC::resultCancel },
        { QVPopupType::deletePreset, PC::resultNo },
        { QVPopupType::transferringLibrary, PC::resultOk },
    };

    for (const auto& [type, expected] : cases)
    {
        SCOPED_TRACE ((int)type);
        std::vector<int> results;
        controller.addPopupMessage (
            type, "x", [&] (int r) { results.push_back (r); }, nullptr);
        // Goes through the same choice as Escape, so a type with several buttons gets its most
        // cautious one. Each round must leave the list empty, or the next press would meet a popup
        // from the round before.
        controller.pressOutside();
        EXPECT_EQ (results, std::vector<int>{ expected });
        EXPECT_TRUE (controller.getPopups().empty());
    }

    // A popup without buttons has no Escape result, so the press neither closes it nor calls back.
    int calls = 0;
    controller.addPopupMessage (
        QVPopupType::loading, {}, [&] (int) { ++calls; }, nullptr);
    controller.pressOutside();
    EXPECT_EQ (controller.getPopups().size(), 1u);
    EXPECT_EQ (calls, 0);
}

TEST_F (ControllerTest, MissingSamplesGatherInOneList)
{
    int secondCallbackCalls = 0;
    // Three messages make one popup and two events: the first opens it, the second adds a line to
    // its details, and the third repeats a name already listed and changes nothing.
    controller.addPopupMessage (QVPopupType::missingSamples, "a.wav", {}, nullptr);
    controller.addPopupMessage (
        QVPopupType::missingSamples, "b.wav", [&] (int) { ++secondCallbackCalls; }, nullptr);
    controller.addPopupMessage (QVPopupType::missingSamples, "a.wav", {}, nullptr);

    ASSERT_EQ (controller.getPopups().size(), 1u);
    EXPECT_EQ (controller.getNewestPopup()->details, "a.wav\r\nb.wav");
    EXPECT_EQ (listener.events, (std::vector<juce::String>{ "added 19", "details 19" }));

    // Closing answers the popup that the first message opened. The callback that came with the
    // second message was not kept when its text was merged, so it is never called.
    controller.pressEscape();
    EXPECT_EQ (secondCallbackCalls, 0);
}

TEST (PopupController, APostedMessageOutlivingItsControllerIsDropped)
{
    // Held by pointer so that it can be destroyed while a message is still queued. The join comes
    // before the reset, so the worker is done with the controller and the queued message is all
    // that is left of it.
    auto controller = std::make_unique<QVPopupController>();
    std::thread worker ([&] { controller->addPopupMessage (QVPopupType::loading, {}, {}, nullptr); });
    worker.join();
    controller.reset();

    tessellon::test::pumpMessages (50); // must not touch the deleted controller
    SUCCEED();
}

// Four threads with 25 messages each must give 100 popups, so this type must not be merged as
// missing samples are. The message thread is blocked in the joins while the workers post, so
// posting must not wait for it.
TEST (PopupController, ManyThreadsLoseNoMessage)
{
    QVPopupController controller;
    std::vector<std::thread> workers;

    for (int t = 0; t < 4; ++t)
        workers.emplace_back (
            [&]
            {
                for (int i = 0; i < 25; ++i)
                    controller.addPopupMessage (QVPopupType::exporting, {}, {}, nullptr);
            });

    for (auto& w : workers)
        w.join();

    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return controller.getPopups().size() == 100; }));
}
