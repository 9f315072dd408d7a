#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Admits what a typed or pasted name may hold: letters and digits of any script, and " -_()".
// Separators, dots and other punctuation are dropped, so a name stays one plain file name.
class QVFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    QVFileNameFilter() = default;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    // The test the filter applies to one character.
    bool admits (juce::juce_wchar c) const;

    juce::String allowedCharacters{ " -_()" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVFileNameFilter)
};
