#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The input filter of every name field that becomes a file name (presets, packs, groups, patterns):
// letters and digits of any script and the characters given; every other typed or pasted character is
// dropped. The library checks the whole name again before it writes.
class QVFileNameFilter : public juce::TextEditor::InputFilter
{
public:
    explicit QVFileNameFilter (const juce::String& allowed = " -_()") : allowedCharacters (allowed) {}

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    // The admitted part of a text, as typing or pasting it would leave it.
    juce::String filter (const juce::String& text) const;

    // Whether one character is admitted.
    bool admits (juce::juce_wchar c) const;

    const juce::String allowedCharacters;
};
