#include "kiln/ZipFile.h"

#include <climits>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <optional>
#include <vector>

#include <minizip/unzip.h>

#include "kiln/PathResolver.h"

namespace kiln
{
namespace
{
// minizip's view of the archive's source: a read position of its own and a small block cache. Each
// minizip handle gets its own cursor, so several handles (the archive's and its entry streams') can
// share one source; minizip reads the directory a few bytes at a time, hence the cache.
class SourceCursor
{
public:
    SourceCursor (juce::InputStream& s, juce::int64 totalLength) : source (s), length (totalLength) {}

    zlib_filefunc64_def functions()
    {
        zlib_filefunc64_def f{};
        f.zopen64_file = [] (voidpf opaque, const void*, int) -> voidpf { return opaque; };
        f.zread_file = [] (voidpf opaque, voidpf, void* buffer, uLong size) -> uLong
        { return static_cast<SourceCursor*> (opaque)->read (buffer, size); };
        f.zwrite_file = [] (voidpf, voidpf, const void*, uLong) -> uLong { return 0; };
        f.ztell64_file = [] (voidpf opaque, voidpf) -> ZPOS64_T
        { return (ZPOS64_T) static_cast<SourceCursor*> (opaque)->position; };
        f.zseek64_file = [] (voidpf opaque, voidpf, ZPOS64_T offset, int origin) -> long
        { return static_cast<SourceCursor*> (opaque)->seek (offset, origin) ? 0 : -1; };
        f.zclose_file = [] (voidpf, voidpf) -> int { return 0; };
        // minizip asks this after a short read; without an error it takes the short read as success.
        f.zerror_file = [] (voidpf opaque, voidpf) -> int
        { return static_cast<SourceCursor*> (opaque)->lastReadWasShort ? 1 : 0; };
        f.opaque = this;
        return f;
    }

private:
    static constexpr int blockCapacity = 16384;

    bool seek (ZPOS64_T offset, int origin)
    {
        ZPOS64_T base = 0;

        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            base = (ZPOS64_T)position;
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            base = (ZPOS64_T)length;
        else if (origin != ZLIB_FILEFUNC_SEEK_SET)
            return false;

        if (offset > (ZPOS64_T)length || base + offset > (ZPOS64_T)length)
            return false;

        position = (juce::int64) (base + offset);
        return true;
    }

    uLong read (void* buffer, uLong size)
    {
        const auto done = readBytes (buffer, size);
        lastReadWasShort = done < size;
        return done;
    }

    uLong readBytes (void* buffer, uLong size)
    {
        auto* out = static_cast<char*> (buffer);
        uLong done = 0;

        while (done < size && position < length)
        {
            const auto remaining = size - done;

            if (position >= blockStart && position < blockStart + blockSize)
            {
                const auto available = (uLong)(blockStart + blockSize - position);
                const auto n = juce::jmin (available, remaining);
                std::memcpy (out + done, block.data() + (position - blockStart), n);
                done += n;
                position += (juce::int64)n;
                continue;
            }

            // Large reads (entry data) go straight to the source.
            if (remaining >= blockCapacity / 2)
            {
                const auto n = (int)juce::jmin (remaining, (uLong)(INT_MAX / 2));
                const auto got = readFromSource (out + done, n);

                if (got <= 0)
                    break;

                done += (uLong)got;
                position += got;
                continue;
            }

            blockStart = position;
            blockSize = juce::jmax (0, readFromSource (block.data(), blockCapacity));

            if (blockSize == 0)
                break;
        }

        return done;
    }

    int readFromSource (char* destination, int numBytes)
    {
        if (!source.setPosition (position))
            return 0;

        int total = 0;

        while (total < numBytes)
        {
            const auto got = source.read (destination + total, numBytes - total);

            if (got <= 0)
                break;

            total += got;
        }

        return total;
    }

    juce::InputStream& source;
    const juce::int64 length;
    juce::int64 position = 0;
    std::vector<char> block = std::vector<char> (blockCapacity);
    juce::int64 blockStart = 0;
    int blockSize = 0;
    bool lastReadWasShort = false;
};

unzFile openHandle (SourceCursor& cursor)
{
    auto functions = cursor.functions();
    return unzOpen2_64 (&cursor, &functions);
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

bool isInsideLength (juce::uint64 offset, juce::uint64 size, juce::int64 length)
{
    return offset <= (juce::uint64)length && size <= (juce::uint64)length - offset;
}

// Copies what the entry delivers into the file, checking every write. The copy goes in 16384-byte pieces
// straight to the file: FileOutputStream's flush() would also fsync, once per extracted file.
bool copyToFile (juce::InputStream& entry, const juce::File& file)
{
    juce::FileOutputStream out (file, 0);

    if (out.failedToOpen())
        return false;

    std::vector<char> buffer (16384);

    for (;;)
    {
        const auto got = entry.read (buffer.data(), (int)buffer.size());

        if (got <= 0)
            break;

        if (!out.write (buffer.data(), (size_t)got))
            return false;
    }

    return true;
}

void setFileTimes (const juce::File& file, juce::Time time)
{
    file.setCreationTime (time);
    file.setLastModificationTime (time);
    file.setLastAccessTime (time);
}
} // namespace

//==============================================================================
struct ZipFile::Impl
{
    struct Entry
    {
        juce::String name;
        unz64_file_pos position{};
        unz_file_info64 info{};
    };

    Impl (juce::InputStream* s, bool owns, juce::int64 length)
        : source (s), ownsSource (owns), cursor (*s, length), sourceLength (length)
    {
    }

    ~Impl()
    {
        if (archive != nullptr)
            unzClose (archive);

        if (ownsSource)
            delete source;
    }

