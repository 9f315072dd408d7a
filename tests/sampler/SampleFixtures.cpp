/*
 * Makes sample data in which a frame's value follows from its position, then reads it back by a
 * plain decode that a test can hold other reads against. rampValue supplies the values, writeRamp
 * turns them into WAV bytes for a file or a memory block, and both short decode overloads end in
 * the one that takes a stream. expectedSpan cuts the wanted frames out of a decoded buffer, and
 * maxDifference measures how far a read is from them.
 */
#include "SampleFixtures.h"

#include <gtest/gtest.h>

#include "kiln/ZipWriter.h"

namespace tessellon::test
{
float rampValue (int channel, juce::int64 frame)
{
    // Channel 0 runs from -0.5 at frame 0 to just under 0.5 at frame 65535 and the others lie 0.25
    // higher, so nothing clips; frame 65536 is back at -0.5.
    return (float)((frame & 0xffff) - 0x8000) / 65536.0f + (channel == 0 ? 0.0f : 0.25f);
}

namespace
{
// The ASSERT macros need a void function and leave only this one, so the callers still return
// their result after a failure. The writer owns the stream and completes the WAV header when it is
// destroyed at the end.
void writeRamp (juce::OutputStream* stream, int numChannels, int numFrames, int bitsPerSample, int shift)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream, 48000.0, (unsigned int)numChannels, bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);

    constexpr int chunk = 4096;
    juce::AudioBuffer<float> buffer (numChannels, chunk);

    for (int start = 0; start < numFrames; start += chunk)
    {
        const auto n = juce::jmin (chunk, numFrames - start);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, rampValue (c, start + i + shift));

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, n));
    }
}
} // namespace

juce::File writeWav (const juce::File& file, int numChannels, int numFrames, int bitsPerSample, int shift)
{
    // An output stream on an existing file appends to it, so the old file has to go first.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    writeRamp (file.createOutputStream().release(), numChannels, numFrames, bitsPerSample, shift);
    return file;
}

juce::MemoryBlock makeWavData (int numChannels, int numFrames, int bitsPerSample, int shift)
{
    juce::MemoryBlock block;
    writeRamp (new juce::MemoryOutputStream (block, false), numChannels, numFrames, bitsPerSample, shift);
    return block;
}

juce::AudioBuffer<float> decode (std::unique_ptr<juce::InputStream> stream)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream; the true has it deleted as well when no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

juce::AudioBuffer<float> decode (const juce::File& file)
{
    return decode (file.createInputStream());
}

juce::AudioBuffer<float> decode (const juce::MemoryBlock& wavData)
{
    return decode (std::make_unique<juce::MemoryInputStream> (wavData, true));
}

juce::File writeArchive (const juce::File& file, const std::vector<ArchiveEntry>& entries)
{
    kiln::ZipWriter writer;

    for (const auto& entry : entries)
    {
        // The lambda keeps its own copy of the bytes, so it does not depend on the entry.
        const auto data = entry.data;
        writer.addEntry ([data] { return std::make_unique<juce::MemoryInputStream> (data, true); },
                         entry.level, entry.name, juce::Time::getCurrentTime());
    }

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk());
    EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    out.flush();
    return file;
}

Engine::Engine() : Engine (QVPreloadCache::Clock()) {}

Engine::Engine (QVPreloadCache::Clock preloadClock) : preloadCache (std::move (preloadClock))
{
    formats.registerBasicFormats();
}

// Members are destroyed in reverse order: pool, then readCache, then the objects they point to.
Engine::~Engine() = default;

bool isCached (QVReadCache& cache, const std::shared_ptr<QVSoundFile>& file, juce::int64 block)
{
    juce::AudioBuffer<float> buffer (2, QVReadCache::blockSize);
    return cache.read (file, buffer, 0, QVReadCache::blockSize, block * QVReadCache::blockSize) ==
           QVReadCache::blockSize;
}

juce::AudioBuffer<float> expectedSpan (const juce::AudioBuffer<float>& source, int numChannels,
                                       juce::int64 start, int n, bool reversed)
{
    juce::AudioBuffer<float> span (numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
        {
            // With start 10 and n 4, a reversed span takes frames 13, 12, 11, 10.
            const auto frame = start + (reversed ? n - 1 - i : i);
            span.setSample (c, i, source.getSample (juce::jmin (c, source.getNumChannels() - 1), (int)frame));
        }

    return span;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int n)
{
    float largest = 0.0f;

    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < n; ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}
} // namespace tessellon::test
