#include "kiln/ZipInputStream.h"

namespace kiln
{
ZipInputStream::ZipInputStream (std::unique_ptr<EntryReader> reader, juce::int64 entrySize)
    : iterator (std::move (reader)), size (entrySize)
{
}

ZipInputStream::~ZipInputStream() = default;

juce::int64 ZipInputStream::getTotalLength()
{
    return size;
}

bool ZipInputStream::isExhausted()
{
    // A damaged entry ends early; callers looping on this must not spin.
    return failed || position >= size;
}

int ZipInputStream::read (void* destination, int maxBytesToRead)
{
    if (failed || maxBytesToRead <= 0 || destination == nullptr)
        return 0;

    const auto wanted = (int)juce::jmin ((juce::int64)maxBytesToRead, size - position);
    auto* out = static_cast<char*> (destination);
    int delivered = 0;

    while (delivered < wanted)
    {
        const auto got = iterator->read (out + delivered, wanted - delivered);

        if (got <= 0)
        {
            // The data ended before the size its directory record gives, or could not be decoded.
            failed = true;
            break;
        }

        delivered += got;
    }

    position += delivered;
    checkEnd();
    return delivered;
}

juce::int64 ZipInputStream::getPosition()
{
    return position;
}

bool ZipInputStream::setPosition (juce::int64 newPosition)
{
    return newPosition == position;
}

void ZipInputStream::checkEnd()
{
    if (!finished && !failed && position >= size)
    {
        finished = true;
        failed = !iterator->finish();
    }
}

bool ZipInputStream::deliveredWholeEntry()
{
    checkEnd();
    return finished && !failed;
}
} // namespace kiln
