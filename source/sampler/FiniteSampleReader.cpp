#include "sampler/FiniteSampleReader.h"

#include <cstring>

FiniteSampleReader::FiniteSampleReader (std::unique_ptr<juce::AudioFormatReader> sourceReader)
    : ForwardingReader (std::move (sourceReader))
{
}

FiniteSampleReader::~FiniteSampleReader() = default;

bool FiniteSampleReader::readSamples (int* const* destChannels, int numDestChannels,
                                      int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                                      int numSamples)
{
    const auto ok = source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer,
                                         startSampleInFile, numSamples);

    // Integer data becomes floats of at most full scale later; only float data can be out of bounds.
    if (usesFloatingPointData && numSamples > 0)
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                makeFinite (reinterpret_cast<float*> (destChannels[c] + startOffsetInDestBuffer), numSamples);

    return ok;
}

void FiniteSampleReader::makeFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));

        // All exponent bits set: an infinity or a NaN.
        if ((bits & 0x7f800000u) == 0x7f800000u)
            samples[i] = 0.0f;
        else
            samples[i] = juce::jlimit (-maxMagnitude, maxMagnitude, samples[i]);
    }
}
