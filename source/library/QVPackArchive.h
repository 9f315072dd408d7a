#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include <juce_core/juce_core.h>

// The pack archive ".tlpack": a zip of stored entries holding the pictures, one entry per preset, one per
// sample and the description "pack.qvx". Archives come from anywhere, so what is read from one is checked
// here: names before they name a file, documents before they are parsed, sample numbers before they
// index anything. No text of an archive is ever taken as a path.
struct QVPackArchive
{
    static constexpr const char* extension = ".tlpack";
    static constexpr const char* indexName = "pack.qvx";
    static constexpr const char* rootTag = "Corvantis.Tessellon_Pack";
    static constexpr const char* presetPrefix = "_presets/p";
    static constexpr const char* samplePrefix = "_samples/s";

    // Far beyond any real pack, far below what would exhaust memory.
    static constexpr juce::int64 maxDocumentBytes = 64 << 20;
    static constexpr int maxSamples = 65536;

    static juce::String getPresetEntryName (int number)
    {
        return presetPrefix + juce::String (number) + ".tlset";
    }
    static juce::String getSampleEntryName (int number) { return samplePrefix + juce::String (number); }

    // A plain file name: not empty, not "." or "..", no separator or control character, at most 255
    // bytes. Every name an archive gives a file must be one.
    static bool isBareName (const juce::String& name);

    // A sample number as archives write it: decimal digits only. Anything else, a sign included, gives -1.
    static int parseSampleNumber (const juce::String& text);

    // Whether an attribute of a sound element refers to a sample ("f0", "f1", ...).
    static bool isSampleReference (const juce::String& attributeName)
    {
        return attributeName.startsWithChar ('f');
    }

    // Calls the function for every sample reference of the sound element, in attribute order. It returns
    // the new value, or nothing to remove the attribute.
    static void
    rewriteSampleReferences (juce::XmlElement& sound,
                             const std::function<std::optional<juce::String> (const juce::String&)>& rewrite);

    // Calls the function with every sample reference of a preset document (the sounds of its layers) or
    // of a group document (its sounds), in document order.
    static void forEachSampleReference (const juce::XmlElement& document,
                                        const std::function<void (const juce::String&)>& visit);

    // The groups a preset plays: of its first four layers, each without sounds of its own names one by
    // the root's "g" and the layer's position. Empty names are left out.
    static juce::StringArray getLayerGroupNames (const juce::XmlElement& preset);

    // Reads a document from a regular file or a stream through the program's checked XML reader, at
    // most maxDocumentBytes of it.
    static std::unique_ptr<juce::XmlElement> parseDocument (const juce::File& file);
    static std::unique_ptr<juce::XmlElement> parseDocument (juce::InputStream& stream);

    // Only the root element with its attributes, for a quick look at many documents.
    static std::unique_ptr<juce::XmlElement> parseDocumentHeader (const juce::File& file);

    // Whether the two streams hold the same bytes; both are read to their ends.
    static bool haveSameBytes (juce::InputStream& a, juce::InputStream& b);

    enum class Creation
    {
        made,  // this call made it: the caller owns the file
        taken, // something of that name exists (a link included)
        failed
    };

    // Makes an empty file only when nothing of that name exists.
    static Creation createNewFile (const juce::File& file);

    // Makes the folder with its missing parents, appending each folder made to `created` after the
    // folder it lies in, so that undoing goes backwards through the list.
    static bool createFolders (const juce::File& folder, std::vector<juce::File>& created);

    // Makes a folder in the parent that did not exist before and that isClaimed does not refuse: the name
    // itself, else "name(n)" counting from 1. An empty file when nothing could be made.
    static juce::File createNewFolder (const juce::File& parent, const juce::String& name,
                                       const std::function<bool (const juce::String&)>& isClaimed);

    // Makes a file of the name in the folder that did not exist before: the name itself, else
    // "base(n).ext" counting from firstNumber, passing over the names in `given` as well. The name chosen
    // is added to `given`. An empty file when nothing could be made.
    static juce::File createUniqueFile (const juce::File& folder, const juce::String& name,
                                        std::unordered_set<juce::String>& given, int firstNumber);
};
