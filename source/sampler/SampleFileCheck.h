#pragma once

#include <memory>

#include <optional>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "sampler/PatchedInputStream.h"

// What a sample file must pass before the framework's decoders see it, and the one way sample readers
// are made. The decoders trust their files: the WAV reader parses the XML chunks it finds with the
// recursive XML parser, and the FLAC reader writes one channel per channel the stream info declares
// into whatever the frames carry. A file that would take them there is refused when it is opened.
// The AIFF reader reads as many markers and comments as a count claims, from whatever bytes follow
// the chunk; the decoders are shown the count the chunk can hold.
class SampleFileCheck
{
public:
    // Larger XML chunks than this are not metadata of a sample.
    static constexpr juce::int64 maxXmlChunkBytes = 4 * 1024 * 1024;

    // Whether the stream (a WAV, FLAC or any other file) is safe to hand to the decoders; the position
    // is put back where it was.
    static bool isSafeToDecode (juce::InputStream& stream);

    // A reader for the stream, every frame of it made finite (FiniteSampleReader); null when the file is
    // refused or no registered format takes it.
    static std::unique_ptr<juce::AudioFormatReader> createReader (juce::AudioFormatManager& formatManager,
                                                                  std::unique_ptr<juce::InputStream> stream);

private:
    using Patches = std::vector<PatchedInputStream::Patch>;

    // The replacements the decoders must see, or nothing when the file is refused.
    static std::optional<Patches> inspect (juce::InputStream& stream);

    static bool isSafeWav (juce::InputStream& stream);
    static bool isSafeFlac (juce::InputStream& stream);
    static Patches limitAiffCounts (juce::InputStream& stream);
};
