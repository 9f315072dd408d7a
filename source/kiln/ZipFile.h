#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <juce_core/juce_core.h>

#include "kiln/ZipInputStream.h"

namespace kiln
{
// Reads a zip archive: its entries' names and times, their bytes as streams, where stored entries lie
// in the archive file, and extraction to files. An archive that cannot be read has no entries.
//
// Archives come from anywhere, so what one states is not believed: an entry whose name holds a control
// character has no name and cannot be read, an entry never delivers more than its stated size and its
// checksum is checked once it has been read, a deflated entry stating more than maxCompressionRatio times
// its compressed size cannot be read, and nothing is extracted that the target's disk cannot hold.
class ZipFile
{
public:
    // Deflate itself cannot do much better than about 1030 : 1, and only on endless runs of one byte.
    static constexpr juce::int64 maxCompressionRatio = 1000;

    explicit ZipFile (const juce::File& file);

    // Reads from the stream, which needs a known length and positioning; deletes it only if owns is true.
    ZipFile (juce::InputStream* stream, bool owns);

    // Streams made by createStreamForEntry must be destroyed first.
    ~ZipFile();

    int getNumEntries() const;

    // The entry's name, with forward slashes; empty for an index out of range.
    juce::String getEntryName (int index) const;

    juce::Time getEntryTime (int index) const;

    // The uncompressed size the archive states for the entry; 0 for an index out of range.
    juce::int64 getEntrySize (int index) const;

    // Backslashes in the name count as forward slashes. -1 when there is no such entry.
    int getIndexOfFileName (const juce::String& name, bool caseSensitive) const;

    // Where the bytes of an entry stored without compression lie in the archive: (offset, size),
    // or (0, 0) for any other entry.
    std::pair<juce::int64, juce::int64> getStoredEntryData (int index);

    std::unique_ptr<ZipInputStream> createStreamForEntry (int index);

    // The whole entry, when it states at most maxBytes, delivers all of them and matches its checksum.
    std::optional<juce::MemoryBlock> loadEntry (int index, juce::int64 maxBytes);

    // Reads the entry through: whether it delivers its whole stated size and matches its checksum.
    bool isEntryIntact (int index);

    juce::Result uncompressEntry (int index, const juce::File& targetDirectory, bool overwrite);
    bool uncompressEntryTo (int index, const juce::File& targetFile);
    juce::Result uncompressTo (const juce::File& targetDirectory, bool overwrite, double* progress,
                               const std::pair<double, double>& progressRange);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    void open (juce::InputStream* stream, bool owns);

    JUCE_DECLARE_NON_COPYABLE (ZipFile)
};
} // namespace kiln
