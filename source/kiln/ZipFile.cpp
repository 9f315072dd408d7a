#include "kiln/ZipFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "kiln/PathResolver.h"

// The archive is read here rather than through minizip: the minizip of this system takes the zip64
// fields of a directory record for 32-bit values, so entries of 4 GB and more, and every entry lying
// beyond the first 4 GB of an archive, could not be read. Only what this layer has checked reaches zlib.
namespace kiln
{
namespace
{
constexpr juce::uint32 localHeaderSignature = 0x04034b50;
constexpr juce::uint32 directoryRecordSignature = 0x02014b50;
constexpr juce::uint32 endRecordSignature = 0x06054b50;
constexpr juce::uint32 zip64EndRecordSignature = 0x06064b50;
constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
constexpr juce::uint32 saturated32 = 0xffffffff;
constexpr int endRecordSize = 22, zip64LocatorSize = 20, zip64EndRecordSize = 56, directoryRecordSize = 46,
              localHeaderSize = 30;
constexpr int chunkSize = 65536;
constexpr juce::uint64 maxDirectoryBytes = 64 << 20;

juce::uint16 u16 (const juce::uint8* p)
{
    return (juce::uint16) (p[0] | (p[1] << 8));
}

juce::uint32 u32 (const juce::uint8* p)
{
    return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) |
           ((juce::uint32)p[3] << 24);
}

juce::uint64 u64 (const juce::uint8* p)
{
    return (juce::uint64)u32 (p) | ((juce::uint64)u32 (p + 4) << 32);
}

bool isInsideLength (juce::uint64 offset, juce::uint64 size, juce::int64 length)
{
    return offset <= (juce::uint64)length && size <= (juce::uint64)length - offset;
}

// Exactly numBytes from the source at the offset, or false.
bool readAt (juce::InputStream& source, juce::int64 offset, void* destination, size_t numBytes)
{
    if (!source.setPosition (offset))
        return false;

    auto* out = static_cast<char*> (destination);

    for (size_t done = 0; done < numBytes;)
    {
        const auto got = source.read (out + done, (int)juce::jmin (numBytes - done, (size_t)(INT_MAX / 2)));

        if (got <= 0)
            return false;

        done += (size_t)got;
    }

    return true;
}

// Names are stored as UTF-8; a name that is not valid UTF-8 is taken byte for byte.
juce::String decodeName (const char* bytes, size_t numBytes)
{
    if (juce::CharPointer_UTF8::isValidString (bytes, (int)numBytes))
        return juce::String::fromUTF8 (bytes, (int)numBytes);

    juce::String name;

    for (size_t i = 0; i < numBytes; ++i)
        name += (juce::juce_wchar) (unsigned char)bytes[i];

    return name;
}

// A name with a control character in it (a zero byte included) is no name of a file: some readers would
// stop at the zero, others would show or write the rest.
bool hasControlCharacter (const char* bytes, size_t numBytes)
{
    for (size_t i = 0; i < numBytes; ++i)
        if (const auto c = (unsigned char)bytes[i]; c < 0x20 || c == 0x7f)
            return true;

    return false;
}

// What equalsIgnoreCase compares: every character in its upper case.
juce::String foldCase (const juce::String& name)
{
    return name.toUpperCase();
}

// Whether the disk of the target has room for that many bytes, leaving nothing written when it has not.
bool fitsOnDisk (const juce::File& target, juce::int64 numBytes)
{
    return numBytes <= 0 || numBytes <= target.getParentDirectory().getBytesFreeOnVolume();
}

// The real location of a file, through every symbolic link on its way; the parts of the path that do
// not exist yet are appended unchanged. Nothing when a link cannot be resolved.
std::optional<juce::File> resolveLinks (const juce::File& file)
{
    juce::StringArray missingParts;
    auto existing = file;

    while (!(existing.exists() || existing.isSymbolicLink()))
    {
        const auto parent = existing.getParentDirectory();

        if (parent == existing)
            return std::nullopt;

        missingParts.insert (0, existing.getFileName());
        existing = parent;
    }

    char* real = realpath (existing.getFullPathName().toRawUTF8(), nullptr);

    if (real == nullptr)
        return std::nullopt;

    auto path = juce::String::fromUTF8 (real);
    std::free (real);

    for (const auto& part : missingParts)
        path = (path.endsWithChar ('/') ? path : path + "/") + part;

    return juce::File (path);
}

// Whether writing the target would land inside the folder: the name must not climb out of it, and no
// symbolic link already in the folder may lead out of it.
bool staysInside (const juce::File& target, const juce::File& folder)
{
    if (!PathResolver::isInside (target, folder))
        return false;

    const auto realTarget = resolveLinks (target);
    const auto realFolder = resolveLinks (folder);
    return realTarget && realFolder && PathResolver::isInside (*realTarget, *realFolder);
}

// Opens the file for writing without following a link: a regular file already there is written in place
// only when nothing else can reach it (one name, nothing in it, as a caller that has just made it for the
// entry leaves it); any other file or link there is removed and a new file made. -1 for a folder, or when
// the file cannot be opened.
int openForEntry (const juce::File& file)
{
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat info = {};

    if (::lstat (path, &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            return -1;

        if (S_ISREG (info.st_mode) && info.st_size == 0 && info.st_nlink == 1)
            if (const auto fd = ::open (path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC); fd >= 0)
                return fd;

        if (!file.deleteFile())
            return -1;
    }

    return ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Copies what the entry delivers into the file, checking every write; no sync, which would cost more than
// the copy once per extracted file.
bool copyToFile (juce::InputStream& entry, const juce::File& file)
{
    const auto fd = openForEntry (file);

    if (fd < 0)
        return false;

    std::vector<char> buffer (chunkSize);
    bool written = true;

    for (;;)
    {
        const auto got = entry.read (buffer.data(), (int)buffer.size());

        if (got <= 0)
            break;

        for (ssize_t done = 0; written && done < got;)
        {
            const auto n = ::write (fd, buffer.data() + done, (size_t)(got - done));

            if (n < 0 && errno == EINTR)
                continue;

            written = n > 0;
            done += n;
        }

        if (!written)
            break;
    }

    return ::close (fd) == 0 && written;
}

// Modification and access time in one call; this system keeps no creation time to set.
void setFileTimes (const juce::File& file, juce::Time time)
{
    const auto milliseconds = time.toMilliseconds();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)(milliseconds / 1000);
    times[0].tv_nsec = times[1].tv_nsec = (long)(milliseconds % 1000) * 1000000;
    ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
}
} // namespace

//==============================================================================
struct ZipFile::Impl
{
    // One record of the central directory, its zip64 fields applied.
    struct Entry
    {
        juce::String name;
        bool refused = false; // its name holds a control character
        bool isDirectory = false;
        int method = 0;
        juce::uint16 flags = 0, dosTime = 0, dosDate = 0;
        juce::uint32 crc = 0;
        juce::uint64 compressedSize = 0, uncompressedSize = 0, localHeaderOffset = 0;
    };

