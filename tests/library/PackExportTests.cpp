#include "PackTestFixture.h"
#include "library/ExportPackJob.h"
#include "support/FileSizeLimit.h"

using namespace tessellon::test;

namespace
{
// The entries of an archive as `unzip -v` lists them: name and method, in archive order.
std::vector<std::pair<juce::String, juce::String>> listWithUnzip (const juce::File& archive)
{
    juce::ChildProcess unzip;
    juce::StringArray arguments{ "unzip", "-v" };
    arguments.add (archive.getFullPathName());
    EXPECT_TRUE (unzip.start (arguments));
    const auto output = unzip.readAllProcessOutput();
    std::vector<std::pair<juce::String, juce::String>> entries;

    // "  Length  Method    Size  Cmpr    Date    Time   CRC-32   Name", then a dashed line, the entries
    // and another dashed line.
    bool inList = false;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.trim().startsWith ("--------"))
        {
            if (inList)
                break;

            inList = true;
            continue;
        }

        if (!inList)
            continue;

        const auto columns = juce::StringArray::fromTokens (line, " ", {});
        juce::StringArray words;

        for (const auto& c : columns)
            if (c.isNotEmpty())
                words.add (c);

        if (words.size() >= 8)
            entries.emplace_back (line.fromFirstOccurrenceOf (words[6], false, false).trim(), words[1]);
    }

    return entries;
}

const juce::XmlElement* layerSound (const juce::XmlElement& preset, int layer, int sound)
{
    const auto* layers = preset.getChildByName ("Layers");
    const auto* element = layers != nullptr ? layers->getChildElement (layer) : nullptr;
    const auto* sounds = element != nullptr ? element->getChildByName ("Sounds") : nullptr;
    return sounds != nullptr ? sounds->getChildElement (sound) : nullptr;
}

juce::String references (const juce::XmlElement* sound)
{
    juce::StringArray pairs;

    if (sound != nullptr)
        for (int i = 0; i < sound->getNumAttributes(); ++i)
            if (sound->getAttributeName (i).startsWithChar ('f'))
                pairs.add (sound->getAttributeName (i) + "=" + sound->getAttributeValue (i));

    return pairs.joinIntoString (" ");
}
} // namespace

TEST_F (PackTest, AnExportStoresEveryEntryInOrderWithSamplesNumberedByFirstUse)
{
    makeNightKit();
    const auto archive = makeTempDir().getChildFile ("Night Kit.tlpack");

    ASSERT_TRUE (exportPack (archive, false));
    EXPECT_TRUE (popups().getPopups().empty()); // the export's progress message has gone too

    // What another tool sees: every entry stored, in the order of the format.
    const auto listed = listWithUnzip (archive);
    const std::vector<juce::String> order{ "img.png",           "img(2).png",  "_presets/p0.tlset",
                                           "_presets/p1.tlset", "_samples/s0", "_samples/s1",
                                           "_samples/s2",       "pack.qvx" };
    ASSERT_EQ (listed.size(), order.size());

    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ (listed[i].first, order[i]);
        EXPECT_EQ (listed[i].second, "Stored") << order[i];
    }

    kiln::ZipFile zip (archive);
    const auto index = readEntryXml (zip, "pack.qvx");
    ASSERT_NE (index, nullptr);
    EXPECT_TRUE (index->hasTagName ("Corvantis.Tessellon_Pack"));
    EXPECT_EQ (index->getAttributeName (0), "name");
    EXPECT_EQ (index->getStringAttribute ("name"), "Night Kit");
    EXPECT_EQ (index->getStringAttribute ("author"), "Someone");
    EXPECT_EQ (index->getStringAttribute ("icon"), "img.png");
    EXPECT_EQ (index->getStringAttribute ("cover"), "img(2).png");
    EXPECT_EQ (index->getStringAttribute ("c0"), "ff123456");

    juce::StringArray presetNames;
    for (const auto* p : index->getChildByName ("Presets")->getChildIterator())
        presetNames.add (p->getStringAttribute ("name"));
    EXPECT_EQ (presetNames, juce::StringArray ({ "Kick Bass", "Pad Keys" }));

    // kick.wav first (used first), the user's own snare.wav from outside the library, then the group's.
    EXPECT_EQ (childTexts (index->getChildByName ("Sounds")),
               juce::StringArray ({ "kick.wav", "snare.wav", "pad.wav" }));

    const auto* groups = index->getChildByName ("Groups");
    ASSERT_EQ (groups->getNumChildElements(), 1);
    EXPECT_TRUE (groups->getChildElement (0)->hasTagName (QVGroupManager::groupRootTag));
    EXPECT_EQ (groups->getChildElement (0)->getStringAttribute ("name"), "GPad");
    EXPECT_EQ (references (groups->getChildElement (0)->getChildElement (0)), "f0=2");

    // Own sounds carry numbers and drop their group; a layer playing a group keeps its name.
    const auto kickBass = readEntryXml (zip, "_presets/p0.tlset");
    const auto padKeys = readEntryXml (zip, "_presets/p1.tlset");
    ASSERT_NE (kickBass, nullptr);
    ASSERT_NE (padKeys, nullptr);
    EXPECT_EQ (references (layerSound (*kickBass, 0, 0)), "f0=0");
    EXPECT_EQ (references (layerSound (*kickBass, 0, 1)), "f0=1 f1=0");
    EXPECT_EQ (references (layerSound (*padKeys, 0, 0)), "f0=0");
    EXPECT_EQ (padKeys->getStringAttribute ("g0"), "");
    EXPECT_EQ (padKeys->getStringAttribute ("g1"), "GPad");
    EXPECT_EQ (padKeys->getChildByName ("Layers")->getChildElement (1)->getChildByName ("Sounds"), nullptr);

    juce::MemoryBlock original;
    snare.loadFileAsData (original);
    EXPECT_EQ (readEntry (zip, "_samples/s1"), original);
    EXPECT_EQ (zip.getEntryTime (zip.getIndexOfFileName ("_samples/s1", true)).toMilliseconds() / 2000,
               snare.getLastModificationTime().toMilliseconds() / 2000);
}

