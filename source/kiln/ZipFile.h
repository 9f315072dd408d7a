#pragma once

#include <memory>
#include <utility>

#include <juce_core/juce_core.h>

#include "kiln/ZipInputStream.h"

namespace kiln
{
// Reads a zip archive: its entries' names and times, their bytes as streams, where stored entries lie
// in the archive file, and extraction to files. An archive that cannot be read has no entries.
class ZipFile
{
public:
    explicit ZipFile (const juce::File& file);

    // Reads from the stream, which needs a known length and positioning; deletes it only if owns is true.
    ZipFile (juce::InputStream* stream, bool owns);

    // Streams made by createStreamForEntry must be destroyed first.
    ~ZipFile();

    int getNumEntries() const;

    // The entry's name, with forward slashes; empty for an index out of range.
    juce::String getEntryName (int index) const;

    juce::Time getEntryTime (int index) const;

    // Backslashes in the name count as forward slashes. -1 when there is no such entry.
    int getIndexOfFileName (const juce::String& name, bool caseSensitive) const;

    // Where the bytes of an entry stored without compression lie in the archive: (offset, size),
    // or (0, 0) for any other entry.
    std::pair<juce::int64, juce::int64> getStoredEntryData (int index);

    std::unique_ptr<ZipInputStream> createStreamForEntry (int index);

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