    Impl (juce::InputStream* s, bool owns, juce::int64 length)
        : source (s), ownsSource (owns), sourceLength (length)
    {
    }

    ~Impl()
    {
        if (ownsSource)
            delete source;
    }

    // Reads the whole directory; false when any record of it is unreadable or leads outside the archive.
    bool readDirectory()
    {
        // The end record: the last one in the final 64 kB, whose comment fits before the end.
        const auto tailSize = (int)juce::jmin (sourceLength, (juce::int64)endRecordSize + 65535);
        std::vector<juce::uint8> tail ((size_t)tailSize);

        if (tailSize < endRecordSize || !readAt (*source, sourceLength - tailSize, tail.data(), tail.size()))
            return false;

        int at = -1;

        for (int i = tailSize - endRecordSize; i >= 0; --i)
        {
            if (u32 (&tail[(size_t)i]) == endRecordSignature &&
                i + endRecordSize + u16 (&tail[(size_t)i + 20]) <= tailSize)
            {
                at = i;
                break;
            }
        }

        if (at < 0)
            return false;

        const auto* end = &tail[(size_t)at];
        auto directoryEnd = sourceLength - tailSize + at;
        juce::uint64 numEntries = u16 (end + 10), directorySize = u32 (end + 12),
                     directoryOffset = u32 (end + 16);

        if (u16 (end + 4) != 0 || u16 (end + 6) != 0)
            return false; // archives split over several disks

        // The zip64 end record, found through its locator right before the end record.
        if (directoryEnd >= zip64LocatorSize)
        {
            juce::uint8 locator[zip64LocatorSize];

            if (!readAt (*source, directoryEnd - zip64LocatorSize, locator, sizeof (locator)))
                return false;

            if (u32 (locator) == zip64LocatorSignature)
            {
                const auto recordOffset = u64 (locator + 8);
                juce::uint8 record[zip64EndRecordSize];

                if (!isInsideLength (recordOffset, zip64EndRecordSize, directoryEnd) ||
                    !readAt (*source, (juce::int64)recordOffset, record, sizeof (record)) ||
                    u32 (record) != zip64EndRecordSignature)
                    return false;

                numEntries = u64 (record + 32);
                directorySize = u64 (record + 40);
                directoryOffset = u64 (record + 48);
                directoryEnd = (juce::int64)recordOffset;
            }
        }

        // Data in front of the archive (a self-extracting program, say) moves every offset by its length.
        if (!isInsideLength (directoryOffset, directorySize, directoryEnd))
            return false;

        bytesBefore = directoryEnd - (juce::int64) (directoryOffset + directorySize);

        // The directory is read whole: far more than 65,536 entries of long names fit in this.
        if (directorySize > maxDirectoryBytes || numEntries > directorySize / directoryRecordSize)
            return false;

        std::vector<juce::uint8> directory ((size_t)directorySize);

        if (!readAt (*source, (juce::int64)directoryOffset + bytesBefore, directory.data(), directory.size()))
            return false;

        entries.reserve ((size_t)numEntries);
        size_t position = 0;

        for (juce::uint64 n = 0; n < numEntries; ++n)
        {
            if (directory.size() - position < (size_t)directoryRecordSize)
                return false;

            const auto* record = &directory[position];
            const size_t nameLength = u16 (record + 28), extraLength = u16 (record + 30),
                         commentLength = u16 (record + 32);
            const auto recordLength = directoryRecordSize + nameLength + extraLength + commentLength;

            if (u32 (record) != directoryRecordSignature || directory.size() - position < recordLength)
                return false;

            Entry entry;
            entry.flags = u16 (record + 8);
            entry.method = u16 (record + 10);
            entry.dosTime = u16 (record + 12);
            entry.dosDate = u16 (record + 14);
            entry.crc = u32 (record + 16);
            entry.compressedSize = u32 (record + 20);
            entry.uncompressedSize = u32 (record + 24);
            entry.localHeaderOffset = u32 (record + 42);

            if (!applyZip64Fields (record + directoryRecordSize + nameLength, extraLength, entry))
                return false;

            const auto* name = reinterpret_cast<const char*> (record + directoryRecordSize);
            entry.refused = hasControlCharacter (name, nameLength);

            if (!entry.refused)
            {
                entry.name = decodeName (name, nameLength).replaceCharacter ('\\', '/');

                // The first entry of a name is the one found.
                const auto index = (int)entries.size();
                exactNames.emplace (entry.name, index);
                foldedNames.emplace (foldCase (entry.name), index);
            }

            constexpr juce::uint32 dosDirectoryAttribute = 0x10;
            entry.isDirectory =
                entry.name.endsWithChar ('/') || (u32 (record + 38) & dosDirectoryAttribute) != 0;

            entries.push_back (std::move (entry));
            position += recordLength;
        }

        return true;
    }

