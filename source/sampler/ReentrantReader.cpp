/*
 * Lets several threads read from one wrapped reader by serialising their block reads.
 */
#include "sampler/ReentrantReader.h"

ReentrantReader::ReentrantReader (std::unique_ptr<juce::AudioFormatReader> sourceReader)
    : ForwardingReader (std::move (sourceReader))
{
}

ReentrantReader::~ReentrantReader() = default;

bool ReentrantReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    // Held until the block is filled, because a decoder moves its stream position while reading
    // and interleaved reads would disturb each other.
    std::lock_guard<PriorityInheritanceMutex> lock (mutex);
    return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                numSamples);
}
