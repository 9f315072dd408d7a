#pragma once

// A virtual X server for tests that need a real display, the child processes that use it, and the check
// that ends such a child with its reason. The tests start a display of their own, so they need none
// from outside.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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

// What a desktop session's settings daemon offers its applications over XSETTINGS: the theme's name.
// Without it the framework asks gsettings, in a child forked from a process with many threads, and that
// child allocates between the fork and the exec. Under the sanitizers an allocator lock that another
// thread held at the fork is never released in the child, which then spins for ever and keeps the
// test's output pipe open, so the test runner waits until its time-out. Offered for as long as the
// object lives, on a connection of its own (libX11 is loaded at run time, as the framework loads it).
class DesktopSettings
{
public:
    explicit DesktopSettings (const std::string& display)
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr)
            return;

        const auto symbol = [x11] (auto& function, const char* symbolName) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (x11, symbolName));
        };

        symbol (openDisplay, "XOpenDisplay");
        symbol (closeDisplay, "XCloseDisplay");
        symbol (connectionNumber, "XConnectionNumber");
        symbol (internAtom, "XInternAtom");
        symbol (defaultRootWindow, "XDefaultRootWindow");
        symbol (createSimpleWindow, "XCreateSimpleWindow");
        symbol (changeProperty, "XChangeProperty");
        symbol (setSelectionOwner, "XSetSelectionOwner");
        symbol (getSelectionOwner, "XGetSelectionOwner");
        symbol (sync, "XSync");

        if (openDisplay == nullptr || closeDisplay == nullptr || connectionNumber == nullptr ||
            internAtom == nullptr || defaultRootWindow == nullptr || createSimpleWindow == nullptr ||
            changeProperty == nullptr || setSelectionOwner == nullptr || getSelectionOwner == nullptr ||
            sync == nullptr)
            return;

        connection = openDisplay (display.c_str());
        if (connection == nullptr)
            return;

        // Not for the test programs that this process starts.
        fcntl (connectionNumber (connection), F_SETFD, FD_CLOEXEC);

        const auto settingsAtom = internAtom (connection, "_XSETTINGS_SETTINGS", 0);
        const auto selection = internAtom (connection, "_XSETTINGS_S0", 0);
        const auto window =
            createSimpleWindow (connection, defaultRootWindow (connection), 0, 0, 1, 1, 0, 0, 0);

        const auto settings = encode ("Net/ThemeName", "Adwaita");
        changeProperty (connection, window, settingsAtom, settingsAtom, 8, propModeReplace, settings.data(),
                        (int)settings.size());
        setSelectionOwner (connection, selection, window, currentTime);
        sync (connection, 0);

        offered = getSelectionOwner (connection, selection) == window;
    }

    ~DesktopSettings()
    {
        if (connection != nullptr)
            closeDisplay (connection);
    }

    bool isOffered() const noexcept { return offered; }

private:
    using XID = unsigned long;
    static constexpr int propModeReplace = 0;
    static constexpr XID currentTime = 0;

    // One string setting, least significant byte first: the header (byte order, serial, count), then
    // the setting's type, name and serial, and its value; each text padded to four bytes.
    static std::vector<unsigned char> encode (const std::string& settingName, const std::string& value)
    {
        std::vector<unsigned char> bytes;
        const auto number = [&bytes] (std::uint32_t v, int size)
        {
            for (int i = 0; i < size; ++i)
                bytes.push_back ((unsigned char)(v >> (8 * i)));
        };
        const auto text = [&bytes] (const std::string& t)
        {
            bytes.insert (bytes.end(), t.begin(), t.end());
            bytes.resize ((bytes.size() + 3) & ~(size_t)3, 0);
        };

        number (0, 4); // byte order, then padding
        number (0, 4); // serial
        number (1, 4); // settings
        number (1, 2); // a string, then padding
        number ((std::uint32_t)settingName.size(), 2);
        text (settingName);
        number (0, 4); // the setting's serial
        number ((std::uint32_t)value.size(), 4);
        text (value);
        return bytes;
    }

    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*connectionNumber) (void*) = nullptr;
    XID (*internAtom) (void*, const char*, int) = nullptr;
    XID (*defaultRootWindow) (void*) = nullptr;
    XID (*createSimpleWindow)
    (void*, XID, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*changeProperty) (void*, XID, XID, XID, int, int, const unsigned char*, int) = nullptr;
    int (*setSelectionOwner) (void*, XID, XID, XID) = nullptr;
    XID (*getSelectionOwner) (void*, XID) = nullptr;
    int (*sync) (void*, int) = nullptr;

    void* connection = nullptr;
    bool offered = false;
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
            settings = std::make_unique<DesktopSettings> (name);
        }
    }

    std::unique_ptr<ChildProcess> server;
    std::string name;
    std::unique_ptr<DesktopSettings> settings; // goes before the server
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