    // The 64-bit sizes and offset that stand in for saturated 32-bit ones, in the order the format gives.
    static bool applyZip64Fields (const juce::uint8* extra, size_t length, Entry& entry)
    {
        for (size_t at = 0; length - at >= 4;)
        {
            const auto id = u16 (extra + at);
            const size_t size = u16 (extra + at + 2);

            if (length - at - 4 < size)
                return false;

            if (id == 0x0001)
            {
                const auto* field = extra + at + 4;
                size_t used = 0;

                for (auto* value :
                     { &entry.uncompressedSize, &entry.compressedSize, &entry.localHeaderOffset })
                {
                    if (*value != saturated32)
                        continue;

                    if (size - used < 8)
                        return false;

                    *value = u64 (field + used);
                    used += 8;
                }
            }

            at += 4 + size;
        }

        return true;
    }

    const Entry* getEntry (int index) const
    {
        return juce::isPositiveAndBelow (index, (int)entries.size()) ? &entries[(size_t)index] : nullptr;
    }

    // Where the entry's data starts, read from its local header; nothing when that header is not there
    // or the data would run past the end of the archive.
    std::optional<juce::int64> findData (const Entry& entry) const
    {
        const auto headerOffset = (juce::int64)entry.localHeaderOffset + bytesBefore;
        juce::uint8 header[localHeaderSize];

        if (entry.localHeaderOffset > (juce::uint64)sourceLength ||
            !isInsideLength ((juce::uint64)headerOffset, localHeaderSize, sourceLength) ||
            !readAt (*source, headerOffset, header, sizeof (header)) ||
            u32 (header) != localHeaderSignature || u16 (header + 8) != entry.method)
            return std::nullopt;

        const auto dataOffset =
            (juce::uint64)headerOffset + localHeaderSize + u16 (header + 26) + u16 (header + 28);

        if (!isInsideLength (dataOffset, entry.compressedSize, sourceLength))
            return std::nullopt;

        return (juce::int64)dataOffset;
    }

