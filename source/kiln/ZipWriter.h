#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

namespace kiln
{
// Collects entries and writes them as one zip archive (zip64 form) to a stream, with progress.
// Nothing is opened until writeToStream, and then one entry at a time.
class ZipWriter
{
public:
    struct Entry
    {
        // Called once, when the entry is written; may give nothing.
        std::function<std::unique_ptr<juce::InputStream>()> opener;
        int level = 0; // 0 stores the bytes without compression
        juce::String path;
        juce::Time time;
    };

    ZipWriter() = default;
    ~ZipWriter() = default;

    // The file is opened when written; its modification time is read now.
    void addFile (const juce::File& file, int level, const juce::String& path);

    void addEntry (std::function<std::unique_ptr<juce::InputStream>()> opener, int level,
                   const juce::String& path, juce::Time time);

    // Writes every queued entry from the output's current position; the output must support positioning.
    // On success the queue is emptied; when an entry cannot be added the entries stay queued. The output
    // is neither flushed nor closed.
    bool writeToStream (juce::OutputStream& output, double* progress,
                        const std::pair<double, double>& progressRange);

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ZipWriter)
};
} // namespace kiln
