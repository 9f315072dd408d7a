#pragma once

#include <array>
#include <map>
#include <utility>

#include "sampler/LockedStream.h"
#include "sampler/QVSoundResource.h"

// The resource of a sample archive. Its directory is read once; each stored entry is then read in
// place through one of five streams kept open on the archive: stream i serves worker reader i of
// every sample, the last one the shared readers.
class ArchiveSoundResource : public QVSoundResource
{
public:
    explicit ArchiveSoundResource (const kiln::File& archiveLocation);
    ~ArchiveSoundResource() override;

    std::unique_ptr<StreamWrapper> createReaderStream (const kiln::File& location, int readerIndex) override;
    std::unique_ptr<StreamWrapper> createSharedStream (const kiln::File& location) override;
    const kiln::File& getLocation() const override { return location; }

private:
    std::unique_ptr<StreamWrapper> createView (const kiln::File& location, LockedStream& stream) const;

    kiln::File location;
    // Entry name hash -> (offset, size) of its bytes; (0, 0) for an entry that is compressed.
    std::map<juce::int64, std::pair<juce::int64, juce::int64>> storedEntries;
    std::array<LockedStream, 4> readerStreams;
    LockedStream sharedStream;

    JUCE_DECLARE_NON_COPYABLE (ArchiveSoundResource)
};
