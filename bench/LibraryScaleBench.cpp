// How the library's loads and imports grow with what a document or an archive holds: each is timed at
// several sizes, and the time per item and the ratio to the size before show whether the work is linear
// (the ratio stays near 2 as the size doubles) or grows with the square (near 4). Goal: 20,000 sounds,
// presets or sample names each load or import in under 2 s.
//
//   pack import:      sounds of distinct names, sounds of one name, presets, sample references of one sound
//   preset load:      one layer of sounds, one sound of many sample references
//   group load:       a group file of sounds
//   group import:     an archive of sample names
//   index read, write: "library.qvx" naming presets of one pack and the samples its import installed
//   sound removal:    every other sound of a layer whose sounds play one sample
//
// After the doubling sizes, the sizes at which these once took minutes are timed once each: 65,536
// sound names in a pack, a preset of 300,000 sample references, a group of 70,000 samples and a pack
// of 200,000 presets; their time per 1,000 is to be read against the rows above.
//
// Usage: LibraryScaleBench [largest doubling size = 20000, 0 for none] [only the series whose name
// contains this text]

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "BenchSupport.h"

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVModel.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "kiln/ThreadPool.h"
#include "kiln/XmlAppender.h"
#include "kiln/ZipWriter.h"
#include "library/ImportPackJob.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "library/QVPackArchive.h"

