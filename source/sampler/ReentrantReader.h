#pragma once

#include <memory>

#include "sampler/ForwardingReader.h"
#include "sampler/PriorityInheritanceMutex.h"

// Forwards to another reader under a mutex, so the audio thread and the preload thread can share it.
class ReentrantReader : public ForwardingReader
{
public:
    explicit ReentrantReader (std::unique_ptr<juce::AudioFormatReader> source);
    ~ReentrantReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    PriorityInheritanceMutex mutex;

    JUCE_DECLARE_NON_COPYABLE (ReentrantReader)
};
