#pragma once

#include <memory>

#include <juce_core/juce_core.h>

#include "kiln/File.h"
#include "sampler/QVSoundFilePool.h"

// The stream of a thumbnail reader. It reads through a stream of its own until its reader is made,
// then through its layer's slot, which it reopens on its own file when another file had it.
class ThumbnailStreamWrapper : public juce::InputStream
{
public:
    ThumbnailStreamWrapper (const kiln::File& location, juce::int64 fileHash,
                            std::unique_ptr<juce::InputStream> ownStream,
                            QVSoundFilePool::ThumbnailSlot& slot);
    ~ThumbnailStreamWrapper() override;

    // From now on the wrapper reads through the layer's slot.
    void closeOwnStream();

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    int readFrom (juce::InputStream& stream, void* destination, int maxBytesToRead);

    kiln::File location;
    juce::int64 fileHash;
    std::unique_ptr<juce::InputStream> ownStream;
    QVSoundFilePool::ThumbnailSlot* slot;
    juce::int64 position = 0;
    juce::int64 length = 0;

    JUCE_DECLARE_NON_COPYABLE (ThumbnailStreamWrapper)
};
