/*
 * Checks that a group exported to an archive and imported again plays the same, and that an
 * archive refused as a whole leaves nothing behind. An archive holds the samples as numbered
 * entries and a description whose f0, f1 and so on are numbers into its list of sample names.
 * Export and import run as jobs, and an import finishes through the message loop, so the tests
 * wait before they look at files, layers and popups. A group file "Kit" goes by the name "GKit" in
 * the manager. Popups stay until closed, so tests that import repeatedly close them between
 * attempts.
 */
#include "GroupTestFixture.h"
#include "kiln/ZipFile.h"
#include "kiln/ZipWriter.h"
#include "support/RawZip.h"

using tessellon::test::FileSizeLimit;
using tessellon::test::GroupTest;
using tessellon::test::writeGroup;

namespace
{
namespace rawzip = tessellon::test::rawzip;

// Adds archive building and waiting to the group fixture. own is a temporary directory for
// archives and for files kept apart from the library.
struct ArchiveTest : GroupTest
{
    ArchiveTest() : own (tessellon::test::makeTempDir()) {}

    // Entries in order, each stored.
    static juce::File writeArchive (const juce::File& file,
                                    const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        kiln::ZipWriter writer;

        for (const auto& [name, content] : entries)
            writer.addEntry ([content] { return std::make_unique<juce::MemoryInputStream> (content, true); },
                             0, name, juce::Time::getCurrentTime());

        // FileOutputStream writes on from the end of an existing file, so an old archive is
        // removed first or its bytes would stay in front.
        file.deleteFile();
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a File.
        EXPECT_TRUE (writer.writeToStream (out, nullptr, { 0.0, 1.0 }));
        return file;
    }

    static juce::MemoryBlock text (const juce::String& s) { return { s.toRawUTF8(), s.getNumBytesAsUTF8() }; }

    juce::MemoryBlock wavBytes()
    {
        juce::MemoryBlock bytes;
        sample ("source/kick.wav", 200.0).loadFileAsData (bytes);
        return bytes;
    }

    // The description of one sound playing one sample named kick.wav.
    static juce::String validDescription()
    {
        // The sound's f0 of 0 points at the first name below Samples, and that sample's data is
        // the entry _samples/s0. The number is the link; the name serves for the file that gets
        // written.
        juce::XmlElement root (QVGroupManager::groupRootTag);
        root.setAttribute ("gv", 1);
        root.setAttribute ("pv", "1.3.6");
        root.createNewChildElement ("S")->setAttribute ("f0", 0);
        root.createNewChildElement ("Samples")->createNewChildElement ("S")->addTextElement ("kick.wav");
        return root.toString();
    }

    // A small archive of that sound and its sample.
    juce::File writeValidArchive (const juce::File& file, const juce::String& descriptionName = "group.qvx")
    {
        return writeArchive (
            file, { { "_samples/s0", wavBytes() }, { descriptionName, text (validDescription()) } });
    }

    // The job posts its result before it ends; only that result is waited for.
    void waitForImport()
    {
        EXPECT_TRUE (
            tessellon::test::waitUntil ([this] { return manager().getThreadPool().getNumJobs() == 0; }));
        // An empty job queue is not enough: the result still has to be handled by the message
        // loop, and the loading popup goes when that is done.
        EXPECT_TRUE (tessellon::test::runMessageLoopUntil (
            [this]
            {
                for (const auto& popup : popups().getPopups())
                    if (popup->type == QVPopupType::loading)
                        return false;
                return true;
            }));
    }

    // Joined as text, because getChildFile takes a name that starts with "~" for an absolute path
    // and would leave the library.
    juce::File importFolder (const juce::String& displayName)
    {
        return juce::File (library().getChildFile ("Imported Samples").getFullPathName() + "/" + displayName);
    }

    void closePopups()
    {
        // The loop ends when pressEscape returns false, with no popup left to confuse the next
        // check.
        while (popups().pressEscape())
            ;
    }

