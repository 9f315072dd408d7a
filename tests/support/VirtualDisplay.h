#pragma once

// A virtual X server for tests that need a real display, the child processes that use it, and the check
// that ends such a child with its reason. The tests start a display of their own, so they need none
// from outside.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

extern char** environ;

namespace tessellon::test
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

// A test whose checks need a real display: SetUp starts a virtual one, and each test runs its checks in a
// child process (a death test) that connects to it, with DISPLAY set by a ScopedDisplayVariable. In the
// child, SetUp finds the display's name in the environment and starts none.
class OnVirtualDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");

        if (std::getenv (displayVariable) != nullptr)
            return;

        display = std::make_unique<VirtualDisplay>();
        if (!display->isRunning())
            GTEST_SKIP() << "no Xvfb to give the checks a display";
    }

    std::string getDisplayName() const
    {
        return display != nullptr ? display->getName() : std::string (std::getenv (displayVariable));
    }

    // Runs the checks in a child process connected to this test's display; the checks end the child
    // with checksPassed() or a failed require().
    void runOnDisplay (void (*checks)())
    {
        const ScopedDisplayVariable variable (getDisplayName());
        EXPECT_EXIT (checks(), ::testing::ExitedWithCode (0), "");
    }

    static constexpr const char* displayVariable = "TESSELLON_TEST_DISPLAY";
    std::unique_ptr<VirtualDisplay> display;
};

// The framework installs its X error handler only in a standalone application. In a test program
// Xlib's default handler would end the child at the first harmless error (such as a window-manager
// property that the bare virtual display lacks), so the window checks call this first.
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

// In the window checks' child process: a failed check ends it with its reason on the error output.
inline void require (bool condition, const juce::String& what)
{
    if (condition)
        return;

    std::fprintf (stderr, "FAILED: %s\n", what.toRawUTF8());
    std::fflush (stderr);
    std::_Exit (1);
}

// In the window checks' child process: every check held.
[[noreturn]] inline void checksPassed()
{
    std::fflush (stderr);
    std::_Exit (0);
}
} // namespace tessellon::test
