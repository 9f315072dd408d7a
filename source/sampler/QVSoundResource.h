#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "kiln/File.h"

class StreamWrapper;
class ReentrantReader;

// The source of the bytes of every sample in one container: a plain audio file, or a sample archive
// whose entries are stored without compression. It keeps a fixed set of streams open on the container
// and hands out views of one sample's bytes.
class QVSoundResource
{
public:
    virtual ~QVSoundResource() = default;

    // The view for reader i (0 to 3) of a sample of this container; null when the sample cannot be read.
    virtual std::unique_ptr<StreamWrapper> createReaderStream (const kiln::File& location,
                                                               int readerIndex) = 0;

    // The view for the sample's shared reader.
    virtual std::unique_ptr<StreamWrapper> createSharedStream (const kiln::File& location) = 0;

    // The container this resource was opened on.
    virtual const kiln::File& getLocation() const = 0;
};

// Whether the location names an entry of a sample archive: its path contains ".tlsample".
bool isSampleArchiveEntry (const kiln::File& location);

// An archive resource for archive entries, else a resource of the plain file itself.
std::shared_ptr<QVSoundResource> createSoundResource (const kiln::File& location);

// A reader whose reads may come from several threads; null when no registered format takes the stream.
std::unique_ptr<ReentrantReader> createSharedReader (juce::AudioFormatManager& formatManager,
                                                     std::unique_ptr<juce::InputStream> stream);

// A stream of its own over the sample's bytes: the file itself, or the stored range of an archive
// entry (matched ignoring case). Null for a missing file or entry, or a compressed or empty entry.
std::unique_ptr<juce::InputStream> createSampleInputStream (const kiln::File& location);

// The archive for an archive entry, else the location itself.
kiln::File getSampleContainerLocation (const kiln::File& location);

juce::int64 hashSampleLocation (const kiln::File& location);
juce::int64 hashSampleContainer (const kiln::File& location);
