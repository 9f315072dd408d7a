#pragma once

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

// Another stream's bytes with a few of them replaced: how a count in a file's header that claims more
// entries than its chunk holds is read as the number the chunk does hold.
class PatchedInputStream : public juce::InputStream
{
public:
    struct Patch
    {
        juce::int64 position;
        std::vector<char> bytes;
    };

    PatchedInputStream (std::unique_ptr<juce::InputStream> source, std::vector<Patch> patches);
    ~PatchedInputStream() override;

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }
    int read (void* destination, int maxBytesToRead) override;

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<Patch> patches;

    JUCE_DECLARE_NON_COPYABLE (PatchedInputStream)
};
