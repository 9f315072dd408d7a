#pragma once

#include <map>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "LibraryTestFixture.h"
#include "core/QVLayer.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "kiln/ZipFile.h"
#include "kiln/ZipWriter.h"
#include "library/QVPackArchive.h"
#include "support/RawZip.h"

// Packs made the way a user makes them: sounds of generated sines in the layers, saved as presets and
// groups, gathered in a pack with an icon and a cover. Also archives written by hand and snapshots of
// the file tree under the test's HOME.
namespace tessellon::test
{
// Every file and folder under the root, with what would show a change: size and modification time.
using Snapshot = std::map<juce::String, juce::String>;

inline Snapshot takeSnapshot (const juce::File& root)
{
    Snapshot snapshot;

    for (const auto& entry :
         juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        snapshot[file.getRelativePathFrom (root)] =
            file.isDirectory() ? juce::String ("folder")
                               : juce::String (file.getSize()) + " " +
                                     juce::String (file.getLastModificationTime().toMilliseconds());
    }

    return snapshot;
}

// The paths added, removed or changed between two snapshots, each marked +, - or *.
inline juce::StringArray compareSnapshots (const Snapshot& before, const Snapshot& after)
{
    juce::StringArray changes;

    for (const auto& [path, state] : before)
    {
        const auto found = after.find (path);

        if (found == after.end())
            changes.add ("-" + path);
        else if (found->second != state)
            changes.add ("*" + path);
    }

    for (const auto& [path, state] : after)
        if (before.count (path) == 0)
            changes.add ("+" + path);

    return changes;
}

inline juce::MemoryBlock textBytes (const juce::String& s)
{
    return { s.toRawUTF8(), s.getNumBytesAsUTF8() };
}

// Entries in order, each stored, with the time given.
inline juce::File writeArchive (const juce::File& file,
                                const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    kiln::ZipWriter writer;

    for (const auto& [name, content] : entries)
        writer.addEntry ([content] { return std::make_unique<juce::MemoryInputStream> (content, true); }, 0,
                         name, juce::Time (2024, 2, 3, 4, 5));

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
    return file;
}

inline juce::MemoryBlock readEntry (kiln::ZipFile& zip, const juce::String& name)
{
    juce::MemoryBlock bytes;

    if (auto stream = zip.createStreamForEntry (zip.getIndexOfFileName (name, true)))
        stream->readIntoMemoryBlock (bytes);

    return bytes;
}

inline std::unique_ptr<juce::XmlElement> readEntryXml (kiln::ZipFile& zip, const juce::String& name)
{
    return juce::parseXML (readEntry (zip, name).toString());
}

// A mono sine at half scale.
inline juce::File writeWav (const juce::File& file, double frequency, int bits, int frames = 9600)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, bits, {}, 0));
    juce::AudioBuffer<float> data (1, frames);

    for (int i = 0; i < frames; ++i)
        data.setSample (
            0, i, 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0));

    writer->writeFromAudioSampleBuffer (data, 0, frames);
    return file;
}

inline juce::Image makePicture (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

// A web server on the loopback interface, started by the test itself: every request gets the same
// answer, with the length it announces (a longer one than it sends makes a connection that ends early).
class LoopbackServer : private juce::Thread
{
public:
    explicit LoopbackServer (juce::MemoryBlock body, int status = 200, juce::int64 announcedLength = -1)
        : juce::Thread ("loopback server"), content (std::move (body)), statusCode (status),
          announced (announcedLength < 0 ? (juce::int64)content.getSize() : announcedLength)
    {
        EXPECT_TRUE (socket.createListener (0, "127.0.0.1"));
        startThread();
    }

    ~LoopbackServer() override
    {
        stopThread (5000);
        socket.close();
    }

    juce::URL getURL (const juce::String& path) const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (socket.getBoundPort()) + path);
    }

    int getNumRequests() const { return requests.load(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (socket.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());

            if (client == nullptr)
                continue;

            // The request's head, up to its blank line; no request of ours has a body.
            juce::String head;
            char c = 0;

            while (!head.endsWith ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1 &&
                   client->read (&c, 1, false) == 1)
                head += c;

            ++requests;
            const auto response =
                "HTTP/1.1 " + juce::String (statusCode) + (statusCode == 200 ? " OK" : " Not Found") +
                "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + juce::String (announced) +
                "\r\nConnection: close\r\n\r\n";
            client->write (response.toRawUTF8(), (int)response.getNumBytesAsUTF8());

            if (statusCode == 200)
                client->write (content.getData(), (int)content.getSize());

            client->close();
        }
    }

    juce::StreamingSocket socket;
    const juce::MemoryBlock content;
    const int statusCode;
    const juce::int64 announced;
    std::atomic<int> requests{ 0 };
};

