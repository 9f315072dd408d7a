#include "sampler/ArchiveSoundResource.h"

#include "kiln/ZipFile.h"
#include "sampler/StreamWrapper.h"

ArchiveSoundResource::ArchiveSoundResource (const kiln::File& archiveLocation) : location (archiveLocation)
{
    const auto file = location.getLocalFile();

    for (auto& stream : readerStreams)
        stream.open (file);

    sharedStream.open (file);

    if (sharedStream.stream == nullptr)
        return;

    const auto archiveLength = sharedStream.stream->getTotalLength();
    kiln::ZipFile zip (sharedStream.stream.get(), false);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        auto range = zip.getStoredEntryData (i);

        // A range that does not lie inside the archive file is as unreadable as a compressed entry.
        if (range.first < 0 || range.second < 0 || range.first > archiveLength ||
            range.second > archiveLength - range.first)
            range = { 0, 0 };

        storedEntries.emplace (zip.getEntryName (i).hashCode64(), range);
    }
}

ArchiveSoundResource::~ArchiveSoundResource() = default;

std::unique_ptr<StreamWrapper> ArchiveSoundResource::createView (const kiln::File& sample,
                                                                 LockedStream& stream) const
{
    const auto found = storedEntries.find (sample.getFileName().hashCode64());

    // A compressed entry has no bytes to read in place: it gets no view at all, rather than a view of
    // the archive's first bytes.
    if (stream.stream == nullptr || found == storedEntries.end() || found->second.second <= 0)
        return nullptr;

    return std::make_unique<StreamWrapper> (stream, found->second.first, found->second.second);
}

std::unique_ptr<StreamWrapper> ArchiveSoundResource::createReaderStream (const kiln::File& sample,
                                                                         int readerIndex)
{
    if (!juce::isPositiveAndBelow (readerIndex, (int)readerStreams.size()))
    {
        jassertfalse;
        return nullptr;
    }

    return createView (sample, readerStreams[(size_t)readerIndex]);
}

std::unique_ptr<StreamWrapper> ArchiveSoundResource::createSharedStream (const kiln::File& sample)
{
    return createView (sample, sharedStream);
}
