#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVTextButton.h"

class QVSettings;

// The three-way switch "DEFAULT", "+10%", "+20%" that makes every text of the editor larger. A choice
// is stored in the settings at once and the whole window is laid out again, so every component takes
// its fonts and sizes anew.
class QVFontSizeSelector : public juce::Component
{
public:
    static constexpr int radioGroup = 276;

    // Shows the stored choice of the given settings (the process's own unless told).
    explicit QVFontSizeSelector (QVSettings& settings);
    QVFontSizeSelector();

    // Stores extraFontHeight (index x 10), lays out every descendant of the top-level component and
    // repaints it.
    void select (int index);

    QVTextButton& getOption (int index) { return *options[(size_t)index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVSettings& settings;
    std::array<std::unique_ptr<QVTextButton>, 3> options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVFontSizeSelector)
};
