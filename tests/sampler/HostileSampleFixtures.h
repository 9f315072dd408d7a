#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessellon::test
{
// Small damaged sample files, made in code.

// A file of the format (a juce::WavAudioFormat, FlacAudioFormat, ...) holding the channels of a sine.
juce::MemoryBlock encodeSine (juce::AudioFormat& format, int numChannels, int numFrames, int bitsPerSample,
                              double sampleRate = 48000.0);

// The WAV with one more chunk at its end, the RIFF size mended.
juce::MemoryBlock withWavChunk (const juce::MemoryBlock& wav, const char* type,
                                const juce::MemoryBlock& content);

// A 16-bit FLAC of mono frames whose stream info declares the given channel count.
juce::MemoryBlock flacDeclaringChannels (int declaredChannels, int numFrames = 4096);

// MPEG-1 layer III frames (44.1 kHz, 128 kbit/s, mono) of silence.
juce::MemoryBlock silentMp3 (int numFrames);

// A 16-bit mono AIFF whose "MARK" chunk claims the count of markers and holds that many bytes of them.
juce::MemoryBlock aiffClaimingMarkers (int claimedMarkers, int markerBytes);

// A 32-bit float WAV of these values, mono.
juce::MemoryBlock floatWav (const std::vector<float>& values);
} // namespace tessellon::test
