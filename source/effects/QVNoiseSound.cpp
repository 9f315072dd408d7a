/*
 * Turns a FLAC file held in memory into a float buffer that several sounds can share by reference.
 * The decoding constructor works on locals and sets the members last, so each early return leaves
 * null data, rate 0 and length 0. takeSampleFrom then hands a finished buffer to another sound
 * without decoding again.
 */
#include "effects/QVNoiseSound.h"

#include <limits>

#include <juce_audio_formats/juce_audio_formats.h>

namespace QVEffects
{
QVNoiseSound::QVNoiseSound()
{
    midiNotes.setRange (0, 128, true);
}

QVNoiseSound::QVNoiseSound (const void* flacData, size_t numBytes) : QVNoiseSound()
{
    if (flacData == nullptr || numBytes == 0)
        return;

    juce::FlacAudioFormat flac;
    // With false the stream reads the caller's bytes in place, so they must outlive this
    // constructor; with true the stream is deleted if no reader can be made.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (flacData, numBytes, false), true));

    // The frame count is an int here, with room for the four silent frames past the end.
    if (reader == nullptr || !(reader->sampleRate > 0.0) || reader->lengthInSamples <= 0 ||
        reader->lengthInSamples > std::numeric_limits<int>::max() - 4 || reader->numChannels == 0)
        return;

    const auto frames = (int)reader->lengthInSamples;
    auto buffer =
        std::make_shared<juce::AudioBuffer<float>> ((int)juce::jmin (reader->numChannels, 2u), frames + 4);

    if (!reader->read (buffer.get(), 0, frames + 4, 0, true, true))
        return;

    length = frames;
    sourceSampleRate = reader->sampleRate;
    data = std::move (buffer);
}

void QVNoiseSound::takeSampleFrom (const QVNoiseSound& other) noexcept
{
    data = other.data;
    sourceSampleRate = other.sourceSampleRate;
    length = other.length;
}
} // namespace QVEffects
