#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVDrawableButton.h"

class QVManager;
class QVLibraryManager;

// The library page's search field: every change of its text becomes the library's preset-name filter,
// so the list narrows as the user types. The clear button shows while there is text to clear.
class QVSearchBox : public juce::Component
{
public:
    explicit QVSearchBox (QVManager& manager);
    ~QVSearchBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    QVManager& manager;
    QVLibraryManager& libraryManager;
    std::unique_ptr<juce::TextEditor> editor;
    std::unique_ptr<QVDrawableButton> clearButton;

private:
    void textChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSearchBox)
};
