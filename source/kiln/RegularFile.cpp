/*
 * Reads a whole file into memory under a size limit, and only if it is a regular file. load does
 * not rely on isRegularFile: it opens first and then asks the descriptor, so the check and the
 * reads concern the same file even if the name changes meanwhile.
 */
#include "kiln/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiln
{
bool RegularFile::isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    struct stat info
    {
    };
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::optional<juce::MemoryBlock> RegularFile::load (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || maxBytes < 0)
        return std::nullopt;

    // O_NONBLOCK lets the open of a pipe return without a writer, so the type check below can
    // refuse it.
    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return std::nullopt;

    const struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer{ descriptor };

    struct stat info
    {
    };

    if (::fstat (descriptor, &info) != 0 || !S_ISREG (info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;

    // The size is only a hint: the file may grow while it is read, and never past the limit.
    juce::MemoryBlock block ((size_t)info.st_size);
    size_t used = 0;

    for (;;)
    {
        // A full buffer does not prove the end of the file; only a read of 0 bytes does, so room
        // is made for another read.
        if (used == block.getSize())
        {
            // One byte more than the limit is allowed in: with maxBytes 100, a file of 100 bytes
            // ends at used == 100, while a longer one reaches 101 and is refused after the loop.
            if ((juce::int64)used >= maxBytes + 1)
                break;

            block.setSize ((size_t)juce::jmin<juce::int64> (maxBytes + 1, (juce::int64)used + 65536));
        }

        const auto got =
            ::read (descriptor, static_cast<char*> (block.getData()) + used, block.getSize() - used);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return std::nullopt;

        if (got == 0)
            break;

        used += (size_t)got;
    }

    if ((juce::int64)used > maxBytes)
        return std::nullopt;

    block.setSize (used);
    return block;
}
} // namespace kiln
