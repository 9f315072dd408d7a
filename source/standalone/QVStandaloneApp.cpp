#include "standalone/QVStandaloneApp.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QVManager.h"
#include "library/QVLibraryManager.h"

namespace
{
// Written by the signal handler, read on the message thread.
int terminationPipe[2] = { -1, -1 };

extern "C" void onTerminationSignal (int)
{
    // A handler may only call what is safe in one: a write, keeping errno for the code it interrupted. A
    // full pipe already holds a request, so a byte it refuses is not missed.
    const auto savedErrno = errno;
    const char request = 1;
    [[maybe_unused]] const auto written = ::write (terminationPipe[1], &request, 1);
    errno = savedErrno;
}
} // namespace

QVStandaloneApp::QVStandaloneApp() = default;

QVStandaloneApp::~QVStandaloneApp()
{
    stopWatchingForTermination();
    window.reset();
}

const juce::String QVStandaloneApp::getApplicationName()
{
    return "Tessellon";
}

const juce::String QVStandaloneApp::getApplicationVersion()
{
    return QVManager::productVersion;
}

bool QVStandaloneApp::moreThanOneInstanceAllowed()
{
    return true;
}

void QVStandaloneApp::initialise (const juce::String&)
{
    auto newWindow = std::make_unique<QVStandaloneWindow>();
    window = std::move (newWindow);
    window->setVisible (true);
    watchForTermination();
}

void QVStandaloneApp::watchForTermination()
{
    if (::pipe2 (terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        jassertfalse; // without the pipe, SIGTERM ends the program as it would any other
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (terminationPipe[0],
                                              [this] (int fd)
                                              {
                                                  char requests[16];

                                                  while (::read (fd, requests, sizeof (requests)) > 0)
                                                  {
                                                  }

                                                  systemRequestedQuit();
                                              });

    // Last, once the program is up: until then SIGTERM ends it at once.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
}

void QVStandaloneApp::stopWatchingForTermination()
{
    if (terminationPipe[0] < 0)
        return;

    // The program is ending already; and a handler must not write to a descriptor closed, and perhaps
    // given again to a file, under it.
    signal (SIGTERM, SIG_IGN);
    juce::LinuxEventLoop::unregisterFdCallback (terminationPipe[0]);
    ::close (terminationPipe[0]);
    ::close (terminationPipe[1]);
    terminationPipe[0] = terminationPipe[1] = -1;
}

void QVStandaloneApp::shutdown()
{
    stopWatchingForTermination();

    if (window != nullptr)
        window->getHolder().saveSettings();

    window.reset();
}

void QVStandaloneApp::anotherInstanceStarted (const juce::String&) {}

void QVStandaloneApp::systemRequestedQuit()
{
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMilliseconds,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    quit();
}

void QVStandaloneApp::suspended() {}

void QVStandaloneApp::resumed()
{
    if (window != nullptr)
        window->getHolder().getManager().getLibraryManager().loadContent();
}

//==============================================================================
// The program's entry: the process is a standalone plug-in host before anything else is built.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    return new QVStandaloneApp();
}
