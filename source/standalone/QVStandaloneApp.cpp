#include "standalone/QVStandaloneApp.h"

#include <atomic>
#include <csignal>

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QVManager.h"
#include "library/QVLibraryManager.h"

namespace
{
std::atomic<bool> terminationRequested{ false };
static_assert (std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal (int)
{
    terminationRequested.store (true);
}

constexpr int terminationPollMilliseconds = 50;
} // namespace

QVStandaloneApp::QVStandaloneApp() = default;

QVStandaloneApp::~QVStandaloneApp()
{
    terminationWatcher.stopTimer();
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

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    terminationWatcher.startTimer (terminationPollMilliseconds);
}

void QVStandaloneApp::shutdown()
{
    terminationWatcher.stopTimer();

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

void QVStandaloneApp::TerminationWatcher::timerCallback()
{
    if (terminationRequested.exchange (false))
        app.systemRequestedQuit();
}

//==============================================================================
// The program's entry: the process is a standalone plug-in host before anything else is built.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    return new QVStandaloneApp();
}
