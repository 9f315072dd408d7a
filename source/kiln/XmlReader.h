#pragma once

#include <memory>
#include <optional>

#include <juce_core/juce_core.h>

namespace kiln
{
// Reads every XML document the program takes in: host states, "settings.qvx", "library.qvx", presets,
// groups, patterns and the XML chunks of samples.
//
// The framework's parser recurses about two frames per nested element, so a few thousand levels
// overflow the small stacks hosts give plug-ins. Each document is first measured by a scan that
// follows the parser's own steps without recursion, and refused when it nests deeper than maxDepth
// (the formats need fewer than ten levels) or would make the parser fail anyway. Documents with a
// document type are refused too: the parser expands its entities into elements the scan cannot see,
// and reads the files it names. Malformed UTF-8 is replaced before parsing, so the parser never steps
// past the end of the text.
//
// The parser also files every tag and attribute name in the framework's one sorted list of names, and
// each new name moves the rest of that list along: a document of a few hundred thousand different names
// (a sound with 300,000 attributes) took over a minute to read. A document may hold at most maxNames
// different names; ours use a few hundred.
class XmlReader
{
public:
    static constexpr int maxDepth = 256;
    static constexpr int maxNames = 4096;

    // Far above any document of ours; a settings file linked to a device never gets this far.
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    // The root element, or null when the text is not a document the program reads.
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // The same for UTF-8 bytes (a leading byte-order mark is skipped; the text ends at a zero byte).
    static std::unique_ptr<juce::XmlElement> parse (const void* bytes, size_t numBytes);

    // A document file: only a regular file of at most maxBytes is read.
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                                        juce::int64 maxBytes = maxFileBytes);

    // A plug-in state in the framework's binary wrapping (AudioProcessor::copyXmlToBinary).
    static std::unique_ptr<juce::XmlElement> parseBinaryState (const void* data, int numBytes);

    // How deep the framework's parser would nest reading the text, or nothing when the scan refuses
    // it (a document type, a construct the parser would report as an error, deeper than limit, at which
    // the scan stops, or more than maxNames different names). The text must be well-formed UTF-8, as every
    // juce::String made by decode is.
    static std::optional<int> measureDepth (const juce::String& text, int limit = maxDepth);
};
} // namespace kiln