    juce::File own;
};
} // namespace

TEST_F (ArchiveTest, ExportWipeImportAndReloadPlaysTheSame)
{
    const auto kick = sample ("Kit/kick.wav", 200.0);
    const auto snare = tessellon::test::writeSine (own.getChildFile ("snare.wav"), 300.0, 2400);
    // The second sound goes into round robin layer 1, so that layer is added first.
    layer (0).addRoundRobinLayer();
    addSound (0, { kick }, { 36, 48 });
    addSound (0, { snare, kick }, { 48, 60 }, 1);
    addSound (0, { kick }, { 60, 72 })->setVolume (70);
    ASSERT_TRUE (groups().saveGroupWithName ("GKit", 0));
    const auto before = describeSounds (0);

    const auto archive = own.getChildFile ("out/Kit.tlgroup");
    // kick is used first and becomes 0, snare becomes 1, and the later uses of kick refer to 0
    // again, so four references need two entries.
    groups().exportGroup (archive, 0);
    waitForJobs();
    ASSERT_TRUE (popups().getPopups().empty());

    // The samples as numbered entries in order of first use, each once, then the description.
    {
        kiln::ZipFile zip (archive);
        ASSERT_EQ (zip.getNumEntries(), 3);
        EXPECT_EQ (zip.getEntryName (0), "_samples/s0");
        EXPECT_EQ (zip.getEntryName (1), "_samples/s1");
        EXPECT_EQ (zip.getEntryName (2), "group.qvx");

        const auto description =
            juce::XmlDocument::parse (zip.createStreamForEntry (2)->readEntireStreamAsString());
        ASSERT_NE (description, nullptr);
        EXPECT_FALSE (description->hasAttribute ("name"));
        const auto* samples = description->getChildElement (description->getNumChildElements() - 1);
        ASSERT_TRUE (samples->hasTagName ("Samples"));
        EXPECT_EQ (samples->getChildElement (0)->getAllSubText(), "kick.wav");
        EXPECT_EQ (samples->getChildElement (1)->getAllSubText(), "snare.wav");

        // f0 and f1 are joined per sound, and an absent f1 adds nothing: the second sound's 1 and
        // 0 give "10", the others "0".
        juce::StringArray references;
        for (const auto* s : description->getChildWithTagNameIterator ("S"))
            references.add (s->getStringAttribute ("f0") + s->getStringAttribute ("f1"));
        EXPECT_EQ (references, juce::StringArray ({ "0", "10", "0" }));

        juce::MemoryBlock entry, original;
        zip.createStreamForEntry (1)->readIntoMemoryBlock (entry);
        snare.loadFileAsData (original);
        EXPECT_EQ (entry, original);
    }

    // Wiped: the group, its samples and the layer's sounds.
    groups().removeGroup ("GKit");
    library().getChildFile ("Kit").deleteRecursively();
    snare.deleteFile();
    layer (0).loadSounds (juce::XmlElement ("Sounds"));
    listener.events.clear();

    // Imported into layer 2, not layer 0, so nothing still loaded from the export can pass for the
    // result.
    groups().importGroup (juce::URL (archive), 2);
    waitForImport();

    ASSERT_TRUE (popups().getPopups().empty());
    EXPECT_EQ (groups().getGroupName (2), "GKit");
    EXPECT_EQ (describeSounds (2), before);
    EXPECT_EQ (layer (2).getRoundRobinLayers(), 2);
    EXPECT_FALSE (layer (2).isTouched());
    EXPECT_EQ (groups().getImportProgress(), 1.0);
    EXPECT_TRUE (listener.events.contains ("name:GKit"));

    // The stored group refers to the copies below the library, without the archive's extras.
    const auto stored = juce::XmlDocument::parse (groupFile ("Kit"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getChildByName ("Samples"), nullptr);
    EXPECT_FALSE (stored->hasAttribute ("name"));
    // snare lay in the test's own directory and kick in the library; both are now copies in the
    // group's import folder.
    EXPECT_EQ (stored->getChildElement (1)->getStringAttribute ("f0"), "Imported Samples/Kit/snare.wav");
    EXPECT_EQ (stored->getChildElement (1)->getStringAttribute ("f1"), "Imported Samples/Kit/kick.wav");

    // Loading by name into another layer shows that the file on disk is enough by itself.
    ASSERT_TRUE (groups().loadGroupWithName ("GKit", 3, false));
    EXPECT_EQ (describeSounds (3), before);
}

TEST_F (ArchiveTest, ExportLeavesOutWhatItCannotPack)
{
    sample ("Kit/kick.wav");
    // A sound can name a file by its full path; packing this one would send a private text along
    // with the group.
    const auto notes = own.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("private"));

    // Neighbouring references to missing samples, a file that is no sample, and one real sample.
    juce::XmlElement group (QVGroupManager::groupRootTag);
    // Two missing references stand next to each other, so code that removes f0 and steps on past
    // the attribute that moved into its place would leave f1 behind.
    auto* first = group.createNewChildElement ("S");
    first->setAttribute ("f0", "gone.wav");
    first->setAttribute ("f1", "Kit/gone.wav");
    first->setAttribute ("rrLayer", 0);
    group.createNewChildElement ("S")->setAttribute ("f0", notes.getFullPathName());
    group.createNewChildElement ("S")->setAttribute ("f0", "Kit/kick.wav");
    ASSERT_TRUE (QVGroupManager::writeXmlFile (groupFile ("Odd"), group));
    groups().refreshGroupNames();
    // The layer gets the group's name but no sounds are added to it here, so what is exported
    // comes from the group file.
    groups().setGroupName ("GOdd", 1);

    const auto archive = own.getChildFile ("Odd.tlgroup");
    groups().exportGroup (archive, 1);
    waitForJobs();

    kiln::ZipFile zip (archive);
    ASSERT_EQ (zip.getNumEntries(), 2);
    const auto description =
        juce::XmlDocument::parse (zip.createStreamForEntry (1)->readEntireStreamAsString());
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->getChildElement (0)->getNumAttributes(), 1); // rrLayer alone
    EXPECT_FALSE (description->getChildElement (1)->hasAttribute ("f0"));
    // kick is the third sound's sample but the first one packed, so it gets number 0; what was
    // left out takes no number.
    EXPECT_EQ (description->getChildElement (2)->getStringAttribute ("f0"), "0");
    EXPECT_EQ (description->getChildByName ("Samples")->getNumChildElements(), 1);

    // Nothing to export: no group, or a group file that is not one. Message 12, and no file.
    ASSERT_TRUE (groupFile ("Bad").replaceWithText ("not xml"));
    groups().refreshGroupNames();
    groups().setGroupName ("GBad", 3);

    for (const auto layerIndex : { 2, 3 })
    {
        const auto target = own.getChildFile ("none" + juce::String (layerIndex) + ".tlgroup");
        groups().exportGroup (target, (std::uint8_t)layerIndex);
        waitForJobs();
        EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::exportGroupFailed }) << layerIndex;
        EXPECT_FALSE (target.exists());
        closePopups();
    }
}

