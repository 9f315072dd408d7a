#pragma once

#include <juce_core/juce_core.h>

namespace kiln
{
// A file stream that remembers whether any write, move or flush failed, and how far the file reaches.
// The framework's stream reports a write cut short by a full disk only from some of its calls, so the
// file's size is checked against that end as well. What the stream saw goes into an outcome that may
// outlive it, for streams that others own and delete (an audio format writer's, say). With a buffer,
// flush() before reading the outcome: what is still buffered when the stream goes is written unchecked.
class CheckedFileOutput : public juce::OutputStream
{
public:
    struct Outcome
    {
        bool failed = false;
        juce::int64 end = 0;

        // Whether everything written reached the file: no failure, and the file exactly as long.
        bool wroteWhole (const juce::File& file) const { return !failed && file.getSize() == end; }
    };

    CheckedFileOutput (const juce::File& file, size_t bufferSize, Outcome& outcome);

    bool openedOk() const { return out.openedOk(); }

    void flush() override;
    juce::int64 getPosition() override { return out.getPosition(); }
    bool setPosition (juce::int64 position) override;
    bool write (const void* data, size_t numBytes) override;

private:
    juce::FileOutputStream out;
    Outcome& outcome;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutput)
};
} // namespace kiln
