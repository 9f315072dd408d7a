/*
 * Runs a zip writer and a zip reader against each other, against archives built by hand and
 * against the system's zip and unzip. Most tests follow one path: helpers make repeatable bytes,
 * the writer queues them with an opener or a file per entry, writeToStream turns the queue into an
 * archive, and the reader opens that from memory or disk and is asked for names, times, byte
 * ranges, streams and extracted files. Entry indexes follow the order of queueing, which many
 * checks rely on. The later groups feed the reader damaged or hostile archives and check both what
 * it returns and what is left on disk.
 */
#include <gtest/gtest.h>

#include "support/RawZip.h"
#include "support/TestSupport.h"

#include "kiln/ZipFile.h"
#include "kiln/ZipWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

using tessellon::test::makeTempDir;

namespace
{
// The same size and seed give the same bytes, so a test can call this again to get the expected
// contents instead of keeping a copy. A size of 0 gives an empty block.
juce::MemoryBlock makeBytes (int size, int seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block ((size_t)size);

    for (int i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8)random.nextInt (256);

    return block;
}

// Text that deflate actually shrinks.
juce::MemoryBlock makeText (int lines)
{
    juce::String text;

    // Each line is 30 characters plus the digits of its number, so 3000 lines come to 90000 +
    // 10890 = 100890 bytes.
    for (int i = 0; i < lines; ++i)
        text << "line " << i << " of some repetitive text\n";

    // The byte count leaves out the terminating null, so the block holds just the characters.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// Gives the writer something to call when it reaches the entry. The lambda holds its own copy of
// the data, so the caller's block may be a temporary, and each call makes a new stream from the
// start, so an entry can be opened again after a failed write.
std::function<std::unique_ptr<juce::InputStream>()> openerFor (const juce::MemoryBlock& data)
{
    // An empty MemoryBlock cannot be copied into a stream without a memcpy from null.
    return [data]
    {
        // The copying form is used for real data so that the stream does not depend on the lambda
        // staying alive.
        return data.isEmpty() ? std::make_unique<juce::MemoryInputStream> (nullptr, 0, false)
                              : std::make_unique<juce::MemoryInputStream> (data, true);
    };
}

// One entry to be written. Level 0 stores the bytes unchanged and higher levels deflate them;
// leaving the level out, as in { name, data }, gives a stored entry.
struct TestEntry
{
    juce::String name;
    juce::MemoryBlock data;
    int level = 0;
};

// Entries are written in the order of the vector, so contents[i] is entry i of the archive. The
// vector must not be empty, because writing an empty queue returns false and would fail the
// expectation below.
juce::MemoryBlock writeArchive (const std::vector<TestEntry>& contents)
{
    kiln::ZipWriter writer;

    for (const auto& entry : contents)
        writer.addEntry (openerFor (entry.data), entry.level, entry.name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    // EXPECT is used in these helpers because ASSERT returns without a value, which does not
    // compile in a function that returns one. After a failure the test is marked as failed but
    // runs on with whatever was written.
    EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    return out.getMemoryBlock();
}

juce::File writeArchiveFile (const juce::File& file, const std::vector<TestEntry>& contents)
{
    const auto data = writeArchive (contents);
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

// Reads from the stream's current position; the -1 means up to its end.
juce::MemoryBlock readAll (juce::InputStream& stream)
{
    juce::MemoryOutputStream out;
    out.writeFromInputStream (stream, -1);
    return out.getMemoryBlock();
}

// Takes bytes straight from the archive on disk without going through the reader, so an offset and
// size the reader reports are checked independently of its own streams.
juce::MemoryBlock readRange (const juce::File& file, juce::int64 offset, juce::int64 size)
{
    juce::FileInputStream in (file);
    EXPECT_TRUE (in.openedOk());
    EXPECT_TRUE (in.setPosition (offset));
    juce::MemoryBlock block;
    // A size of 0 reads nothing, which the empty entry needs. If the file ends early the block
    // comes out shorter, and sameBytes then reports the difference in size.
    in.readIntoMemoryBlock (block, (ssize_t)size);
    return block;
}

// MemoryBlock's own comparison hands memcmp a null pointer for empty blocks.
testing::AssertionResult sameBytes (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
{
    // Comparing sizes first keeps memcmp within both blocks, and means that once expected is known
    // not to be empty, actual is not empty either.
    if (actual.getSize() != expected.getSize())
        return testing::AssertionFailure() << actual.getSize() << " bytes instead of " << expected.getSize();

    if (!expected.isEmpty() && std::memcmp (actual.getData(), expected.getData(), expected.getSize()) != 0)
        return testing::AssertionFailure() << "different bytes";

    return testing::AssertionSuccess();
}

// A file that cannot be loaded fails the test here and gives an empty block, so a missing file
// cannot pass for an empty one.
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block));
    return block;
}

// Fails every write once a number of bytes has been written.
class LimitedOutputStream : public juce::OutputStream
{
public:
    // The limit is inclusive: writes may bring the total up to exactly limitBytes. SIZE_MAX
    // therefore means no limit in practice.
    LimitedOutputStream (size_t limitBytes, bool canSeek) : limit (limitBytes), seekable (canSeek) {}

    void flush() override {}
    juce::int64 getPosition() override { return inner.getPosition(); }

    // Without seeking, a move is refused even when it is to the current position.
    bool setPosition (juce::int64 pos) override { return seekable && inner.setPosition (pos); }

    bool write (const void* data, size_t numBytes) override
    {
        // A write that would pass the limit is refused whole. With a limit of 10 and 8 bytes
        // written, 2 more pass because 10 > 10 is false, and the next single byte fails. A refused
        // write is not counted, so a smaller one after it may still fit; the writer has to act on
        // the first false.
        if (written + numBytes > limit)
            return false;

        // This counts bytes handed over, not the position reached: bytes rewritten after a move
        // back count a second time, so the total can be larger than the output's size.
        written += numBytes;
        return inner.write (data, numBytes);
    }

    juce::MemoryOutputStream inner;

private:
    size_t limit = 0, written = 0;
    bool seekable = true;
};

// The first list is taken by value, so a shared command prefix can be extended for several calls
// without changing.
juce::StringArray joined (juce::StringArray first, const juce::StringArray& second)
{
    first.addArray (second);
    return first;
}

// Runs a command and returns true if it started, ended within 30 seconds and exited with 0. Its
// normal and error output are gathered into one text for failure messages; output is left alone if
// the command could not be started.
bool runTool (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;

    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // The output is read before waiting, because a child that fills the pipe blocks until someone
    // reads it and would not finish.
    const auto text = process.readAllProcessOutput();

    if (output != nullptr)
        *output = text;

    return process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
}

// Inside single quotes the shell takes every character literally except the quote itself. Each one
// is replaced by a closing quote, an escaped quote and a new opening quote, so it's becomes
// 'it'\''s'.
juce::String shellQuote (const juce::String& s)
{
    return "'" + s.replace ("'", "'\\''") + "'";
}
} // namespace

//==============================================================================
TEST (ZipWriter, EmptyQueueWritesNothingAndLeavesProgressAlone)
{
    kiln::ZipWriter writer;
    juce::MemoryOutputStream out;
    // A value outside the requested range of 0 to 1, so that any write to it would show.
    double progress = -7.0;

    EXPECT_FALSE (writer.writeToStream (out, &progress, { 0.0, 1.0 }));
    EXPECT_EQ (out.getDataSize(), 0u);
    EXPECT_EQ (progress, -7.0);
}

// The openers double as probes: they hold a reference to progress and run inside writeToStream, so
// each notes the value at the moment its entry is reached.
TEST (ZipWriter, ProgressAdvancesOneStepPerEntryAndTheQueueEmpties)
{
    kiln::ZipWriter writer;
    double progress = -1.0;
    std::vector<double> seenWhenOpened;

    for (int i = 0; i < 4; ++i)
        writer.addEntry (
            [&, i]
            {
                seenWhenOpened.push_back (progress);
                return std::make_unique<juce::MemoryInputStream> (makeBytes (1000 + i, i), true);
            },
            0, "entry" + juce::String (i) + ".bin", juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    // Four entries share the range 0 to 0.9, so each step is 0.9 / 4 = 0.225. The first opener
    // must see 0.0 rather than -1.0, which shows that the start value is set before anything is
    // opened.
    ASSERT_TRUE (writer.writeToStream (out, &progress, { 0.0, 0.9 }));

    // Each opener sees the value left by the entries before it.
    const std::vector<double> expected{ 0.0, 0.225, 0.45, 0.675 };
    // This has to be an ASSERT, since the loop below indexes seenWhenOpened by the length of
    // expected.
    ASSERT_EQ (seenWhenOpened.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (seenWhenOpened[i], expected[i], 1e-12) << i;

    EXPECT_DOUBLE_EQ (progress, 0.9);

    // Written entries are gone from the queue.
    juce::MemoryOutputStream again;
    // A queue that has been written out behaves like one that was never filled: the call returns
    // false.
    EXPECT_FALSE (writer.writeToStream (again, &progress, { 0.0, 1.0 }));

    kiln::ZipFile zip (new juce::MemoryInputStream (out.getMemoryBlock(), true), true);
    EXPECT_EQ (zip.getNumEntries(), 4);
}

// A failed write must not lose entries: the same writer is run again and has to produce all four,
// including the two that were already opened in the first attempt.
TEST (ZipWriter, EntriesStayQueuedWhenAnEntryCannotBeAdded)
{
    kiln::ZipWriter writer;
    int opened = 0;
    bool failThirdOnce = true;

    for (int i = 0; i < 4; ++i)
        writer.addEntry (
            [&, i]() -> std::unique_ptr<juce::InputStream>
            {
                ++opened;

                // std::exchange returns the old flag and clears it, so the third entry fails on
                // its first opening and works on the next. The test of i comes first, so the other
                // entries do not use the flag up.
                if (i == 2 && std::exchange (failThirdOnce, false))
                    return nullptr;

                return std::make_unique<juce::MemoryInputStream> (makeBytes (100, i), true);
            },
            0, "e" + juce::String (i), juce::Time::getCurrentTime());

    juce::MemoryOutputStream first;
    EXPECT_FALSE (writer.writeToStream (first, nullptr, { 0.0, 1.0 }));
    // Entries 0, 1 and 2 were opened. The failure at 2 ends the run, so entry 3 is not reached.
    EXPECT_EQ (opened, 3);

    // The second attempt gets a new output, because the failed one may have left part of an
    // archive in the first.
    juce::MemoryOutputStream second;
    ASSERT_TRUE (writer.writeToStream (second, nullptr, { 0.0, 1.0 }));
    // The retry opens all four entries from the beginning: 3 + 4 = 7.
    EXPECT_EQ (opened, 7);

    kiln::ZipFile zip (new juce::MemoryInputStream (second.getMemoryBlock(), true), true);
    ASSERT_EQ (zip.getNumEntries(), 4);
    EXPECT_EQ (zip.getEntryName (3), "e3");
}

// Goes through the ways a write can fail, first in the output and then in the source, and expects
// writeToStream to return false for each.
TEST (ZipWriter, FailingOutputOrSourceIsReported)
{
    const auto big = makeBytes (70000, 1);
    const auto text = makeText (500);

    // One stored entry and one deflated entry, so both ways of writing data are covered. The
    // stored one is 70000 bytes long, which puts the limit of 40000 in the middle of its data.
    const auto queue = [&] (kiln::ZipWriter& writer)
    {
        writer.addEntry (openerFor (big), 0, "big.bin", juce::Time::getCurrentTime());
        writer.addEntry (openerFor (text), 6, "text.txt", juce::Time::getCurrentTime());
    };

    // The length of a complete archive is measured with an unlimited output, so that the limits
    // below can be counted back from its end.
    size_t fullSize = 0;
    {
        kiln::ZipWriter writer;
        queue (writer);
        LimitedOutputStream out (SIZE_MAX, true);
        ASSERT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
        fullSize = out.inner.getDataSize();
    }

    // A write failing anywhere: local header, data, central directory, end records.
    for (size_t limit : { (size_t)0, (size_t)10, (size_t)40000, fullSize - 200, fullSize - 30, fullSize - 1 })
    {
        // Each limit gets a writer of its own, because a failed write leaves entries queued and
        // the next round would otherwise start with more than two.
        kiln::ZipWriter writer;
        queue (writer);
        LimitedOutputStream out (limit, true);
        EXPECT_FALSE (writer.writeToStream (out, nullptr, { 0.0, 1.0 })) << limit;
    }

    {
        kiln::ZipWriter writer;
        queue (writer);
        // The byte limit is out of the way here, so the failure can come only from setPosition
        // returning false.
        LimitedOutputStream out (SIZE_MAX, false);
        EXPECT_FALSE (writer.writeToStream (out, nullptr, { 0.0, 1.0 })) << "output cannot be positioned";
    }

    // A source shorter than the length it announces.
    struct ShortStream : juce::MemoryInputStream
    {
        // The stream really holds 100 bytes but announces 200. The block is a temporary, so the
        // stream has to keep its own copy.
        ShortStream() : juce::MemoryInputStream (makeBytes (100, 3), true) {}
        juce::int64 getTotalLength() override { return 200; }
    };

    kiln::ZipWriter writer;
    writer.addEntry ([] { return std::make_unique<ShortStream>(); }, 0, "short",
                     juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    EXPECT_FALSE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
}

TEST (ZipWriter, NamesUseForwardSlashesAndUtf8)
{
    // The text goes through CharPointer_UTF8 because a juce::String made from a plain char pointer
    // expects ASCII. The name has characters of two and three bytes and a folder part.
    const juce::String unicodeName = juce::CharPointer_UTF8 ("Kl\xc3\xa4nge/na\xc3\xafve \xe2\x98\x83.wav");
    const auto data =
        writeArchive ({ { unicodeName, makeBytes (10, 1) }, { "a\\b\\c.wav", makeBytes (10, 2) } });

    // General-purpose flag bit 11 of the first local header: the name is UTF-8.
    const auto flags = juce::ByteOrder::littleEndianShort (static_cast<const char*> (data.getData()) + 6);
    // Bit 11 is 1 << 11 = 0x800. The flags are at byte 6 of the header, after the 4-byte signature
    // and the 2-byte version.
    EXPECT_NE (flags & 0x800, 0);

    // With false the stream refers to data instead of copying it, so data has to outlive the
    // reader. The same holds wherever the tests pass false here.
    kiln::ZipFile zip (new juce::MemoryInputStream (data, false), true);
    ASSERT_EQ (zip.getNumEntries(), 2);
    EXPECT_EQ (zip.getEntryName (0), unicodeName);
    EXPECT_EQ (zip.getEntryName (1), "a/b/c.wav");
}

//==============================================================================
TEST (ZipFile, StoredEntryDataGivesTheBytesOfEachAddedFile)
{
    const auto dir = makeTempDir();
    // The sizes cover no data at all, a single byte, one byte more than 4096, and a longer odd
    // length, so that block-wise copying has to handle a remainder.
    const std::vector<std::pair<juce::String, int>> files{
        { "empty.wav", 0 }, { "small.wav", 1 }, { "medium.wav", 4097 }, { "large.wav", 200001 }
    };

    kiln::ZipWriter writer;

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto file = dir.getChildFile (files[i].first);
        const auto bytes = makeBytes (files[i].second, (int)i);
        ASSERT_TRUE (file.create().wasOk()); // replaceWithData deletes the file when given no bytes
        ASSERT_TRUE (bytes.isEmpty() || file.replaceWithData (bytes.getData(), bytes.getSize()));
        // The backslash is deliberate: the entries are looked up with a forward slash below.
        writer.addFile (file, 0, "samples\\" + files[i].first);
    }

    const auto compressedSource = dir.getChildFile ("text.txt");
    const auto text = makeText (200);
    ASSERT_TRUE (compressedSource.replaceWithData (text.getData(), text.getSize()));
    writer.addFile (compressedSource, 9, "text.txt");

    const auto archive = dir.getChildFile ("samples.tlsample");
    {
        // The inner scope closes the stream, so that buffered bytes have reached the disk before
        // the reader opens the file.
        juce::FileOutputStream out (archive);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    }

    kiln::ZipFile zip (archive);
    ASSERT_EQ (zip.getNumEntries(), (int)files.size() + 1);

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto index = zip.getIndexOfFileName ("samples/" + files[i].first, false);
        // Files were queued in this order, so the index has to match the position in the list.
        ASSERT_EQ (index, (int)i);

        const auto expected = fileBytes (dir.getChildFile (files[i].first));
        const auto [offset, size] = zip.getStoredEntryData (index);
        EXPECT_EQ (size, (juce::int64)expected.getSize()) << files[i].first;
        // Data follows a local header, so the offset is above 0 even for the empty file. This
        // tells an empty stored entry from the pair of zeros that means no stored range is
        // available.
        EXPECT_GT (offset, 0);
        EXPECT_TRUE (sameBytes (readRange (archive, offset, size), expected)) << files[i].first;

        auto stream = zip.createStreamForEntry (index);
        ASSERT_TRUE (stream != nullptr);
        EXPECT_EQ (stream->getTotalLength(), (juce::int64)expected.getSize());
        EXPECT_TRUE (sameBytes (readAll (*stream), expected)) << files[i].first;
    }

    const auto textIndex = zip.getIndexOfFileName ("text.txt", true);
    // A deflated entry has no range of the archive that equals its contents, so the pair is (0, 0)
    // and its bytes can be had only through a stream.
    EXPECT_EQ (zip.getStoredEntryData (textIndex), std::make_pair ((juce::int64)0, (juce::int64)0));
    auto stream = zip.createStreamForEntry (textIndex);
    ASSERT_TRUE (stream != nullptr);
    EXPECT_TRUE (sameBytes (readAll (*stream), text));

    // Out of range.
    EXPECT_EQ (zip.getStoredEntryData (-1), std::make_pair ((juce::int64)0, (juce::int64)0));
    // An index past the end behaves like a negative one: zeros, a null stream and an empty name
    // instead of an error.
    EXPECT_EQ (zip.getStoredEntryData (99), std::make_pair ((juce::int64)0, (juce::int64)0));
    EXPECT_TRUE (zip.createStreamForEntry (99) == nullptr);
    EXPECT_EQ (zip.getEntryName (99), "");
}

TEST (ZipFile, FindsNamesWithEitherSlashAndInEitherCase)
{
    const auto data =
        writeArchive ({ { "first.txt", makeBytes (3, 1) }, { "a\\b\\c.wav", makeBytes (3, 2) } });
    kiln::ZipFile zip (new juce::MemoryInputStream (data, false), true);

    // One lookup and the index it should give, with -1 for no match. Either slash matches in both
    // modes and the flag affects letter case only. The name without its extension shows that part
    // of a name is not enough.
    struct Case
    {
        const char* name;
        bool caseSensitive;
        int expected;
    };

    for (const auto& c :
         { Case{ "a/b/c.wav", true, 1 }, Case{ "a\\b\\c.wav", true, 1 }, Case{ "A/B/C.WAV", false, 1 },
           Case{ "A\\b/C.wav", false, 1 }, Case{ "A/B/C.WAV", true, -1 }, Case{ "a/b/c", false, -1 },
           Case{ "", false, -1 }, Case{ "FIRST.TXT", false, 0 } })
        EXPECT_EQ (zip.getIndexOfFileName (c.name, c.caseSensitive), c.expected) << c.name;
}

// Entry 0 is stored and entry 1 deflated from the same bytes, so both kinds of stream are held to
// the same rules for position, reading and end of data.
TEST (ZipFile, EntryStreamOnlyMovesForward)
{
    const auto bytes = makeBytes (5000, 4);
    const auto data = writeArchive ({ { "x.bin", bytes, 0 }, { "y.bin", bytes, 6 } });
    kiln::ZipFile zip (new juce::MemoryInputStream (data, false), true);

    for (int index : { 0, 1 })
    {
        auto stream = zip.createStreamForEntry (index);
        ASSERT_TRUE (stream != nullptr);

        char buffer[1000];
        EXPECT_TRUE (stream->setPosition (0));
        EXPECT_EQ (stream->read (buffer, 1000), 1000);
        EXPECT_EQ (stream->getPosition(), 1000);
        EXPECT_EQ (std::memcmp (buffer, bytes.getData(), 1000), 0);

        // After 1000 bytes the one position accepted is 1000 itself. Moves back to 0 or 999 and
        // ahead to 1001 or 5000 are refused, and a refused move must leave the stream where it
        // was, which the next read confirms.
        EXPECT_TRUE (stream->setPosition (1000));
        EXPECT_FALSE (stream->setPosition (0));
        EXPECT_FALSE (stream->setPosition (999));
        EXPECT_FALSE (stream->setPosition (1001));
        EXPECT_FALSE (stream->setPosition (5000));
        EXPECT_EQ (stream->getPosition(), 1000);
        EXPECT_FALSE (stream->isExhausted());

        EXPECT_EQ (stream->read (buffer, 1000), 1000);
        EXPECT_EQ (std::memcmp (buffer, static_cast<const char*> (bytes.getData()) + 1000, 1000), 0);

        juce::MemoryBlock rest;
        stream->readIntoMemoryBlock (rest);
        // Two reads of 1000 out of 5000 leave 3000.
        EXPECT_EQ (rest.getSize(), 3000u);
        EXPECT_TRUE (stream->isExhausted());
        // A read at the end gives 0, not a negative number.
        EXPECT_EQ (stream->read (buffer, 10), 0);
    }
}

// Both streams draw on one underlying source, so reading them in turn shows that each finds its
// own place again whatever was read in between.
TEST (ZipFile, StreamsOfSeveralEntriesReadIndependently)
{
    const auto a = makeBytes (100000, 1);
    const auto b = makeText (3000);
    const auto data = writeArchive ({ { "a.bin", a, 0 }, { "b.txt", b, 6 } });
    kiln::ZipFile zip (new juce::MemoryInputStream (data, false), true);

    auto streamA = zip.createStreamForEntry (0);
    auto streamB = zip.createStreamForEntry (1);
    ASSERT_TRUE (streamA != nullptr);
    ASSERT_TRUE (streamB != nullptr);

    juce::MemoryOutputStream outA, outB;
    // The odd size keeps reads from lining up with round block sizes. Both streams share the
    // buffer, which works because each read is written out before the next one.
    std::vector<char> buffer (777);

    // The entries are 100000 and 100890 bytes long, so one ends before the other. Its further
    // reads give 0 bytes and add nothing to its output.
    while (!streamA->isExhausted() || !streamB->isExhausted())
    {
        outA.write (buffer.data(), (size_t)streamA->read (buffer.data(), (int)buffer.size()));
        outB.write (buffer.data(), (size_t)streamB->read (buffer.data(), (int)buffer.size()));

        // The archive's own calls in between do not disturb the open entries.
        EXPECT_GT (zip.getStoredEntryData (0).first, 0);
    }

    EXPECT_TRUE (sameBytes (outA.getMemoryBlock(), a));
    EXPECT_TRUE (sameBytes (outB.getMemoryBlock(), b));
}

TEST (ZipFile, UnreadableSourcesHaveNoEntries)
{
    const auto dir = makeTempDir();
    const auto garbage = dir.getChildFile ("garbage.zip");
    const auto bytes = makeBytes (3000, 9);
    ASSERT_TRUE (garbage.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto empty = dir.getChildFile ("empty.zip");
    ASSERT_TRUE (empty.create().wasOk());

    // The sources are a missing file, random bytes, an empty file, a folder and a null stream. All
    // must behave as an archive with no entries, with every call still usable.
    std::vector<std::unique_ptr<kiln::ZipFile>> archives;
    archives.push_back (std::make_unique<kiln::ZipFile> (dir.getChildFile ("missing.zip")));
    archives.push_back (std::make_unique<kiln::ZipFile> (garbage));
    archives.push_back (std::make_unique<kiln::ZipFile> (empty));
    archives.push_back (std::make_unique<kiln::ZipFile> (dir));
    archives.push_back (std::make_unique<kiln::ZipFile> (nullptr, true));

    for (auto& zip : archives)
    {
        EXPECT_EQ (zip->getNumEntries(), 0);
        EXPECT_EQ (zip->getEntryName (0), "");
        EXPECT_EQ (zip->getEntryTime (0), juce::Time (0));
        EXPECT_EQ (zip->getIndexOfFileName ("x", false), -1);
        EXPECT_EQ (zip->getStoredEntryData (0), std::make_pair ((juce::int64)0, (juce::int64)0));
        EXPECT_TRUE (zip->createStreamForEntry (0) == nullptr);
        EXPECT_FALSE (zip->uncompressEntryTo (0, dir.getChildFile ("out")));
        // With no entries there is nothing that can fail, so extracting everything succeeds, while
        // asking for one particular entry above does not.
        EXPECT_TRUE (zip->uncompressTo (dir.getChildFile ("target"), true, nullptr, { 0.0, 1.0 }).wasOk());
    }

    EXPECT_FALSE (dir.getChildFile ("out").exists());
}

TEST (ZipFile, EntryTimesKeepTwoSecondResolution)
{
    // Months count from 0 in juce::Time, so 5 is June. The zip format keeps half the seconds in a
    // whole number: 31 / 2 gives 15, which reads back as 30, and the 789 milliseconds are dropped.
    const juce::Time summer (2023, 5, 15, 13, 45, 31, 789, true);
    const juce::Time early (1975, 2, 1, 10, 0, 0, 0, true);

    kiln::ZipWriter writer;
    writer.addEntry (openerFor (makeBytes (10, 1)), 0, "summer.bin", summer);
    writer.addEntry (openerFor (makeBytes (10, 2)), 0, "early.bin", early);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));

    kiln::ZipFile zip (new juce::MemoryInputStream (out.getMemoryBlock(), true), true);
    EXPECT_EQ (zip.getEntryTime (0), juce::Time (2023, 5, 15, 13, 45, 30, 0, true));
    // Before the format's first year: its first moment.
    EXPECT_EQ (zip.getEntryTime (1), juce::Time (1980, 0, 1, 0, 0, 0, 0, true));

    const auto dir = makeTempDir();
    ASSERT_TRUE (zip.uncompressEntry (0, dir, false).wasOk());
    // Extraction gives the file the entry's time, so the comparison is with the rounded value and
    // not with summer.
    EXPECT_EQ (dir.getChildFile ("summer.bin").getLastModificationTime(), zip.getEntryTime (0));

    // Neither parent folder exists yet; extraction has to create them.
    const auto target = dir.getChildFile ("deep/er/copy.bin");
    ASSERT_TRUE (zip.uncompressEntryTo (0, target));
    EXPECT_EQ (target.getLastModificationTime(), zip.getEntryTime (0));
}

//==============================================================================
TEST (ZipExtraction, ProgressIsReportedAfterEachEntry)
{
    // The archive's source notes the progress value whenever it is read, which is while entries are
    // extracted: reading entry i shows the value set after entry i - 1.
    struct RecordingStream : juce::MemoryInputStream
    {
        // The stream keeps references to the progress value and the list, so both must outlive the
        // archive that reads from it. They are declared before it below for that reason.
        RecordingStream (const juce::MemoryBlock& bytes, const double& p, std::vector<double>& seen)
            : juce::MemoryInputStream (bytes, true), progress (p), values (seen)
        {
        }

        int read (void* dest, int n) override
        {
            // An entry may take several reads, so a value is noted only when it differs from the
            // last one.
            if (values.empty() || values.back() != progress)
                values.push_back (progress);

            return juce::MemoryInputStream::read (dest, n);
        }

        const double& progress;
        std::vector<double>& values;
    };

    std::vector<TestEntry> entries;

    for (int i = 0; i < 4; ++i)
        entries.push_back ({ "f" + juce::String (i) + ".bin", makeBytes (500, i) });

    double progress = -1.0;
    std::vector<double> seen;
    kiln::ZipFile zip (new RecordingStream (writeArchive (entries), progress, seen), true);
    ASSERT_EQ (zip.getNumEntries(), 4);
    // Opening the archive already read from the stream and noted values. Clearing the list leaves
    // those of the extraction alone.
    seen.clear();

    const auto dir = makeTempDir();
    ASSERT_TRUE (zip.uncompressTo (dir, true, &progress, { 0.0, 1.0 }).wasOk());
    // Nothing is read after the last entry, so the final value has to be added by hand.
    seen.push_back (progress);

    // Entry 0 is read while progress still has its old -1.0. After entry i the value is i / 4, so
    // it goes 0.0, 0.25, 0.5 and ends at 0.75. Unlike the writer, extraction does not arrive at
    // the end of the range.
    EXPECT_EQ (seen, (std::vector<double>{ -1.0, 0.0, 0.25, 0.5, 0.75 }));

    for (const auto& entry : entries)
        EXPECT_TRUE (sameBytes (fileBytes (dir.getChildFile (entry.name)), entry.data));
}

TEST (ZipExtraction, EntriesLeavingTheTargetFolderAreRefused)
{
    // The names climb out directly, after entering a folder, with a backslash, by an absolute
    // path, through the home folder, and by leaving the target and coming back before leaving
    // again. Each would end at one of the two files checked below.
    const auto root = makeTempDir();
    const auto target = root.getChildFile ("target");
    const auto outside = root.getChildFile ("escape.txt");
    const auto home = tessellon::test::getTestHome().getChildFile ("escape.txt");

    for (const auto& name : { juce::String ("../escape.txt"), juce::String ("a/../../escape.txt"),
                              juce::String ("..\\escape.txt"), outside.getFullPathName(),
                              juce::String ("~/escape.txt"), juce::String ("../target/../escape.txt") })
    {
        // The refused entry sits between two ordinary ones, which shows that extraction reaches it
        // and goes no further.
        kiln::ZipFile zip (new juce::MemoryInputStream (writeArchive ({ { "first.txt", makeBytes (5, 1) },
                                                                        { name, makeBytes (5, 2) },
                                                                        { "later.txt", makeBytes (5, 3) } }),
                                                        true),
                           true);
        // The writer turns backslashes into slashes, so the error message has the name in that
        // form.
        const auto storedName = name.replaceCharacter ('\\', '/');
        ASSERT_EQ (zip.getEntryName (1), storedName);

        const auto one = zip.uncompressEntry (1, target, true);
        EXPECT_TRUE (one.failed());
        EXPECT_EQ (one.getErrorMessage(), "Entry " + storedName + " is outside the target directory");

        const auto all = zip.uncompressTo (target, true, nullptr, { 0.0, 1.0 });
        EXPECT_EQ (all.getErrorMessage(), "Entry " + storedName + " is outside the target directory");
        // Entries extracted before the refusal stay on disk; nothing is rolled back.
        EXPECT_TRUE (target.getChildFile ("first.txt").existsAsFile());
        EXPECT_FALSE (target.getChildFile ("later.txt").exists()) << "extraction stops at the refused entry";

        EXPECT_FALSE (outside.exists()) << name;
        EXPECT_FALSE (home.exists()) << name;
        // The folder is removed so that first.txt in the next round is proof of that round's
        // extraction.
        target.deleteRecursively();
    }
}

TEST (ZipExtraction, SymbolicLinksLeadingOutOfTheTargetFolderAreRefused)
{
    const auto root = makeTempDir();
    const auto target = root.getChildFile ("target");
    const auto outside = root.getChildFile ("outside");
    ASSERT_TRUE (target.getChildFile ("real").createDirectory().wasOk());
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_TRUE (outside.getChildFile ("existing.txt").replaceWithText ("keep"));

    // createSymbolicLink is called on the file the link points to and takes the link to be made.
    // The target folder gets a link to the outside folder, one to an outside file that does not
    // exist, one to an outside file that does, and one to its own subfolder real.
    ASSERT_TRUE (outside.createSymbolicLink (target.getChildFile ("out"), false));
    ASSERT_TRUE (
        outside.getChildFile ("new.txt").createSymbolicLink (target.getChildFile ("dangling.txt"), false));
    ASSERT_TRUE (
        outside.getChildFile ("existing.txt").createSymbolicLink (target.getChildFile ("file.txt"), false));
    ASSERT_TRUE (target.getChildFile ("real").createSymbolicLink (target.getChildFile ("in"), false));

    // Entries 0 to 3 each run into a link that leads outside: a file and a folder below out, then
    // the two linked files. For dangling.txt a check that follows the link finds nothing there,
    // yet writing through it would create new.txt outside. Entry 4 goes through the link that
    // stays inside.
    const auto data = writeArchive ({ { "out/evil.txt", makeBytes (5, 1) },
                                      { "out/sub/", {} },
                                      { "dangling.txt", makeBytes (5, 2) },
                                      { "file.txt", makeBytes (5, 3) },
                                      { "in/fine.txt", makeBytes (5, 4) } });
    kiln::ZipFile zip (new juce::MemoryInputStream (data, false), true);
    ASSERT_EQ (zip.getNumEntries(), 5);

    for (int i = 0; i < 4; ++i)
    {
        // The refusal must come before the question of overwriting. Otherwise an existing file.txt
        // with overwrite off could be passed over and reported as success.
        for (bool overwrite : { false, true })
        {
            const auto result = zip.uncompressEntry (i, target, overwrite);
            EXPECT_EQ (result.getErrorMessage(),
                       "Entry " + zip.getEntryName (i) + " is outside the target directory")
                << zip.getEntryName (i);
        }
    }

    juce::StringArray outsideNames;

    for (const auto& f : outside.findChildFiles (juce::File::findFilesAndDirectories, true))
        outsideNames.add (f.getFileName());

    // The search is recursive, so a new.txt, evil.txt or sub created through a link would appear
    // in the list.
    EXPECT_EQ (outsideNames, juce::StringArray ("existing.txt"));
    EXPECT_EQ (outside.getChildFile ("existing.txt").loadFileAsString(), "keep");

    // A link that stays inside the folder is followed.
    EXPECT_TRUE (zip.uncompressEntry (4, target, true).wasOk());
    EXPECT_TRUE (sameBytes (fileBytes (target.getChildFile ("real/fine.txt")), makeBytes (5, 4)));
}

TEST (ZipExtraction, OverwriteDecidesWhetherAnExistingFileIsReplaced)
{
    const auto entryBytes = makeBytes (100, 1);
    kiln::ZipFile zip (new juce::MemoryInputStream (writeArchive ({ { "sub/file.bin", entryBytes } }), true),
                       true);

    const auto target = makeTempDir();
    const auto file = target.getChildFile ("sub/file.bin");
    // The old file is longer than the entry, 300 bytes against 100, so a replacement that left the
    // old tail in place would be noticed.
    const auto oldBytes = makeBytes (300, 2);
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

    // Leaving an existing file alone counts as success, so the result alone does not tell a caller
    // whether the entry was written.
    EXPECT_TRUE (zip.uncompressEntry (0, target, false).wasOk());
    EXPECT_TRUE (sameBytes (fileBytes (file), oldBytes));

    EXPECT_TRUE (zip.uncompressEntry (0, target, true).wasOk());
    EXPECT_TRUE (sameBytes (fileBytes (file), entryBytes));

    // uncompressEntryTo always replaces.
    ASSERT_TRUE (file.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
    EXPECT_TRUE (zip.uncompressEntryTo (0, file));
    EXPECT_TRUE (sameBytes (fileBytes (file), entryBytes));
}

TEST (ZipExtraction, FailuresOnTheTargetSideNameThePath)
{
    kiln::ZipFile zip (new juce::MemoryInputStream (writeArchive ({ { "blocker/inner.txt", makeBytes (5, 1) },
                                                                    { "taken.txt", makeBytes (5, 2) } }),
                                                    true),
                       true);
    const auto target = makeTempDir();

    // A file where a folder is needed, and a folder with contents where the file goes.
    ASSERT_TRUE (target.getChildFile ("blocker").replaceWithText ("a file"));
    ASSERT_TRUE (target.getChildFile ("taken.txt").createDirectory().wasOk());
    ASSERT_TRUE (target.getChildFile ("taken.txt/keep").replaceWithText ("x"));

    // The path in the message is that of the folder that could not be made, not that of the
    // entry's file.
    EXPECT_EQ (zip.uncompressEntry (0, target, true).getErrorMessage(),
               "Failed to create target folder: " + target.getChildFile ("blocker").getFullPathName());
    EXPECT_EQ (zip.uncompressEntry (1, target, true).getErrorMessage(),
               "Failed to write to target file: " + target.getChildFile ("taken.txt").getFullPathName());
    // The folder has contents, so it cannot be deleted to make room for the file, and the file
    // inside it must survive both attempts.
    EXPECT_FALSE (zip.uncompressEntryTo (1, target.getChildFile ("taken.txt")));
    EXPECT_EQ (target.getChildFile ("taken.txt/keep").loadFileAsString(), "x");
}

TEST (ZipExtraction, FolderEntriesBecomeFolders)
{
    // A name that ends in a slash stands for a folder. It has no data, so extracting creates the
    // folder and asking for a stream gives null.
    kiln::ZipFile zip (
        new juce::MemoryInputStream (writeArchive ({ { "empty/", {} }, { "empty/inner/", {} } }), true),
        true);
    const auto target = makeTempDir();

    ASSERT_TRUE (zip.uncompressTo (target, false, nullptr, { 0.0, 1.0 }).wasOk());
    EXPECT_TRUE (target.getChildFile ("empty/inner").isDirectory());
    EXPECT_TRUE (zip.createStreamForEntry (0) == nullptr);
}

TEST (ZipExtraction, DamagedEntryDataIsNotReportedAsSuccess)
{
    const auto stored = makeBytes (2000, 1);
    const auto text = makeText (300);
    auto data = writeArchive ({ { "stored.bin", stored, 0 }, { "text.txt", text, 6 } });

    // This reader serves only to find where the stored data begins. It must not be used after the
    // bytes below are changed, since it refers to the same block.
    kiln::ZipFile intact (new juce::MemoryInputStream (data, false), true);
    const auto storedOffset = intact.getStoredEntryData (0).first;
    ASSERT_GT (storedOffset, 0);

    // One byte of each entry's data changed: the stored one's checksum no longer matches, the
    // compressed one no longer decodes (or fails its checksum).
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    // Halfway into the 2000 bytes of the stored entry.
    bytes[storedOffset + 1000] ^= 0x55;
    // The stored data ends at storedOffset + 2000 and the second local header follows, 30 fixed
    // bytes and an 8-byte name at the least. Another 200 bytes reach past it into the deflated
    // data.
    bytes[storedOffset + 2000 + 200] ^= 0x55;

    kiln::ZipFile damaged (new juce::MemoryInputStream (data, false), true);
    const auto target = makeTempDir();

    for (int index : { 0, 1 })
    {
        const auto result = damaged.uncompressEntry (index, target, true);
        // Both kinds of damage give the same message, and neither may leave a partly written file,
        // because damage can show up after some bytes have already been written.
        EXPECT_EQ (result.getErrorMessage(), "Failed to open the zip file for reading") << index;
        EXPECT_FALSE (target.getChildFile (damaged.getEntryName (index)).exists());

        EXPECT_FALSE (damaged.uncompressEntryTo (index, target.getChildFile ("copy")));
        EXPECT_FALSE (target.getChildFile ("copy").exists());
    }
}

//==============================================================================
TEST (ZipSystemTools, ArchivesMadeByZipAreRead)
{
    if (!juce::File ("/usr/bin/zip").existsAsFile())
        GTEST_SKIP() << "zip is not installed";

    const auto dir = makeTempDir();
    const auto source = dir.getChildFile ("source");
    const auto one = makeBytes (5000, 1);
    const auto two = makeBytes (70000, 2);
    ASSERT_TRUE (source.getChildFile ("sub").createDirectory().wasOk());
    ASSERT_TRUE (source.getChildFile ("one.wav").replaceWithData (one.getData(), one.getSize()));
    ASSERT_TRUE (source.getChildFile ("sub/two.wav").replaceWithData (two.getData(), two.getSize()));

    // Written to a file, and streamed (local headers without sizes, data descriptors after the data).
    const auto seekable = dir.getChildFile ("seekable.zip");
    const auto streamed = dir.getChildFile ("streamed.zip");
    // Changing into the folder first makes the names in the archive relative to it. The -0 stores
    // the files without compression, which getStoredEntryData needs in order to give a range, and
    // -r takes in the contents of sub.
    const auto cd = "cd " + shellQuote (source.getFullPathName()) + " && /usr/bin/zip -0 -q -r ";
    ASSERT_TRUE (
        runTool ({ "/bin/sh", "-c", cd + shellQuote (seekable.getFullPathName()) + " one.wav sub" }));
    ASSERT_TRUE (
        runTool ({ "/bin/sh", "-c", cd + "- one.wav sub > " + shellQuote (streamed.getFullPathName()) }));

    for (const auto& archive : { seekable, streamed })
    {
        kiln::ZipFile zip (archive);
        // Three entries for two files: zip -r adds one for the folder sub as well.
        ASSERT_EQ (zip.getNumEntries(), 3) << archive.getFileName();

        for (const auto& [name, bytes] :
             { std::make_pair ("one.wav", one), std::make_pair ("sub/two.wav", two) })
        {
            const auto index = zip.getIndexOfFileName (name, false);
            ASSERT_GE (index, 0) << name;
            const auto [offset, size] = zip.getStoredEntryData (index);
            EXPECT_TRUE (sameBytes (readRange (archive, offset, size), bytes))
                << archive.getFileName() << " " << name;

            auto stream = zip.createStreamForEntry (index);
            ASSERT_TRUE (stream != nullptr);
            EXPECT_TRUE (sameBytes (readAll (*stream), bytes));
        }

        // Each archive gets a folder of its own, so the second extraction cannot pass on files
        // left by the first.
        const auto target = dir.getChildFile ("out-" + archive.getFileNameWithoutExtension());
        ASSERT_TRUE (zip.uncompressTo (target, true, nullptr, { 0.0, 1.0 }).wasOk());
        EXPECT_TRUE (sameBytes (fileBytes (target.getChildFile ("sub/two.wav")), two));
    }
}

TEST (ZipSystemTools, OurArchivesPassUnzip)
{
    if (!juce::File ("/usr/bin/unzip").existsAsFile())
        GTEST_SKIP() << "unzip is not installed";

    // The entries cover stored, empty and deflated data, a backslash path, a name outside ASCII
    // and a folder. The literal for that name is split after \xbc because the b and e that follow
    // are hex digits and would be read as part of the escape.
    const std::vector<TestEntry> entries{ { "stored.bin", makeBytes (100000, 1), 0 },
                                          { "empty.bin", {}, 0 },
                                          { "deep\\er\\text.txt", makeText (1000), 9 },
                                          { juce::CharPointer_UTF8 ("\xc3\xbc"
                                                                    "ber.bin"),
                                            makeBytes (10, 2), 0 },
                                          { "folder/", {}, 0 } };

    const auto dir = makeTempDir();
    const auto archive = writeArchiveFile (dir.getChildFile ("ours.zip"), entries);
    const auto target = dir.getChildFile ("unzipped");

    // In a non-UTF-8 locale unzip warns about the UTF-8 name of any entry with a zip64 local header.
    const juce::StringArray unzip{ "/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/unzip" };
    juce::String output;
    // The -t option makes unzip read every entry and check it against its checksum without writing
    // files.
    EXPECT_TRUE (runTool (joined (unzip, { "-t", archive.getFullPathName() }), &output)) << output;
    EXPECT_TRUE (output.contains ("No errors detected")) << output;
    // The -o option overwrites without asking; a prompt would wait for an answer that nobody
    // gives.
    ASSERT_TRUE (runTool (
        joined (unzip, { "-q", "-o", archive.getFullPathName(), "-d", target.getFullPathName() }), &output))
        << output;

    // The first four entries are files. The fifth is the folder, checked by itself afterwards.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (sameBytes (
            fileBytes (target.getChildFile (entries[i].name.replaceCharacter ('\\', '/'))), entries[i].data))
            << entries[i].name;

