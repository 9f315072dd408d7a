#include "kiln/ZipWriter.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <minizip/zip.h>

namespace kiln
{
namespace
{
// Made on Unix, zip64 (4.5): other tools then take the names as they are, with the permissions below.
constexpr uLong versionMadeBy = (3u << 8) | 45u;

// minizip's view of the output. A failed write or seek stops all later output but is not reported to
// minizip, which would otherwise leak an entry's buffers on some of its error paths; the writer checks
// `failed` after every call instead.
struct OutputSink
{
    explicit OutputSink (juce::OutputStream& o) : output (o) {}

    zlib_filefunc64_def functions()
    {
        zlib_filefunc64_def f{};
        f.zopen64_file = [] (voidpf opaque, const void*, int) -> voidpf { return opaque; };
        f.zread_file = [] (voidpf, voidpf, void*, uLong) -> uLong { return 0; };
        f.zwrite_file = [] (voidpf opaque, voidpf, const void* buffer, uLong size) -> uLong
        {
            auto& sink = *static_cast<OutputSink*> (opaque);

            if (!sink.failed && !sink.output.write (buffer, (size_t)size))
                sink.failed = true;

            if (sink.keepsTail)
                sink.keepTail (static_cast<const juce::uint8*> (buffer), (size_t)size);

            return size;
        };
        f.ztell64_file = [] (voidpf opaque, voidpf) -> ZPOS64_T {
            return (ZPOS64_T)juce::jmax ((juce::int64)0,
                                         static_cast<OutputSink*> (opaque)->output.getPosition());
        };
        f.zseek64_file = [] (voidpf opaque, voidpf, ZPOS64_T offset, int origin) -> long
        {
            auto& sink = *static_cast<OutputSink*> (opaque);

            if (sink.failed)
                return 0;

            // minizip only moves to positions it has told or written.
            if (origin == ZLIB_FILEFUNC_SEEK_CUR)
                offset += (ZPOS64_T)sink.output.getPosition();
            else if (origin != ZLIB_FILEFUNC_SEEK_SET)
                offset = (ZPOS64_T)-1;

            if (offset > (ZPOS64_T)std::numeric_limits<juce::int64>::max() ||
                !sink.output.setPosition ((juce::int64)offset))
                sink.failed = true;

            return 0;
        };
        f.zclose_file = [] (voidpf, voidpf) -> int { return 0; };
        f.zerror_file = [] (voidpf opaque, voidpf) -> int
        { return static_cast<OutputSink*> (opaque)->failed ? 1 : 0; };
        f.opaque = this;
        return f;
    }

    // The last bytes written, while the archive is closed: its end records.
    void keepTail (const juce::uint8* bytes, size_t size)
    {
        tail.insert (tail.end(), bytes, bytes + size);

        if (tail.size() > tailSize)
            tail.erase (tail.begin(), tail.end() - (std::ptrdiff_t)tailSize);
    }

    static constexpr size_t tailSize = 128;

    juce::OutputStream& output;
    bool failed = false;
    bool keepsTail = false;
    std::vector<juce::uint8> tail;
};

constexpr int endRecordSize = 22, zip64EndRecordSize = 56, zip64LocatorSize = 20;

juce::uint32 readU32 (const juce::uint8* p)
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) |
           ((juce::uint32)p[3] << 24);
}

// minizip gives an archive of 65,535 entries or more zip64 end records only once it is larger than 4 GB;
// below that it writes 65,535 for the count, so that every reader finds only the first 65,535 entries.
// The zip64 end record and its locator then go where the end record was, and the end record after them.
bool addZip64EndRecords (juce::OutputStream& output, const std::vector<juce::uint8>& tail,
                         juce::uint64 numEntries)
{
    if (numEntries < 0xffff)
        return true;

    if (tail.size() < (size_t)(endRecordSize + zip64LocatorSize))
        return false;

    const auto* end = tail.data() + tail.size() - endRecordSize;

    if (readU32 (end) != 0x06054b50)
        return false;

    if (readU32 (end - zip64LocatorSize) == 0x07064b50)
        return true; // minizip wrote them

    const auto directorySize = readU32 (end + 12), directoryOffset = readU32 (end + 16);
    const auto recordOffset = output.getPosition() - endRecordSize;

    if (!output.setPosition (recordOffset))
        return false;

    juce::MemoryOutputStream records;
    records.writeInt (0x06064b50);
    records.writeInt64 (zip64EndRecordSize - 12);
    records.writeShort ((short)versionMadeBy);
    records.writeShort (45);
    records.writeInt (0);
    records.writeInt (0);
    records.writeInt64 ((juce::int64)numEntries);
    records.writeInt64 ((juce::int64)numEntries);
    records.writeInt64 (directorySize);
    records.writeInt64 (directoryOffset);

    records.writeInt (0x07064b50);
    records.writeInt (0);
    records.writeInt64 (recordOffset);
    records.writeInt (1);

    records.writeInt (0x06054b50);
    records.writeShort (0);
    records.writeShort (0);
    records.writeShort ((short)0xffff);
    records.writeShort ((short)0xffff);
    records.writeInt ((int)directorySize);
    records.writeInt ((int)directoryOffset);
    records.writeShort (0);

    return output.write (records.getData(), records.getDataSize());
}

