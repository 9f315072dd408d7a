#pragma once

#include <juce_core/juce_core.h>

namespace kiln
{
// A sample, pack or library location: a URL and the local file it stands for, kept as a pair.
class File
{
public:
    File() = default;

    // The file and its "file://" URL.
    explicit File (const juce::File& localFile);

    // The file of a local path, with its URL.
    explicit File (const juce::String& localPath);

    File (const juce::URL& url, const juce::File& localFile);

    File (const File&) = default;
    File& operator= (const File&) = default;

    // A moved-from location is empty, URL and file alike.
    File (File&& other) noexcept;
    File& operator= (File&& other) noexcept;

    const juce::URL& getURL() const noexcept { return url; }
    juce::File getLocalFile() const { return file; }

    juce::String getFullPathName() const { return file.getFullPathName(); }
    juce::String getFileName() const { return file.getFileName(); }

    // The enclosing folder (for a sample archive entry, the archive) as a location of its own.
    File getParentDirectory() const;

private:
    juce::URL url;
    juce::File file;
};
} // namespace kiln
