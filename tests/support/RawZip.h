#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include <juce_core/juce_core.h>

// Zip archives written byte by byte, so that a test can say anything an archive can say: names with any
// bytes in them, sizes and checksums that do not match the data, deflated data of any ratio, and data
// that is only a hole in a sparse file. The archive is zip64, as our own archives are.
namespace tessellon::test::rawzip
{
struct Entry
{
    std::string name; // raw bytes, a zero byte included
    int method = 0;   // 0 stored, 8 deflated
    juce::MemoryBlock data;
    juce::int64 holeBytes = 0;       // when above 0, the data is a hole of this many bytes instead
    juce::int64 declaredSize = -1;   // the uncompressed size the archive states; -1: the data's size
    juce::int64 declaredPacked = -1; // the compressed size it states; -1: what was written
    std::uint32_t crc = 0;
};

inline std::uint32_t crcOf (const juce::MemoryBlock& bytes)
{
    return (std::uint32_t)crc32 (0, static_cast<const Bytef*> (bytes.getData()), (uInt)bytes.getSize());
}

// The bytes as raw deflate data (no zlib or gzip wrapping), as zip entries hold them.
inline juce::MemoryBlock deflate (const void* data, size_t size)
{
    z_stream z{};
    deflateInit2 (&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    juce::MemoryBlock out (deflateBound (&z, (uLong)size) + 16);
    z.next_in = static_cast<Bytef*> (const_cast<void*> (data));
    z.avail_in = (uInt)size;
    z.next_out = static_cast<Bytef*> (out.getData());
    z.avail_out = (uInt)out.getSize();
    deflate (&z, Z_FINISH);
    out.setSize (z.total_out);
    deflateEnd (&z);
    return out;
}

// A deflated entry of that many zero bytes, made without holding them all; its checksum is right.
inline Entry zeroBomb (const std::string& name, juce::int64 numZeros)
{
    Entry entry;
    entry.name = name;
    entry.method = 8;
    entry.declaredSize = numZeros;

    z_stream z{};
    deflateInit2 (&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<Bytef> zeros (1 << 20, 0), chunk (1 << 16);
    juce::MemoryOutputStream out;
    std::uint32_t crc = 0;

    for (juce::int64 left = numZeros;;)
    {
        const auto n = (uInt)std::min<juce::int64> (left, (juce::int64)zeros.size());
        crc = (std::uint32_t)crc32 (crc, zeros.data(), n);
        left -= n;
        z.next_in = zeros.data();
        z.avail_in = n;

        do
        {
            z.next_out = chunk.data();
            z.avail_out = (uInt)chunk.size();
            deflate (&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.write (chunk.data(), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);

        if (left == 0)
            break;
    }

    deflateEnd (&z);
    entry.data = out.getMemoryBlock();
    entry.crc = crc;
    return entry;
}

// A stored entry holding the bytes, with the right checksum.
inline Entry stored (const std::string& name, const juce::MemoryBlock& bytes)
{
    Entry entry;
    entry.name = name;

    // The framework copies an empty block with a memcpy from null.
    if (!bytes.isEmpty())
        entry.data = bytes;

    entry.crc = crcOf (bytes);
    return entry;
}

inline Entry stored (const std::string& name, const juce::String& text)
{
    return stored (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// A deflated entry holding the bytes, with the right checksum.
inline Entry deflated (const std::string& name, const juce::MemoryBlock& bytes)
{
    Entry entry;
    entry.name = name;
    entry.method = 8;
    entry.data = deflate (bytes.getData(), bytes.getSize());
    entry.declaredSize = (juce::int64)bytes.getSize();
    entry.crc = crcOf (bytes);
    return entry;
}

inline bool write (const juce::File& file, const std::vector<Entry>& entries)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);

    if (!out.openedOk())
        return false;

    const auto u16 = [&out] (int v) { out.writeShort ((short)v); };
    const auto u32 = [&out] (juce::uint32 v) { out.writeInt ((int)v); };
    const auto u64 = [&out] (juce::int64 v) { out.writeInt64 (v); };

    // From the version needed to the checksum, the local header and the directory record agree.
    const auto commonFields = [&] (const Entry& e)
    {
        u16 (45);
        u16 (0x0800); // UTF-8 names
        u16 (e.method);
        u16 (0);
        u16 (0x21); // 1 January 1980
        u32 (e.crc);
    };

    struct Written
    {
        juce::int64 offset, packed, size;
    };

    std::vector<Written> written;

    for (const auto& e : entries)
    {
        const auto offset = out.getPosition();
        const auto dataBytes = e.holeBytes > 0 ? e.holeBytes : (juce::int64)e.data.getSize();
        const auto packed = e.declaredPacked >= 0 ? e.declaredPacked : dataBytes;
        const auto size = e.declaredSize >= 0 ? e.declaredSize : dataBytes;

        u32 (0x04034b50);
        commonFields (e);
        u32 (0xffffffff);
        u32 (0xffffffff);
        u16 ((int)e.name.size());
        u16 (20);
        out.write (e.name.data(), e.name.size());
        u16 (1);
        u16 (16);
        u64 (size);
        u64 (packed);

        if (e.holeBytes > 0)
            out.setPosition (out.getPosition() + e.holeBytes);
        else if (!e.data.isEmpty())
            out.write (e.data.getData(), e.data.getSize());

        written.push_back ({ offset, packed, size });
    }

    const auto directory = out.getPosition();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // As other writers do: 32-bit fields where the values fit, the zip64 field only for the others.
        const auto& e = entries[i];
        std::vector<juce::int64> large;

        const auto field = [&large] (juce::int64 value)
        {
            if (value < 0xffffffff)
                return (juce::uint32)value;

            large.push_back (value);
            return (juce::uint32)0xffffffff;
        };

        const auto size32 = field (written[i].size), packed32 = field (written[i].packed),
                   offset32 = field (written[i].offset);

        u32 (0x02014b50);
        u16 ((3 << 8) | 45);
        commonFields (e);
        u32 (packed32);
        u32 (size32);
        u16 ((int)e.name.size());
        u16 (large.empty() ? 0 : 4 + 8 * (int)large.size());
        u16 (0);
        u16 (0);
        u16 (0);
        u32 ((juce::uint32)0100644 << 16);
        u32 (offset32);
        out.write (e.name.data(), e.name.size());

        if (!large.empty())
        {
            u16 (1);
            u16 (8 * (int)large.size());

            for (const auto value : large)
                u64 (value);
        }
    }

    const auto end64 = out.getPosition();
    u32 (0x06064b50);
    u64 (44);
    u16 ((3 << 8) | 45);
    u16 (45);
    u32 (0);
    u32 (0);
    u64 ((juce::int64)entries.size());
    u64 ((juce::int64)entries.size());
    u64 (end64 - directory);
    u64 (directory);

    u32 (0x07064b50);
    u32 (0);
    u64 (end64);
    u32 (1);

    u32 (0x06054b50);
    u16 (0);
    u16 (0);
    u16 (0xffff);
    u16 (0xffff);
    u32 (0xffffffff);
    u32 (0xffffffff);
    u16 (0);

    out.flush();
    return out.getStatus().wasOk();
}
} // namespace tessellon::test::rawzip