    EXPECT_TRUE (target.getChildFile ("folder").isDirectory());
}

// A pack of 65,536 samples, or of 200,000 presets, is an archive of more entries than the end record can
// count: it said 65,535, and every reader found no more than that. Our readers and unzip find them all.
TEST (ZipWriter, ArchivesOfMoreThan65535EntriesReadBackWhole)
{
    const auto dir = makeTempDir();

    // The end record counts entries in 16 bits, and 65535 also serves as the mark that the real
    // count is in the zip64 records. The three counts lie just below that value, on it, and well
    // beyond it.
    for (const int numEntries : { 65534, 65535, 70000 })
    {
        SCOPED_TRACE (numEntries);
        kiln::ZipWriter writer;

        for (int i = 0; i < numEntries; ++i)
        {
            const auto text = juce::String (i);
            // The opener runs after the loop has ended, so it captures the text by value. Each
            // entry holds its own number, which lets the contents show whether the right entry was
            // found.
            writer.addEntry (
                [text] {
                    return std::make_unique<juce::MemoryInputStream> (text.toRawUTF8(),
                                                                      text.getNumBytesAsUTF8(), true);
                },
                0, "e" + text, juce::Time (2024, 0, 1, 0, 0));
        }

        const auto archive = dir.getChildFile ("many.zip");
        // A FileOutputStream on an existing file continues at its end, so the archive of the
        // previous round has to go first.
        archive.deleteFile();
        {
            juce::FileOutputStream out (archive);
            ASSERT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
        }

        kiln::ZipFile zip (archive);
        ASSERT_EQ (zip.getNumEntries(), numEntries);
        const auto last = zip.getIndexOfFileName ("e" + juce::String (numEntries - 1), true);
        ASSERT_EQ (last, numEntries - 1);
        // For 70000 entries this is e69999, whose contents must be 69999. A count or offset cut to
        // 16 bits would lead elsewhere.
        EXPECT_EQ (zip.createStreamForEntry (last)->readEntireStreamAsString(),
                   juce::String (numEntries - 1));

        // The outside check is an extra: without unzip the rest of the test still counts.
        if (juce::File ("/usr/bin/unzip").existsAsFile())
        {
            juce::String output;
            EXPECT_TRUE (runTool ({ "/usr/bin/unzip", "-t", "-q", archive.getFullPathName() }, &output))
                << output;
        }
    }
}

