#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

// A reader that serves the frames of another one, and so describes itself as that one does.
class ForwardingReader : public juce::AudioFormatReader
{
protected:
    explicit ForwardingReader (std::unique_ptr<juce::AudioFormatReader> sourceReader)
        : juce::AudioFormatReader (nullptr, sourceReader->getFormatName()), source (std::move (sourceReader))
    {
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        lengthInSamples = source->lengthInSamples;
        numChannels = source->numChannels;
        usesFloatingPointData = source->usesFloatingPointData;
        metadataValues = source->metadataValues;
    }

    std::unique_ptr<juce::AudioFormatReader> source;

private:
    JUCE_DECLARE_NON_COPYABLE (ForwardingReader)
};