    juce::InputStream* source = nullptr;
    bool ownsSource = false;
    juce::int64 sourceLength = 0;
    juce::int64 bytesBefore = 0;
    std::vector<Entry> entries;

    // Looked up once per sample of an archive of many thousands: by name, not by walking the list.
    std::unordered_map<juce::String, int> exactNames, foldedNames;
};

namespace
{
// The data of one entry, read from the archive's source as it is asked for: several entries may be open
// at once, each keeping its own place. Its checksum is checked once all of it has been read, and a
// deflated entry must end exactly where its stated size does.
class OpenEntry final : public ZipInputStream::EntryReader
{
public:
    OpenEntry (juce::InputStream& s, juce::int64 dataOffset, juce::uint64 dataSize, int entryMethod,
               juce::uint32 expectedChecksum)
        : source (s), position (dataOffset), remaining (dataSize), method (entryMethod),
          expectedCrc (expectedChecksum)
    {
    }

    ~OpenEntry() override
    {
        if (inflating)
            inflateEnd (&stream);
    }

    bool open()
    {
        if (method == 0)
            return true;

        inflating = inflateInit2 (&stream, -MAX_WBITS) == Z_OK;

        if (inflating)
            input.resize (chunkSize);

        return inflating;
    }

    int read (void* destination, int numBytes) override
    {
        const auto got = method == 0 ? readStored (destination, numBytes) : inflate (destination, numBytes);

        if (got > 0)
            crc = (juce::uint32)crc32 (crc, static_cast<const Bytef*> (destination), (uInt)got);

        return got;
    }

    bool finish() override
    {
        if (crc != expectedCrc)
            return false;

        if (method == 0 || ended)
            return true;

        // The stated size has been delivered: the data must end here, not go on.
        juce::uint8 more = 0;
        return inflate (&more, 1) == 0 && ended;
    }

private:
    int readStored (void* destination, int numBytes)
    {
        const auto n = (int)juce::jmin ((juce::uint64)numBytes, remaining);

        if (n <= 0 || !readAt (source, position, destination, (size_t)n))
            return n == 0 ? 0 : -1;

        position += n;
        remaining -= (juce::uint64)n;
        return n;
    }

    int inflate (void* destination, int numBytes)
    {
        stream.next_out = static_cast<Bytef*> (destination);
        stream.avail_out = (uInt)numBytes;

        while (stream.avail_out > 0 && !ended)
        {
            if (stream.avail_in == 0)
            {
                if (remaining == 0)
                    break;

                const auto n = (size_t)juce::jmin ((juce::uint64)input.size(), remaining);

                if (!readAt (source, position, input.data(), n))
                    return -1;

                position += (juce::int64)n;
                remaining -= n;
                stream.next_in = input.data();
                stream.avail_in = (uInt)n;
            }

            const auto result = ::inflate (&stream, Z_NO_FLUSH);

            if (result == Z_STREAM_END)
                ended = true;
            else if (result != Z_OK)
                return -1;
        }

        const auto produced = numBytes - (int)stream.avail_out;
        return produced > 0 || ended ? produced : -1;
    }

