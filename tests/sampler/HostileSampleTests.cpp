#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "sampler/SampleFileCheck.h"
#include "support/TestSupport.h"

#include "HostileSampleFixtures.h"
#include "SampleFixtures.h"

using namespace tessellon::test;

namespace
{
juce::File writeData (const juce::File& file, const juce::MemoryBlock& data)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

// Every way a voice and the waveform view read a sample; all of it must come back finite.
void readEverywhere (Engine& engine, QVSoundFileHandle& handle, const kiln::File& location)
{
    const auto length = handle.getLengthInSamples();
    juce::AudioBuffer<float> buffer (2, 600);

    for (const auto position : { (juce::int64)0, length / 2, length - 600, length - 1 })
        for (const auto forward : { true, false })
        {
            handle.read (buffer, 0, 600, position, forward);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 600; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }

    if (auto thumbnail = engine.pool.createThumbnailReader (location, 0))
        thumbnail->read (&buffer, 0, 600, length / 2, true, true);
}
} // namespace

// Folders, pipes and devices named as samples are never opened: opening a pipe waits for a writer, and
// a folder or "/dev/zero" makes the decoders read for ever.
TEST (HostileSamples, OnlyRegularFilesOpenAsSamples)
{
    const auto folder = makeTempDir();

    const auto [pipe, zeroes, namedLikeASample] = makeNonRegularFiles (folder, ".wav");
    ASSERT_TRUE (pipe.exists() && zeroes.exists() && namedLikeASample.exists());

    // An archive that is a pipe, named in a sample's path.
    const auto pipeArchive = makeNonRegularFiles (folder, ".tlsample").pipe;
    ASSERT_TRUE (pipeArchive.exists());

    const auto good = writeWav (folder.getChildFile ("good.wav"), 1, 1000);

    Engine engine;

    for (const auto& file : { juce::File ("/"), folder, namedLikeASample, pipe,
                              pipeArchive.getChildFile ("x.wav"), zeroes, juce::File ("/dev/null") })
    {
        SCOPED_TRACE (file.getFullPathName());
        const kiln::File location (file);
        EXPECT_EQ (engine.pool.createSoundHandle (location, 0), nullptr);
        EXPECT_EQ (engine.pool.createInputStream (location), nullptr);
        EXPECT_EQ (engine.pool.createThumbnailReader (location, 0), nullptr);
    }

    auto handle = engine.pool.createSoundHandle (kiln::File (good), 0);
    EXPECT_NE (handle, nullptr);
    engine.pool.releaseHandle (handle);
}

// The FLAC reader writes one channel per channel its stream info declares, into what the frames carry.
TEST (HostileSamples, AFlacWhoseFramesDisagreeWithItsStreamInfoIsRefused)
{
    const auto folder = makeTempDir();
    Engine engine;

    struct Case
    {
        int declaredChannels; // the frames are mono
        bool opens;
    };

    for (const auto c : { Case{ 1, true }, Case{ 2, false }, Case{ 8, false } })
    {
        SCOPED_TRACE (c.declaredChannels);
        const auto file =
            writeData (folder.getChildFile ("declares" + juce::String (c.declaredChannels) + ".flac"),
                       flacDeclaringChannels (c.declaredChannels));
        const kiln::File location (file);

        auto handle = engine.pool.createSoundHandle (location, 0);
        ASSERT_EQ (handle != nullptr, c.opens);
        EXPECT_EQ (engine.pool.createThumbnailReader (location, 0) != nullptr, c.opens);

        if (handle != nullptr)
        {
            readEverywhere (engine, *handle, location);
            engine.pool.releaseHandle (handle);
        }
    }

    // Stereo frames declared as mono are refused as well: the first frame must agree.
    juce::FlacAudioFormat flac;
    auto stereo = encodeSine (flac, 2, 4096, 16);
    static_cast<juce::uint8*> (stereo.getData())[8 + 12] &= (juce::uint8)~0x0e;
    juce::MemoryInputStream stream (stereo, false);
    EXPECT_FALSE (SampleFileCheck::isSafeToDecode (stream));
}

// A file cut short on disk while it is open: every read returns, nothing spins, the instance can go.
TEST (HostileSamples, AFileCutShortWhileOpenEndsWhereItNowEnds)
{
    const auto folder = makeTempDir();
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };

    const Case cases[] = {
        { "cut.flac", encodeSine (flac, 2, 48000 * 3, 16) },
        { "cut.mp3", silentMp3 (150) },
        { "cut.wav", encodeSine (wav, 2, 48000 * 3, 16) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeData (folder.getChildFile (c.name), c.data);
        const kiln::File location (file);

        {
            Engine engine;
            auto handle = engine.pool.createSoundHandle (location, 0);
            ASSERT_NE (handle, nullptr);

            const auto length = (int)handle->getLengthInSamples();
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t)c.data.getSize() / 4), 0);

            // Preloads of the whole range, and reads there, in the cut part first.
            handle->setPreloadRanges (0, length, length / 2, length);
            handle->requestPreloads();
            readEverywhere (engine, *handle, location);

            engine.pool.releaseHandle (handle);
        }

        // Cut to nothing at all.
        writeData (file, c.data);
        {
            Engine engine;
            auto handle = engine.pool.createSoundHandle (location, 0);
            ASSERT_NE (handle, nullptr);
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 0), 0);
            readEverywhere (engine, *handle, location);
            engine.pool.releaseHandle (handle);
        }
    }
}