//==============================================================================
// Damaged archives: every truncation and many altered bytes. Nothing may crash, hang or read outside the
// data; a truncated archive has no entries.
TEST (ZipRobustness, TruncatedAndAlteredArchivesAreHandledSafely)
{
    // Small on purpose, since the archive is read again for each of its lengths and four times for
    // each of its bytes. It still has stored, folder, deflated and empty entries.
    const auto valid = writeArchive ({ { "a.txt", makeBytes (40, 1), 0 },
                                       { "dir/", {}, 0 },
                                       { "sub/b.txt", makeText (5), 6 },
                                       { "c.txt", {}, 0 } });
    const auto scratch = makeTempDir();

    // Opens an archive, puts each of its entries through the reader's calls and returns how many
    // there were. It checks limits that must hold for any input, so it can be used on intact and
    // damaged data alike.
    const auto exercise = [&] (const juce::MemoryBlock& data)
    {
        kiln::ZipFile zip (new juce::MemoryInputStream (data, false), true);
        const auto n = zip.getNumEntries();

        for (int i = 0; i < n; ++i)
        {
            zip.getEntryName (i);
            zip.getEntryTime (i);

            const auto [offset, size] = zip.getStoredEntryData (i);
            EXPECT_GE (offset, 0);
            EXPECT_GE (size, 0);
            // An entry without a stored range gives (0, 0), which meets all three conditions; any
            // other range must lie wholly inside the data.
            EXPECT_LE (offset + size, (juce::int64)data.getSize());

            if (auto stream = zip.createStreamForEntry (i))
            {
                char buffer[256];
                juce::int64 total = 0;

                // The guard stops after 1000 reads, at most 256000 bytes, so a stream that never
                // reports its end cannot hang the test.
                for (int guard = 0; guard < 1000 && !stream->isExhausted(); ++guard)
                {
                    const auto got = stream->read (buffer, (int)sizeof (buffer));

                    if (got <= 0)
                        break;

                    total += got;
                }

                EXPECT_LE (total, stream->getTotalLength());
            }

            // The result is ignored here and for uncompressTo below: with altered bytes either
            // outcome is acceptable.
            zip.uncompressEntryTo (i, scratch.getChildFile ("single"));
        }

        const auto folder = scratch.getChildFile ("all");
        zip.uncompressTo (folder, true, nullptr, { 0.0, 1.0 });
        // Everything extracted is removed so that each archive starts with an empty scratch
        // folder.
        folder.deleteRecursively();
        scratch.getChildFile ("single").deleteFile();

        return n;
    };

    // The count is taken with scratch already in place, so any increase at the end is something
    // extracted outside it.
    const auto siblings =
        scratch.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    ASSERT_EQ (exercise (valid), 4);

    // The end record comes last in the file, so losing even one byte leaves no complete one to
    // find the entries by.
    for (size_t length = 0; length < valid.getSize(); ++length)
        EXPECT_EQ (exercise (juce::MemoryBlock (valid.getData(), length)), 0) << "truncated to " << length;

    // The first entry's sizes, in its local header and its directory record alike, made larger than the
    // archive: a stored range would run past the end of the data.
    {
        auto altered = valid;
        auto* bytes = static_cast<juce::uint8*> (altered.getData());
        const juce::uint8 signature[] = { 'P', 'K', 1, 2 };
        // The first match of this signature is the directory record of entry 0. The local header
        // of that entry starts at byte 0 of the archive.
        const auto* central = std::search (bytes, bytes + altered.getSize(), signature, signature + 4);
        ASSERT_NE (central, bytes + altered.getSize());

        // Compressed and uncompressed size are at 18 and 22 in the local header and at 20 and 24
        // in the directory record. All four get the same value, so the entry agrees with itself
        // and has to be refused for running past the end.
        for (auto offset :
             { (size_t)18, (size_t)22, (size_t)(central - bytes) + 20, (size_t)(central - bytes) + 24 })
        {
            bytes[offset] = 0;
            bytes[offset + 1] = 0;
            bytes[offset + 2] = 0x10; // 1 MB
            bytes[offset + 3] = 0;
        }

        kiln::ZipFile zip (new juce::MemoryInputStream (altered, false), true);
        ASSERT_EQ (zip.getNumEntries(), 4);
        EXPECT_EQ (zip.getStoredEntryData (0), std::make_pair ((juce::int64)0, (juce::int64)0));
        EXPECT_FALSE (zip.uncompressEntryTo (0, scratch.getChildFile ("big")));
        EXPECT_FALSE (scratch.getChildFile ("big").exists());
    }

    for (size_t position = 0; position < valid.getSize(); ++position)
    {
        // The values flip the lowest bit, the highest bit or all bits. 0x100 cannot come from a
        // byte and stands for setting it to 0. A byte of 0x50 becomes 0x51, 0xd0, 0xaf and 0.
        for (int change : { 0x01, 0x80, 0xff, 0x100 })
        {
            auto altered = valid;
            auto& byte = static_cast<juce::uint8*> (altered.getData())[position];
            byte = change == 0x100 ? (juce::uint8)0 : (juce::uint8) (byte ^ change);
            // The count is not checked, because some changes, such as one in an entry's time,
            // leave the archive readable.
            exercise (altered);
        }
    }

    // Nothing was written beside the scratch folder.
    EXPECT_EQ (scratch.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               siblings);
}