inline juce::MemoryBlock pngBytes (juce::Colour colour)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (makePicture (8, 8, colour), out);
    return out.getMemoryBlock();
}

// A small archive as an export makes it: the pack "Hostile" with an icon, a cover, the sample tone.wav,
// the group "GTone" playing it and the preset "Lead" whose layer 0 plays it and whose layer 1 plays the
// group. Tests damage it before writing it.
struct ArchiveBuilder
{
    explicit ArchiveBuilder (const juce::File& wav)
        : index (QVPackArchive::rootTag), preset (QVLibraryManager::presetRootTag)
    {
        wav.loadFileAsData (sample);

        index.setAttribute ("name", "Hostile");
        index.setAttribute ("icon", "icon.png");
        index.setAttribute ("cover", "cover.png");
        index.createNewChildElement ("Presets")->createNewChildElement ("P")->setAttribute ("name", "Lead");
        auto* group =
            index.createNewChildElement ("Groups")->createNewChildElement (QVGroupManager::groupRootTag);
        group->setAttribute ("name", "GTone");
        group->createNewChildElement ("S")->setAttribute ("f0", "0");
        index.createNewChildElement ("Sounds")->createNewChildElement ("S")->addTextElement ("tone.wav");

        preset.setAttribute ("g0", "");
        preset.setAttribute ("g1", "GTone");
        auto* layers = preset.createNewChildElement ("Layers");

        for (int i = 0; i < 4; ++i)
            layers->createNewChildElement ("L");

        layers->getChildElement (0)
            ->createNewChildElement ("Sounds")
            ->createNewChildElement ("S")
            ->setAttribute ("f0", "0");

        pictures = { { "icon.png", pngBytes (juce::Colours::red) },
                     { "cover.png", pngBytes (juce::Colours::blue) } };
    }

    juce::XmlElement& sounds() { return *index.getChildByName ("Sounds"); }
    juce::XmlElement& group() { return *index.getChildByName ("Groups")->getChildElement (0); }
    juce::XmlElement& presetEntry() { return *index.getChildByName ("Presets")->getChildElement (0); }
    juce::XmlElement& presetSound()
    {
        return *preset.getChildByName ("Layers")
                    ->getChildElement (0)
                    ->getChildByName ("Sounds")
                    ->getChildElement (0);
    }

    // Every sound of "Sounds" gets the sample as its entry.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries() const
    {
        auto list = pictures;
        list.emplace_back (QVPackArchive::getPresetEntryName (0),
                           textBytes (presetText.isNotEmpty() ? presetText : preset.toString()));

        const auto* soundList = index.getChildByName ("Sounds");

        for (int i = 0; i < (soundList != nullptr ? soundList->getNumChildElements() : 1); ++i)
            list.emplace_back (QVPackArchive::getSampleEntryName (i), sample);

        list.emplace_back ("pack.qvx", textBytes (indexText.isNotEmpty() ? indexText : index.toString()));
        return list;
    }

    juce::File write (const juce::File& file) const { return writeArchive (file, entries()); }

    // The same archive written byte by byte, each entry as the function makes it (stored, by default), so
    // that any of them can say what no writer of ours would.
    juce::File
    writeRaw (const juce::File& file,
              const std::function<rawzip::Entry (const juce::String&, const juce::MemoryBlock&)>& make) const
    {
        std::vector<rawzip::Entry> raw;

        for (const auto& [name, bytes] : entries())
            raw.push_back (make (name, bytes));

        EXPECT_TRUE (rawzip::write (file, raw));
        return file;
    }