TEST_F (ArchiveTest, SamplesInsideSampleArchivesTravelAsPlainFiles)
{
    const auto bytes = wavBytes();
    writeArchive (library().getChildFile ("Pack/samples.tlsample"), { { "s1.wav", bytes } });
    // The path runs on through the .tlsample file as if it were a folder.
    addSound (0, { library().getChildFile ("Pack/samples.tlsample/s1.wav") }, { 36, 48 });
    ASSERT_EQ (layer (0).getNumSounds(), 1);
    ASSERT_TRUE (groups().saveGroupWithName ("GPacked", 0));
    const auto before = describeSounds (0);

    const auto archive = own.getChildFile ("Packed.tlgroup");
    groups().exportGroup (archive, 0);
    waitForJobs();

    {
        kiln::ZipFile zip (archive);
        ASSERT_EQ (zip.getNumEntries(), 2);
        juce::MemoryBlock entry;
        zip.createStreamForEntry (0)->readIntoMemoryBlock (entry);
        EXPECT_EQ (entry, bytes);
        const auto description =
            juce::XmlDocument::parse (zip.createStreamForEntry (1)->readEntireStreamAsString());
        EXPECT_EQ (description->getChildByName ("Samples")->getChildElement (0)->getAllSubText(), "s1.wav");
    }

    // An import is refused when a group of its name exists, so the saved one has to go first.
    groups().removeGroup ("GPacked");
    groups().importGroup (juce::URL (archive), 1);
    waitForImport();

    EXPECT_TRUE (importFolder ("Packed").getChildFile ("s1.wav").existsAsFile());
    // The descriptions agree although the sample now comes from a plain file in the import folder.
    EXPECT_EQ (describeSounds (1), before);
}

