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
    {
        length = juce::jmin (length, position);
        return 0;
    }

    const auto got = juce::jmax (0, stream.read (destination, maxBytesToRead));
    position += got;

    // A short read before the end the file had when it was opened: it has been cut since, and ends here
    // (a decoder waiting for the stream to be exhausted would otherwise read nothing for ever).
    if (got < maxBytesToRead && position < length)
        length = position;

    return got;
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
    {
        length = juce::jmin (length, position);
        return 0;
    }

    return readFrom (*slot->stream, destination, maxBytesToRead);
}