    // Reads the whole directory; false when any record of it is unreadable.
    bool readDirectory()
    {
        archive = openHandle (cursor);

        if (archive == nullptr)
            return false;

        unz_global_info64 global{};

        if (unzGetGlobalInfo64 (archive, &global) != UNZ_OK)
            return false;

        std::vector<char> nameBuffer;

        for (ZPOS64_T i = 0; i < global.number_entry; ++i)
        {
            if ((i == 0 ? unzGoToFirstFile (archive) : unzGoToNextFile (archive)) != UNZ_OK)
                return false;

            Entry entry;

            if (unzGetFilePos64 (archive, &entry.position) != UNZ_OK ||
                unzGetCurrentFileInfo64 (archive, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
                return false;

            nameBuffer.assign (entry.info.size_filename + 1, 0);

            if (unzGetCurrentFileInfo64 (archive, nullptr, nameBuffer.data(), (uLong)nameBuffer.size(),
                                         nullptr, 0, nullptr, 0) != UNZ_OK)
                return false;

            entry.name =
                decodeName (nameBuffer.data(), entry.info.size_filename).replaceCharacter ('\\', '/');
            entries.push_back (std::move (entry));
        }

        return true;
    }

    const Entry* getEntry (int index) const
    {
        return juce::isPositiveAndBelow (index, (int)entries.size()) ? &entries[(size_t)index] : nullptr;
    }

    juce::InputStream* source = nullptr;
    bool ownsSource = false;
    unzFile archive = nullptr;
    SourceCursor cursor;
    juce::int64 sourceLength = 0;
    std::vector<Entry> entries;
};

namespace
{
// One entry opened for reading on a handle of its own, so that streams of several entries, and the
// archive's other calls, do not disturb each other.
class OpenEntry final : public ZipInputStream::EntryReader
{
public:
    OpenEntry (juce::InputStream& source, juce::int64 length) : cursor (source, length) {}

    ~OpenEntry() override
    {
        if (handle != nullptr)
            unzClose (handle);
    }

    bool open (const unz64_file_pos& position)
    {
        handle = openHandle (cursor);
        auto pos = position;
        return handle != nullptr && unzGoToFilePos64 (handle, &pos) == UNZ_OK &&
               unzOpenCurrentFile (handle) == UNZ_OK;
    }

    int read (void* destination, int numBytes) override
    {
        return unzReadCurrentFile (handle, destination, (unsigned)numBytes);
    }

    bool finish() override { return unzCloseCurrentFile (handle) == UNZ_OK; }

private:
    SourceCursor cursor;
    unzFile handle = nullptr;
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

    const auto& t = entry->info.tmu_date;
    return juce::Time ((int)t.tm_year, (int)t.tm_mon, (int)t.tm_mday, (int)t.tm_hour, (int)t.tm_min,
                       (int)t.tm_sec, 0, true);
}

int ZipFile::getIndexOfFileName (const juce::String& name, bool caseSensitive) const
{
    if (impl == nullptr)
        return -1;

    const auto wanted = name.replaceCharacter ('\\', '/');

    for (size_t i = 0; i < impl->entries.size(); ++i)
    {
        const auto& entryName = impl->entries[i].name;

        if (caseSensitive ? entryName == wanted : entryName.equalsIgnoreCase (wanted))
            return (int)i;
    }

    return -1;
}

std::pair<juce::int64, juce::int64> ZipFile::getStoredEntryData (int index)
{
    const auto* entry = impl != nullptr ? impl->getEntry (index) : nullptr;

    if (entry == nullptr || entry->info.compression_method != 0 ||
        entry->info.compressed_size != entry->info.uncompressed_size)
        return { 0, 0 };

    auto position = entry->position;
    int method = 0, level = 0;

    if (unzGoToFilePos64 (impl->archive, &position) != UNZ_OK ||
        unzOpenCurrentFile2 (impl->archive, &method, &level, 1) != UNZ_OK)
        return { 0, 0 };

    // minizip has read the local header: this is its offset + 30 + the local name and extra lengths.
    const auto offset = unzGetCurrentFileZStreamPos64 (impl->archive);
    unzCloseCurrentFile (impl->archive);

    const auto size = entry->info.compressed_size;

    if (offset == 0 || !isInsideLength (offset, size, impl->sourceLength))
        return { 0, 0 };

    return { (juce::int64)offset, (juce::int64)size };
}

std::unique_ptr<ZipInputStream> ZipFile::createStreamForEntry (int index)
{
    const auto* entry = impl != nullptr ? impl->getEntry (index) : nullptr;

    if (entry == nullptr)
        return nullptr;

    const auto& info = entry->info;
    constexpr uLong dosDirectoryAttribute = 0x10;
    const bool isDirectory =
        entry->name.endsWithChar ('/') || (info.external_fa & dosDirectoryAttribute) != 0;

    if (isDirectory || (info.compression_method != 0 && info.compression_method != Z_DEFLATED) ||
        info.uncompressed_size > (ZPOS64_T)std::numeric_limits<juce::int64>::max())
        return nullptr;

    auto reader = std::make_unique<OpenEntry> (*impl->source, impl->sourceLength);

    if (!reader->open (entry->position))
        return nullptr;

    return std::unique_ptr<ZipInputStream> (
        new ZipInputStream (std::move (reader), (juce::int64)info.uncompressed_size));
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

    const auto parent = target.getParentDirectory();

    if (!parent.createDirectory())
        return juce::Result::fail ("Failed to create target folder: " + parent.getFullPathName());

    const auto writeFailure =
        juce::Result::fail ("Failed to write to target file: " + target.getFullPathName());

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

    if (stream == nullptr)
        return false;

    if (targetFile.existsAsFile() && !targetFile.deleteFile())
        return false;

    if (targetFile.create().failed())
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