TEST_F (ArchiveTest, AFailedExportKeepsTheOldArchive)
{
    addSound (0, { sample ("kick.wav") }, { 36, 48 });
    ASSERT_TRUE (groups().saveGroupWithName ("GKit", 0));
    const auto target = own.getChildFile ("out/Kit.tlgroup");
    ASSERT_TRUE (target.getParentDirectory().createDirectory() && target.replaceWithText ("the old archive"));

    {
        // The disk fills up part way through the new archive.
        const FileSizeLimit limit (2000);
        groups().exportGroup (target, 0);
        // The job writes the file, so the limit must hold until the job is done; waiting after the
        // block would lift it too early.
        waitForJobs();
    }

    EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::exportGroupFailed });
    // The old text survives, so the new archive cannot have been written over the target directly.
    EXPECT_EQ (target.loadFileAsString(), "the old archive");
    // One child, the target: no half-written file is left next to it.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (ArchiveTest, ImportFailuresLeaveNothingBehind)
{
    addSound (0, { sample ("pad.wav") }, { 36, 48 });
    ASSERT_TRUE (groups().saveGroupWithName ("GPad", 0));
    // Counted after Pad is saved, so a group file added by a failed import shows as a difference.
    const auto groupFiles = groups().getGroupsFolder().getNumberOfChildFiles (juce::File::findFiles);

    juce::XmlElement foreign ("Corvantis.Tessellon_Preset");
    const juce::String noZip = "not a zip archive";

    struct Case
    {
        juce::String fileName;
        // Run before the import. The archive's file name is part of the case, because it supplies
        // the group's name.
        std::function<void (const juce::File&)> write;
        QVPopupType expected;
    };

    // pad differs from the saved Pad in letter case alone and still counts as taken. The last
    // three cases hold a valid archive and fail through the file name: a wrong extension, no name
    // before it, and a lone dot.
    const Case cases[] = {
        { "Broken.tlgroup", [&] (const juce::File& f) { f.replaceWithText (noZip); },
          QVPopupType::importGroupFailed },
        { "Empty.tlgroup",
          [&] (const juce::File& f) {
              writeArchive (f, { { "readme.txt", text ("hi") } });
          },
          QVPopupType::importGroupFailed },
        { "Foreign.tlgroup",
          [&] (const juce::File& f) {
              writeArchive (f, { { "group.qvx", text (foreign.toString()) } });
          },
          QVPopupType::importGroupFailed },
        { "NotXml.tlgroup",
          [&] (const juce::File& f) {
              writeArchive (f, { { "group.qvx", text ("<<<") } });
          },
          QVPopupType::importGroupFailed },
        { "Damaged.tlgroup",
          [&] (const juce::File& f)
          {
              // The description fails its checksum.
              auto description = rawzip::stored ("group.qvx", validDescription());
              description.crc ^= 1;
              rawzip::write (f, { rawzip::stored ("_samples/s0", wavBytes()), description });
          },
          QVPopupType::importGroupFailed },
        { "Hidden.tlgroup",
          [&] (const juce::File& f)
          {
              // The name read as far as its zero byte is the description's.
              rawzip::write (f, { rawzip::stored ("_samples/s0", wavBytes()),
                                  rawzip::stored (std::string ("group.qvx\0.txt", 13), validDescription()) });
          },
          QVPopupType::importGroupFailed },
        { "Huge.tlgroup",
          [&] (const juce::File& f)
          {
              // Its one sample states more than the disk holds; a hole in a sparse file stands for the data.
              rawzip::Entry huge;
              huge.name = "_samples/s0";
              huge.method = 8;
              // One gibibyte more than is free, so the claim exceeds the disk wherever the test
              // runs.
              huge.declaredSize = own.getBytesFreeOnVolume() + ((juce::int64)1 << 30);
              // A ratio of 500 to 1 is within what deflate can reach, so the two sizes do not
              // contradict each other.
              huge.holeBytes = huge.declaredSize / 500;
              rawzip::write (f, { huge, rawzip::stored ("group.qvx", validDescription()) });
          },
          QVPopupType::importGroupFailed },
        { "pad.tlgroup", [&] (const juce::File& f) { writeValidArchive (f); }, QVPopupType::groupNameExists },
        { "Kit.zip", [&] (const juce::File& f) { writeValidArchive (f); }, QVPopupType::importGroupFailed },
        { ".tlgroup", [&] (const juce::File& f) { writeValidArchive (f); }, QVPopupType::importGroupFailed },
        { "..tlgroup", [&] (const juce::File& f) { writeValidArchive (f); }, QVPopupType::importGroupFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto file = own.getChildFile (c.fileName);
        c.write (file);

        groups().importGroup (juce::URL (file), 1);
        waitForImport();

        // Compared as a whole list, so a second popup beside the expected one would fail too.
        EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ c.expected });
        // The library makes "Imported Samples" at start-up; a failed import leaves nothing inside it.
        const auto imported = library().getChildFile ("Imported Samples");
        EXPECT_TRUE (!imported.exists() ||
                     imported.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0);
        EXPECT_EQ (groups().getGroupsFolder().getNumberOfChildFiles (juce::File::findFiles), groupFiles);
        EXPECT_TRUE (groups().getGroupName (1).isEmpty());
        closePopups();
    }

    // Archives are read from this machine only.
    groups().importGroup (juce::URL ("http://127.0.0.1:9/Remote.tlgroup"), 1);
    // Checked without waiting: the refusal comes before a job or the message loop is needed.
    EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::importGroupFailed });
    closePopups();

    // The description's name is found whatever its letter case.
    groups().importGroup (juce::URL (writeValidArchive (own.getChildFile ("Case.tlgroup"), "GROUP.QVX")), 1);
    waitForImport();
    EXPECT_TRUE (popups().getPopups().empty());
    EXPECT_EQ (groups().getGroupName (1), "GCase");
    EXPECT_EQ (layer (1).getNumSounds(), 1);
}

