#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

#include "library/QVLibraryManager.h"

// The preset file ".tlset" on disk: reading it whole or only its opening element, writing it so that a
// failed write never leaves a damaged preset, and the names a preset file may have. Any thread.
class QVPresetFile
{
public:
    static constexpr int numLayers = 4;

    // The opening element of a preset file holds all that the browser filters and picks by: the three
    // tags and the group each layer names.
    struct Header
    {
        QVLibraryManager::Tags tags{};
        std::array<juce::String, numLayers> groups;
    };

    // Presets carry a few short attributes on their opening element; a file whose opening element goes
    // on for longer is not one of ours.
    static constexpr int maxHeaderBytes = 64 * 1024;

    // A name as one file of a preset folder: not empty, not "." or "..", and no separator of any system
    // (a name from a pack made elsewhere may hold "\"), so that it can never lead into another folder.
    static bool isValidName (const juce::String& name);

    // Whether the identifier can be written: "U" + a valid name, or "I" + a valid pack name + "/" + a
    // valid name.
    static bool isWritableId (const juce::String& presetId);

    // The whole document, or null when the file is no regular file or holds no XML document.
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file);

    // Only the opening element, read from the start of the file; none unless it is a preset's.
    static std::optional<Header> readHeader (const juce::File& file);

    // readHeader in two steps: the file's opening element as it stands in the file (any thread at
    // once: only files are touched), then what it says (the parser shares the framework's pool of
    // names, whose lock many threads at once would fight over).
    static std::optional<std::string> readOpeningElement (const juce::File& file);
    static std::optional<Header> parseHeader (const std::string& openingElement);

    // Writes the document beside the file, checks it and only then puts it in the file's place in one
    // step: the file is at every moment either the old preset or the new one.
    static bool write (const juce::File& file, const juce::XmlElement& document);

    // Moves the file to a name that must be free: a file that appears there meanwhile is never
    // replaced.
    static bool moveToFreeName (const juce::File& source, const juce::File& target);

    // The file of the folder whose name equals the given one ignoring letter case (the exact spelling
    // first); none when there is none. Names that differ only in case are one preset to the library,
    // but two files here.
    static std::optional<juce::File> findAnyCase (const juce::File& folder, const juce::String& fileName);
};