    juce::InputStream& source;
    juce::int64 position;
    juce::uint64 remaining;
    const int method;
    const juce::uint32 expectedCrc;
    juce::uint32 crc = 0;
    z_stream stream{};
    bool inflating = false, ended = false;
    std::vector<Bytef> input;
};
} // namespace

//==============================================================================
ZipFile::ZipFile (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->openedOk())
        open (stream.release(), true);
}

ZipFile::ZipFile (juce::InputStream* stream, bool owns)
{
    open (stream, owns);
}

ZipFile::~ZipFile() = default;

void ZipFile::open (juce::InputStream* stream, bool owns)
{
    if (stream == nullptr)
        return;

    const auto length = stream->getTotalLength();

    if (length < 0)
    {
        if (owns)
            delete stream;

        return;
    }

    auto candidate = std::make_unique<Impl> (stream, owns, length);

    if (candidate->readDirectory())
        impl = std::move (candidate);
}

int ZipFile::getNumEntries() const
{
    return impl != nullptr ? (int)impl->entries.size() : 0;
}

juce::String ZipFile::getEntryName (int index) const
{
    if (impl == nullptr)
        return {};

    const auto* entry = impl->getEntry (index);
    return entry != nullptr ? entry->name : juce::String();
}

juce::Time ZipFile::getEntryTime (int index) const
{
    const auto* entry = impl != nullptr ? impl->getEntry (index) : nullptr;

    if (entry == nullptr)
        return juce::Time (0);

    // The format's local date and time, two-second steps.
    const int date = entry->dosDate, time = entry->dosTime;
    return juce::Time (((date >> 9) & 0x7f) + 1980, ((date >> 5) & 0x0f) - 1, date & 0x1f,
                       (time >> 11) & 0x1f, (time >> 5) & 0x3f, 2 * (time & 0x1f), 0, true);
}

juce::int64 ZipFile::getEntrySize (int index) const
{
    const auto* entry = impl != nullptr ? impl->getEntry (index) : nullptr;

    if (entry == nullptr || entry->uncompressedSize > (juce::uint64)std::numeric_limits<juce::int64>::max())
        return 0;

    return (juce::int64)entry->uncompressedSize;
}

int ZipFile::getIndexOfFileName (const juce::String& name, bool caseSensitive) const
{
    if (impl == nullptr || name.isEmpty())
        return -1;

    const auto wanted = name.replaceCharacter ('\\', '/');
    const auto& names = caseSensitive ? impl->exactNames : impl->foldedNames;
    const auto found = names.find (caseSensitive ? wanted : foldCase (wanted));
    return found != names.end() ? found->second : -1;
}

std::pair<juce::int64, juce::int64> ZipFile::getStoredEntryData (int index)
{
    const auto* entry = impl != nullptr ? impl->getEntry (index) : nullptr;

    if (entry == nullptr || entry->refused || entry->method != 0 ||
        entry->compressedSize != entry->uncompressedSize)
        return { 0, 0 };

    const auto offset = impl->findData (*entry);

    if (!offset.has_value())
        return { 0, 0 };

    return { *offset, (juce::int64)entry->compressedSize };
}

