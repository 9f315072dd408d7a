/*
 * Builds small audio files in memory for the sampler tests, some well formed and some whose
 * headers disagree with their contents. JUCE's writers produce valid WAV, FLAC and AIFF data
 * first; the builders then patch bytes at fixed offsets or splice in chunks, and mend the outer
 * size where the length changed. The MP3 frames are laid down by hand.
 */
#include "HostileSampleFixtures.h"

#include <cmath>

namespace tessellon::test
{
namespace
{
void putBigEndian32 (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    auto* b = static_cast<juce::uint8*> (block.getData()) + offset;
    b[0] = (juce::uint8) (value >> 24);
    b[1] = (juce::uint8) (value >> 16);
    b[2] = (juce::uint8) (value >> 8);
    b[3] = (juce::uint8)value;
}

juce::uint32 getBigEndian32 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* b = static_cast<const juce::uint8*> (block.getData()) + offset;
    return ((juce::uint32)b[0] << 24) | ((juce::uint32)b[1] << 16) | ((juce::uint32)b[2] << 8) | b[3];
}
} // namespace

juce::MemoryBlock encodeSine (juce::AudioFormat& format, int numChannels, int numFrames, int bitsPerSample,
                              double sampleRate)
{
    juce::MemoryBlock block;
    {
        // The writer owns the stream and completes the header when destroyed, so this scope must
        // close before the block is returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate,
                                    (unsigned int)numChannels, bitsPerSample, {}, 0));
        jassert (writer != nullptr);

        juce::AudioBuffer<float> buffer (numChannels, numFrames);
        // Channel c runs at c + 1 times the base frequency, so no two channels carry the same
        // signal.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float)i * (float)(c + 1)));

        writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
    }
    return block;
}

juce::MemoryBlock withWavChunk (const juce::MemoryBlock& wav, const char* type,
                                const juce::MemoryBlock& content)
{
    juce::MemoryOutputStream out;
    out.write (wav.getData(), wav.getSize());
    out.write (type, 4);
    // The size field counts the content alone: seven bytes are declared as 7, though the pad byte
    // below makes them take up eight.
    out.writeInt ((int)content.getSize());
    out << content;

    if ((content.getSize() & 1) != 0)
        out.writeByte (0);

    auto result = out.getMemoryBlock();
    const auto riffSize = (juce::uint32) (result.getSize() - 8);
    result.copyFrom (&riffSize, 4, 4); // little-endian
    return result;
}

juce::MemoryBlock flacDeclaringChannels (int declaredChannels, int numFrames)
{
    juce::FlacAudioFormat flac;
    auto data = encodeSine (flac, 1, numFrames, 16);

    // "fLaC", the stream info's block header, then its thirteenth byte holds channels - 1 in bits 3..1.
    auto* info = static_cast<juce::uint8*> (data.getData()) + 8;
    // The mask clears just the three channel bits and spares the neighbouring sample rate and
    // sample size bits. Eight channels give 7 << 1 = 0x0e; a count outside 1 to 8 would spill into
    // the rate.
    info[12] = (juce::uint8) ((info[12] & ~0x0e) | ((declaredChannels - 1) << 1));
    return data;
}

juce::MemoryBlock silentMp3 (int numFrames)
{
    // Sync, MPEG-1, layer III, no CRC; 128 kbit/s, 44.1 kHz, no padding; mono. 144 * 128000 / 44100
    // bytes per frame; zero side information decodes to silence.
    constexpr int frameBytes = 417;
    // The division gives 417.96, cut to 417 because no frame is padded; three frames take 1,251
    // bytes.
    juce::MemoryBlock data ((size_t)(frameBytes * numFrames), true);

    for (int f = 0; f < numFrames; ++f)
    {
        auto* frame = static_cast<juce::uint8*> (data.getData()) + f * frameBytes;
        frame[0] = 0xff;
        frame[1] = 0xfb;
        frame[2] = 0x90;
        frame[3] = 0xc0;
    }

    return data;
}

juce::MemoryBlock aiffClaimingMarkers (int claimedMarkers, int markerBytes)
{
    juce::AiffAudioFormat aiff;
    const auto plain = encodeSine (aiff, 1, 1000, 16);

    // The writer's chunks follow "FORM", its size and "AIFF"; the marker chunk goes first.
    juce::MemoryOutputStream out;
    out.write (plain.getData(), 12);
    out.write ("MARK", 4);
    // The chunk size covers the 16-bit count and the bytes really present, whatever is claimed: 24
    // marker bytes give 26.
    out.writeIntBigEndian (2 + markerBytes);
    // 65,535 becomes -1 as a short, which is written as the same two bytes, ff ff.
    out.writeShortBigEndian ((short)claimedMarkers);

    for (int i = 0; i < markerBytes; ++i)
        out.writeByte (0);

    out.write (static_cast<const char*> (plain.getData()) + 12, plain.getSize() - 12);

    auto result = out.getMemoryBlock();
    putBigEndian32 (result, 4, (juce::uint32) (result.getSize() - 8));
    jassert (getBigEndian32 (result, 0) == 0x464f524d); // "FORM"
    return result;
}

juce::MemoryBlock floatWav (const std::vector<float>& values)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 1, 32, {}, 0));
        jassert (writer != nullptr);

        const float* channels[] = { values.data() };
        // A 32-bit WAV writer stores floats as they are, so infinities and NaN reach the file
        // unchanged.
        writer->writeFromFloatArrays (channels, 1, (int)values.size());
    }
    return block;
}
} // namespace tessellon::test
