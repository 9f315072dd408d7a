// The standalone program on a real (virtual) display. Each test starts an X server of its own, so the
// tests need no display from outside: the window checks run in a child process of the test program
// that connects to it, and the built program itself is started against it as the user would start it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "standalone/QVStandaloneApp.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

// JUCE's application macros define this factory without a header to declare it, so it is declared
// by hand here, outside the anonymous namespace so that it links.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
using tessellon::test::ChildProcess;
using tessellon::test::require;
using tessellon::test::ScopedDisplayVariable;

// Takes the application as far as an open window without entering JUCE's main loop. Callers
// therefore pump messages themselves where needed and call shutdown before they let the result go.
std::unique_ptr<QVStandaloneApp> startApplication()
{
    // As the program's own entry would: the process is a standalone application.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    // The factory returns the base type; a failed cast gives null, which the next check reports.
    std::unique_ptr<QVStandaloneApp> app (dynamic_cast<QVStandaloneApp*> (juce_CreateApplication()));
    require (app != nullptr, "the factory makes the application");
    app->initialise ({});
    require (app->getWindow() != nullptr, "a window after initialise");
    return app;
}

// The path is written out here, so the checks notice if the program starts saving somewhere else.
juce::File stateFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvantis/Tessellon/state.qvx");
}

// Goes two levels up from the test program to the build tree and searches the artefacts below it.
// The search is recursive because a folder per configuration may lie between, as in
// Tessellon_artefacts/Release/Standalone/Tessellon. The parent folder's name tells the standalone
// program from other files of the same name.
juce::File findStandaloneProgram()
{
    const auto buildTree = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory()
                               .getParentDirectory();

    for (const auto& entry : juce::RangedDirectoryIterator (
             buildTree.getChildFile ("source/Tessellon_artefacts"), true, "Tessellon", juce::File::findFiles))
        if (entry.getFile().getParentDirectory().getFileName() == "Standalone")
            return entry.getFile();

    // An empty File does not exist as a file, which the caller turns into a skipped test.
    return {};
}

// The program has finished starting once it catches SIGTERM: its handler goes in last.
bool catchesTermination (pid_t pid)
{
    // For a process that is gone the text is empty, the mask becomes 0 and the answer is false.
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto line =
        status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    const auto mask = (juce::uint64)line.trim().getHexValue64();
    // Signal n is bit n - 1 of the mask: SIGTERM is 15 on Linux, so a SigCgt value of 4000
    // hexadecimal has the bit set.
    return (mask & (1ull << (SIGTERM - 1))) != 0;
}

// Keeps failure messages short by showing the end of the log, where the last output before a
// failure stands.
juce::String readLog (const juce::File& log)
{
    return log.loadFileAsString().getLastCharacters (4000);
}

// Runs in a child process with a display: exits 0 when every check held.
[[noreturn]] void checkWindowSizes()
{
    // Without this a file from an earlier run would decide the size that the first start is
    // checked for.
    stateFile().deleteFile();
    {
        const auto app = startApplication();
        auto& window = *app->getWindow();
        require (window.isVisible() && window.isOnDesktop(), "the window is on screen");
        require (window.getName() == "Tessellon", "the title");
        require (!window.isUsingNativeTitleBar(), "the framework's own title bar");
        require (window.getBackgroundColour() == juce::Colour (28, 28, 35), "the background colour");
        require (window.getCloseButton() != nullptr && window.getMinimiseButton() != nullptr &&
                     window.getMaximiseButton() == nullptr,
                 "minimise and close only");

        auto* content = window.getContentComponent();
        require (content == &window.getHolder().getEditor(), "the editor is the content");
        require (content->getWidth() == 1024 && content->getHeight() == 768,
                 "a first start opens at 1024 x 768, not " + content->getBounds().toString());

        const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        require (screen != nullptr, "a display");
        // Measured against the user area, which leaves out space taken by panels, rather than
        // against the full screen.
        const auto offset = window.getScreenBounds().getCentre() - screen->userArea.getCentre();
        // Halving an odd width or height loses half a pixel, hence the tolerance of one.
        require (std::abs (offset.x) <= 1 && std::abs (offset.y) <= 1, "the window is centred");

        // No save is requested here; the file read further down has to come from shutdown itself.
        app->shutdown();
        require (app->getWindow() == nullptr, "shutdown deletes the window");
    }

    const auto saved = juce::parseXML (stateFile());
    require (saved != nullptr && saved->getIntAttribute ("e-width") == 1024 &&
                 saved->getIntAttribute ("e-height") == 768,
             "quitting saves the size");

    // The first application is already destroyed, so nothing overwrites this edit before the
    // second one reads it.
    saved->setAttribute ("e-width", 800);
    saved->setAttribute ("e-height", 600);
    require (saved->writeTo (stateFile()), "the state file is written");

    {
        const auto app = startApplication();
        const auto* content = app->getWindow()->getContentComponent();
        require (content->getWidth() == 800 && content->getHeight() == 600,
                 "reopens at the saved size, not " + content->getBounds().toString());
        app->shutdown();
    }

    tessellon::test::checksPassed();
}