TEST_F (PackTest, AFlacExportKeepsEachSampleAtTheNearestDepthAndReplacesTheOldArchive)
{
    makeNightKit();
    const auto archive = makeTempDir().getChildFile ("Night Kit.tlpack");
    ASSERT_TRUE (exportPack (archive, false));
    ASSERT_TRUE (exportPack (archive, true));

    kiln::ZipFile zip (archive);
    const auto index = readEntryXml (zip, "pack.qvx");
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (childTexts (index->getChildByName ("Sounds")),
               juce::StringArray ({ "kick.flac", "snare.flac", "pad.flac" }));

    // Every entry still stored; the samples now FLAC that decodes to the original at its depth.
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    const std::vector<std::pair<juce::File, int>> samples{ { kick, 16 }, { snare, 24 }, { pad, 24 } };

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto& [file, bits] = samples[i];
        SCOPED_TRACE (file.getFileName());
        const auto entry = zip.getIndexOfFileName ("_samples/s" + juce::String ((int)i), true);
        ASSERT_GE (entry, 0);
        EXPECT_GT (zip.getStoredEntryData (entry).second, 0);

        std::unique_ptr<juce::AudioFormatReader> decoded (
            flac.createReaderFor (zip.createStreamForEntry (entry).release(), true));
        std::unique_ptr<juce::AudioFormatReader> source (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (decoded, nullptr);
        ASSERT_NE (source, nullptr);
        EXPECT_EQ ((int)decoded->bitsPerSample, bits);
        EXPECT_EQ (decoded->lengthInSamples, source->lengthInSamples);
        EXPECT_EQ (decoded->sampleRate, 48000.0);

        juce::AudioBuffer<float> a (1, (int)source->lengthInSamples), b (1, (int)source->lengthInSamples);
        decoded->read (&a, 0, a.getNumSamples(), 0, true, false);
        source->read (&b, 0, b.getNumSamples(), 0, true, false);
        b.applyGain (-1.0f);
        b.addFrom (0, 0, a, 0, 0, a.getNumSamples());
        EXPECT_LT (b.getMagnitude (0, b.getNumSamples()), 1.0e-6f);
    }

    // Nothing of the work is left beside the archive.
    EXPECT_EQ (archive.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (PackFlacDepth, TheNearestOfSixteenAndTwentyFourWithTiesToSixteen)
{
    const std::vector<std::pair<int, int>> cases{ { 8, 16 },  { 16, 16 }, { 20, 16 },
                                                  { 21, 24 }, { 24, 24 }, { 32, 24 } };

    for (const auto& [source, expected] : cases)
        EXPECT_EQ (QVLibraryManager::ExportPackJob::FLACConverterInputStream::chooseBitDepth (source),
                   expected)
            << source;
}

TEST_F (PackTest, OnlyExistingSoundsTravelAndAVanishedIconLeavesNoTrace)
{
    makeNightKit();

    // The first sound of Kick Bass also names a missing file, a text file of the user's and a path out of
    // the library; the icon file has gone from the image cache.
    const auto secret = home().getChildFile ("Own/secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("not a sound"));
    auto preset = juce::parseXML (userPreset ("Kick Bass"));
    ASSERT_NE (preset, nullptr);
    auto* sound = const_cast<juce::XmlElement*> (layerSound (*preset, 0, 0));
    sound->setAttribute ("f0", "Kit/missing.wav");
    sound->setAttribute ("f1", secret.getFullPathName());
    sound->setAttribute ("f2", "Kit/kick.wav");
    sound->setAttribute ("f3", "../../../../Own/snare.wav");
    ASSERT_TRUE (preset->writeTo (userPreset ("Kick Bass")));
    library().getIndex().getImageCacheFolder().getChildFile ("img.png").deleteFile();

    const auto archive = makeTempDir().getChildFile ("Night Kit.tlpack");
    ASSERT_TRUE (exportPack (archive, false));

    kiln::ZipFile zip (archive);
    const auto index = readEntryXml (zip, "pack.qvx");
    ASSERT_NE (index, nullptr);
    EXPECT_FALSE (index->hasAttribute ("icon"));
    EXPECT_EQ (index->getStringAttribute ("cover"), "img(2).png");
    EXPECT_EQ (zip.getEntryName (0), "img(2).png");
    EXPECT_EQ (childTexts (index->getChildByName ("Sounds")),
               juce::StringArray ({ "kick.wav", "snare.wav", "pad.wav" }));
    EXPECT_EQ (references (layerSound (*readEntryXml (zip, "_presets/p0.tlset"), 0, 0)), "f2=0");

    for (int i = 0; i < zip.getNumEntries(); ++i)
        EXPECT_FALSE (readEntry (zip, zip.getEntryName (i)).toString().contains ("not a sound"));
}

TEST_F (PackTest, AFailedExportKeepsTheOldArchiveAndSaysSo)
{
    makeNightKit();
    const auto archive = makeTempDir().getChildFile ("Night Kit.tlpack");
    ASSERT_TRUE (archive.getParentDirectory().createDirectory());
    ASSERT_TRUE (archive.replaceWithText ("the archive of last week"));

    {
        // The disk fills up while the archive is written.
        const FileSizeLimit limit (4096);
        EXPECT_FALSE (exportPack (archive, false));
    }

    EXPECT_EQ (archive.loadFileAsString(), "the archive of last week");
    EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::exportPackFailed }));
    EXPECT_EQ (archive.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    popups().pressEscape();

    // With the samples as FLAC, a sample that cannot be decoded would travel empty.
    ASSERT_TRUE (pad.replaceWithText ("RIFF but no sound"));
    EXPECT_FALSE (exportPack (archive, true));
    EXPECT_EQ (archive.loadFileAsString(), "the archive of last week");
    EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::exportPackFailed }));
    popups().pressEscape();

    // Targets that cannot be archives are refused at once; nothing is queued.
    for (const auto& target : { juce::File(), archive.getParentDirectory() })
    {
        library().exportPack (
            0, target, [] { FAIL(); }, false);
        EXPECT_EQ (kiln::ThreadPool::getShared()->getNumJobs(), 0);
        EXPECT_EQ (popupTypes(), std::vector<QVPopupType> ({ QVPopupType::exportPackFailed }));
        popups().pressEscape();
    }
}

