#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "sampler/PriorityInheritanceMutex.h"

// Forwards to another reader under a mutex, so the audio thread and the preload thread can share it.
class ReentrantReader : public juce::AudioFormatReader
{
public:
    explicit ReentrantReader (std::unique_ptr<juce::AudioFormatReader> source);
    ~ReentrantReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    PriorityInheritanceMutex mutex;

    JUCE_DECLARE_NON_COPYABLE (ReentrantReader)
};
