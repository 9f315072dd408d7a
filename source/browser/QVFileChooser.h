#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's file choosers: the platform's native dialog, opened asynchronously. While a
// ScopedAnswer lives (tests, which have no one to answer a dialog), a chooser is not opened: the
// request is recorded and the answer arrives as the dialog's would, from the message loop. Message
// thread.
class QVFileChooser
{
public:
    struct Request
    {
        juce::String title;
        juce::File initialLocation;
        juce::String patterns;
        int flags = 0; // juce::FileBrowserComponent flags
    };

    // Replaces the chooser in `holder` by a new one for the request and opens it. `done` receives the
    // local file chosen, or an empty File when the user cancelled or chose something that is not a local
    // file. The caller guards its own lifetime in `done`.
    static void launch (std::unique_ptr<juce::FileChooser>& holder, const Request& request,
                        std::function<void (const juce::File&)> done);

    class ScopedAnswer
    {
    public:
        // An empty file answers as a cancelled dialog does.
        explicit ScopedAnswer (const juce::File& answer);
        ~ScopedAnswer();

        ScopedAnswer (const ScopedAnswer&) = delete;
        ScopedAnswer& operator= (const ScopedAnswer&) = delete;

        juce::File answer;
        std::vector<Request> requests;

    private:
        ScopedAnswer* previous;
    };
};
