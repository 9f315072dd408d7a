#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "library/QVPresetFile.h"

// The opening elements of the preset files read so far, by preset identifier, shared by every
// instrument of the process (their preset folders are the same). Filtering the browser's list and the
// dice read the header of every preset of the library; with thousands of presets the files cannot be
// opened, nor even their names worked out, each time within a click.
//
// Every write, move and removal of a preset file by the library forgets that preset; re-reading the
// library's content (at every start of an instrument) forgets them all, which picks up files changed by
// other programs. Any thread.
class QVPresetHeaderCache
{
public:
    using Header = std::shared_ptr<const QVPresetFile::Header>;

    // The header of the preset, null when its file holds no preset. The file is looked for only when
    // the preset was not read before; none means no file.
    static Header get (const juce::String& presetId,
                       const std::function<std::optional<juce::File>()>& findFile);

    // Reads the headers not held yet of the presets (identifier and file), several files at a time on
    // the process's pool of threads and on the calling thread, and returns once all are held: a filter
    // that must look at thousands of presets then waits for the slowest of a few reads at once rather
    // than for every file in turn.
    static void readAll (std::vector<std::pair<juce::String, juce::File>> presets);

    static void forget (const juce::String& presetId);
    static void forgetAll();
};
