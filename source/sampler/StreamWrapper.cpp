/*
 * Presents a byte range of a shared stream as a stream with its own position. Small reads are
 * served from a read-ahead buffer, so that one locked read of the source covers many of them,
 * while reads of at least the buffer's size go straight to the source. Internally positions are
 * offsets in the source; callers see them relative to the range.
 */
#include "sampler/StreamWrapper.h"

#include <cstring>

#include "sampler/LockedStream.h"

StreamWrapper::StreamWrapper (LockedStream& s, juce::int64 startOffset, juce::int64 numBytes)
    : source (&s), start (startOffset), length (numBytes), position (startOffset)
{
}

StreamWrapper::~StreamWrapper() = default;

juce::int64 StreamWrapper::getTotalLength()
{
    return length;
}

bool StreamWrapper::isExhausted()
{
    return position >= start + length;
}

int StreamWrapper::readFromSource (void* destination, int numBytes)
{
    int got = 0;

    {
        // Seek and read share one lock, since another user of the source could move its position
        // in between.
        std::lock_guard<PriorityInheritanceMutex> lock (source->mutex);

        if (source->stream != nullptr && source->stream->setPosition (position))
            got = juce::jmax (0, source->stream->read (destination, numBytes));
    }

    // The file ends sooner than it did when it was opened.
    if (got < numBytes)
        length = position + got - start;

    return got;
}

int StreamWrapper::read (void* destination, int maxBytesToRead)
{
    const auto end = start + length;

    if (maxBytesToRead <= 0 || position < start || position >= end)
        return 0;

    const auto wanted = (int)juce::jmin ((juce::int64)maxBytesToRead, end - position);

    if (wanted >= readAheadBytes)
    {
        const auto got = readFromSource (destination, wanted);
        position += got;
        return got;
    }

    // Refills unless the whole request lies in the buffer; bytes still unread there are fetched
    // again.
    if (position < readAheadStart || position + wanted > readAheadStart + readAheadSize)
    {
        readAheadStart = position;
        readAheadSize = 0;
        readAheadSize =
            readFromSource (readAhead.data(), (int)juce::jmin ((juce::int64)readAheadBytes, end - position));
    }

    // Can be less than wanted when the refill came up short.
    const auto available = (int)juce::jmin ((juce::int64)wanted, readAheadStart + readAheadSize - position);

    if (available <= 0)
        return 0;

    std::memcpy (destination, readAhead.data() + (position - readAheadStart), (size_t)available);
    position += available;
    return available;
}

juce::int64 StreamWrapper::getPosition()
{
    return position - start;
}

bool StreamWrapper::setPosition (juce::int64 newPosition)
{
    // Takes any position; read returns 0 outside the range.
    position = start + newPosition;
    return true;
}