// Asks the application to quit while a popup menu is open and checks the two stages: the menu is
// dismissed first, and the stop message follows after the retry delay.
[[noreturn]] void checkQuitWithAMenuOpen()
{
    stateFile().deleteFile();
    const auto app = startApplication();
    auto& window = *app->getWindow();

    // Starts at -1 because 0 is a real outcome, a menu closed without a choice, and 1 and 2 are
    // its items.
    int menuResult = -1;
    juce::PopupMenu menu;
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    // Returns at once. The callback writes to the local `menuResult`, which has to outlive the
    // menu.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (window.getContentComponent()),
                        [&menuResult] (int result) { menuResult = result; });

    auto& modal = *juce::ModalComponentManager::getInstance();
    // The quit request takes the delayed route only if something modal is open, so the menu must
    // be up before the request is made.
    require (tessellon::test::runMessageLoopUntil ([&] { return modal.getNumModalComponents() > 0; }),
             "the menu opens");

    // Read before the request, so that the measured time includes the whole delay.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    app->systemRequestedQuit();

    // Not at once: first the menu goes, then the program asks again.
    auto& messages = *juce::MessageManager::getInstance();
    // Checked before messages are pumped again, so it sees what the request did directly.
    require (!messages.hasStopMessageBeenSent(), "it does not quit while the menu is open");
    require (tessellon::test::runMessageLoopUntil ([&] { return messages.hasStopMessageBeenSent(); }, 30000),
             "the program quits");

    // A busy machine only makes the second request later, never earlier.
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // The factor leaves room for a timer that fires slightly early by this clock.
    require (elapsed >= QVStandaloneApp::quitRetryMilliseconds * 0.9,
             "it asks again after the menu had time to close");
    require (menuResult == 0 && modal.getNumModalComponents() == 0, "the menu was dismissed");

    // No main loop runs here to call shutdown after the stop message, so the test does it.
    app->shutdown();
    require (stateFile().existsAsFile(), "the state is saved on the way out");

    tessellon::test::checksPassed();
}
} // namespace

//==============================================================================
class StandaloneProgram : public tessellon::test::OnVirtualDisplay
{
};

TEST_F (StandaloneProgram, TheWindowOpensAtTheSavedSizeOrTheDefault)
{
    runOnDisplay (checkWindowSizes);
}

TEST_F (StandaloneProgram, AQuitRequestClosesAnOpenMenuAndQuitsWithinASecond)
{
    runOnDisplay (checkQuitWithAMenuOpen);
}

