/*
 * Tells archive entries from plain files by their path, and builds the matching resource, stream
 * or hash for each. An archive entry is written as a file inside the archive, so its parent
 * directory is the archive itself; the container functions and the stream opening all rest on
 * that.
 */
#include "sampler/QVSoundResource.h"

#include "kiln/RegularFile.h"
#include "kiln/ZipFile.h"
#include "sampler/ArchiveSoundResource.h"
#include "sampler/FileSoundResource.h"
#include "sampler/ReentrantReader.h"
#include "sampler/SampleFileCheck.h"
#include "sampler/StreamWrapper.h"

bool isSampleArchiveEntry (const kiln::File& location)
{
    return location.getFullPathName().contains (".tlsample");
}

std::shared_ptr<QVSoundResource> createSoundResource (const kiln::File& location)
{
    if (isSampleArchiveEntry (location))
        return std::make_shared<ArchiveSoundResource> (location.getParentDirectory());

    return std::make_shared<FileSoundResource> (location);
}

std::unique_ptr<ReentrantReader> createSharedReader (juce::AudioFormatManager& formatManager,
                                                     std::unique_ptr<juce::InputStream> stream)
{
    auto reader = SampleFileCheck::createReader (formatManager, std::move (stream));

    if (reader == nullptr)
        return nullptr;

    return std::make_unique<ReentrantReader> (std::move (reader));
}

std::unique_ptr<juce::InputStream> createSampleInputStream (const kiln::File& location)
{
    if (isSampleArchiveEntry (location))
    {
        const auto archive = location.getLocalFile().getParentDirectory();
        juce::int64 offset = 0, size = 0;

        if (!kiln::RegularFile::isRegularFile (archive))
            return nullptr;

        {
            // The zip is needed only to look up the entry's range, and is gone before the archive
            // is opened again for reading.
            kiln::ZipFile zip (archive);
            const auto index = zip.getIndexOfFileName (location.getFileName(), false);

            if (index < 0)
                return nullptr;

            std::tie (offset, size) = zip.getStoredEntryData (index);
        }

        if (size <= 0)
            return nullptr;

        auto file = std::make_unique<juce::FileInputStream> (archive);

        // The size is compared with what is left after the offset, as adding the two could
        // overflow. At offset 900 of 1000 bytes, a size of 200 exceeds the 100 left and is
        // refused.
        if (!file->openedOk() || offset < 0 || offset > file->getTotalLength() ||
            size > file->getTotalLength() - offset)
            return nullptr;

        // The subregion stream takes the file over and deletes it, hence the release.
        return std::make_unique<juce::SubregionStream> (file.release(), offset, size, true);
    }

    if (!kiln::RegularFile::isRegularFile (location.getLocalFile()))
        return nullptr;

    auto file = std::make_unique<juce::FileInputStream> (location.getLocalFile());

    if (!file->openedOk())
        return nullptr;

    return file;
}

kiln::File getSampleContainerLocation (const kiln::File& location)
{
    if (isSampleArchiveEntry (location))
        return location.getParentDirectory();

    return location;
}

juce::int64 hashSampleLocation (const kiln::File& location)
{
    return location.getFullPathName().hashCode64();
}

juce::int64 hashSampleContainer (const kiln::File& location)
{
    // All entries of one archive give the same hash, which lets them find one shared resource.
    return getSampleContainerLocation (location).getFullPathName().hashCode64();
}