TEST_F (ArchiveTest, ImportedSamplesLandInTheImportFolderUnderUniqueNames)
{
    // A previous import of the same name left a sample there.
    ASSERT_TRUE (importFolder ("Names").createDirectory());
    ASSERT_TRUE (importFolder ("Names").getChildFile ("kick(2).wav").replaceWithText ("kept"));

    // Names are cut down to their last part for both kinds of slash, so numbers 0 and 1 become
    // escape.wav and escape2.wav. Number 5 becomes kick.wav, number 6 finds that and kick(2).wav
    // taken and becomes kick(3).wav, and number 7 becomes kick(4).wav.
    const juce::String names[] = {
        "../../escape.wav", "..\\..\\escape2.wav", "~",         ".", "", "C:\\Users\\me\\kick.wav",
        "kick.wav",         "/abs/kick(2).wav",    "snare.wav",
    };

    juce::XmlElement root (QVGroupManager::groupRootTag);
    auto* first = root.createNewChildElement ("S");
    // 6 is a valid number; -1 and 99 are outside the list and end up empty. "x" has no digits and
    // reads as 0, so f3 gets the first sample.
    first->setAttribute ("f0", 6);
    first->setAttribute ("f1", -1);
    first->setAttribute ("f2", 99);
    first->setAttribute ("f3", "x");
    auto* second = root.createNewChildElement ("S");
    // Number 3 is ".", which names no file, and number 8 has no entry, so both references end up
    // empty.
    second->setAttribute ("f0", 3);
    second->setAttribute ("f1", 8);
    auto* samples = root.createNewChildElement ("Samples");
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;

    for (int i = 0; i < (int)std::size (names); ++i)
    {
        samples->createNewChildElement ("S")->addTextElement (names[i]);
        if (i < 8) // the last sample has no entry
            entries.emplace_back ("_samples/s" + juce::String (i), wavBytes());
    }

    entries.emplace_back ("group.qvx", text (root.toString()));
    groups().importGroup (juce::URL (writeArchive (own.getChildFile ("Names.tlgroup"), entries)), 0);
    waitForImport();

    // What could not be installed is said: a name that is none, and a sample without its entry.
    ASSERT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::missingSamples });
    // A sample without a name is listed by its entry, _samples/s4.
    EXPECT_EQ (popups().getNewestPopup()->details, ".\r\n_samples/s4\r\nsnare.wav");

    juce::StringArray extracted;
    // Recursive and including folders, so a subfolder made from a path in a name would show up.
    for (const auto& file : importFolder ("Names").findChildFiles (juce::File::findFilesAndDirectories, true))
        extracted.add (file.getRelativePathFrom (importFolder ("Names")));
    juce::StringArray expected (
        { "~", "escape.wav", "escape2.wav", "kick.wav", "kick(2).wav", "kick(3).wav", "kick(4).wav" });
    // Folders are listed in no fixed order, so both lists are sorted before comparing.
    extracted.sort (false);
    expected.sort (false);
    EXPECT_EQ (extracted, expected);
    EXPECT_EQ (importFolder ("Names").getChildFile ("kick(2).wav").loadFileAsString(), "kept");
    EXPECT_FALSE (library().getChildFile ("escape.wav").exists());
    EXPECT_FALSE (library().getChildFile ("Imported Samples/escape.wav").exists());

    const auto stored = juce::XmlDocument::parse (groupFile ("Names"));
    ASSERT_NE (stored, nullptr);
    const auto* s0 = stored->getChildElement (0);
    EXPECT_EQ (s0->getStringAttribute ("f0"), "Imported Samples/Names/kick(3).wav");
    EXPECT_EQ (s0->getStringAttribute ("f1"), "");
    EXPECT_EQ (s0->getStringAttribute ("f2"), "");
    EXPECT_EQ (s0->getStringAttribute ("f3"), "Imported Samples/Names/escape.wav");
    EXPECT_EQ (stored->getChildElement (1)->getStringAttribute ("f0"), "");
    EXPECT_EQ (stored->getChildElement (1)->getStringAttribute ("f1"), "");
}