    juce::XmlElement index;
    juce::XmlElement preset;
    juce::String indexText, presetText; // when set, written instead of the documents
    std::vector<std::pair<juce::String, juce::MemoryBlock>> pictures;
    juce::MemoryBlock sample;
};

struct PackTest : LibraryTest
{
    QVLayer& layer (int index) { return manager().getCurrentState().getLayer (index); }
    QVGroupManager& groups() { return manager().getGroupManager(); }
    juce::File libraryRoot() { return library().getLibraryPath().getLocalFile(); }
    juce::File home() { return getTestHome(); }

    // A resampled sound over every key, playing the files as its round-robin samples.
    void addSound (int layerIndex, const std::vector<juce::File>& files)
    {
        QVSamplerSound::soundDescription d;

        for (const auto& file : files)
            d.samples.push_back ({ kiln::File (file), file, 120 });

        d.rootNote = 60;
        d.keyRange = { 0, 127 };
        d.repitchMode = QVRepitchMode::resampling;
        ASSERT_NE (layer (layerIndex).addSound (d, 0, 0, false), nullptr);
    }

    void clearLayers()
    {
        for (std::uint8_t i = 0; i < 4; ++i)
        {
            layer (i).loadSounds (juce::XmlElement ("Sounds"));
            groups().setGroupName ({}, i);
        }
    }

    juce::File userPreset (const juce::String& name)
    {
        return library().getIndex().getUserPresetsFolder().getChildFile (name +
                                                                         QVLibraryManager::presetExtension);
    }

    void saveUserPreset (const juce::String& name) { writePreset (userPreset (name)); }

    // Kick Bass: layer 0 plays kick.wav (16-bit, in the library) and a sound of snare.wav (24-bit, the
    // user's own file outside the library) with kick.wav again. Pad Keys: layer 0 plays kick.wav, layer 1
    // the group "GPad" of pad.wav (24-bit). The pack "Night Kit" holds both, with an icon and a cover.
    void makeNightKit()
    {
        kick = writeWav (libraryRoot().getChildFile ("Kit/kick.wav"), 220.0, 16);
        pad = writeWav (libraryRoot().getChildFile ("Kit/pad.wav"), 330.0, 24);
        snare = writeWav (home().getChildFile ("Own/snare.wav"), 440.0, 24);

        clearLayers();
        addSound (0, { kick });
        addSound (0, { snare, kick });
        saveUserPreset ("Kick Bass");

        clearLayers();
        addSound (1, { pad });
        ASSERT_TRUE (groups().saveGroupWithName ("GPad", 1));
        addSound (0, { kick });
        saveUserPreset ("Pad Keys");
        clearLayers();

        writeIndex ({ { "Night Kit", { "UKick Bass", "UPad Keys" } } });
        library().loadContent();
        ASSERT_EQ (library().getNumPacks(), 1);

        library().setPackIconImage (0, {}, makePicture (400, 100, juce::Colours::red));
        finishJobs();
        auto* edited = library().createCachedPack (0);
        edited->author = "Someone";
        edited->colours[0] = juce::Colour (0xff123456);
        library().setCachedPackCoverImage ({}, makePicture (64, 48, juce::Colours::blue));
        finishJobs();
        library().releaseCachedPack (false, 0);
        ASSERT_EQ (library().getPack (0)->icon.file, "img.png");
        ASSERT_EQ (library().getPack (0)->cover.file, "img(2).png");
    }

    // Exports pack 0 and waits for the job; true when onFinished ran.
    bool exportPack (const juce::File& target, bool asFlac)
    {
        std::atomic<bool> finished{ false };
        library().exportPack (
            0, target, [&finished] { finished = true; }, asFlac);
        finishJobs();
        return finished;
    }

    // Imports and waits until the job's result has reached the library.
    void importPack (const juce::URL& source)
    {
        library().importPack (source, {}, {});
        finishJobs();
        EXPECT_TRUE (runMessageLoopUntil ([this] { return !hasPopup (QVPopupType::loading); }));

        // The index the import saved is written by a job of its own.
        finishJobs();
    }