//==============================================================================
// Archives made by hand, saying what no writer of ours would.
namespace rawzip = tessellon::test::rawzip;

// A name with a control character in it names nothing: "pack.qvx" followed by a zero byte and more was
// taken for "pack.qvx".
TEST (ZipHostile, NamesWithControlCharactersAreRefused)
{
    const auto dir = makeTempDir();
    const auto ok = makeBytes (100, 1);

    // The lengths are given because a string made from a literal alone would stop at the zero
    // byte: 8 characters, the zero and 4 more make 13. The other names hold a line break, a tab, a
    // delete and an escape character.
    for (const auto& hostile :
         { std::string ("pack.qvx\0evil", 13), std::string ("pack.qvx\0", 9), std::string ("a\nb.txt"),
           std::string ("tab\t.txt"), std::string ("del\x7f.txt"), std::string ("\x1b[31mred.txt") })
    {
        SCOPED_TRACE (juce::String (hostile.data(), hostile.size()).replace ("\0", "\\0"));
        const auto archive = dir.getChildFile ("hostile.zip");
        ASSERT_TRUE (
            rawzip::write (archive, { rawzip::stored (hostile, "evil"), rawzip::stored ("ok.txt", ok) }));

        kiln::ZipFile zip (archive);
        // The refused entry still counts and keeps its index, so the one after it stays at 1. Only
        // its name reads as empty.
        ASSERT_EQ (zip.getNumEntries(), 2);
        EXPECT_EQ (zip.getEntryName (0), "");
        EXPECT_EQ (zip.getIndexOfFileName ("pack.qvx", true), -1);
        EXPECT_EQ (zip.getIndexOfFileName ("pack.qvx", false), -1);
        EXPECT_EQ (zip.createStreamForEntry (0), nullptr);
        EXPECT_EQ (zip.getStoredEntryData (0), std::make_pair ((juce::int64)0, (juce::int64)0));
        EXPECT_FALSE (zip.uncompressEntryTo (0, dir.getChildFile ("copy")));
        EXPECT_FALSE (dir.getChildFile ("copy").exists());

        const auto target = dir.getChildFile ("all");
        EXPECT_TRUE (zip.uncompressTo (target, true, nullptr, { 0.0, 1.0 }).failed());
        // The target folder itself may have been created, but it must be empty. The hostile entry
        // comes first, so ok.txt is not extracted either.
        EXPECT_FALSE (target.exists() &&
                      target.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
        target.deleteRecursively();

        // The other entries read as before.
        EXPECT_EQ (zip.getIndexOfFileName ("OK.TXT", false), 1);
        auto stream = zip.createStreamForEntry (1);
        ASSERT_NE (stream, nullptr);
        EXPECT_TRUE (sameBytes (readAll (*stream), ok));
    }
}

// What an entry may grow to: no more than its stated size, no more than deflate can make of its
// compressed size (a bomb of zeros is just above 1000 : 1), and no more than the target's disk holds.
// What its directory record gives away is refused before a byte is read or written: a file already
// at the target stays as it was. Entries of ordinary ratios still extract.
TEST (ZipHostile, EntriesExpandOnlyAsFarAsTheyMay)
{
    const auto dir = makeTempDir();
    const auto text = makeText (4000);
    const auto free = dir.getBytesFreeOnVolume();
    ASSERT_GT (free, 0);

    // What should happen to a file that is already at the target, which also tells at which stage
    // the entry was turned down.
    enum Outcome
    {
        extracts,
        refusedUnread, // before its data is read: nothing at the target is touched
        refusedRead    // once its data showed what it is: nothing is left at the target
    };

    struct Case
    {
        const char* what;
        rawzip::Entry entry;
        Outcome outcome;
    };

    // 64 << 20 is 67108864 bytes.
    auto bomb = rawzip::zeroBomb ("bomb.wav", 64 << 20);

    // Stated as more than the disk holds, at a ratio deflate can reach: only a hole of the sparse file
    // stands for its data, which nothing may read before the size has been checked.
    rawzip::Entry huge;
    huge.name = "huge.wav";
    huge.method = 8;
    // 1 GB more than is free, so the entry still does not fit if some space is released while the
    // test runs.
    huge.declaredSize = free + ((juce::int64)1 << 30);
    // A ratio of 500 to 1 is within what deflate can do, so the refusal has to come from the free
    // space and not from the ratio.
    huge.holeBytes = huge.declaredSize / 500;

    auto storedLie = rawzip::stored ("stored.wav", makeBytes (1000, 2));
    // Stored data has the same length in and out of the archive, so 1000 bytes that claim to be
    // 100000 contradict themselves in the directory record already.
    storedLie.declaredSize = 100000;

    // Data that inflates far past the size stated for it: never more than the stated size comes out, and
    // what does is no entry, though it matches the checksum stated for it.
    auto longer = rawzip::deflated ("longer.txt", text);
    longer.declaredSize = 1000;
    // The checksum is that of the first 1000 bytes, so stopping at the stated size and comparing
    // checksums would accept the entry. It has to be noticed that more data follows.
    longer.crc = rawzip::crcOf (juce::MemoryBlock (text.getData(), 1000));

    auto badChecksum = rawzip::deflated ("text.txt", text);
    badChecksum.crc ^= 1;

    const std::vector<Case> cases{
        { "bomb of 64 MB of zeros", bomb, refusedUnread },
        { "larger than the disk", huge, refusedUnread },
        { "stored, stating another size than it holds", storedLie, refusedUnread },
        { "inflating past its stated size", longer, refusedRead },
        { "checksum that does not match", badChecksum, refusedRead },
        { "ordinary deflated text", rawzip::deflated ("text.txt", text), extracts },
        { "ordinary stored data", rawzip::stored ("data.bin", makeBytes (70000, 3)), extracts },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto archive = dir.getChildFile ("archive.zip");
        ASSERT_TRUE (rawzip::write (archive, { c.entry }));
        const auto target = dir.getChildFile ("out");
        const auto copy = dir.getChildFile ("copy");

        kiln::ZipFile zip (archive);
        ASSERT_EQ (zip.getNumEntries(), 1);
        const auto inTarget = target.getChildFile (zip.getEntryName (0));
        // Both places start with a known file, which makes the three outcomes distinct: replaced
        // by the entry, still reading "kept", or gone.
        ASSERT_TRUE (copy.replaceWithText ("kept"));
        ASSERT_TRUE (target.createDirectory() && inTarget.replaceWithText ("kept"));

        const auto extracted = c.outcome == extracts;
        EXPECT_EQ (zip.uncompressEntryTo (0, copy), extracted);
        EXPECT_EQ (zip.uncompressEntry (0, target, true).wasOk(), extracted);
        // The ceiling of 1 GB is far above the 64 MB of the bomb, so it is not what turns the bomb
        // away.
        EXPECT_EQ (zip.loadEntry (0, (juce::int64)1 << 30).has_value(), extracted);

        for (const auto& file : { copy, inTarget })
        {
            if (c.outcome == extracts)
                EXPECT_EQ (file.getSize(), zip.getEntrySize (0));
            else if (c.outcome == refusedUnread)
                EXPECT_EQ (file.loadFileAsString(), "kept");
            else
                EXPECT_FALSE (file.exists());
        }

        // A stream never hands out more than the entry states.
        if (auto stream = zip.createStreamForEntry (0))
        {
            std::vector<char> buffer (65536);
            juce::int64 total = 0;

            // Ends on 0 as well as on a negative result, so a stream that reports an error does
            // not keep the loop going.
            for (int got; (got = stream->read (buffer.data(), (int)buffer.size())) > 0;)
                total += got;

            EXPECT_LE (total, zip.getEntrySize (0));
        }

        // The next case must find none of these files, since its archive and copy use the same
        // names.
        copy.deleteFile();
        target.deleteRecursively();
        archive.deleteFile();
    }
}

// Documents are read whole and checked: a damaged one is no document, nor is one larger than asked for.
TEST (ZipFile, LoadEntryGivesOnlyWholeEntriesThatMatchTheirChecksums)
{
    const auto dir = makeTempDir();
    const auto text = makeText (50);
    auto damaged = rawzip::stored ("damaged.xml", text);
    // The byte is changed after the entry was built, so the data no longer fits the checksum made
    // for it.
    static_cast<char*> (damaged.data.getData())[10] ^= 1;

    const auto archive = dir.getChildFile ("documents.zip");
    ASSERT_TRUE (rawzip::write (archive, { rawzip::stored ("stored.xml", text),
                                           rawzip::deflated ("deflated.xml", text), damaged,
                                           rawzip::stored ("empty.xml", juce::MemoryBlock()) }));
    kiln::ZipFile zip (archive);

    for (int i : { 0, 1 })
    {
        const auto bytes = zip.loadEntry (i, 1 << 20);
        ASSERT_TRUE (bytes.has_value()) << i;
        EXPECT_TRUE (sameBytes (*bytes, text)) << i;
        // One byte less than the entry needs must refuse it outright and not return a shortened
        // block.
        EXPECT_FALSE (zip.loadEntry (i, (juce::int64)text.getSize() - 1).has_value()) << i;
    }

    EXPECT_FALSE (zip.loadEntry (2, 1 << 20).has_value());
    // An empty entry is a valid result with no bytes, unlike the damaged entry 2 and the index 4
    // past the end, which give no value.
    EXPECT_TRUE (zip.loadEntry (3, 1 << 20).has_value());
    EXPECT_FALSE (zip.loadEntry (4, 1 << 20).has_value());
}

// Packs of several gigabytes: an entry of more than 4 GB, and entries lying beyond the first 4 GB of the
// archive, are read at their real sizes and places (a sparse file stands in for the large sample).
TEST (ZipFile, EntriesBeyondFourGigabytesAreRead)
{
    const auto dir = makeTempDir();
    // 4600 << 20 is 4823449600, above the 4294967296 that 32 bits can count. The cast comes first
    // so that the shift is done in 64 bits.
    const auto large = (juce::int64)4600 << 20;

    rawzip::Entry big;
    big.name = "_samples/s0";
    big.holeBytes = large;
    const std::vector<Bytef> zeros (1 << 20, 0);
    const auto zerosCrc = crc32 (0, zeros.data(), (uInt)zeros.size());

    // The hole reads as zeros, so its checksum is put together from that of 1 MB of zeros, joined
    // 4600 times, instead of running over 4.6 GB. The size is an exact multiple of the block, so
    // no remainder is left out.
    for (juce::int64 done = 0; done < large; done += (juce::int64)zeros.size())
        big.crc = (std::uint32_t)crc32_combine (big.crc, zerosCrc, (z_off_t)zeros.size());

    const auto tail = makeBytes (3000, 7);
    const auto archive = dir.getChildFile ("large.tlpack");
    ASSERT_TRUE (rawzip::write (archive, { big, rawzip::stored ("_samples/s1", tail) }));

    kiln::ZipFile zip (archive);
    ASSERT_EQ (zip.getNumEntries(), 2);
    EXPECT_EQ (zip.getEntrySize (0), large);

    const auto [offset, size] = zip.getStoredEntryData (0);
    EXPECT_GT (offset, 0);
    EXPECT_EQ (size, large);

    const auto [tailOffset, tailSize] = zip.getStoredEntryData (1);
    // The small entry lies behind the large one, so its offset has to be larger than 32 bits can
    // hold; a shortened offset would fail here.
    EXPECT_GT (tailOffset, large);
    EXPECT_EQ (tailSize, 3000);
    EXPECT_TRUE (sameBytes (readRange (archive, tailOffset, tailSize), tail));

    const auto loaded = zip.loadEntry (zip.getIndexOfFileName ("_samples/s1", true), 1 << 20);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_TRUE (sameBytes (*loaded, tail));
    // The small entry alone is loaded and extracted. Doing the same with the large one would write
    // its full 4.6 GB to disk.
    EXPECT_TRUE (zip.uncompressEntryTo (1, dir.getChildFile ("tail.bin")));
    EXPECT_TRUE (sameBytes (fileBytes (dir.getChildFile ("tail.bin")), tail));
}
