#pragma once

#include <optional>

#include <juce_core/juce_core.h>

#include "library/QVPresetFile.h"

// The opening elements of the preset files read so far, shared by every instrument of the process.
// Filtering the browser's list and the dice read the header of every preset of the library; with
// thousands of presets the files cannot be opened each time within a click.
//
// Every write, move and removal of a preset file by the library forgets that file; re-reading the
// library's content (at every start of an instrument) forgets them all, which picks up files changed
// by other programs. Any thread.
class QVPresetHeaderCache
{
public:
    // The header of the file as it was last read or now; none when the file holds no preset.
    static std::optional<QVPresetFile::Header> get (const juce::File& file);

    static void forget (const juce::File& file);
    static void forgetAll();
};
