#include "sampler/ReentrantReader.h"

ReentrantReader::ReentrantReader (std::unique_ptr<juce::AudioFormatReader> sourceReader)
    : juce::AudioFormatReader (nullptr, {}), source (std::move (sourceReader))
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    lengthInSamples = source->lengthInSamples;
    numChannels = source->numChannels;
    usesFloatingPointData = source->usesFloatingPointData;
    metadataValues = source->metadataValues;
}

ReentrantReader::~ReentrantReader() = default;

bool ReentrantReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    std::lock_guard<PriorityInheritanceMutex> lock (mutex);
    return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                numSamples);
}
