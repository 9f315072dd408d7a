#include "sampler/ThumbnailStreamWrapper.h"

#include "sampler/QVSoundResource.h"

ThumbnailStreamWrapper::ThumbnailStreamWrapper (const kiln::File& l, juce::int64 hash,
                                                std::unique_ptr<juce::InputStream> own,
                                                QVSoundFilePool::ThumbnailSlot& s)
    : location (l), fileHash (hash), ownStream (std::move (own)), slot (&s),
      length (ownStream != nullptr ? ownStream->getTotalLength() : 0)
{
}

ThumbnailStreamWrapper::~ThumbnailStreamWrapper() = default;

void ThumbnailStreamWrapper::closeOwnStream()
{
    ownStream.reset();
}

juce::int64 ThumbnailStreamWrapper::getTotalLength()
{
    return length;
}

bool ThumbnailStreamWrapper::isExhausted()
{
    return position >= length;
}

juce::int64 ThumbnailStreamWrapper::getPosition()
{
    return position;
}

bool ThumbnailStreamWrapper::setPosition (juce::int64 newPosition)
{
    position = newPosition;
    return true;
}

int ThumbnailStreamWrapper::readFrom (juce::InputStream& stream, void* destination, int maxBytesToRead)
{
    if (stream.getPosition() != position && !stream.setPosition (position))
        return 0;

    const auto got = stream.read (destination, maxBytesToRead);

    if (got > 0)
        position += got;

    return juce::jmax (0, got);
}

int ThumbnailStreamWrapper::read (void* destination, int maxBytesToRead)
{
    if (ownStream != nullptr)
        return readFrom (*ownStream, destination, maxBytesToRead);

    std::lock_guard<std::mutex> lock (slot->mutex);
    const auto path = location.getFullPathName();

    if (slot->stream == nullptr || slot->fileHash != fileHash || slot->path != path)
    {
        slot->stream.reset();
        slot->stream = createSampleInputStream (location);
        slot->fileHash = fileHash;
        slot->path = path;
    }

    // The file went away after the reader was made: nothing more to read.
    if (slot->stream == nullptr)
        return 0;

    return readFrom (*slot->stream, destination, maxBytesToRead);
}
