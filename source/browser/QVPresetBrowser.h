#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

// What the preset bar asks of the library browser: stepping through the browser's list of presets and
// opening or closing its save panel. The editor implements it over its library page; the bar only
// forwards clicks, so it never depends on how the page is built.
class QVPresetBrowser
{
public:
    virtual ~QVPresetBrowser() = default;

    // Loads the preset step rows away from the loaded one (+1 next, -1 previous) in the list as the
    // browser shows it now (folder, pack and filter), wrapping at both ends; see findAdjacentRow.
    virtual void loadAdjacentPreset (std::int8_t step) = 0;

    // Opens the save panel filled from the loaded preset, or closes it; the library page stays as it is.
    virtual void showSavePresetPanel (bool show) = 0;

    // The save panel's close button. It has no click action of its own: the bar gives it one. Null when
    // the browser has no save panel.
    virtual juce::Button* getSavePresetCloseButton() = 0;

    // The row that a step from the loaded preset arrives at in a list of preset ids: the first row that
    // holds the loaded id, moved by step with wrap-around; the first row when no row holds it; -1 for an
    // empty list.
    static int findAdjacentRow (const juce::StringArray& rowIds, const juce::String& loadedId, int step);
};