std::unique_ptr<ZipInputStream> ZipFile::createStreamForEntry (int index)
{
    const auto* entry = impl != nullptr ? impl->getEntry (index) : nullptr;

    constexpr juce::uint16 encrypted = 1;

    if (entry == nullptr || entry->refused || entry->isDirectory || (entry->flags & encrypted) != 0 ||
        (entry->method != 0 && entry->method != Z_DEFLATED) ||
        entry->uncompressedSize > (juce::uint64)std::numeric_limits<juce::int64>::max())
        return nullptr;

    // A stored entry is its own size; a deflated one that claims to grow beyond what deflate can do is
    // a bomb, or lies about its size.
    if (entry->method == 0 ? entry->compressedSize != entry->uncompressedSize
                           : entry->uncompressedSize / (juce::uint64)maxCompressionRatio >
                                 juce::jmax ((juce::uint64)1, entry->compressedSize))
        return nullptr;

    const auto offset = impl->findData (*entry);

    if (!offset.has_value())
        return nullptr;

    auto reader = std::make_unique<OpenEntry> (*impl->source, *offset, entry->compressedSize, entry->method,
                                               entry->crc);

    if (!reader->open())
        return nullptr;

    return std::unique_ptr<ZipInputStream> (
        new ZipInputStream (std::move (reader), (juce::int64)entry->uncompressedSize));
}

std::optional<juce::MemoryBlock> ZipFile::loadEntry (int index, juce::int64 maxBytes)
{
    if (getEntrySize (index) > maxBytes)
        return std::nullopt;

    auto stream = createStreamForEntry (index);

    if (stream == nullptr)
        return std::nullopt;

    juce::MemoryBlock bytes ((size_t)stream->getTotalLength());

    if (stream->read (bytes.getData(), (int)bytes.getSize()) != (int)bytes.getSize() ||
        !stream->deliveredWholeEntry())
        return std::nullopt;

    return bytes;
}

bool ZipFile::isEntryIntact (int index)
{
    auto stream = createStreamForEntry (index);

    if (stream == nullptr)
        return false;

    std::vector<char> buffer (chunkSize);

    while (stream->read (buffer.data(), (int)buffer.size()) > 0)
    {
    }

    return stream->deliveredWholeEntry();
}

juce::Result ZipFile::uncompressEntry (int index, const juce::File& targetDirectory, bool overwrite)
{
    const auto name = getEntryName (index);
    const auto target = targetDirectory.getChildFile (name);

    if (!staysInside (target, targetDirectory))
        return juce::Result::fail ("Entry " + name + " is outside the target directory");

    if (name.endsWithChar ('/'))
        return target.createDirectory();

    if (target.exists() && !overwrite)
        return juce::Result::ok();

    auto stream = createStreamForEntry (index);

    if (stream == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    const auto writeFailure =
        juce::Result::fail ("Failed to write to target file: " + target.getFullPathName());

    if (!fitsOnDisk (target, stream->getTotalLength()))
        return writeFailure;

    const auto parent = target.getParentDirectory();

    if (!parent.createDirectory())
        return juce::Result::fail ("Failed to create target folder: " + parent.getFullPathName());

    if (target.exists() && !target.deleteFile())
        return writeFailure;

    const auto written = copyToFile (*stream, target);

    // A failed write or a damaged entry must not leave a file that looks complete.
    if (!written)
    {
        target.deleteFile();
        return writeFailure;
    }

    if (!stream->deliveredWholeEntry())
    {
        target.deleteFile();
        return juce::Result::fail ("Failed to open the zip file for reading");
    }

    setFileTimes (target, getEntryTime (index));
    return juce::Result::ok();
}

bool ZipFile::uncompressEntryTo (int index, const juce::File& targetFile)
{
    auto stream = createStreamForEntry (index);

    if (stream == nullptr || !fitsOnDisk (targetFile, stream->getTotalLength()))
        return false;

    if (!targetFile.getParentDirectory().createDirectory())
        return false;

    if (!copyToFile (*stream, targetFile) || !stream->deliveredWholeEntry())
    {
        targetFile.deleteFile();
        return false;
    }

    setFileTimes (targetFile, getEntryTime (index));
    return true;
}

juce::Result ZipFile::uncompressTo (const juce::File& targetDirectory, bool overwrite, double* progress,
                                    const std::pair<double, double>& progressRange)
{
    const auto numEntries = getNumEntries();

    for (int i = 0; i < numEntries; ++i)
    {
        const auto result = uncompressEntry (i, targetDirectory, overwrite);

        if (result.failed())
            return result;

        if (progress != nullptr)
            *progress = progressRange.first +
                        (progressRange.second - progressRange.first) * (double)i / (double)numEntries;
    }

    return juce::Result::ok();
}
} // namespace kiln