    bool hasPopup (QVPopupType type)
    {
        for (const auto& popup : popups().getPopups())
            if (popup->type == type)
                return true;

        return false;
    }

    std::vector<QVPopupType> popupTypes()
    {
        std::vector<QVPopupType> types;

        for (const auto& popup : popups().getPopups())
            types.push_back (popup->type);

        return types;
    }

    // A note of the preset on a fresh instrument, so no tail of an earlier one is heard: both channels
    // of 24 blocks, the note released after 12.
    std::vector<float> render (const juce::String& presetId)
    {
        return renderFresh (
            [&]
            {
                library().loadPreset (presetId);
                EXPECT_EQ (library().getBrowsing().getLoadedPreset(), presetId);
            });
    }

    // A note of the state a host would save from the instrument now, reloaded by a fresh instrument.
    std::vector<float> renderSavedState()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return renderFresh ([&] { processor->setStateInformation (state.getData(), (int)state.getSize()); });
    }

    // A note of a fresh instrument after the load.
    std::vector<float> renderFresh (const std::function<void()>& load)
    {
        restart();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        load();
        pumpMessages (50);

        std::vector<float> output;

        for (int block = 0; block < 24; ++block)
        {
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
            else if (block == 12)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
            buffer.clear();
            processor->processBlock (buffer, midi);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                output.insert (output.end(), buffer.getReadPointer (channel),
                               buffer.getReadPointer (channel) + 512);
        }

        return output;
    }

    // The sample locations the loaded instrument plays, layer by layer.
    juce::StringArray playedLocations()
    {
        juce::StringArray locations;

        for (int i = 0; i < 4; ++i)
            layer (i).forEachSound (
                [&] (QVSamplerSound* sound)
                {
                    for (int s = 0; s < sound->getNumSamples(); ++s)
                        locations.add (sound->getSample (s).location.getFullPathName());
                });

        return locations;
    }

    // The group archive "<name>.tlgroup" of a group playing the sample, exported and then removed again,
    // so that it can be imported.
    juce::File makeGroupArchive (const juce::String& name, const juce::File& sample)
    {
        const auto file = home().getChildFile ("archives/" + name + QVGroupManager::archiveExtension);
        clearLayers();
        addSound (0, { sample });
        EXPECT_TRUE (groups().saveGroupWithName ("G" + name, 0));
        groups().exportGroup (file, 0);
        finishJobs();
        groups().removeGroup ("G" + name);
        clearLayers();
        return file;
    }

    void importGroupArchive (const juce::File& file, std::uint8_t layerIndex)
    {
        groups().importGroup (juce::URL (file), layerIndex);
        finishJobs();
        EXPECT_TRUE (runMessageLoopUntil ([this] { return !hasPopup (QVPopupType::loading); }));
    }

    // Whether every sample the group file names is there.
    bool groupFindsItsSamples (const juce::String& groupName)
    {
        const auto root = juce::parseXML (*groups().getFileOfName (groupName));
        int found = 0;

        if (root == nullptr)
            return false;

        for (const auto* sound : root->getChildIterator())
            for (int a = 0; a < sound->getNumAttributes(); ++a)
                if (sound->getAttributeName (a).startsWithChar ('f'))
                {
                    // A sample inside a sample archive: the archive is there.
                    const auto file =
                        groups().resolveSamplePath (sound->getAttributeValue (a)).getLocalFile();
                    const auto inArchive =
                        file.getFullPathName().contains (QVLibraryManager::sampleArchiveName);

                    if (!(inArchive ? file.getParentDirectory() : file).existsAsFile())
                        return false;

                    ++found;
                }

        return found > 0;
    }

    static float peak (const std::vector<float>& samples)
    {
        float largest = 0.0f;

        for (const auto s : samples)
            largest = std::max (largest, std::abs (s));

        return largest;
    }

    juce::File kick, pad, snare;
};
} // namespace tessellon::test
