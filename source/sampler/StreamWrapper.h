#pragma once

#include <juce_core/juce_core.h>

struct LockedStream;

// A view of the byte range [start, start + length) of a shared stream. Each read seeks under the
// stream's mutex first, so views of any samples of a container can share one stream; reads stop at
// the end of the range, so a view never hands out bytes of a neighbouring archive entry.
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
    LockedStream* source;
    juce::int64 start;
    juce::int64 length;
    juce::int64 position; // absolute, in the underlying stream

    JUCE_DECLARE_NON_COPYABLE (StreamWrapper)
};