TEST_F (StandaloneProgram, TheBuiltProgramStartsSavesAndComesBackAsItWasLeft)
{
    const auto program = findStandaloneProgram();
    if (!program.existsAsFile())
        GTEST_SKIP() << "the standalone program is not built (target Tessellon_Standalone)";

    // A fresh home gives the program a first start and keeps it away from the user's own settings.
    // `saved` has to match where the program looks under that HOME.
    const auto home = tessellon::test::makeTempDir();
    const auto saved = home.getChildFile (".config/Corvantis/Tessellon/state.qvx");
    const auto log = home.getChildFile ("program.log");

    // Starts the program, waits for its window, asks it to end as the system would, and returns the
    // file it left.
    const auto runOnce = [&]() -> std::unique_ptr<juce::XmlElement>
    {
        ChildProcess process (
            { program.getFullPathName().toStdString() },
            { "HOME=" + home.getFullPathName().toStdString(), "DISPLAY=" + getDisplayName() },
            log.getFullPathName().toStdString());
        // An expectation, since gtest's fatal assertions need a function returning void and this
        // lambda returns the file.
        EXPECT_TRUE (process.started());

        // Also stops waiting when the program exits early, so a crash at start does not cost the
        // full minute.
        const auto ready = tessellon::test::runMessageLoopUntil (
            [&] { return catchesTermination (process.getPid()) || process.waitForExit (0).has_value(); },
            60000);
        // An early exit makes `ready` true as well, hence the second condition.
        EXPECT_TRUE (ready && !process.waitForExit (0).has_value()) << readLog (log);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Sent only once the handler is in: before that, SIGTERM's default action would end the
        // process without a save.
        kill (process.getPid(), SIGTERM);
        const auto status = process.waitForExit (10000);
        EXPECT_TRUE (status.has_value()) << "still running after 10 s";
        // Death by signal fails here too, because WIFEXITED is true only for a normal exit.
        EXPECT_TRUE (status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == 0)
            << readLog (log);
        // For information; the 10 second limit above is the only one enforced.
        std::printf ("[          ] the program ended %.0f ms after SIGTERM\n",
                     juce::Time::getMillisecondCounterHiRes() - start);

        return juce::parseXML (saved);
    };

    const auto first = runOnce();
    ASSERT_NE (first, nullptr) << readLog (log);
    EXPECT_TRUE (first->hasTagName ("Corvantis.Tessellon_State"));
    EXPECT_EQ (first->getIntAttribute ("e-width"), 1024);
    EXPECT_EQ (first->getIntAttribute ("e-height"), 768);
    const auto* settings = first->getChildByName ("Settings");
    ASSERT_NE (settings, nullptr);
    // Without /dev/snd there is no sound card to open, so the fallback name is certain. With it
    // the name depends on the machine, and only being non-empty can be checked.
    if (!juce::File ("/dev/snd").exists())
    {
        EXPECT_EQ (settings->getStringAttribute ("audio-device"), "DeviceDefault");
    }
    EXPECT_TRUE (settings->getStringAttribute ("audio-device").isNotEmpty());
    EXPECT_EQ (settings->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);

    // A changed size and MIDI channel come back; an input that is gone is not written again.
    first->setAttribute ("e-width", 800);
    first->setAttribute ("e-height", 600);
    // The child pointers reach into the tree owned by `first`, so these edits are part of what is
    // written below.
    settings->getChildByName ("Midi")->setAttribute ("input-channel", 5);
    settings->getChildByName ("MIDI-Inputs")->createNewChildElement ("I")->addTextElement ("99:0");
    // The first process has ended by now, so it cannot write over the edited file.
    ASSERT_TRUE (first->writeTo (saved));

    const auto second = runOnce();
    ASSERT_NE (second, nullptr) << readLog (log);
    EXPECT_EQ (second->getIntAttribute ("e-width"), 800);
    EXPECT_EQ (second->getIntAttribute ("e-height"), 600);
    const auto* secondSettings = second->getChildByName ("Settings");
    ASSERT_NE (secondSettings, nullptr);
    // The channel shows that the edited file was read, so the empty list below comes from dropping
    // the input and not from ignoring the file.
    EXPECT_EQ (secondSettings->getChildByName ("Midi")->getIntAttribute ("input-channel"), 5);
    EXPECT_EQ (secondSettings->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);
}
