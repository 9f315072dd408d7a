#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/QVStandaloneWindow.h"

// The standalone program's application object.
class QVStandaloneApp : public juce::JUCEApplication
{
public:
    // How long a quit request waits for dismissed menus and dialogs to close before it asks again.
    static constexpr int quitRetryMilliseconds = 100;

    QVStandaloneApp();
    ~QVStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    // Open menus and dialogs are dismissed first; the program quits once none is left.
    void systemRequestedQuit() override;

    void suspended() override;
    void resumed() override;

    QVStandaloneWindow* getWindow() const noexcept { return window.get(); }

private:
    // On Linux the system asks a program to end with SIGTERM (at logout, for instance); the request is
    // taken on the message thread like any other system quit. The handler writes to a pipe that the
    // message loop watches, so that nothing wakes the program to look for it.
    void watchForTermination();
    void stopWatchingForTermination();

    std::unique_ptr<QVStandaloneWindow> window;

    JUCE_DECLARE_NON_COPYABLE (QVStandaloneApp)
};
