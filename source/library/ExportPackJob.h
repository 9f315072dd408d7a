#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "kiln/File.h"
#include "library/QVLibraryManager.h"

class QVGroupManager;

namespace kiln
{
class ZipWriter;
}

// Writes one pack as an archive on the pool: its pictures, its presets and the groups they use, every
// sample those play (stored once however often it is used, as it is or as FLAC) and "pack.qvx". Sample
// references become sample numbers. The archive is written beside the target and replaces it only when
// it is complete; any failure leaves the target as it was and raises message 4.
class QVLibraryManager::ExportPackJob : public Job
{
public:
    class FLACConverterInputStream;

    // On the message thread: takes a copy of the pack and what the job needs of the library now.
    ExportPackJob (QVLibraryManager& manager, const Pack& pack, juce::File target,
                   std::function<void()> onFinished, bool asFlac);
    ~ExportPackJob() override;

    JobStatus runJob() override;

private:
    bool writeArchive();
    bool readsBackWhole (const juce::File& archive) const;
    void addPresets (kiln::ZipWriter& writer, juce::XmlElement& root, IdSet& groups);
    void addGroups (juce::XmlElement& root, const IdSet& groups);
    void addSamples (kiln::ZipWriter& writer, juce::XmlElement& root);
    void rewriteSampleReferences (juce::XmlElement& sound);

    // The sample number of a stored reference, appending the sample on its first use; none for a
    // reference to anything but an existing audio file or an entry of a sample archive.
    std::optional<int> getSampleNumber (const juce::String& reference);

    // Gives the entry opener the progress of the entry it opens, and nothing once the job is asked to stop.
    std::function<std::unique_ptr<juce::InputStream>()>
    counted (std::function<std::unique_ptr<juce::InputStream>()> opener);

    const Pack pack;
    const juce::File target;
    const std::function<void()> onFinished;
    std::atomic<double>& progress;
    const bool asFlac;

    const juce::File libraryRoot;
    const IdSet knownGroups;
    const QVGroupManager& groupManager;
    juce::AudioFormatManager& formatManager;
    juce::StringArray audioExtensions; // lower case, with the dot

    std::vector<kiln::File> samples; // in order of first use
    std::unordered_map<juce::String, int> sampleNumbers;
    int numEntries = 0;
    int entriesOpened = 0;
};

// One sample as FLAC for the archive writer: decoded and encoded into a temporary file the first time
// its data is asked for. When that fails the stream is empty.
class QVLibraryManager::ExportPackJob::FLACConverterInputStream : public juce::InputStream
{
public:
    explicit FLACConverterInputStream (std::unique_ptr<juce::AudioFormatReader> reader);
    ~FLACConverterInputStream() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    // 16 or 24, whichever is closer to the source's depth; 16 on a tie.
    static int chooseBitDepth (int sourceBitsPerSample);

    // Whether the conversion ran and succeeded (running it when it has not been tried).
    bool convert();

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::File tempFile;
    std::unique_ptr<juce::InputStream> converted;
    bool tried = false;

    JUCE_DECLARE_NON_COPYABLE (FLACConverterInputStream)
};
