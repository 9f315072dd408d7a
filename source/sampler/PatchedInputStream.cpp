/*
 * Reads come from the wrapped stream, and the patches are then laid over whatever part of the
 * result they overlap.
 */
#include "sampler/PatchedInputStream.h"

PatchedInputStream::PatchedInputStream (std::unique_ptr<juce::InputStream> s, std::vector<Patch> p)
    : source (std::move (s)), patches (std::move (p))
{
}

PatchedInputStream::~PatchedInputStream() = default;

int PatchedInputStream::read (void* destination, int maxBytesToRead)
{
    // Taken before the read, which moves the position.
    const auto start = source->getPosition();
    const auto got = source->read (destination, maxBytesToRead);

    for (const auto& patch : patches)
    {
        for (size_t i = 0; i < patch.bytes.size(); ++i)
        {
            // For a read from 38, a patch at 40 starts at offset 2.
            const auto offset = patch.position + (juce::int64)i - start;

            if (offset >= 0 && offset < got)
                static_cast<char*> (destination)[offset] = patch.bytes[i];
        }
    }

    return got;
}
