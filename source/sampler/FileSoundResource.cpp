/*
 * Keeps two locked streams on one file and hands out views spanning a whole stream; the sample and
 * reader index passed in select nothing.
 */
#include "sampler/FileSoundResource.h"

#include "sampler/StreamWrapper.h"

namespace
{
std::unique_ptr<StreamWrapper> wholeStreamView (LockedStream& locked)
{
    // Without a stream there is no length to ask for, so the caller gets no view.
    if (locked.stream == nullptr)
        return nullptr;

    return std::make_unique<StreamWrapper> (locked, 0, locked.stream->getTotalLength());
}
} // namespace

FileSoundResource::FileSoundResource (const kiln::File& l)
    : location (l), readerStream (l.getLocalFile()), sharedStream (l.getLocalFile())
{
}

FileSoundResource::~FileSoundResource() = default;

std::unique_ptr<StreamWrapper> FileSoundResource::createReaderStream (const kiln::File&, int)
{
    return wholeStreamView (readerStream);
}

std::unique_ptr<StreamWrapper> FileSoundResource::createSharedStream (const kiln::File&)
{
    return wholeStreamView (sharedStream);
}