// One infinity in a float file would turn a voice, the layer's filters and the output into NaN for good.
TEST (HostileSamples, FloatSamplesAreMadeFiniteWhereverTheyAreRead)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const std::vector<float> stored = { 0.5f, inf, -inf, nan, 1.0e30f, -1.0e30f, 20.0f, -0.25f, 15.5f };
    const std::vector<float> played = { 0.5f, 0.0f, 0.0f, 0.0f, 16.0f, -16.0f, 16.0f, -0.25f, 15.5f };

    // Repeated to fill several cache blocks.
    std::vector<float> values;
    for (int i = 0; i < 400; ++i)
        values.insert (values.end(), stored.begin(), stored.end());

    const auto file = writeData (makeTempDir().getChildFile ("float.wav"), floatWav (values));
    const kiln::File location (file);

    Engine engine;
    auto handle = engine.pool.createSoundHandle (location, 0);
    ASSERT_NE (handle, nullptr);

    const auto n = (int)values.size();
    const auto expectPlayed = [&] (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (c, i), played[(size_t)i % played.size()]) << i;
    };

    juce::AudioBuffer<float> buffer (2, n);

    // From the file itself, then from the read cache it filled, then from the preloaded blocks.
    QVSoundFilePool::ReadCounts direct;
    handle->read (buffer, 0, n, 0, true, &direct);
    EXPECT_EQ (direct.direct, n);
    expectPlayed (buffer);

    // The read of the first block fetches the ones after it.
    handle->resetReadPosition();
    handle->read (buffer, 0, 512, 0, true);
    ASSERT_TRUE (waitUntil ([&] { return isCached (engine.readCache, handle->getFile(), 1); }));
    QVSoundFilePool::ReadCounts cached;
    handle->read (buffer, 0, 512, 512, true, &cached);
    EXPECT_EQ (cached.cached, 512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (0, i), played[(size_t)(512 + i) % played.size()]) << i;

    handle->setPreloadRanges (0, n, 0, n);
    handle->requestPreloads();
    ASSERT_TRUE (waitUntil ([&] { return engine.preloadCache.isPreloaded (handle->getFile().get(), 6); }));
    QVSoundFilePool::ReadCounts preloaded;
    handle->read (buffer, 0, n, 0, true, &preloaded);
    EXPECT_EQ (preloaded.preloaded, n);
    expectPlayed (buffer);

    auto thumbnail = engine.pool.createThumbnailReader (location, 0);
    ASSERT_NE (thumbnail, nullptr);
    thumbnail->read (&buffer, 0, n, 0, true, true);
    expectPlayed (buffer);

    engine.pool.releaseHandle (handle);
}

// The WAV reader hands its iXML and axml chunks to the recursive XML parser.
TEST (HostileSamples, AWavWhoseXmlChunksCannotBeReadSafelyIsRefused)
{
    juce::WavAudioFormat wav;
    const auto plain = encodeSine (wav, 1, 2000, 16);

    const auto text = [] (const juce::String& s)
    { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    const auto nested = [&] (int levels)
    {
        return text (juce::String::repeatedString ("<a>", levels) +
                     juce::String::repeatedString ("</a>", levels));
    };

    struct Case
    {
        const char* name;
        const char* chunk;
        juce::MemoryBlock content;
        bool opens;
    };

    const Case cases[] = {
        { "shallow iXML", "iXML", text ("<BWFXML><PROJECT>p</PROJECT></BWFXML>"), true },
        { "shallow axml", "axml", nested (8), true },
        { "28,000 levels of iXML", "iXML", nested (28000), false },
        { "28,000 levels of axml", "axml", nested (28000), false },
        { "broken UTF-8", "iXML", juce::MemoryBlock ("<a b=\"\xc3\"/>", 8), false },
        { "document type", "iXML", text ("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"), false },
    };

    const auto folder = makeTempDir();
    Engine engine;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const kiln::File location (
            writeData (folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".wav"),
                       withWavChunk (plain, c.chunk, c.content)));

        auto handle = engine.pool.createSoundHandle (location, 0);
        EXPECT_EQ (handle != nullptr, c.opens);
        EXPECT_EQ (engine.pool.createThumbnailReader (location, 0) != nullptr, c.opens);
        engine.pool.releaseHandle (handle);
    }
}

// An AIFF claiming 65,535 markers in a chunk of 44 KB: the reader would read the audio that follows as
// markers, 65,535 times for each of the file's readers. It is shown the count the chunk holds.
TEST (HostileSamples, AnAiffReadsNoMoreMarkersThanItsChunkHolds)
{
    struct Case
    {
        int claimed, bytes, read;
    };

    const auto folder = makeTempDir();
    Engine engine;

    for (const auto c : { Case{ 65535, 44000, 5500 }, Case{ 2, 24, 2 }, Case{ 5, 24, 3 } })
    {
        SCOPED_TRACE (c.claimed);
        const kiln::File location (
            writeData (folder.getChildFile ("markers" + juce::String (c.claimed) + ".aiff"),
                       aiffClaimingMarkers (c.claimed, c.bytes)));

        auto handle = engine.pool.createSoundHandle (location, 0);
        ASSERT_NE (handle, nullptr);
        EXPECT_EQ (handle->getLengthInSamples(), 1000);

        const auto metadata = handle->getMetadata();
        EXPECT_EQ (metadata["NumCuePoints"].getIntValue(), c.read);
        EXPECT_LE (metadata.size(), 4 * c.read + 8);
        engine.pool.releaseHandle (handle);
    }
}
