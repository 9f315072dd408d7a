#pragma once

#include <memory>

#include "sampler/ForwardingReader.h"

// Forwards to a sample file's reader and makes what it reads fit to play. A float file may hold
// infinities, NaNs or values of 1e30: one such sample turns a voice, the layer's filters and the main
// output into NaN for good. Every frame that enters the caches or a voice comes through here: a value
// that is not finite reads as 0, and finite values are held to +-maxMagnitude.
class FiniteSampleReader : public ForwardingReader
{
public:
    static constexpr float maxMagnitude = 16.0f;

    explicit FiniteSampleReader (std::unique_ptr<juce::AudioFormatReader> source);
    ~FiniteSampleReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // In place, for float data the reader delivered.
    static void makeFinite (float* samples, int numSamples) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (FiniteSampleReader)
};