namespace juce
{
// The framework's step of the message loop; runDispatchLoopUntil needs modal loops, which stay off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using bench::Clock;
using bench::millisecondsSince;

constexpr double goalMs = 2000.0;

void pump (double milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void waitForJobs (QVManager& manager)
{
    do
        pump (5);
    while (kiln::ThreadPool::getShared()->getNumJobs() > 0 || manager.getThreadPool().getNumJobs() > 0);

    pump (20);
}

juce::MemoryBlock textBytes (const juce::String& s)
{
    return { s.toRawUTF8(), s.getNumBytesAsUTF8() };
}

void writeArchive (const juce::File& file,
                   const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    kiln::ZipWriter writer;

    for (const auto& [name, content] : entries)
        writer.addEntry ([&content] { return std::make_unique<juce::MemoryInputStream> (content, false); }, 0,
                         name, juce::Time (2024, 2, 3, 4, 5));

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    writer.writeToStream (out, nullptr, { 0.0, 1.0 });
}

juce::MemoryBlock wavBytes (const juce::File& folder)
{
    const auto file = folder.getChildFile ("tone.wav");
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> data (1, 480);

    for (int i = 0; i < 480; ++i)
        data.setSample (0, i, 0.5f * (float)std::sin (i * 0.05));

    writer->writeFromAudioSampleBuffer (data, 0, 480);
    writer.reset();

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// One row per size: the time, the time per 1,000 items and the ratio to the size before.
struct Series
{
    const char* what;
    std::function<double (int)> run; // ms for n items
    int reportedSize = 0;            // the size once reported as taking minutes; 0 for none
};

juce::String onlySeries;

void printRow (int n, double ms, double previous)
{
    std::printf ("  %7d items  %9.1f ms  %7.2f ms per 1,000", n, ms, ms * 1000.0 / n);

    if (previous > 0.0)
        std::printf ("  x%.2f", ms / previous);

    std::printf ("\n");
    std::fflush (stdout);
}

int runSeries (const Series& series, const std::vector<int>& sizes)
{
    if (!juce::String (series.what).contains (onlySeries) || sizes.empty())
        return 0;

    std::printf ("%s\n", series.what);
    double previous = 0.0;
    int status = 0;

    for (const auto n : sizes)
    {
        const auto ms = series.run (n);
        printRow (n, ms, previous);
        previous = ms;

        if (n == 20000 && ms > goalMs)
            status = 2;
    }

    return status;
}

void runReportedSize (const Series& series)
{
    if (series.reportedSize == 0 || !juce::String (series.what).contains (onlySeries))
        return;

    std::printf ("%s\n", series.what);
    printRow (series.reportedSize, series.run (series.reportedSize), 0.0);
}
} // namespace

int main (int argc, char** argv)
{
    const auto largest = argc > 1 ? std::atoi (argv[1]) : 20000;
    onlySeries = argc > 2 ? juce::String (argv[2]) : juce::String();
    std::vector<int> sizes;

    for (int n = 2500; n <= largest; n *= 2)
        sizes.push_back (n);

    const auto root = bench::useHomeOfItsOwn ("tessellon-library-scale-bench");
    int status = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        QVProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        auto& manager = processor.getManager();
        auto& library = manager.getLibraryManager();
        auto& groups = manager.getGroupManager();
        const auto work = root.getChildFile ("work");
        work.createDirectory();
        const auto wav = wavBytes (work);
        const auto sampleFile = library.getLibraryPath().getLocalFile().getChildFile ("Bench/tone.wav");
        sampleFile.getParentDirectory().createDirectory();
        sampleFile.replaceWithData (wav.getData(), wav.getSize());

        // A sound as a layer saves it, to be repeated.
        juce::XmlElement soundTemplate ("S");
        {
            auto& layer = manager.getCurrentState().getLayer (0);
            QVSamplerSound::soundDescription d;
            d.samples.push_back ({ kiln::File (sampleFile), sampleFile, 120 });
            d.keyRange = { 0, 127 };
            layer.addSound (d, 0, 0, false);
            juce::XmlElement saved ("Sounds");
            layer.saveSounds (saved);
            soundTemplate = *saved.getFirstChildElement();
            layer.loadSounds (juce::XmlElement ("Sounds"));
        }

        const auto clearPopups = [&]
        {
            while (manager.getPopupController().pressEscape())
                ;
        };

        // Imports one archive the way the library's job does, on this thread. Packs stay installed until
        // the end: files deleted just before would make the file system slow to create new ones.
        const auto importPack = [&] (const juce::File& archive)
        {
            const auto numPacks = library.getNumPacks();
            const auto start = Clock::now();
            {
                QVLibraryManager::ImportPackJob job (library, juce::URL (archive), {}, {});
                job.runJob();
            }
            const auto ms = millisecondsSince (start);
            waitForJobs (manager);

            if (library.getNumPacks() != numPacks + 1)
                std::printf ("  (the pack was not installed)\n");

            clearPopups();
            return ms;
        };

        const auto packIndex = [] (const juce::String& name)
        {
            auto index = std::make_unique<juce::XmlElement> (QVPackArchive::rootTag);
            index->setAttribute ("name", name);
            index->createNewChildElement ("Presets");
            index->createNewChildElement ("Groups");
            index->createNewChildElement ("Sounds");
            return index;
        };

        const auto packOfSounds = [&] (bool oneName)
        {
            return [&, oneName] (int n)
            {
                auto index = packIndex ((oneName ? "One name " : "Sounds ") + juce::String (n));
                std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;

                {
                    kiln::XmlAppender sounds (*index->getChildByName ("Sounds"));

                    for (int i = 0; i < n; ++i)
                    {
                        sounds.add ("S")->addTextElement (oneName ? juce::String ("kick.wav")
                                                                  : "s" + juce::String (i) + ".wav");
                        entries.emplace_back (QVPackArchive::getSampleEntryName (i), wav);
                    }
                }

                entries.emplace_back (QVPackArchive::indexName, textBytes (index->toString()));
                const auto archive = work.getChildFile ("sounds.tlpack");
                writeArchive (archive, entries);
                return importPack (archive);
            };
        };

        const auto presetWithSound = [&] (const juce::XmlElement& sound)
        {
            juce::XmlElement preset (QVLibraryManager::presetRootTag);
            auto* layers = preset.createNewChildElement ("Layers");

            for (int l = 0; l < 4; ++l)
                layers->createNewChildElement ("L");

            layers->getFirstChildElement()->createNewChildElement ("Sounds")->addChildElement (
                new juce::XmlElement (sound));
            return preset.toString();
        };

        const auto soundList = [&] (juce::XmlElement& parent, int n)
        {
            kiln::XmlAppender sounds (parent);

            for (int i = 0; i < n; ++i)
                sounds.add (new juce::XmlElement (soundTemplate));
        };

        // The states that loads replace fade out over a few blocks, and only then let their sounds go.
        const auto settle = [&]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
            juce::MidiBuffer midi;

            for (int i = 0; i < 20; ++i)
                processor.processBlock (buffer, midi);

            manager.getModel().deleteRetired();
            waitForJobs (manager);
        };

        // A user preset whose first layer holds the sounds the function adds, loaded as the browser does.
        const auto loadPresetOf = [&] (const std::function<void (juce::XmlElement & sounds)>& addSounds)
        {
            juce::XmlElement preset (QVLibraryManager::presetRootTag);
            manager.saveState (&preset, QVManager::presetMode);
            addSounds (*preset.getChildByName ("Layers")->getFirstChildElement()->getChildByName ("Sounds"));
            QVGroupManager::writeXmlFile (
                library.getIndex().getUserPresetsFolder().getChildFile ("Many.tlset"), preset);
            library.loadContent();

            const auto start = Clock::now();
            library.loadPreset ("UMany");
            const auto ms = millisecondsSince (start);
            manager.initState();
            settle();
            return ms;
        };

        // "library.qvx" naming n presets of one pack, whose files exist, and n samples its import installed.
        const auto writeIndexOfPresets = [&] (int n)
        {
            const auto packName = "Big " + juce::String (n);
            const auto folder = library.getIndex().getImportedPresetsFolder().getChildFile (packName);
            juce::XmlElement index (QVLibraryManager::libraryRootTag);
            index.setAttribute ("v", 1);
            index.createNewChildElement ("Favorite");
            auto* pack = index.createNewChildElement ("Packs")->createNewChildElement ("Pack");
            pack->setAttribute ("name", packName);

            if (!folder.isDirectory())
            {
                folder.createDirectory();

                for (int i = 0; i < n; ++i)
                    folder.getChildFile ("Preset " + juce::String (i) + ".tlset").replaceWithText ("<x/>");
            }

            // The presets, then the record of what its import installed: as many samples.
            {
                kiln::XmlAppender presets (*pack);

                for (int i = 0; i < n; ++i)
                    presets.add ("P")->addTextElement ("I" + packName + "/Preset " + juce::String (i));

                kiln::XmlAppender record (*presets.add (QVLibraryManager::Installed::tag));

                for (int i = 0; i < n; ++i)
                    record.add ("Sample")->setAttribute ("name", "s" + juce::String (i) + ".wav");
            }

            index.writeTo (library.getIndex().getLibraryFile());
        };

        const Series series[] = {
            { "pack import: sounds of distinct names", packOfSounds (false), QVPackArchive::maxSamples },
            { "pack import: sounds of one name", packOfSounds (true) },
            { "pack import: presets",
              [&] (int n)
              {
                  auto index = packIndex ("Presets " + juce::String (n));
                  index->getChildByName ("Sounds")->createNewChildElement ("S")->addTextElement ("tone.wav");
                  juce::XmlElement sound ("S");
                  sound.setAttribute ("f0", "0");
                  const auto preset = textBytes (presetWithSound (sound));
                  std::vector<std::pair<juce::String, juce::MemoryBlock>> entries{
                      { QVPackArchive::getSampleEntryName (0), wav }
                  };

                  {
                      kiln::XmlAppender presets (*index->getChildByName ("Presets"));

                      for (int i = 0; i < n; ++i)
                      {
                          presets.add ("P")->setAttribute ("name", "Preset " + juce::String (i));
                          entries.emplace_back (QVPackArchive::getPresetEntryName (i), preset);
                      }
                  }

                  entries.emplace_back (QVPackArchive::indexName, textBytes (index->toString()));
                  const auto archive = work.getChildFile ("presets.tlpack");
                  writeArchive (archive, entries);
                  return importPack (archive);
              },
              200000 },
            { "pack import: sample references of one sound",
              [&] (int n)
              {
                  // All of one name: a document of as many different names is refused unread.
                  auto index = packIndex ("References " + juce::String (n));
                  index->getChildByName ("Presets")->createNewChildElement ("P")->setAttribute ("name",
                                                                                                "Many");
                  index->getChildByName ("Sounds")->createNewChildElement ("S")->addTextElement ("tone.wav");
                  juce::XmlElement sound ("S");
                  sound.setAttribute ("f0", "0");
                  const auto one = juce::String (" f0=\"0\"");
                  const auto preset =
                      presetWithSound (sound).replace (one, juce::String::repeatedString (one, n));

                  const auto archive = work.getChildFile ("references.tlpack");
                  writeArchive (archive, { { QVPackArchive::getSampleEntryName (0), wav },
                                           { QVPackArchive::getPresetEntryName (0), textBytes (preset) },
                                           { QVPackArchive::indexName, textBytes (index->toString()) } });
                  return importPack (archive);
              },
              300000 },
            { "preset load: sounds of one layer", [&] (int n)
              { return loadPresetOf ([&] (juce::XmlElement& sounds) { soundList (sounds, n); }); } },
            { "preset load: sample references of one sound",
              [&] (int n)
              {
                  // Of one name, as above; every reference is a sample of the sound.
                  return loadPresetOf (
                      [&] (juce::XmlElement& sounds)
                      {
                          const auto path = soundTemplate.getStringAttribute ("f0");
                          const auto one = " f0=\"" + path + "\"";
                          auto text = soundTemplate.toString (
                              juce::XmlElement::TextFormat().singleLine().withoutHeader());
                          text = text.replace (one, juce::String::repeatedString (one, n));
                          sounds.addChildElement (juce::parseXML (text).release());
                      });
              },
              300000 },
            { "group load: sounds of a group file",
              [&] (int n)
              {
                  juce::XmlElement group (QVGroupManager::groupRootTag);
                  soundList (group, n);
                  QVGroupManager::writeXmlFile (groups.getGroupsFolder().getChildFile ("Many.tlgrp"), group);
                  groups.refreshGroupNames();

                  const auto start = Clock::now();
                  groups.loadGroupWithName ("GMany", (std::uint8_t)0, false);
                  const auto ms = millisecondsSince (start);
                  manager.initState();
                  settle();
                  return ms;
              },
              70000 },
            { "index read: presets of one pack",
              [&] (int n)
              {
                  writeIndexOfPresets (n);

                  const auto start = Clock::now();
                  library.loadContent();
                  const auto ms = millisecondsSince (start);

                  if (library.getNumPacks() != 1 || (int)library.getPack (0)->presets.size() != n)
                      std::printf ("  (the index was not read whole)\n");

                  return ms;
              },
              200000 },
            // The index as a change writes it again: the snapshot on this thread, the file on the pool.
            { "index write: presets of one pack",
              [&] (int n)
              {
                  writeIndexOfPresets (n);
                  library.loadContent();

                  const auto start = Clock::now();
                  library.setFavorite ("UBench " + juce::String (n), true);
                  waitForJobs (manager);
                  return millisecondsSince (start);
              },
              200000 },
            { "group import: sample names of an archive",
              [&] (int n)
              {
                  // The sounds play 64 of the samples: the layer keeps every sample file it plays open, and
                  // the process may open only so many.
                  juce::XmlElement description (QVGroupManager::groupRootTag);
                  std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;

                  {
                      auto* samplesElement = new juce::XmlElement ("Samples");
                      kiln::XmlAppender samples (*samplesElement);
                      kiln::XmlAppender sounds (description);

                      for (int i = 0; i < n; ++i)
                      {
                          sounds.add (new juce::XmlElement (soundTemplate))->setAttribute ("f0", i % 64);
                          samples.add ("S")->addTextElement ("s" + juce::String (i) + ".wav");
                          entries.emplace_back ("_samples/s" + juce::String (i), wav);
                      }

                      sounds.add (samplesElement);
                  }

                  entries.emplace_back ("group.qvx", textBytes (description.toString()));
                  const auto archive = work.getChildFile ("Many " + juce::String (n) + ".tlgroup");
                  writeArchive (archive, entries);

                  const auto start = Clock::now();
                  groups.importGroup (juce::URL (archive), 0);
                  waitForJobs (manager);
                  const auto ms = millisecondsSince (start);

                  if (groups.getGroupNameSet().count ("GMany " + juce::String (n)) == 0)
                      std::printf ("  (the group was not installed)\n");

                  groups.removeGroup ("GMany " + juce::String (n));
                  manager.initState();
                  clearPopups();
                  settle();
                  archive.deleteFile();
                  return ms;
              },
              70000 },
            { "sound removal: every other sound of a layer",
              [&] (int n)
              {
                  auto& layer = manager.getCurrentState().getLayer (0);
                  juce::XmlElement sounds ("Sounds");
                  soundList (sounds, n);
                  layer.loadSounds (sounds);

                  // Taken out and freed, as deleting a selection does.
                  int i = 0;
                  const auto start = Clock::now();
                  layer.removeSounds ([&i] (const QVSamplerSound&) { return i++ % 2 == 0; });
                  const auto ms = millisecondsSince (start);

                  if (layer.getNumSounds() != n - (n + 1) / 2)
                      std::printf ("  (the sounds were not removed)\n");

                  manager.initState();
                  settle();
                  return ms;
              } },
        };

        for (const auto& each : series)
            status = std::max (status, runSeries (each, sizes));

        for (const auto& each : series)
            runReportedSize (each);

        waitForJobs (manager);
    }

    root.deleteRecursively();
    return status;
}
