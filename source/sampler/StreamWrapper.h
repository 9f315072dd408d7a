#pragma once

#include <array>

#include <juce_core/juce_core.h>

struct LockedStream;

// A view of the byte range [start, start + length) of a shared stream. Each read seeks under the
// stream's mutex first, so views of any samples of a container can share one stream; reads stop at
// the end of the range, so a view never hands out bytes of a neighbouring archive entry.
//
// A file cut short on disk while it is open still claims its old length; a decoder that waits for the
// stream to say it is exhausted would then read nothing for ever. A read that comes back short ends
// the view where the file now ends.
//
// Decoders parse headers a few bytes at a time; each read would take the lock and seek the file again,
// so small reads are served from a short read-ahead of the view's own.
class StreamWrapper : public juce::InputStream
{
public:
    StreamWrapper (LockedStream& source, juce::int64 start, juce::int64 length);
    ~StreamWrapper() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    static constexpr int readAheadBytes = 512;

    // Reads [position, position + numBytes) of the range from the shared stream, ending the range
    // where the stream runs out.
    int readFromSource (void* destination, int numBytes);

    LockedStream* source;
    juce::int64 start;
    juce::int64 length;
    juce::int64 position; // absolute, in the underlying stream

    std::array<char, readAheadBytes> readAhead{};
    juce::int64 readAheadStart = 0; // absolute
    int readAheadSize = 0;

    JUCE_DECLARE_NON_COPYABLE (StreamWrapper)
};