// The zip format keeps local date and time with two-second resolution, for the years 1980 to 2107.
tm_zip toZipTime (juce::Time time)
{
    auto t = juce::Time ((time.toMilliseconds() / 1000) * 1000);

    if (t.getYear() < 1980)
        t = juce::Time (1980, 0, 1, 0, 0, 0, 0, true);
    else if (t.getYear() > 2107)
        t = juce::Time (2107, 11, 31, 23, 59, 58, 0, true);

    tm_zip z{};
    z.tm_sec = (uInt)t.getSeconds();
    z.tm_min = (uInt)t.getMinutes();
    z.tm_hour = (uInt)t.getHours();
    z.tm_mday = (uInt)t.getDayOfMonth();
    z.tm_mon = (uInt)t.getMonth();
    z.tm_year = (uInt)t.getYear();
    return z;
}

constexpr uLong languageEncodingFlag = 1u << 11; // names are UTF-8
constexpr int chunkSize = 65536;

bool addToArchive (zipFile archive, OutputSink& sink, const ZipWriter::Entry& entry, juce::InputStream& input,
                   juce::HeapBlock<char>& buffer)
{
    zip_fileinfo info{};
    info.tmz_date = toZipTime (entry.time);

    // rw-r--r-- files and rwxr-xr-x folders (with the DOS folder bit), so that unzipped files are usable.
    constexpr uLong dosDirectoryAttribute = 0x10;
    info.external_fa = entry.path.endsWithChar ('/') ? (((uLong)040755 << 16) | dosDirectoryAttribute)
                                                     : ((uLong)0100644 << 16);

    const bool stored = entry.level == 0;
    const int level = entry.level < 0 ? Z_DEFAULT_COMPRESSION : juce::jmin (entry.level, 9);

    if (zipOpenNewFileInZip4_64 (archive, entry.path.toRawUTF8(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 stored ? 0 : Z_DEFLATED, stored ? 0 : level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy, languageEncodingFlag,
                                 1) != ZIP_OK ||
        sink.failed)
        return false;

    if (input.getPosition() != 0 && !input.setPosition (0))
        return false;

    // A stream that knows its length must deliver exactly that many bytes.
    const auto expected = input.getTotalLength();
    juce::int64 copied = 0;

    for (;;)
    {
        auto wanted = chunkSize;

        if (expected >= 0)
            wanted = (int)juce::jmin ((juce::int64)chunkSize, expected - copied);

        if (wanted <= 0)
            break;

        const auto got = input.read (buffer.get(), wanted);

        if (got < 0)
            return false;

        if (got == 0)
            break;

        if (zipWriteInFileInZip (archive, buffer.get(), (unsigned)got) != ZIP_OK || sink.failed)
            return false;

        copied += got;
    }

    if (expected >= 0 && copied != expected)
        return false;

    return zipCloseFileInZip (archive) == ZIP_OK && !sink.failed;
}
} // namespace

void ZipWriter::addFile (const juce::File& file, int level, const juce::String& path)
{
    addEntry (
        [file]() -> std::unique_ptr<juce::InputStream>
        {
            auto stream = std::make_unique<juce::FileInputStream> (file);

            if (!stream->openedOk())
                return nullptr;

            return stream;
        },
        level, path, file.getLastModificationTime());
}

void ZipWriter::addEntry (std::function<std::unique_ptr<juce::InputStream>()> opener, int level,
                          const juce::String& path, juce::Time time)
{
    entries.push_back ({ std::move (opener), level, path.replaceCharacter ('\\', '/'), time });
}

bool ZipWriter::writeToStream (juce::OutputStream& output, double* progress,
                               const std::pair<double, double>& progressRange)
{
    if (entries.empty())
        return false;

    OutputSink sink (output);
    auto functions = sink.functions();
    auto archive = zipOpen2_64 (&sink, APPEND_STATUS_CREATE, nullptr, &functions);

    if (archive == nullptr)
        return false;

    // minizip has no way to drop an archive: stop the output, then let it finish into nothing.
    const auto abandon = [&]
    {
        sink.failed = true;
        zipClose (archive, nullptr);
        return false;
    };

    const auto step = (progressRange.second - progressRange.first) / (double)entries.size();

    if (progress != nullptr)
        *progress = progressRange.first;

    juce::HeapBlock<char> buffer (chunkSize);

    for (const auto& entry : entries)
    {
        auto input = entry.opener != nullptr ? entry.opener() : nullptr;

        if (input == nullptr || !addToArchive (archive, sink, entry, *input, buffer))
            return abandon();

        if (progress != nullptr)
            *progress += step;
    }

    const auto numEntries = (juce::uint64)entries.size();
    entries.clear();

    // Writes the central directory and the end records.
    sink.keepsTail = true;

    if (zipClose (archive, nullptr) != ZIP_OK || sink.failed ||
        !addZip64EndRecords (output, sink.tail, numEntries))
        return false;

    if (progress != nullptr)
        *progress = progressRange.second;

    return true;
}
} // namespace kiln