TEST_F (ArchiveTest, AnImportWhoseNameIsTakenMeanwhileRollsBack)
{
    // The folder and its kick.wav are there before the import, so undoing it must take away what
    // it added and no more.
    ASSERT_TRUE (importFolder ("Kit").createDirectory());
    ASSERT_TRUE (importFolder ("Kit").getChildFile ("kick.wav").replaceWithText ("the user's own"));
    addSound (1, { sample ("pad.wav") }, { 36, 48 });
    groups().setGroupName ("GPad", 1);
    const auto sounds = describeSounds (1);

    // importGroup returns before the import is finished, and the last step waits for the message
    // loop that waitForImport runs. The group file written in between is therefore there when the
    // name is claimed.
    groups().importGroup (juce::URL (writeValidArchive (own.getChildFile ("Kit.tlgroup"))), 1);

    // Saved under the same name before the import is done.
    writeGroup (groupFile ("Kit"));
    const auto saved = groupFile ("Kit").loadFileAsString();
    waitForImport();

    EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::groupNameExists });
    EXPECT_EQ (popups().getNewestPopup()->message,
               "Group with the following name already exists:\r\n\r\nKit");
    EXPECT_EQ (groupFile ("Kit").loadFileAsString(), saved);
    // The import's own kick.wav needed another name here, so a copy left over would be a second
    // file.
    EXPECT_EQ (importFolder ("Kit").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (importFolder ("Kit").getChildFile ("kick.wav").loadFileAsString(), "the user's own");
    EXPECT_EQ (groups().getGroupName (1), "GPad");
    EXPECT_EQ (describeSounds (1), sounds);

    // Without a folder of its own from before, none is left either.
    closePopups();
    // This import has to make its folder itself, so undoing it includes the folder.
    groups().importGroup (juce::URL (writeValidArchive (own.getChildFile ("Drums.tlgroup"))), 1);
    writeGroup (groupFile ("Drums"));
    waitForImport();
    EXPECT_FALSE (importFolder ("Drums").exists());
}

