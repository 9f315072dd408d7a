/*
 * Checks that sample reads return exactly the frames a separate decode of the same file gives,
 * whether they come from preloaded blocks, the read cache or the file itself. The fixture owns an
 * engine and the handles opened through its pool; tests open files, read through the handles and
 * compare against decoded sources. Prefetching runs in the background, so tests poll with
 * waitUntil before they look at cache contents. Block numbers are frame numbers divided by 512.
 * Other tests cover sharing and release of files, entries that must not open, and thumbnail
 * readers on a common stream.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include "SampleFixtures.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

using namespace tessellon::test;

namespace
{
// Lies outside the range of decoded audio, so a frame that was not written, or one written by
// mistake, cannot pass for a sample.
constexpr float sentinel = 9.0f;

// Reads through the handle into the middle of a buffer of sentinels and checks the span against the
// decoded source (counted from the end of the file when reverse), and that nothing around it changed.
void expectRead (QVSoundFileHandle& handle, const juce::AudioBuffer<float>& source, juce::int64 position,
                 int n, bool forward, QVSoundFilePool::ReadCounts* counts = nullptr)
{
    // The assertions below are fatal, but a fatal failure in a helper ends only the helper and the
    // test goes on. The trace tells which of many calls failed.
    SCOPED_TRACE (juce::String ("position ") + juce::String (position) + ", " + juce::String (n) +
                  " frames, " + (forward ? "forward" : "reverse"));
    // Three sentinel frames on each side of the span catch a read that starts early or writes too
    // far.
    constexpr int margin = 3;
    juce::AudioBuffer<float> destination (2, n + 2 * margin);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (destination.getWritePointer (c), sentinel,
                                           destination.getNumSamples());

    handle.read (destination, margin, n, position, forward, counts);

    const auto length = source.getNumSamples();
    // A reverse position counts back from the end. With 20000 frames, position 0 and n 512 give
    // file frame 19488, and expectedSpan then returns those 512 frames in reverse order.
    const auto filePosition = forward ? position : length - n - position;
    // Two channels are asked for even when the source is mono, so both channels of the destination
    // are compared.
    const auto expected = expectedSpan (source, 2, filePosition, n, !forward);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < margin; ++i)
        {
            ASSERT_EQ (destination.getSample (c, i), sentinel);
            ASSERT_EQ (destination.getSample (c, margin + n + i), sentinel);
        }

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (destination.getSample (c, margin + i), expected.getSample (c, i))
                << "channel " << c << " frame " << i;
    }
}

// Members are destroyed in reverse order, so the engine outlives the handle list and the pool
// reference. The temporary folder is declared first because the engine has files in it open.
struct SoundFilePoolTest : public ::testing::Test
{
    juce::File folder = makeTempDir();
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    QVSoundFilePool& pool = engine->pool;
    std::vector<std::unique_ptr<QVSoundFileHandle>> handles;

    // The destructor body runs before the members go, while the pool still exists. It passes the
    // whole list, including the empty pointers that failed opens left there, so releaseHandle has
    // to accept those.
    ~SoundFilePoolTest() override
    {
        for (auto& handle : handles)
            pool.releaseHandle (handle);
    }

    // Returns a plain pointer that the fixture keeps owning, or null when the pool could not open
    // the file. The pointer stays valid when the vector grows, since only the unique_ptr moves.
    QVSoundFileHandle* open (const juce::File& file, int layer = 0)
    {
        auto handle = pool.createSoundHandle (kiln::File (file), layer);
        handles.push_back (std::move (handle));
        return handles.back().get();
    }

    // Looks up the owning pointer, because the pool takes that and not the plain one. The handle
    // must not be used afterwards; a test that still needs the file keeps its shared_ptr.
    void release (QVSoundFileHandle* handle)
    {
        for (auto& owned : handles)
            if (owned.get() == handle)
                pool.releaseHandle (owned);
    }
};

bool isPreloaded (const std::shared_ptr<QVSoundFile>& file, juce::int64 block)
{
    return file->preloadedBlocks.contains (block);
}

// Lists the blocks in ascending order without duplicates, so the result can be compared directly
// with a list built by range. Workers may still be adding blocks, so callers wait for the contents
// they expect.
std::vector<juce::int64> preloadedBlocks (const std::shared_ptr<QVSoundFile>& file)
{
    std::vector<juce::int64> blocks;

    for (juce::int64 b = 0; b < file->preloadedBlocks.getNumBlocks(); ++b)
        if (file->preloadedBlocks.contains (b))
            blocks.push_back (b);

    return blocks;
}

// Both ends are included: range (188, 195) gives eight blocks.
std::vector<juce::int64> range (juce::int64 first, juce::int64 last)
{
    std::vector<juce::int64> blocks;

    for (auto b = first; b <= last; ++b)
        blocks.push_back (b);

    return blocks;
}
} // namespace

TEST_F (SoundFilePoolTest, OneFilePerPathOneResourcePerContainer)
{
    const auto a = writeWav (folder.getChildFile ("a.wav"), 2, 3000);
    const auto b = writeWav (folder.getChildFile ("b.wav"), 1, 3000);
    // The archive holds one stereo and one mono entry, which must become two files on one
    // resource.
    const auto archive =
        writeArchive (folder.getChildFile ("samples.tlsample"),
                      { { "x.wav", makeWavData (2, 2000) }, { "y.wav", makeWavData (1, 2500) } });

    auto* a1 = open (a);
    auto* a2 = open (a);
    auto* b1 = open (b);
    auto* x1 = open (archive.getChildFile ("x.wav"));
    auto* x2 = open (archive.getChildFile ("x.wav"));
    auto* y1 = open (archive.getChildFile ("y.wav"));

    for (auto* handle : { a1, a2, b1, x1, x2, y1 })
        ASSERT_NE (handle, nullptr);

    EXPECT_EQ (a1->getFile(), a2->getFile());
    EXPECT_EQ (x1->getFile(), x2->getFile());
    EXPECT_NE (a1->getFile(), b1->getFile());
    EXPECT_NE (x1->getFile(), y1->getFile());
    EXPECT_EQ (x1->getFile()->resource, y1->getFile()->resource);
    // Four files are a, b, x and y; the three resources are a.wav, b.wav and the archive. The
    // second handles on a and x add to neither count.
    EXPECT_EQ (pool.getNumOpenFiles(), 4);
    EXPECT_EQ (pool.getNumResources(), 3);

    EXPECT_EQ (a1->getLengthInSamples(), 3000);
    EXPECT_EQ (b1->getNumChannels(), 1u);
    EXPECT_EQ (y1->getLengthInSamples(), 2500);
    EXPECT_EQ (x1->getSampleRate(), 48000.0);

    // a2 still holds the file, so the count stays at four. Releasing both handles on x then closes
    // x and brings it to three.
    release (a1);
    EXPECT_EQ (pool.getNumOpenFiles(), 4);
    release (x1);
    release (x2);
    EXPECT_EQ (pool.getNumOpenFiles(), 3);
    EXPECT_EQ (pool.getNumResources(), 3); // y still uses the archive

    release (y1);
    release (a2);
    release (b1);
    EXPECT_EQ (pool.getNumOpenFiles(), 0);

    EXPECT_EQ (pool.getNumResources(), 0);
}

// Forward and reverse reads of plain files and archive entries give the decoded source exactly,
// whichever tier serves them.
TEST_F (SoundFilePoolTest, ReadsEqualTheDecodedSource)
{
    const auto stereo = writeWav (folder.getChildFile ("stereo.wav"), 2, 20000);
    // 7001 frames end inside a block (13 * 512 + 345), so the last block of this file is a partial
    // one.
    const auto mono = writeWav (folder.getChildFile ("mono.wav"), 1, 7001, 16);
    const auto archive = writeArchive (folder.getChildFile ("samples.tlsample"),
                                       { { "first.wav", makeWavData (2, 9000, 24, 100) },
                                         { "second.wav", makeWavData (1, 5555, 16, 200) } });

    const std::vector<std::pair<juce::File, juce::AudioBuffer<float>>> sources = {
        { stereo, decode (stereo) },
        { mono, decode (mono) },
        { archive.getChildFile ("first.wav"), decode (makeWavData (2, 9000, 24, 100)) },
        { archive.getChildFile ("second.wav"), decode (makeWavData (1, 5555, 16, 200)) },
    };

    struct Span
    {
        juce::int64 position;
        int n;
    };

    // The spans are picked around block edges: { 511, 2 } straddles the first one, { 513, 1500 }
    // starts just past it, and { 5000, 555 } ends exactly at the last frame of the 5555-frame
    // entry.
    const Span spans[] = { { 0, 1 },      { 0, 512 },     { 1000, 100 }, { 511, 2 },
                           { 513, 1500 }, { 3000, 4000 }, { 5000, 555 } };

    for (const auto& [file, source] : sources)
    {
        SCOPED_TRACE (file.getFullPathName());
        auto* handle = open (file);
        ASSERT_NE (handle, nullptr);
        const auto length = source.getNumSamples();

        // Twice: cold, then again once the prefetches of the first pass have landed.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto& span : spans)
            {
                // Spans that do not fit would read as silence, which another test covers. For
                // example { 3000, 4000 } ends at 7000, which fits the 7001-frame file but not the
                // 5555-frame entry. The same test serves both directions, as a reverse span needs
                // the same room.
                if (span.position + span.n > length)
                    continue;

                expectRead (*handle, source, span.position, span.n, true);
                expectRead (*handle, source, span.position, span.n, false);
            }

            // The last seven frames, then the whole file backwards in one call, which touches both
            // ends and the partial last block.
            expectRead (*handle, source, length - 7, 7, true);
            expectRead (*handle, source, 0, length, false);
            ASSERT_TRUE (waitUntil ([&] { return engine->readCache.getNumOutstandingRequests() == 0; }));
        }
    }
}

TEST_F (SoundFilePoolTest, ReadsComeFromPreloadThenReadCacheThenFile)
{
    const auto file = writeWav (folder.getChildFile ("long.wav"), 2, 100000);
    const auto source = decode (file);
    auto* handle = open (file);
    ASSERT_NE (handle, nullptr);

    // The range 0 to 100000 covers blocks 0 to 195, as 100000 / 512 is 195.3. The second range, 0
    // to 0, adds nothing.
    handle->setPreloadRanges (0, 100000, 0, 0);
    handle->requestPreloads();
    // Sixteen is eight blocks from each end of the range, so this relies on the preload setting
    // being 8.
    ASSERT_TRUE (waitUntil ([&] { return preloadedBlocks (handle->getFile()).size() == 16; }));

    auto expected = range (0, 7);
    const auto tail = range (188, 195);
    expected.insert (expected.end(), tail.begin(), tail.end());
    EXPECT_EQ (preloadedBlocks (handle->getFile()), expected);

    QVSoundFilePool::ReadCounts counts;
    // Frames 100 to 1099 lie in blocks 0 to 2, inside the preloaded head. This read also starts a
    // fetch of later blocks that the last part of the test uses.
    expectRead (*handle, source, 100, 1000, true, &counts);
    EXPECT_EQ (counts.preloaded, 1000);
    EXPECT_EQ (counts.direct, 0);

    // The tail of the file is preloaded too: a reverse read from the start of the played sample.
    counts = {};
    // Reverse position 0 with 700 frames is file frames 99300 to 99999, in blocks 193 to 195 of
    // the preloaded tail.
    expectRead (*handle, source, 0, 700, false, &counts);
    EXPECT_EQ (counts.preloaded, 700);

    // Block 50 is neither preloaded nor cached: read directly, and the blocks ahead are fetched.
    counts = {};
    expectRead (*handle, source, 50 * 512 + 10, 100, true, &counts);
    EXPECT_EQ (counts.direct, 100);
    // Eight blocks starting with the one just read are 50 to 57. Checking that 58 is absent pins
    // the far end of the fetch.
    ASSERT_TRUE (waitUntil ([&] { return isCached (engine->readCache, handle->getFile(), 57); }));
    EXPECT_FALSE (isCached (engine->readCache, handle->getFile(), 58));

    counts = {};
    // Carries on where the direct read stopped and ends at the edge of block 57, so it needs
    // blocks 50 to 56. Block 50 itself was read directly before and must be cached by now.
    expectRead (*handle, source, 50 * 512 + 110, 7 * 512 - 110, true, &counts);
    EXPECT_EQ (counts.cached, 7 * 512 - 110);
    EXPECT_EQ (counts.direct, 0);

    // A span that runs from a preloaded block into cached ones (fetched after the first read) and on
    // into the file.
    ASSERT_TRUE (waitUntil ([&] { return isCached (engine->readCache, handle->getFile(), 9); }));
    ASSERT_FALSE (isCached (engine->readCache, handle->getFile(), 10));
    counts = {};
    // Starts 400 frames into block 7, which leaves 112 preloaded frames. Blocks 8 and 9 give the
    // 1024 cached frames, and the last 100 come from block 10 in the file.
    expectRead (*handle, source, 7 * 512 + 400, 112 + 1024 + 100, true, &counts);
    EXPECT_EQ (counts.preloaded, 112);
    EXPECT_EQ (counts.cached, 1024);
    EXPECT_EQ (counts.direct, 100);
}

TEST_F (SoundFilePoolTest, SpansOutsideTheFileAreSilentAndFetchNothing)
{
    const auto file = writeWav (folder.getChildFile ("short.wav"), 2, 1000);
    auto* handle = open (file);
    ASSERT_NE (handle, nullptr);

    struct Case
    {
        juce::int64 position;
        int n;
        bool forward;
    };

    // A span that is even partly outside is silent as a whole: { 995, 10, true } has five real
    // frames and still gives zeros. In reverse, position 995 with 10 frames starts at file frame
    // 1000 - 10 - 995 = -5, and position -5 runs from 995 to 1005.
    const Case cases[] = { { -1, 10, true },  { 995, 10, true }, { 1000, 1, true }, { 995, 10, false },
                           { -5, 10, false }, { 0, 1001, true }, { 0, 1001, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " " + juce::String (c.n) + (c.forward ? " fwd" : " rev"));
        // 1100 frames hold the longest case, 1001 frames written from index 5, with a sentinel
        // after it.
        juce::AudioBuffer<float> destination (2, 1100);
        juce::FloatVectorOperations::fill (destination.getWritePointer (0), sentinel, 1100);
        juce::FloatVectorOperations::fill (destination.getWritePointer (1), sentinel, 1100);

        handle->read (destination, 5, c.n, c.position, c.forward);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (destination.getSample (ch, 4), sentinel);
            EXPECT_EQ (destination.getSample (ch, 5 + c.n), sentinel);
            // Maximum and minimum both being zero means that no frame in the span differs from
            // zero, whatever its sign.
            EXPECT_EQ (juce::FloatVectorOperations::findMaximum (destination.getReadPointer (ch, 5), c.n),
                       0.0f);
            EXPECT_EQ (juce::FloatVectorOperations::findMinimum (destination.getReadPointer (ch, 5), c.n),
                       0.0f);
        }

        // Only part of the buffer was cleared. A flag set here would let later JUCE operations
        // treat the sentinels as silence.
        EXPECT_FALSE (destination.hasBeenCleared());
    }

    // Clearing the whole buffer marks it silent.
    juce::AudioBuffer<float> whole (2, 64);
    handle->read (whole, 0, 64, 990, true);
    EXPECT_TRUE (whole.hasBeenCleared());

    // Once every request made is handled, none has stored a block.
    ASSERT_TRUE (waitUntil ([&] { return engine->readCache.getNumOutstandingRequests() == 0; }));
    EXPECT_EQ (engine->readCache.getNumStoredBlocks(), 0);
}

// The list function is static and works on numbers alone, so no engine or file is needed.
TEST (SoundFilePool, PreloadBlockLists)
{
    struct Case
    {
        int s1, e1, s2, e2, n;
        std::vector<juce::int64> expected;
    };

    auto join = [] (std::vector<juce::int64> a, const std::vector<juce::int64>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };

    // Each range gives up to n blocks from its first block, stopping before its last, then up to n
    // blocks ending at its last, without its first. For 0 to 2000 the blocks are 0 to 3, so the
    // head is 0, 1, 2 and the tail 1, 2, 3. Overlaps are kept as duplicates, also between the
    // played range and the loop. In the loop case, 1024 / 512 is block 2 and 50000 / 512 is block
    // 97.
    const Case cases[] = {
        { 0, 100000, 0, 0, 8, join (range (0, 7), range (188, 195)) },
        { 0, 2000, 0, 0, 8, { 0, 1, 2, 1, 2, 3 } },
        { 0, 2000, 0, 2000, 8, { 0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3 } },
        { 0, 100000, 1024, 50000, 8,
          join (join (range (0, 7), range (188, 195)), join (range (2, 9), range (90, 97))) },
        { 0, 100000, 0, 0, 0, {} },
        { 600, 700, 0, 0, 8, {} }, // one block: nothing strictly between, no tail beyond the head
        { 0, 4096, 0, 0, 8, join (range (0, 7), range (1, 8)) },
        { 0, 4608, 0, 0, 8, join (range (0, 7), range (2, 9)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.s1) + ".." + juce::String (c.e1) + " loop " + juce::String (c.s2) +
                      ".." + juce::String (c.e2) + " N " + juce::String (c.n));
        EXPECT_EQ (QVSoundFilePool::makePreloadBlocks (c.s1, c.e1, c.s2, c.e2, c.n), c.expected);
    }
}

// Releasing one of two handles leaves the other's preloads; releasing the last withdraws everything
// and closes the container.
TEST_F (SoundFilePoolTest, ReleasingHandles)
{
    const auto file = writeWav (folder.getChildFile ("shared.wav"), 2, 100000);
    auto* first = open (file);
    auto* second = open (file);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // A shared_ptr of the test's own keeps the file object alive for inspection after both handles
    // are gone.
    const auto opened = first->getFile();

    first->setPreloadRanges (0, 2000, 0, 0);
    // 51200 is the start of block 100 and 52000 lies in block 101, so this range has no block in
    // common with the first handle's 0 to 3.
    second->setPreloadRanges (51200, 52000, 0, 0);
    // The request goes through the first handle only, yet the set waited for includes 100 and 101
    // from the ranges of the second.
    first->requestPreloads();
    ASSERT_TRUE (waitUntil (
        [&] {
            return preloadedBlocks (opened) == std::vector<juce::int64> ({ 0, 1, 2, 3, 100, 101 });
        }));

    release (first);
    ASSERT_TRUE (waitUntil (
        [&] {
            return preloadedBlocks (opened) == std::vector<juce::int64> ({ 100, 101 });
        }));

    // Fill some read-cache blocks, then let the last handle go.
    juce::AudioBuffer<float> destination (2, 256);
    // Frames 20000 to 20255 lie in block 39. Waiting for block 40 proves that the prefetch went
    // beyond what was read.
    second->read (destination, 0, 256, 20000, true);
    ASSERT_TRUE (waitUntil ([&] { return isCached (engine->readCache, opened, 40); }));

    release (second);
    // There is no wait here: the file's cached blocks must be gone by the time the release
    // returns.
    EXPECT_EQ (engine->readCache.getNumStoredBlocks(), 0);
    EXPECT_EQ (pool.getNumOpenFiles(), 0);
    EXPECT_TRUE (opened->released.load());

    // Blocks requested before the release are not stored afterwards.
    engine->readCache.requestBlocks (opened, 60000, true);
    ASSERT_TRUE (waitUntil ([&] { return engine->readCache.getNumOutstandingRequests() == 0; }));
    EXPECT_EQ (engine->readCache.getNumStoredBlocks(), 0);
}

// A container that could not be opened is not remembered: once it appears, its samples play.
TEST_F (SoundFilePoolTest, ContainerThatFailedIsTriedAgain)
{
    const auto archive = folder.getChildFile ("pack").getChildFile ("samples.tlsample");
    const auto plain = folder.getChildFile ("later.wav");

    // Nothing exists yet, not even the folder "pack". Both opens return null, and the failed
    // resources must not stay behind in the pool.
    EXPECT_EQ (open (archive.getChildFile ("kick.wav")), nullptr);
    EXPECT_EQ (open (plain), nullptr);
    EXPECT_EQ (pool.getNumResources(), 0);

    writeArchive (archive, { { "kick.wav", makeWavData (2, 3000) } });
    writeWav (plain, 1, 3000);

    auto* entry = open (archive.getChildFile ("kick.wav"));
    auto* file = open (plain);
    ASSERT_NE (entry, nullptr);
    ASSERT_NE (file, nullptr);
    expectRead (*entry, decode (makeWavData (2, 3000)), 100, 500, true);
    expectRead (*file, decode (plain), 100, 500, false);

    // A missing entry of an archive that is open leaves the archive open for its other samples.
    EXPECT_EQ (open (archive.getChildFile ("missing.wav")), nullptr);
    // The two resources are the archive and later.wav.
    EXPECT_EQ (pool.getNumResources(), 2);
}

TEST_F (SoundFilePoolTest, ArchiveEntriesThatCannotPlay)
{
    // Four reasons to refuse an entry: it is compressed (level 6), its name differs in case, it
    // sits in a subfolder, or its bytes are not audio.
    const auto archive = writeArchive (folder.getChildFile ("samples.tlsample"),
                                       { { "packed.wav", makeWavData (2, 3000), 6 },
                                         { "Kick.wav", makeWavData (2, 3000) },
                                         { "sub/hat.wav", makeWavData (2, 3000) },
                                         { "text.wav", juce::MemoryBlock ("not audio", 9) } });

    for (auto* name : { "packed.wav", "kick.wav", "hat.wav", "text.wav" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (open (archive.getChildFile (name)), nullptr);
    }

    // Shows that the archive itself opens, so the refusals above are due to the entries.
    EXPECT_NE (open (archive.getChildFile ("Kick.wav")), nullptr);
}

// A WAV whose header claims more data than its archive entry holds: frames past the entry read as
// silence, never as the bytes of the entry that follows.
TEST_F (SoundFilePoolTest, ReadsNeverRunPastTheEntry)
{
    auto lying = makeWavData (1, 1000, 16);
    const auto* bytes = static_cast<const char*> (lying.getData());
    const auto dataChunk = std::search (bytes + 12, bytes + lying.getSize(), "data", "data" + 4) - bytes;
    // std::search returns the end of the range when nothing matches, which would make dataChunk
    // equal to the size.
    ASSERT_LT (dataChunk, (juce::int64)lying.getSize());
    // The entry really holds 1000 frames of two bytes. The size field follows the four-character
    // chunk name, hence the offset of 4 in the copy below.
    const juce::uint32 claimed = 2000 * 2;
    std::memcpy (static_cast<char*> (lying.getData()) + dataChunk + 4, &claimed, 4);

    // The entry after it is loud: any of its bytes read as samples would show.
    juce::MemoryBlock loud (8000);
    // As a 16-bit sample, 0x7f7f is 32639, or about 0.996 of full scale.
    loud.fillWith (0x7f);
    const auto archive = writeArchive (folder.getChildFile ("samples.tlsample"),
                                       { { "lying.wav", lying }, { "loud.bin", loud } });

    auto* handle = open (archive.getChildFile ("lying.wav"));
    ASSERT_NE (handle, nullptr);
    // The length comes from the header's claim, so the read below is inside the file as far as the
    // handle knows. What stops it is the end of the entry.
    ASSERT_EQ (handle->getLengthInSamples(), 2000);

    const auto source = decode (makeWavData (1, 1000, 16));

    for (int pass = 0; pass < 2; ++pass)
    {
        juce::AudioBuffer<float> destination (2, 2000);
        handle->read (destination, 0, 2000, 0, true);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (destination.getSample (0, i), source.getSample (0, i));

        EXPECT_EQ (destination.getMagnitude (0, 1000, 1000), 0.0f);
        // The second pass reads what the workers fetched.
        ASSERT_TRUE (waitUntil ([&] { return engine->readCache.getNumOutstandingRequests() == 0; }));
    }

    // The raw stream goes by the size of the entry in bytes and ignores the claim in the WAV
    // header.
    auto stream = pool.createInputStream (kiln::File (archive.getChildFile ("lying.wav")));
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->getTotalLength(), (juce::int64)lying.getSize());
}

// Two paths with the same 64-bit hash stay two files, with identifiers of their own in the caches.
TEST_F (SoundFilePoolTest, PathsWithEqualHashesStayApart)
{
    // JUCE's hash multiplies by 101 and adds the next character code. "aÇ" gives 97 * 101 + 199 =
    // 9996 and "bb" gives 98 * 101 + 98 = 9996. The rest of both paths is the same, so the full
    // paths collide too.
    const auto one = folder.getChildFile (juce::String::fromUTF8 ("a\xc3\x87.wav")); // "aÇ.wav"
    const auto other = folder.getChildFile ("bb.wav");
    ASSERT_EQ (one.getFullPathName().hashCode64(), other.getFullPathName().hashCode64());

    writeWav (one, 2, 20000, 24, 0);
    // The contents have to differ from those of the first file, or reading the wrong one would go
    // unnoticed.
    writeWav (other, 2, 20000, 24, 30000);
    const auto sourceOne = decode (one);
    const auto sourceOther = decode (other);

    auto* h1 = open (one);
    auto* h2 = open (other);
    auto* h3 = open (one);
    ASSERT_NE (h1, nullptr);
    ASSERT_NE (h2, nullptr);
    EXPECT_NE (h1->getFile(), h2->getFile());
    EXPECT_EQ (h1->getFile(), h3->getFile());
    EXPECT_NE (h1->getFile()->id, h2->getFile()->id);

    for (int pass = 0; pass < 2; ++pass)
    {
        expectRead (*h1, sourceOne, 5000, 1000, true);
        expectRead (*h2, sourceOther, 5000, 1000, true);
        ASSERT_TRUE (waitUntil ([&] { return engine->readCache.getNumOutstandingRequests() == 0; }));
    }

    QVSoundFilePool::ReadCounts counts;
    // The earlier reads ended at frame 5999 in block 11, so this span in blocks 11 and 12 should
    // find prefetched data. The comparison in expectRead shows that it belongs to the right file.
    expectRead (*h2, sourceOther, 6000, 512, true, &counts);
    EXPECT_GT (counts.cached, 0);

    // Thumbnails of both on one layer share the slot stream and still read their own files.
    std::unique_ptr<juce::AudioFormatReader> r1 (pool.createThumbnailReader (kiln::File (one), 0));
    std::unique_ptr<juce::AudioFormatReader> r2 (pool.createThumbnailReader (kiln::File (other), 0));
    ASSERT_NE (r1, nullptr);
    ASSERT_NE (r2, nullptr);

    juce::AudioBuffer<float> b1 (2, 300), b2 (2, 300);

    // The starts jump forward and back, and the two readers take turns, so neither can rely on
    // where the stream was left.
    for (int start : { 0, 7000, 300 })
    {
        r1->read (&b1, 0, 300, start, true, true);
        r2->read (&b2, 0, 300, start, true, true);
        EXPECT_EQ (maxDifference (b1, expectedSpan (sourceOne, 2, start, 300, false), 300), 0.0f);
        EXPECT_EQ (maxDifference (b2, expectedSpan (sourceOther, 2, start, 300, false), 300), 0.0f);
    }
}

// Thumbnail readers of one layer share a stream, which may be read from several threads at once.
TEST_F (SoundFilePoolTest, ThumbnailReadersShareTheLayerStream)
{
    const auto a = writeWav (folder.getChildFile ("a.wav"), 2, 30000, 24, 0);
    const auto b = writeWav (folder.getChildFile ("b.wav"), 1, 30000, 16, 5000);
    const auto archive = writeArchive (folder.getChildFile ("samples.tlsample"),
                                       { { "c.wav", makeWavData (2, 30000, 24, 9000) } });
    const auto c = archive.getChildFile ("c.wav");

    EXPECT_EQ (pool.createThumbnailReader (kiln::File (folder.getChildFile ("missing.wav")), 0), nullptr);

    struct Reader
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> source;
    };

    std::vector<Reader> readers;
    readers.push_back ({ pool.createThumbnailReader (kiln::File (a), 1), decode (a) });
    readers.push_back ({ pool.createThumbnailReader (kiln::File (b), 1), decode (b) });
    readers.push_back (
        { pool.createThumbnailReader (kiln::File (c), 1), decode (makeWavData (2, 30000, 24, 9000)) });

    // Checked before the first thread starts: a fatal failure later would leave the test with
    // threads not yet joined.
    for (auto& r : readers)
        ASSERT_NE (r.reader, nullptr);

    std::atomic<int> failures{ 0 };
    std::vector<std::thread> threads;

    for (auto& r : readers)
    {
        // A thread has its own reader and buffer; what the readers share is the stream beneath
        // them. The captured references stay valid because the vector no longer grows.
        threads.emplace_back (
            [&r, &failures]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::Random random;

                for (int i = 0; i < 300; ++i)
                {
                    // Starts run from 0 to 29743, so 256 frames fit in the file.
                    const auto start = random.nextInt (30000 - 256);
                    r.reader->read (&buffer, 0, 256, start, true, true);

                    // Mismatches are counted here and checked once after the join.
                    if (maxDifference (buffer, expectedSpan (r.source, 2, start, 256, false), 256) != 0.0f)
                        ++failures;
                }
            });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failures.load(), 0);
}
