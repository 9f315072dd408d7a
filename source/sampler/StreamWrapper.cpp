#include "sampler/StreamWrapper.h"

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

int StreamWrapper::read (void* destination, int maxBytesToRead)
{
    const auto end = start + length;

    if (maxBytesToRead <= 0 || position < start || position >= end)
        return 0;

    const auto wanted = (int)juce::jmin ((juce::int64)maxBytesToRead, end - position);

    std::lock_guard<PriorityInheritanceMutex> lock (source->mutex);

    if (source->stream == nullptr || !source->stream->setPosition (position))
        return 0;

    const auto got = source->stream->read (destination, wanted);

    if (got > 0)
        position += got;

    return juce::jmax (0, got);
}

juce::int64 StreamWrapper::getPosition()
{
    return position - start;
}

bool StreamWrapper::setPosition (juce::int64 newPosition)
{
    position = start + newPosition;
    return true;
}
