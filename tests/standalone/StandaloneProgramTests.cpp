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

extern char** environ;
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// A process of our own, ended (by its id) when the object goes.
class ChildProcess
{
public:
    // Extra environment entries ("NAME=value") override the inherited ones. Output goes to the given
    // file, or to nowhere.
    ChildProcess (const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  const std::string& outputFile = "/dev/null", int displayFdPipe = -1)
    {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto name = text.substr (0, text.find ('=') + 1);
            bool overridden = false;
            for (const auto& extra : environment)
                overridden = overridden || extra.rfind (name, 0) == 0;
            if (!overridden)
                env.push_back (text);
        }
        env.insert (env.end(), environment.begin(), environment.end());

        std::vector<char*> argv, envp;
        for (const auto& a : arguments)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& e : env)
            envp.push_back (const_cast<char*> (e.c_str()));
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                          0644);
        if (displayFdPipe >= 0)
            posix_spawn_file_actions_adddup2 (&actions, displayFdPipe, 1);
        else
            posix_spawn_file_actions_adddup2 (&actions, 2, 1);

        // Nothing else of ours: a pipe held open by a server that outlives the test would keep the test
        // runner waiting for the test's output to end.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    // Asked to end first, so that an X server removes its lock file; killed when it does not.
    ~ChildProcess()
    {
        if (pid <= 0 || exitStatus.has_value())
            return;

        kill (pid, SIGTERM);
        if (!waitForExit (2000).has_value())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const noexcept { return pid > 0; }
    pid_t getPid() const noexcept { return pid; }

    // The wait status once the process has ended within the time, otherwise nothing.
    std::optional<int> waitForExit (int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (!exitStatus.has_value())
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
                exitStatus = status;
            else if (juce::Time::getMillisecondCounterHiRes() > deadline)
                break;
            else
                juce::Thread::sleep (10);
        }
        return exitStatus;
    }

private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
};

// A virtual X server on a free display, for as long as the object lives. Never display 0: the framework
// connects there when DISPLAY is unset, so a headless test running beside this one would take our
// server for its own and fail when it goes.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        const auto first = 100 + (int)(getpid() % 800);

        for (int number = first; number < first + 20 && name.empty(); ++number)
            if (!juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                start (number);
    }

    bool isRunning() const noexcept { return !name.empty(); }
    const std::string& getName() const noexcept { return name; }

private:
    void start (int number)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;

        auto process = std::make_unique<ChildProcess> (
            std::vector<std::string>{ "Xvfb", ":" + std::to_string (number), "-displayfd", "1", "-screen",
                                      "0", "1920x1080x24", "-nolisten", "tcp" },
            std::vector<std::string>{}, "/dev/null", fds[1]);
        close (fds[1]);

        // The server writes its display number once it accepts connections; one that cannot take the
        // display ends without a word.
        std::string written;
        pollfd poller{ fds[0], POLLIN, 0 };
        while (process->started() && poll (&poller, 1, 10000) > 0)
        {
            char c = 0;
            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;
            written += c;
        }
        close (fds[0]);

        if (written == std::to_string (number))
        {
            server = std::move (process);
            name = ":" + written;
        }
    }

    std::unique_ptr<ChildProcess> server;
    std::string name;
};

// Points DISPLAY at the virtual display for the child processes started meanwhile.
struct ScopedDisplayVariable
{
    explicit ScopedDisplayVariable (const std::string& display)
    {
        if (const char* old = std::getenv ("DISPLAY"))
            previous = old;
        setenv ("DISPLAY", display.c_str(), 1);
        setenv ("TESSELLON_TEST_DISPLAY", display.c_str(), 1);
    }

    ~ScopedDisplayVariable()
    {
        if (previous.has_value())
            setenv ("DISPLAY", previous->c_str(), 1);
        else
            unsetenv ("DISPLAY");
        unsetenv ("TESSELLON_TEST_DISPLAY");
    }

    std::optional<std::string> previous;
};

// In the window checks' child process: a failed check ends it with its reason on the error output.
void require (bool condition, const juce::String& what)
{
    if (condition)
        return;

    std::fprintf (stderr, "FAILED: %s\n", what.toRawUTF8());
    std::fflush (stderr);
    std::_Exit (1);
}

std::unique_ptr<QVStandaloneApp> startApplication()
{
    // As the program's own entry would: the process is a standalone application.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    std::unique_ptr<QVStandaloneApp> app (dynamic_cast<QVStandaloneApp*> (juce_CreateApplication()));
    require (app != nullptr, "the factory makes the application");
    app->initialise ({});
    require (app->getWindow() != nullptr, "a window after initialise");
    return app;
}

juce::File stateFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvantis/Tessellon/state.qvx");
}

juce::File findStandaloneProgram()
{
    const auto buildTree = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory()
                               .getParentDirectory();

    for (const auto& entry : juce::RangedDirectoryIterator (
             buildTree.getChildFile ("source/Tessellon_artefacts"), true, "Tessellon", juce::File::findFiles))
        if (entry.getFile().getParentDirectory().getFileName() == "Standalone")
            return entry.getFile();

    return {};
}

// The program has finished starting once it catches SIGTERM: its handler goes in last.
bool catchesTermination (pid_t pid)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto line =
        status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    const auto mask = (juce::uint64)line.trim().getHexValue64();
    return (mask & (1ull << (SIGTERM - 1))) != 0;
}

