#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// The sound editor's sample choosers: the system's own dialog where the machine has one, otherwise the
// framework's, whose file field always takes a typed path (the framework makes it read-only where several
// files may be chosen). Deleting the chooser closes its dialog; its answer then never comes. Message
// thread.
class QVSampleChooser
{
public:
    // The framework's browser with a file field that takes a typed path, absolute, from the home folder
    // ("~/...") or from the folder shown: Return on a folder opens it, on a file chooses it. The field is
    // read-only only while several files are selected in the list, whose names it then shows.
    class Browser : public juce::FileBrowserComponent
    {
    public:
        Browser (int flags, const juce::File& folder, const juce::FileFilter* filter);
        ~Browser() override;

        juce::TextEditor& getFileField() noexcept { return *fileField; }

        // The files the dialog's button answers with.
        juce::Array<juce::URL> getChosen() const;

        void selectionChanged() override;

    private:
        void openTyped();

        juce::TextEditor* fileField = nullptr;
    };

    // The folder a chooser opens in: the last one used while it exists, else the chooser's own, else the
    // home folder (a desktop or documents folder is not on every machine).
    static juce::File startFolder (const juce::File& lastUsed, const juce::File& own);

    QVSampleChooser (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                     bool several);
    ~QVSampleChooser();

    // Opens it; `done` receives the chosen files, none when cancelled. The framework's dialog is used
    // where the system has none, or always when told.
    void launch (std::function<void (const juce::Array<juce::URL>&)> done, bool frameworkDialog = false);

    // The framework's dialog and its browser while it is open, else null.
    juce::FileChooserDialogBox* getDialog() const noexcept { return dialog.get(); }
    Browser* getBrowser() const noexcept { return browser.get(); }

private:
    const juce::String title;
    const juce::File folder;
    const juce::String patterns;
    const bool several;

    std::unique_ptr<juce::FileChooser> systemChooser;
    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<juce::FileChooserDialogBox> dialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QVSampleChooser)
    JUCE_DECLARE_NON_COPYABLE (QVSampleChooser)
};
