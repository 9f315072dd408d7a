#pragma once

#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

namespace QVEffects
{
// One noise recording, decoded, as the noise synthesiser's sound. The table's sounds and every
// engine's playing sound that took the same recording share one sample buffer.
class QVNoiseSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<QVNoiseSound>;

    // A sound without data.
    QVNoiseSound();

    // Decodes a complete FLAC file (the bytes are read in place, not copied). Bytes that do not decode
    // leave a sound without data.
    QVNoiseSound (const void* flacData, size_t numBytes);

    bool appliesToNote (int midiNoteNumber) override { return midiNotes[midiNoteNumber]; }
    bool appliesToChannel (int) override { return true; }

    // Shares the other sound's samples and takes its rate and length; volume, tune and notes stay.
    // Swaps a reference only, so the audio thread may call it.
    void takeSampleFrom (const QVNoiseSound& other) noexcept;

    // Up to two channels of length + 4 frames, the last four silent; null when there is no data.
    std::shared_ptr<const juce::AudioBuffer<float>> data;
    double sourceSampleRate = 0.0;
    juce::BigInteger midiNotes;
    int length = 0; // frames; 0 when there is no data
    float volume = 1.0f;
    int tune = 0; // semitones

private:
    JUCE_DECLARE_NON_COPYABLE (QVNoiseSound)
};
} // namespace QVEffects