TEST_F (ArchiveTest, DamagedArchivesFailWithoutLeavingAnything)
{
    juce::MemoryBlock valid;
    writeValidArchive (own.getChildFile ("valid.tlgroup")).loadFileAsData (valid);
    const auto cut = own.getChildFile ("Cut.tlgroup");

    // Two results are acceptable: a refusal that leaves nothing, or an import that works with or
    // without its sample. What is ruled out is a failure that leaves files.
    const auto tryImport = [&] (const juce::MemoryBlock& bytes)
    {
        // Writing no bytes deletes the file in JUCE, so the cut at length 0 tries an archive that
        // does not exist.
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize()));
        groups().importGroup (juce::URL (cut), 2);
        waitForImport();

        // What still reads as an archive imports, saying which sample it had to leave out.
        if (const auto types = popupTypes();
            types.empty() || types == std::vector<QVPopupType>{ QVPopupType::missingSamples })
        {
            EXPECT_TRUE (groupFile ("Cut").existsAsFile());
            // Removed so that the next attempt does not fail because the name Cut is taken.
            groups().removeGroup ("GCut");
            importFolder ("Cut").deleteRecursively();
            closePopups();
            return;
        }

        EXPECT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::importGroupFailed });
        EXPECT_FALSE (importFolder ("Cut").exists());
        EXPECT_FALSE (groupFile ("Cut").exists());
        closePopups();
    };

    // Cut at every length through the description and the directory, and at a few through the sample.
    for (size_t length = 0; length < valid.getSize();
         length += length < 64 || length > valid.getSize() - 400 ? 1 : 997)
        tryImport (juce::MemoryBlock (valid.getData(), length));

    // Every byte of the directory at the end set to all ones.
    for (size_t i = valid.getSize() - 200; i < valid.getSize(); ++i)
    {
        // Starts from the intact archive each time, so one byte is wrong at a time.
        auto damaged = valid;
        damaged[i] = (char)0xff;
        tryImport (damaged);
    }
}

