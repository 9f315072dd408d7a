/*
 * Exports a pack as one archive of pictures, presets, samples and an index document. Presets and
 * groups are rewritten first: getSampleNumber gives each sample they name a number, and addSamples
 * then queues the collected samples under those numbers. Entries are queued as openers, so files
 * are read, and converted to FLAC if asked, only while the writer runs. The index goes in last,
 * when its lists are complete. The result is written to a temporary file, read back and then put
 * in place of the target.
 */
#include "library/ExportPackJob.h"

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "groups/QVGroupManager.h"
#include "kiln/CheckedFileOutput.h"
#include "kiln/XmlAppender.h"
#include "kiln/ZipFile.h"
#include "kiln/ZipWriter.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackArchive.h"
#include "sampler/QVSoundResource.h"

namespace
{
std::unique_ptr<juce::InputStream> openText (const juce::String& text)
{
    // The last argument makes the stream keep its own copy, so it does not depend on how long the
    // text lives. The size is in UTF-8 bytes, not characters.
    return std::make_unique<juce::MemoryInputStream> (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
}
} // namespace

//==============================================================================
QVLibraryManager::ExportPackJob::ExportPackJob (QVLibraryManager& manager, const Pack& packToExport,
                                                juce::File targetFile, std::function<void()> finished,
                                                bool flac)
    : Job (exportJobName, manager), pack (packToExport), target (std::move (targetFile)),
      onFinished (std::move (finished)), progress (manager.exportProgress), asFlac (flac),
      libraryRoot (manager.getIndex().getLibraryPath().getLocalFile()),
      knownGroups (manager.manager.getGroupManager().getGroupNameSet()),
      groupManager (manager.manager.getGroupManager()), formatManager (manager.manager.getFormatManager())
{
    // A wildcard such as "*.wav" is cut to ".wav", dot included, which is the form
    // getFileExtension gives in getSampleNumber.
    for (const auto& pattern :
         juce::StringArray::fromTokens (formatManager.getWildcardForAllFormats(), ";", {}))
        if (pattern.startsWith ("*."))
            audioExtensions.addIfNotAlreadyThere (pattern.substring (1).toLowerCase());
}

QVLibraryManager::ExportPackJob::~ExportPackJob() = default;

juce::ThreadPoolJob::JobStatus QVLibraryManager::ExportPackJob::runJob()
{
    owner.showExportProgress();

    // Hides the progress from its destructor, so each return below does so.
    const struct HideProgress
    {
        QVLibraryManager& library;
        ~HideProgress() { library.hideExportProgress(); }
    } hideProgress{ owner };

    // A stop also makes this false, which is why shouldExit is asked before the failure is shown.
    const auto written = writeArchive();

    // Stopped by the instrument going away: nobody is waiting for the archive.
    if (shouldExit())
        return jobHasFinished;

    if (!written)
    {
        owner.manager.getPopupController().addPopupMessage (QVPopupType::exportPackFailed, {}, {}, nullptr);
        return jobHasFinished;
    }

    // Runs on this job's thread, and only after the archive is in place.
    if (onFinished)
        onFinished();

    return jobHasFinished;
}

// Wraps an opener so that it stops with the job and reports progress. Each entry must pass through
// here once, because readsBackWhole compares the archive with numEntries.
std::function<std::unique_ptr<juce::InputStream>()>
QVLibraryManager::ExportPackJob::counted (std::function<std::unique_ptr<juce::InputStream>()> opener)
{
    ++numEntries;

    return [this, opener = std::move (opener)]() -> std::unique_ptr<juce::InputStream>
    {
        if (shouldExit())
            return nullptr;

        // Openers run after the queue is complete, so the total is final: with two of 8 entries
        // opened before, this shows 2 / 8 = 0.25.
        progress = (double)entriesOpened++ / (double)numEntries;
        return opener();
    };
}

bool QVLibraryManager::ExportPackJob::writeArchive()
{
    kiln::ZipWriter writer;
    juce::XmlElement root (QVPackArchive::rootTag);
    pack.saveToXml (&root);

    // The pictures travel under their own names; a missing one leaves its attribute out.
    juce::StringArray pictures;

    for (const auto* attribute : { "icon", "cover" })
    {
        const auto fileName = root.getStringAttribute (attribute);
        const auto file = owner.getImageCacheFile (fileName);

        // A picture named like the index would clash with the index entry, so it is left out like
        // a missing one.
        if (!file.has_value() || !file->existsAsFile() || fileName == QVPackArchive::indexName)
        {
            root.removeAttribute (attribute);
            continue;
        }

        // A cover that is also the icon is stored once.
        if (pictures.contains (fileName))
            continue;

        pictures.add (fileName);
        writer.addEntry (counted (
                             [file = *file]() -> std::unique_ptr<juce::InputStream>
                             {
                                 auto stream = std::make_unique<juce::FileInputStream> (file);
                                 // Null makes the writer fail, so a picture that vanished after
                                 // the check above ends the export.
                                 return stream->openedOk() ? std::move (stream) : nullptr;
                             }),
                         0, fileName, file->getLastModificationTime());
    }

    IdSet groups;
    // The order matters: addPresets fills groups for addGroups, and both number the samples that
    // addSamples queues.
    addPresets (writer, root, groups);
    addGroups (root, groups);
    addSamples (writer, root);

    // The three calls above return early on a stop and leave their lists short, so no index is
    // made from them.
    if (shouldExit())
        return false;

    // The text is taken here, when the lists under root are complete; later changes to root would
    // not reach the archive.
    writer.addEntry (counted ([text = root.toString()] { return openText (text); }), 0,
                     QVPackArchive::indexName, juce::Time::getCurrentTime());

    // Written beside the target, which is replaced only by a complete archive.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 end = 0;

    {
        // The block closes the file before its size is read and before it is moved.
        juce::FileOutputStream out (temporary.getFile(), 32768);

        if (!out.openedOk() || !writer.writeToStream (out, nullptr, { 0.0, 1.0 }))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;

        // Taken after the flush, as the number of bytes the file must have once it is closed.
        end = out.getPosition();
    }

    // A write cut short (a full disk) is not always reported by the stream; the size tells. And the archive
    // is handed on only when it reads back whole: every entry, each matching its checksum.
    if (temporary.getFile().getSize() != end || shouldExit() || !readsBackWhole (temporary.getFile()) ||
        !temporary.overwriteTargetFileWithTemporary())
        return false;

    // The openers stop short of this, at 7 / 8 for the last of 8 entries.
    progress = 1.0;
    return true;
}

bool QVLibraryManager::ExportPackJob::readsBackWhole (const juce::File& archive) const
{
    kiln::ZipFile zip (archive);

    if (zip.getNumEntries() != numEntries)
        return false;

    // Checking an entry means reading it in full, so a stop is looked for before each one.
    for (int i = 0; i < numEntries; ++i)
        if (shouldExit() || !zip.isEntryIntact (i))
            return false;

    return true;
}

// Queues each readable preset with its sample references turned into numbers, and collects the
// groups the presets play.
void QVLibraryManager::ExportPackJob::addPresets (kiln::ZipWriter& writer, juce::XmlElement& root,
                                                  IdSet& groups)
{
    kiln::XmlAppender list (*root.createNewChildElement ("Presets"));
    // Counts the presets actually written, not those of the pack, so list and entry names stay in
    // step: if the second of three cannot be read, the third gets number 1.
    int number = 0;

    for (const auto& id : pack.presets)
    {
        if (shouldExit())
            return;

        const auto file = owner.getIndex().getPresetFile (id);
        const auto preset = file.has_value() ? QVPackArchive::parseDocument (*file) : nullptr;

        if (preset == nullptr || !preset->hasTagName (presetRootTag))
            continue;

        list.add ("P")->setAttribute ("name", file->getFileNameWithoutExtension());

        const auto* layers = preset->getChildByName ("Layers");

        for (int i = 0; i < QVGroupManager::numLayers; ++i)
        {
            const auto attribute = "g" + juce::String (i);
            const auto groupName = preset->getStringAttribute (attribute);
            auto* layer = layers != nullptr ? layers->getChildElement (i) : nullptr;

            // A layer with sounds of its own carries them; one that plays a group takes the group along.
            if (auto* sounds = layer != nullptr ? layer->getChildByName ("Sounds") : nullptr)
            {
                for (auto* sound : sounds->getChildWithTagNameIterator ("S"))
                    rewriteSampleReferences (*sound);

                // The layer's own sounds win over a group, so a leftover group name is cleared.
                preset->setAttribute (attribute, juce::String());
            }
            else if (groupName.isNotEmpty() && knownGroups.count (groupName) > 0)
            {
                // A group is noted only if it has a file to take along. The set holds it once,
                // however many layers play it.
                if (const auto groupFile = groupManager.getFileOfName (groupName);
                    groupFile.has_value() && groupFile->existsAsFile())
                    groups.insert (groupName);
            }
        }

        writer.addEntry (counted ([text = preset->toString()] { return openText (text); }), 0,
                         QVPackArchive::getPresetEntryName (number++), file->getLastModificationTime());
    }
}

// Groups get no entries of their own: they become elements of the index, with their sample
// references numbered on from those of the presets.
void QVLibraryManager::ExportPackJob::addGroups (juce::XmlElement& root, const IdSet& groups)
{
    kiln::XmlAppender list (*root.createNewChildElement ("Groups"));

    for (const auto& groupName : groups)
    {
        if (shouldExit())
            return;

        const auto file = groupManager.getFileOfName (groupName);
        auto group = file.has_value() ? QVPackArchive::parseDocument (*file) : nullptr;

        if (group == nullptr || !group->hasTagName (QVGroupManager::groupRootTag))
            continue;

        group->setAttribute ("name", groupName);

        for (auto* sound : group->getChildIterator())
            rewriteSampleReferences (*sound);

        // release gives up the ownership here, since the element becomes part of the list.
        list.add (group.release());
    }
}

// Keeps three things aligned by number: a reference "3" means the fourth "S" element and the entry
// that getSampleEntryName gives for 3.
void QVLibraryManager::ExportPackJob::addSamples (kiln::ZipWriter& writer, juce::XmlElement& root)
{
    kiln::XmlAppender list (*root.createNewChildElement ("Sounds"));

    for (size_t number = 0; number < samples.size(); ++number)
    {
        const auto& location = samples[number];
        const auto file = location.getLocalFile();
        // The listed name follows the format that travels, so "kick.wav" is listed as "kick.flac"
        // in a FLAC export.
        list.add ("S")->addTextElement ((asFlac ? file.withFileExtension (".flac") : file).getFileName());

        // A sample inside a sample archive has no time of its own.
        const auto time = isSampleArchiveEntry (location) ? juce::Time() : file.getLastModificationTime();

        std::function<std::unique_ptr<juce::InputStream>()> opener;

        if (asFlac)
        {
            // Converted when the writer reaches the entry, so the temporary files do not all exist
            // at once.
            opener = [this, location]() -> std::unique_ptr<juce::InputStream>
            {
                auto source = createSampleInputStream (location);
                std::unique_ptr<juce::AudioFormatReader> reader (
                    source != nullptr ? formatManager.createReaderFor (std::move (source)) : nullptr);
                // A missing source or an unknown format gives a null reader, which convert answers
                // with false.
                auto flac = std::make_unique<FLACConverterInputStream> (std::move (reader));

                // A sample that cannot be encoded fails the export rather than travel empty.
                return flac->convert() ? std::move (flac) : nullptr;
            };
        }
        else
        {
            opener = [location] { return createSampleInputStream (location); };
        }

        writer.addEntry (counted (std::move (opener)), 0, QVPackArchive::getSampleEntryName ((int)number),
                         time);
    }
}

void QVLibraryManager::ExportPackJob::rewriteSampleReferences (juce::XmlElement& sound)
{
    QVPackArchive::rewriteSampleReferences (
        sound,
        [this] (const juce::String& reference) -> std::optional<juce::String>
        {
            // Tests whether there is a number, not its value: the first sample is number 0.
            if (const auto number = getSampleNumber (reference))
                return juce::String (*number);

            return std::nullopt;
        });
}

// Gives a sample its index in samples, adding it at first sight, or nothing if it cannot travel.
std::optional<int> QVLibraryManager::ExportPackJob::getSampleNumber (const juce::String& reference)
{
    const auto location = QVGroupManager::resolveSamplePath (reference, libraryRoot);

    // For a sample inside an archive it is the archive that must exist on disk, as the entry is no
    // file itself.
    if (location.getFullPathName().isEmpty() ||
        !getSampleContainerLocation (location).getLocalFile().existsAsFile())
        return std::nullopt;

    // Only sounds travel: a reference naming any other file of the disk never brings it into an archive
    // that is handed on.
    if (!isSampleArchiveEntry (location) &&
        !audioExtensions.contains (location.getLocalFile().getFileExtension().toLowerCase()))
        return std::nullopt;

    // The key is the resolved path, so different spellings that resolve to one file share a number
    // and one entry.
    const auto key = location.getFullPathName();

    if (const auto found = sampleNumbers.find (key); found != sampleNumbers.end())
        return found->second;

    // Asked after the lookup, so at the limit a sample already listed still gets its number.
    if ((int)samples.size() >= QVPackArchive::maxSamples)
        return std::nullopt;

    samples.push_back (location);
    return sampleNumbers[key] = (int)samples.size() - 1;
}

//==============================================================================
QVLibraryManager::ExportPackJob::FLACConverterInputStream::FLACConverterInputStream (
    std::unique_ptr<juce::AudioFormatReader> source)
    : reader (std::move (source))
{
}

QVLibraryManager::ExportPackJob::FLACConverterInputStream::~FLACConverterInputStream()
{
    // The stream is closed first, because some systems refuse to delete an open file.
    converted.reset();

    if (tempFile != juce::File())
        tempFile.deleteFile();
}

// Picks the nearer of the two depths, and 16 on a tie: 8 and 20 give 16, while 24 and 32 give 24.
int QVLibraryManager::ExportPackJob::FLACConverterInputStream::chooseBitDepth (int sourceBitsPerSample)
{
    return std::abs (sourceBitsPerSample - 16) <= std::abs (sourceBitsPerSample - 24) ? 16 : 24;
}

bool QVLibraryManager::ExportPackJob::FLACConverterInputStream::convert()
{
    // Set as the last step, so a stream here means the conversion succeeded and was checked.
    if (converted != nullptr)
        return true;

    // One try: every stream call would otherwise decode the whole sample again.
    if (tried || reader == nullptr)
        return false;

    // Set before the work starts, so any failure below counts as the one try.
    tried = true;

    // A name of our own in the shared temporary folder, made before it is written.
    tempFile = juce::File::createTempFile (".flac");

    if (QVPackArchive::createNewFile (tempFile) != QVPackArchive::Creation::made)
    {
        // The name is forgotten because the file is not ours; otherwise the destructor would
        // delete it.
        tempFile = juce::File();
        return false;
    }

    // The writer owns the stream and deletes it; what the stream saw outlives it here. Unbuffered, so that
    // every write, the encoder's last ones included, is checked as it is made.
    kiln::CheckedFileOutput::Outcome written;
    auto out = std::make_unique<kiln::CheckedFileOutput> (tempFile, 0, written);

    if (!out->openedOk())
        return false;

    juce::FlacAudioFormat flac;
    // Given the bare pointer, because without a writer the stream stays ours and must still be
    // freed here.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (out.get(), reader->sampleRate, reader->numChannels,
                              chooseBitDepth ((int)reader->bitsPerSample), {}, 5));

    if (writer == nullptr)
        return false;

    out.release(); // the writer owns it now

    if (!writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples))
        return false;

    writer.reset(); // finishes the encoder, which writes the last frames and the header

    // A full disk can cut the last writes short without the encoder hearing of it: the file must have
    // received every byte, and read back as the whole sample.
    if (!written.wroteWhole (tempFile))
        return false;

    // The reader lives only for this test, so the file is closed before it is opened again below.
    if (std::unique_ptr<juce::AudioFormatReader> check (
            flac.createReaderFor (new juce::FileInputStream (tempFile), true));
        check == nullptr || check->lengthInSamples != reader->lengthInSamples ||
        check->numChannels != reader->numChannels)
        return false;

    auto in = std::make_unique<juce::FileInputStream> (tempFile);

    if (!in->openedOk() || in->getTotalLength() <= 0)
        return false;

    converted = std::move (in);
    return true;
}

// Like the other stream calls it converts on first use. After a failure they act as an empty
// stream: length 0, exhausted, nothing to read.
juce::int64 QVLibraryManager::ExportPackJob::FLACConverterInputStream::getTotalLength()
{
    return convert() ? converted->getTotalLength() : 0;
}

bool QVLibraryManager::ExportPackJob::FLACConverterInputStream::isExhausted()
{
    return convert() ? converted->isExhausted() : true;
}

int QVLibraryManager::ExportPackJob::FLACConverterInputStream::read (void* destBuffer, int maxBytesToRead)
{
    return convert() ? converted->read (destBuffer, maxBytesToRead) : 0;
}

juce::int64 QVLibraryManager::ExportPackJob::FLACConverterInputStream::getPosition()
{
    return convert() ? converted->getPosition() : 0;
}

bool QVLibraryManager::ExportPackJob::FLACConverterInputStream::setPosition (juce::int64 newPosition)
{
    return convert() && converted->setPosition (newPosition);
}
