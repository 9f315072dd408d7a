#pragma once

#include "sampler/LockedStream.h"
#include "sampler/QVSoundResource.h"

// The resource of a plain audio file: one stream shared by the file's four worker readers, one for
// its shared reader.
class FileSoundResource : public QVSoundResource
{
public:
    explicit FileSoundResource (const kiln::File& location);
    ~FileSoundResource() override;

    std::unique_ptr<StreamWrapper> createReaderStream (const kiln::File& location, int readerIndex) override;
    std::unique_ptr<StreamWrapper> createSharedStream (const kiln::File& location) override;
    const kiln::File& getLocation() const override { return location; }

private:
    kiln::File location;
    LockedStream readerStream;
    LockedStream sharedStream;

    JUCE_DECLARE_NON_COPYABLE (FileSoundResource)
};
