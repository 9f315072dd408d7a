#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <juce_core/juce_core.h>

#include "kiln/FileNames.h"

// The pack archive ".tlpack": a zip of stored entries holding the pictures, one entry per preset, one per
// sample and the description "pack.qvx". Archives come from anywhere, so what is read from one is checked
// here: names before they name a file, documents before they are parsed, sample numbers before they
// index anything. No text of an archive is ever taken as a path: every name it gives a file must be a bare
// one (isBareName), and names it could not install reach messages through listNames and describeName.
struct QVPackArchive : kiln::FileNames
{
    static constexpr const char* extension = ".tlpack";
    static constexpr const char* indexName = "pack.qvx";
    static constexpr const char* rootTag = "Corvantis.Tessellon_Pack";
    static constexpr const char* presetPrefix = "_presets/p";
    static constexpr const char* samplePrefix = "_samples/s";

    // Far beyond any real pack, far below what would exhaust memory.
    static constexpr juce::int64 maxDocumentBytes = 64 << 20;
    static constexpr int maxSamples = 65536;

    // What a picture of a pack can be: a photograph of a good camera, not the gigabytes a few kilobytes of
    // compressed picture can unfold into when the image cache decodes them.
    static constexpr juce::int64 maxPictureBytes = 64 << 20;
    static constexpr int maxPictureSide = 16384;
    static constexpr juce::int64 maxPicturePixels = (juce::int64)1 << 26;

    static juce::String getPresetEntryName (int number)
    {
        return presetPrefix + juce::String (number) + ".tlset";
    }
    static juce::String getSampleEntryName (int number) { return samplePrefix + juce::String (number); }

    // The width and height a PNG, JPEG or GIF file states, read from its first bytes, as the framework's
    // decoder would take them; nothing for anything else.
    static std::optional<std::pair<int, int>> readPictureSize (juce::InputStream& stream);

    // Whether the file is a picture the image cache may decode: no larger than maxPictureBytes, and of a
    // size within maxPictureSide and maxPicturePixels.
    static bool isAcceptablePicture (const juce::File& file);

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

    // Reads a document from a regular file, at most maxDocumentBytes of it, or from bytes read whole,
    // through the program's checked XML reader.
    static std::unique_ptr<juce::XmlElement> parseDocument (const juce::File& file);
    static std::unique_ptr<juce::XmlElement> parseDocument (const juce::MemoryBlock& bytes);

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

    // Writes the text into a file the caller has just made with createNewFile, checking that all of it
    // reached the disk. Nothing else knows the file yet, so it is written in place, without the sync of a
    // replacement: an import writes thousands.
    static bool writeNewFile (const juce::File& file, const juce::String& text);

    // Makes the folder with its missing parents, appending each folder made to `created` after the
    // folder it lies in, so that undoing goes backwards through the list.
    static bool createFolders (const juce::File& folder, std::vector<juce::File>& created);

    // Makes a folder in the parent that did not exist before and that isClaimed does not refuse: the name
    // itself, else "name(n)" counting from 1. An empty file when nothing could be made.
    static juce::File createNewFolder (const juce::File& parent, const juce::String& name,
                                       const std::function<bool (const juce::String&)>& isClaimed);

    // Makes a file of the name in the folder that did not exist before: the name itself, else
    // "base(n).ext" counting from firstNumber, passing over the names in `given` as well. The name chosen
    // is added to `given`, and the last number used for each name is kept in `lastNumbers`, so that the
    // thousandth file of one name does not try the numbers before it again. An empty file when nothing
    // could be made.
    static juce::File createUniqueFile (const juce::File& folder, const juce::String& name,
                                        std::unordered_set<juce::String>& given,
                                        std::unordered_map<juce::String, int>& lastNumbers, int firstNumber);
};
