#include "soundeditor/QVSampleChooser.h"

namespace
{
template <typename Child>
Child* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<Child*> (child))
            return found;

    return nullptr;
}
} // namespace

//==============================================================================
QVSampleChooser::Browser::Browser (int flags, const juce::File& folder, const juce::FileFilter* fileFilter)
    : juce::FileBrowserComponent (flags, folder, fileFilter, nullptr),
      fileField (findChild<juce::TextEditor> (*this))
{
    // The framework's only text field of its own; the path box is a combo box holding its own.
    jassert (fileField != nullptr);
    fileField->setReadOnly (false);
    fileField->onReturnKey = [this] { openTyped(); };
}

QVSampleChooser::Browser::~Browser()
{
    // The framework's folder scan asks this browser, as its filter, about each file on a thread of its
    // own, and stops only once the framework's part is being destroyed, after this one's: stop it first.
    if (auto* list = findChild<juce::DirectoryContentsDisplayComponent> (*this))
        list->directoryContentsList.clear();
}

void QVSampleChooser::Browser::selectionChanged()
{
    // Set before the framework reads the list and tells the dialog, which reads the field in its mode.
    if (auto* list = findChild<juce::DirectoryContentsDisplayComponent> (*this))
    {
        int suitable = 0;
        for (int i = 0; i < list->getNumSelectedFiles(); ++i)
            if (isFileSuitable (list->getSelectedFile (i)))
                ++suitable;

        fileField->setReadOnly (suitable > 1);
    }

    juce::FileBrowserComponent::selectionChanged();
}

juce::Array<juce::URL> QVSampleChooser::Browser::getChosen() const
{
    juce::Array<juce::URL> chosen;

    if (fileField->isReadOnly())
    {
        for (int i = 0; i < getNumSelectedFiles(); ++i)
            chosen.add (juce::URL (getSelectedFile (i)));
    }
    else if (currentFileIsValid())
    {
        chosen.add (juce::URL (getSelectedFile (0)));
    }

    return chosen;
}

void QVSampleChooser::Browser::openTyped()
{
    const auto typed = fileField->getText().trim().unquoted();
    if (typed.isEmpty())
        return;

    // Absolute and "~" paths stand as they are; anything else is under the folder shown.
    const auto target = getRoot().getChildFile (typed);

    if (target.isDirectory())
    {
        setRoot (target);
        fileField->setText ({}, true);
        return;
    }

    if (!target.existsAsFile() || !isFileSuitable (target))
        return;

    setRoot (target.getParentDirectory());
    fileField->setReadOnly (false);
    fileField->setText (target.getFileName(), true);
    fileDoubleClicked (target); // the dialog answers with it
}

//==============================================================================
juce::File QVSampleChooser::startFolder (const juce::File& lastUsed, const juce::File& own)
{
    for (const auto& folder :
         { lastUsed, own, juce::File::getSpecialLocation (juce::File::userHomeDirectory) })
        if (folder.isDirectory())
            return folder;

    return juce::File::getCurrentWorkingDirectory();
}

QVSampleChooser::QVSampleChooser (const juce::String& t, const juce::File& f, const juce::String& p, bool s)
    : title (t), folder (startFolder (f, {})), patterns (p), several (s)
{
}

QVSampleChooser::~QVSampleChooser()
{
    if (dialog != nullptr)
        dialog->exitModalState (0);
}

void QVSampleChooser::launch (std::function<void (const juce::Array<juce::URL>&)> done, bool frameworkDialog)
{
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                       (several ? juce::FileBrowserComponent::canSelectMultipleItems : 0);

    if (!frameworkDialog && juce::FileChooser::isPlatformDialogAvailable())
    {
        systemChooser = std::make_unique<juce::FileChooser> (title, folder, patterns, true);
        systemChooser->launchAsync (flags, [done = std::move (done)] (const juce::FileChooser& chooser)
                                    { done (chooser.getURLResults()); });
        return;
    }

    filter = std::make_unique<juce::WildcardFileFilter> (patterns, juce::String(), juce::String());
    browser = std::make_unique<Browser> (flags, folder, filter.get());
    dialog = std::make_unique<juce::FileChooserDialogBox> (
        title, juce::String(), *browser, false, browser->findColour (juce::AlertWindow::backgroundColourId));
    dialog->centreWithDefaultSize (nullptr);

    // The answer comes from the message loop, possibly after this chooser went.
    const juce::WeakReference<QVSampleChooser> self (this);
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [self, done = std::move (done)] (int result)
                                 {
                                     if (self == nullptr || self->browser == nullptr)
                                         return;

                                     const auto chosen =
                                         result != 0 ? self->browser->getChosen() : juce::Array<juce::URL>();
                                     self->dialog.reset();
                                     self->browser.reset();
                                     done (chosen);
                                 }),
                             false);
}