// A FLAC export whose temporary folder filled up during the encoder's last write went on with a cut
// sample and reported success. The conversion now fails at every length the disk cuts it to, and the
// export with it.
TEST (PackFlacConversion, ASampleCutShortByAFullDiskIsNoSample)
{
    const auto wav = tessellon::test::makeTempDir().getChildFile ("noise.wav");
    {
        // Noise, which FLAC cannot shrink much: many blocks to write.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 24, {}, 0));
        juce::AudioBuffer<float> noise (2, 96000);
        juce::Random random (7);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()));
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    using Converter = QVLibraryManager::ExportPackJob::FLACConverterInputStream;

    juce::int64 whole = 0;
    {
        Converter converter (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (wav)));
        ASSERT_TRUE (converter.convert());
        whole = converter.getTotalLength();
    }

    // Cut at the very end (the last flush), and a little earlier.
    for (const auto cut : { whole - 1, whole - 100, whole - 20000 })
    {
        SCOPED_TRACE (cut);
        const auto temporaryBefore = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .findChildFiles (juce::File::findFiles, false, "*.flac")
                                         .size();

        {
            Converter converter (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (wav)));
            const FileSizeLimit limit ((rlim_t)cut);
            EXPECT_FALSE (converter.convert());
            EXPECT_EQ (converter.getTotalLength(), 0);
        }

        // Nothing of the try is left.
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .findChildFiles (juce::File::findFiles, false, "*.flac")
                       .size(),
                   temporaryBefore);
    }
}