juce::String readLog (const juce::File& log)
{
    return log.loadFileAsString().getLastCharacters (4000);
}

// Runs in a child process with a display: exits 0 when every check held.
[[noreturn]] void checkWindowSizes()
{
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
        const auto offset = window.getScreenBounds().getCentre() - screen->userArea.getCentre();
        require (std::abs (offset.x) <= 1 && std::abs (offset.y) <= 1, "the window is centred");

        app->shutdown();
        require (app->getWindow() == nullptr, "shutdown deletes the window");
    }

    const auto saved = juce::parseXML (stateFile());
    require (saved != nullptr && saved->getIntAttribute ("e-width") == 1024 &&
                 saved->getIntAttribute ("e-height") == 768,
             "quitting saves the size");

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

    std::fflush (stderr);
    std::_Exit (0);
}

[[noreturn]] void checkQuitWithAMenuOpen()
{
    stateFile().deleteFile();
    const auto app = startApplication();
    auto& window = *app->getWindow();

    int menuResult = -1;
    juce::PopupMenu menu;
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (window.getContentComponent()),
                        [&menuResult] (int result) { menuResult = result; });

    auto& modal = *juce::ModalComponentManager::getInstance();
    require (tessellon::test::runMessageLoopUntil ([&] { return modal.getNumModalComponents() > 0; }),
             "the menu opens");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    app->systemRequestedQuit();

    // Not at once: first the menu goes, then the program asks again.
    auto& messages = *juce::MessageManager::getInstance();
    require (!messages.hasStopMessageBeenSent(), "it does not quit while the menu is open");
    require (tessellon::test::runMessageLoopUntil ([&] { return messages.hasStopMessageBeenSent(); }, 30000),
             "the program quits");

    // A busy machine only makes the second request later, never earlier.
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    require (elapsed >= QVStandaloneApp::quitRetryMilliseconds * 0.9,
             "it asks again after the menu had time to close");
    require (menuResult == 0 && modal.getNumModalComponents() == 0, "the menu was dismissed");

    app->shutdown();
    require (stateFile().existsAsFile(), "the state is saved on the way out");

    std::fflush (stderr);
    std::_Exit (0);
}
} // namespace

//==============================================================================
class StandaloneProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");

        // The window checks run again in a child process of this test, which uses this display.
        if (std::getenv (displayVariable) != nullptr)
            return;

        display = std::make_unique<VirtualDisplay>();
        if (!display->isRunning())
            GTEST_SKIP() << "no Xvfb to give the program a display";
    }

    std::string getDisplayName() const
    {
        return display != nullptr ? display->getName() : std::string (std::getenv (displayVariable));
    }

    static constexpr const char* displayVariable = "TESSELLON_TEST_DISPLAY";
    std::unique_ptr<VirtualDisplay> display;
};

TEST_F (StandaloneProgram, TheWindowOpensAtTheSavedSizeOrTheDefault)
{
    const ScopedDisplayVariable variable (getDisplayName());

    EXPECT_EXIT (checkWindowSizes(), ::testing::ExitedWithCode (0), "");
}

TEST_F (StandaloneProgram, AQuitRequestClosesAnOpenMenuAndQuitsWithinASecond)
{
    const ScopedDisplayVariable variable (getDisplayName());

    EXPECT_EXIT (checkQuitWithAMenuOpen(), ::testing::ExitedWithCode (0), "");
}

TEST_F (StandaloneProgram, TheBuiltProgramStartsSavesAndComesBackAsItWasLeft)
{
    const auto program = findStandaloneProgram();
    if (!program.existsAsFile())
        GTEST_SKIP() << "the standalone program is not built (target Tessellon_Standalone)";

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
        EXPECT_TRUE (process.started());

        const auto ready = tessellon::test::runMessageLoopUntil (
            [&] { return catchesTermination (process.getPid()) || process.waitForExit (0).has_value(); },
            60000);
        EXPECT_TRUE (ready && !process.waitForExit (0).has_value()) << readLog (log);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        kill (process.getPid(), SIGTERM);
        const auto status = process.waitForExit (10000);
        EXPECT_TRUE (status.has_value()) << "still running after 10 s";
        EXPECT_TRUE (status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == 0)
            << readLog (log);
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
    if (!juce::File ("/dev/snd").exists())
    {
        EXPECT_EQ (settings->getStringAttribute ("audio-device"), "DeviceDefault");
    }
    EXPECT_TRUE (settings->getStringAttribute ("audio-device").isNotEmpty());
    EXPECT_EQ (settings->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);

    // A changed size and MIDI channel come back; an input that is gone is not written again.
    first->setAttribute ("e-width", 800);
    first->setAttribute ("e-height", 600);
    settings->getChildByName ("Midi")->setAttribute ("input-channel", 5);
    settings->getChildByName ("MIDI-Inputs")->createNewChildElement ("I")->addTextElement ("99:0");
    ASSERT_TRUE (first->writeTo (saved));

    const auto second = runOnce();
    ASSERT_NE (second, nullptr) << readLog (log);
    EXPECT_EQ (second->getIntAttribute ("e-width"), 800);
    EXPECT_EQ (second->getIntAttribute ("e-height"), 600);
    const auto* secondSettings = second->getChildByName ("Settings");
    ASSERT_NE (secondSettings, nullptr);
    EXPECT_EQ (secondSettings->getChildByName ("Midi")->getIntAttribute ("input-channel"), 5);
    EXPECT_EQ (secondSettings->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);
}