// The archive's file name names the group and its folder of samples: "~" or "~user" was taken for a home
// folder, and the samples went there. They are names like any other.
TEST_F (ArchiveTest, ArchiveNamesNeverLeadOutOfTheLibrary)
{
    const auto home = tessellon::test::getTestHome();

    // Everything under HOME but the samples' and the groups' folders.
    const auto outside = [&]
    {
        // The listing takes in folders as well as files, so an empty folder made in the wrong
        // place is noticed.
        juce::StringArray paths;

        for (const auto& file : home.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (!file.isAChildOf (library().getChildFile ("Imported Samples")) &&
                !file.isAChildOf (groups().getGroupsFolder()) && file != groups().getGroupsFolder())
                paths.add (file.getFullPathName());

        return paths;
    };

    // "~" and "~nobody" are what a shell would turn into home folders, and "$HOME" what it would
    // expand; here they must stay plain text.
    for (const juce::String displayName : { "~", "~nobody", "~~", "$HOME" })
    {
        SCOPED_TRACE (displayName);

        // Joined as text: the framework would read "~..." as a home folder here too.
        const auto archive =
            writeValidArchive (juce::File (own.getFullPathName() + "/" + displayName + ".tlgroup"));
        // Taken after the archive is written, so the archive itself is not counted as a change.
        const auto before = outside();

        groups().importGroup (juce::URL (archive), 0);
        waitForImport();

        EXPECT_TRUE (popups().getPopups().empty());
        EXPECT_EQ (groups().getGroupName (0), "G" + displayName);
        EXPECT_TRUE (importFolder (displayName).getChildFile ("kick.wav").existsAsFile());
        EXPECT_TRUE (juce::File (groups().getGroupsFolder().getFullPathName() + "/" + displayName + ".tlgrp")
                         .existsAsFile());
        EXPECT_EQ (outside(), before);

        groups().removeGroup ("G" + displayName);
        importFolder (displayName).deleteRecursively();
        closePopups();
    }
}

// What is sound installs and what is not is said: a bomb, a sample whose entry fails its checksum, names
// that are none, and a sample without its entry are left out of an otherwise whole group.
TEST_F (ArchiveTest, SamplesThatCannotBeInstalledAreLeftOutAndListed)
{
    juce::XmlElement root (QVGroupManager::groupRootTag);
    auto* samples = root.createNewChildElement ("Samples");
    // The position in this list is the sample's number. Number 5, gone.wav, gets no entry in the
    // archive.
    const juce::String names[] = { "bomb.wav", "kick.wav", "bad.wav", "line\nbreak.wav", "", "gone.wav" };

    for (size_t i = 0; i < std::size (names); ++i)
    {
        // Put in front so that Samples stays the last child, as in an exported description. The
        // sounds end up in reverse order, which does not matter since f0 holds the number.
        root.prependChildElement (new juce::XmlElement ("S"));
        root.getFirstChildElement()->setAttribute ("f0", (int)i);
        samples->createNewChildElement ("S")->addTextElement (names[i]);
    }

    auto damaged = rawzip::stored ("_samples/s2", wavBytes());
    damaged.crc ^= 1;

    const auto archive = own.getChildFile ("Partial.tlgroup");
    ASSERT_TRUE (rawzip::write (archive, { rawzip::zeroBomb ("_samples/s0", 64 << 20),
                                           rawzip::stored ("_samples/s1", wavBytes()), damaged,
                                           rawzip::stored ("_samples/s3", wavBytes()),
                                           rawzip::stored ("_samples/s4", wavBytes()),
                                           rawzip::stored ("group.qvx", root.toString()) }));

    groups().importGroup (juce::URL (archive), 0);
    waitForImport();

    ASSERT_EQ (popupTypes(), std::vector<QVPopupType>{ QVPopupType::missingSamples });
    EXPECT_EQ (popups().getNewestPopup()->message, "The following audio samples are missing or invalid:");
    // The line break in a name is shown as "?", since a real one would split the name into two
    // items of the list. The nameless sample appears as its entry.
    EXPECT_EQ (popups().getNewestPopup()->details,
               "bomb.wav\r\nbad.wav\r\nline?break.wav\r\n_samples/s4\r\ngone.wav");
    EXPECT_EQ (importFolder ("Partial").findChildFiles (juce::File::findFiles, true).size(), 1);
    EXPECT_TRUE (importFolder ("Partial").getChildFile ("kick.wav").existsAsFile());
    EXPECT_EQ (groups().getGroupName (0), "GPartial");
    EXPECT_EQ (layer (0).getNumSounds(), 1); // the sounds without a sample are not loaded
}
