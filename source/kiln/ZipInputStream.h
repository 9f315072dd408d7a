#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace kiln
{
class ZipFile;

// The bytes of one archive entry, decompressed when needed. Forward only: the stream cannot seek.
// It reads through its ZipFile's source, so it must be destroyed before that ZipFile.
class ZipInputStream : public juce::InputStream
{
public:
    // The open entry the stream pulls its bytes from; the ZipFile supplies it.
    struct EntryReader
    {
        virtual ~EntryReader() = default;

        // Up to numBytes bytes: the number delivered, 0 at the end of the data, negative on bad data.
        virtual int read (void* destination, int numBytes) = 0;

        // Called once every byte has been delivered: whether the data matched its checksum.
        virtual bool finish() = 0;
    };

    ~ZipInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override;

    // Only the current position is accepted.
    bool setPosition (juce::int64 newPosition) override;

private:
    friend class ZipFile;

    ZipInputStream (std::unique_ptr<EntryReader> reader, juce::int64 size);

    // Whether the entry's full size has been delivered and matched its checksum.
    bool deliveredWholeEntry();

    void checkEnd();

    std::unique_ptr<EntryReader> iterator;
    juce::int64 size = 0;
    juce::int64 position = 0;
    bool failed = false;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (ZipInputStream)
};
} // namespace kiln
