#include "PackTestFixture.h"

using namespace tessellon::test;

namespace
{
struct EditingTest : PackTest
{
    // A cover for the working copy, written by the cover job; its file name.
    juce::String giveWorkingCopyCover (juce::Colour colour)
    {
        library().setCachedPackCoverImage ({}, makePicture (16, 16, colour));
        finishJobs();
        return library().getCachedPack()->cover.file;
    }

    juce::File picture (const juce::String& name)
    {
        return library().getIndex().getImageCacheFolder().getChildFile (name);
    }

    // A preset file naming the groups of its four layers.
    void writePresetFile (const juce::String& presetId, const juce::StringArray& groupNames)
    {
        juce::XmlElement root (QVLibraryManager::presetRootTag);

        for (int i = 0; i < groupNames.size(); ++i)
            root.setAttribute ("g" + juce::String (i), groupNames[i]);

        writeXml (*library().getIndex().getPresetFile (presetId), root);
    }

    void writeGroupFile (const juce::String& groupName)
    {
        writeXml (*groups().getFileOfName (groupName), juce::XmlElement (QVGroupManager::groupRootTag));
    }

    // Adds to the index written last what the import of pack `index` installed, as an import records it.
    void recordInstall (int index, const QVLibraryManager::Installed& installed)
    {
        auto root = juce::parseXML (library().getIndex().getLibraryFile());
        ASSERT_NE (root, nullptr);
        installed.saveToXml (*root->getChildByName ("Packs")->getChildElement (index));
        writeXml (library().getIndex().getLibraryFile(), *root);
    }
};
} // namespace

TEST_F (EditingTest, ApplyingOrDroppingTheWorkingCopyDeletesOnlyCoversNoPackShows)
{
    writeIndex ({ { "Vintage", {} } });
    library().loadContent();

    library().createCachedPack (0);
    const auto first = giveWorkingCopyCover (juce::Colours::red);
    library().releaseCachedPack (false, 0);
    ASSERT_EQ (library().getPack (0)->cover.file, first);

    // Saved with the same cover: nothing goes. Closed without saving, as an import does: nothing goes.
    library().createCachedPack (0)->desc = "warm";
    library().releaseCachedPack (false, 0);
    library().createCachedPack (0);
    library().releaseCachedPack (true, -1);
    EXPECT_TRUE (picture (first).existsAsFile());
    EXPECT_EQ (library().getPack (0)->desc, "warm");

    // A copy saved as a new pack shares the cover: replacing it in one pack keeps the file for the other.
    library().createCachedPack (0)->name = "Vintage Copy";
    library().releaseCachedPack (false, 1);
    ASSERT_EQ (library().getNumPacks(), 2);
    library().createCachedPack (0);
    const auto second = giveWorkingCopyCover (juce::Colours::green);
    library().releaseCachedPack (false, 0);
    EXPECT_TRUE (picture (first).existsAsFile());
    EXPECT_EQ (library().getPack (1)->cover.file, first);

    // Now only the copy shows the first cover; replacing it there deletes it.
    library().createCachedPack (1);
    giveWorkingCopyCover (juce::Colours::yellow);
    library().releaseCachedPack (false, 1);
    EXPECT_FALSE (picture (first).existsAsFile());
    EXPECT_TRUE (picture (second).existsAsFile());

    // A new pack dropped with its new cover deletes it.
    library().createCachedPack (-1);
    const auto dropped = giveWorkingCopyCover (juce::Colours::white);
    library().releaseCachedPack (true, -1);
    EXPECT_FALSE (picture (dropped).existsAsFile());
    EXPECT_EQ (library().getCachedPack(), nullptr);
}

TEST_F (EditingTest, ANewPackIsAppendedSelectedAndSavedAndTheIconMadeMeanwhileStays)
{
    writeIndex ({ { "Vintage", {} } });
    library().loadContent();

    // An icon made for the pack while its working copy is open is not undone by saving the copy.
    library().createCachedPack (0)->author = "Me";
    library().setPackIconImage (0, {}, makePicture (20, 20, juce::Colours::red));
    finishJobs();
    const auto icon = library().getPack (0)->icon.file;
    ASSERT_TRUE (icon.isNotEmpty());
    library().releaseCachedPack (false, 0);
    EXPECT_EQ (library().getPack (0)->icon.file, icon);
    EXPECT_EQ (library().getPack (0)->author, "Me");

    listener.events.clear();
    auto* made = library().createCachedPack (-1);
    made->name = "Fresh";
    made->panelAlpha = 0.25f;
    EXPECT_FLOAT_EQ (library().getCurrentPackPanelAlpha(), 0.25f);
    library().releaseCachedPack (false, (short)library().getNumPacks());
    finishJobs();

    EXPECT_EQ (library().getNumPacks(), 2);
    EXPECT_EQ (library().getPack (1)->name, "Fresh");
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 1);
    EXPECT_EQ (library().getBrowsing().getLoadedPresetPackIndex(), 1);
    EXPECT_EQ (listener.events, juce::StringArray ({ "current", "current", "pack", "current" }));

    const auto index = juce::parseXML (library().getIndex().getLibraryFile());
    ASSERT_NE (index, nullptr);
    EXPECT_EQ (index->getChildByName ("Packs")->getChildElement (1)->getStringAttribute ("name"), "Fresh");
}

// The page ends any pack edit when the selection changes; a listener doing so while the working copy was
// still held would drop it and take the cover the saved pack now shows with it.
TEST_F (EditingTest, ListenersHearOfAnAppliedWorkingCopyOnlyOnceItIsGone)
{
    struct EndsTheEdit : QVLibraryManager::Listener
    {
        explicit EndsTheEdit (QVLibraryManager& l) : library (l) {}

        void check()
        {
            heldDuringNotification = heldDuringNotification || library.getCachedPack() != nullptr;
            library.releaseCachedPack (true, -1);
        }

        void selectedPackChanged() override { check(); }
        void currentPackChanged() override { check(); }
        void packsUpdated() override { check(); }

        QVLibraryManager& library;
        bool heldDuringNotification = false;
    };

    writeIndex ({ { "Vintage", {} } });
    library().loadContent();

    for (const auto target : { (short)1, (short)0 }) // appended as a new pack, then over the existing one
    {
        SCOPED_TRACE (target);
        library().createCachedPack (target == 0 ? 0 : -1)->name = "Fresh " + juce::String (target);
        const auto cover = giveWorkingCopyCover (juce::Colours::orange);
        ASSERT_TRUE (cover.isNotEmpty());

        EndsTheEdit page (library());
        library().addListener (&page);
        library().releaseCachedPack (target == 1, target);
        library().removeListener (&page);

        EXPECT_FALSE (page.heldDuringNotification);
        EXPECT_EQ (library().getPack (target)->cover.file, cover);
        EXPECT_TRUE (picture (cover).existsAsFile());
    }

    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 1);
}

TEST_F (EditingTest, TheCurrentPackGivesItsCoverAndOpacityOrTheDefaults)
{
    EXPECT_FLOAT_EQ (library().getCurrentPackPanelAlpha(), 1.0f);
    EXPECT_TRUE (library().getCurrentPackCover (300, 200).isValid()); // the built-in picture
    EXPECT_FALSE (library().getCurrentPackBlurredCover (300, 200).isValid());

    library().createCachedPack (-1);
    giveWorkingCopyCover (juce::Colours::blue);
    const auto cover = library().getCurrentPackCover (40, 30);
    EXPECT_EQ (cover.getWidth(), 40);
    EXPECT_EQ (cover.getPixelAt (20, 15).getARGB(), juce::Colours::blue.getARGB());
    EXPECT_TRUE (library().getCurrentPackBlurredCover (40, 30).isValid());
    library().releaseCachedPack (true, -1);
}

TEST_F (EditingTest, RemovingAPackDeletesWhatItInstalledAndKeepsTheUsersOwn)
{
    // A pack listed by an index from before installs were recorded keeps every sample and group: nothing
    // tells which of them its import brought.
    for (const auto [removeUserContent, recorded] : { std::pair (false, true), std::pair (true, true),
                                                      std::pair (false, false), std::pair (true, false) })
    {
        SCOPED_TRACE (juce::String (removeUserContent ? "with user content" : "pack only") +
                      (recorded ? ", recorded" : ", not recorded"));
        writeGroupFile ("GOnly");
        writeGroupFile ("GShared");
        writeGroupFile ("GUser");
        groups().refreshGroupNames();

        // Imported presets of the pack, a user preset in it, and one of the user's outside every pack.
        writePresetFile ("IVintage/Lead", { "GOnly", "GShared", "", "" });
        writePresetFile ("IVintage/Bass", { "", "", "", "GOnly" });
        writePresetFile ("UMine", { "GUser" });
        writePresetFile ("UOther", { "", "GShared" });
        const auto samples = library().getImportedSamplesFolder().getChildFile ("Vintage");
        writeWav (samples.getChildFile ("kick.wav"), 220.0, 16);

        // Another pack's presets sit beside; a file the pack did not install sits in its folder.
        writePresetFile ("IOther/Keys", {});
        ASSERT_TRUE (library()
                         .getIndex()
                         .getImportedPresetsFolder()
                         .getChildFile ("Vintage/notes.txt")
                         .replaceWithText ("mine"));

        writeIndex (
            { { "Vintage", { "IVintage/Lead", "IVintage/Bass", "UMine" } }, { "Other", { "IOther/Keys" } } });

        if (recorded)
            recordInstall (0,
                           { { "kick.wav" }, { "GOnly", "GShared" }, { "IVintage/Lead", "IVintage/Bass" } });

        library().loadContent();
        library().setFavorite ("IVintage/Lead", true);
        library().setFavorite ("UMine", true);
        library().setPackIconImage (0, {}, makePicture (8, 8, juce::Colours::red));
        finishJobs();
        const auto icon = picture (library().getPack (0)->icon.file);
        ASSERT_TRUE (icon.existsAsFile());

        EXPECT_EQ (library().getPresetGroupNames ("IVintage/Lead"),
                   (std::array<juce::String, 4>{ "GOnly", "GShared", "", "" }));
        EXPECT_EQ (library().getPresetGroupNames ("IVintage/Missing"), (std::array<juce::String, 4>{}));

        library().removePack (0, removeUserContent);
        finishJobs();

        EXPECT_EQ (library().getNumPacks(), 1);
        EXPECT_EQ (library().getPack (0)->name, "Other");
        EXPECT_FALSE (library().getIndex().getPresetFile ("IVintage/Lead")->exists());
        EXPECT_FALSE (library().getIndex().getPresetFile ("IVintage/Bass")->exists());
        EXPECT_EQ (library().getIndex().getPresetFile ("UMine")->existsAsFile(), !removeUserContent);
        EXPECT_EQ (library().getIndex().getUserPresets().count ("UMine") > 0, !removeUserContent);
        EXPECT_EQ (library().isFavorite ("UMine"), !removeUserContent);
        EXPECT_FALSE (library().isFavorite ("IVintage/Lead"));
        EXPECT_TRUE (library().getIndex().getPresetFile ("UOther")->existsAsFile());
        EXPECT_TRUE (library().getIndex().getPresetFile ("IOther/Keys")->existsAsFile());
        EXPECT_EQ (library()
                       .getIndex()
                       .getImportedPresetsFolder()
                       .getChildFile ("Vintage/notes.txt")
                       .loadFileAsString(),
                   "mine");
        EXPECT_EQ (samples.isDirectory(), !(removeUserContent && recorded));
        EXPECT_FALSE (icon.exists());

        // Only the installed group no preset names any more; the user's groups stay.
        EXPECT_EQ (groups().getFileOfName ("GOnly")->exists(), !recorded);
        EXPECT_TRUE (groups().getFileOfName ("GShared")->exists());
        EXPECT_TRUE (groups().getFileOfName ("GUser")->exists());

        const auto index = juce::parseXML (library().getIndex().getLibraryFile());
        ASSERT_NE (index, nullptr);
        EXPECT_EQ (index->getChildByName ("Packs")->getNumChildElements(), 1);

        wipeLibrary();
        restart();
    }
}

TEST_F (EditingTest, RemovalNeverActsOnAnEmptyOrClimbingNameNorOnWhatAnotherPackUses)
{
    // Bait in every folder a removal might reach.
    const auto bait = { library().getIndex().getImportedPresetsFolder().getChildFile ("Kept/keep.tlset"),
                        library().getImportedSamplesFolder().getChildFile ("Kept/keep.wav"),
                        library().getIndex().getImageCacheFolder().getChildFile ("shared.png"),
                        home().getChildFile ("keep.txt") };

    for (const auto& file : bait)
        ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithText ("bait"));

    const auto writePacks = [this] (const std::vector<std::pair<juce::String, juce::String>>& nameAndFolder)
    {
        juce::XmlElement root (QVLibraryManager::libraryRootTag);
        root.createNewChildElement ("Favorite");
        auto* list = root.createNewChildElement ("Packs");

        for (const auto& [name, folder] : nameAndFolder)
        {
            auto* pack = list->createNewChildElement ("Pack");
            pack->setAttribute ("name", name);
            pack->setAttribute ("sfolder", folder);
            pack->setAttribute ("icon", "shared.png");
        }

        writeXml (library().getIndex().getLibraryFile(), root);
        library().loadContent();
    };

    const std::vector<std::vector<std::pair<juce::String, juce::String>>> cases{
        { { "", "" } },
        { { "..", ".." } },
        { { "../../..", "../../../.." } },
        { { "/", "/" } },
        { { "Kept", "Kept" }, { "Kept again", "kept" } }, // the second pack keeps its samples there too
    };

    for (const auto& packList : cases)
    {
        SCOPED_TRACE (packList.front().first);
        writePacks (packList);
        const auto before = takeSnapshot (home());

        library().removePack (0, true);
        finishJobs();

        auto changes = compareSnapshots (before, takeSnapshot (home()));
        changes.removeString ("*" + library().getIndex().getLibraryFile().getRelativePathFrom (home()));

        // The picture goes only with its last pack.
        if (packList.size() == 1)
            changes.removeString ("-" + picture ("shared.png").getRelativePathFrom (home()));

        EXPECT_EQ (changes.joinIntoString (", "), "");
        picture ("shared.png").replaceWithText ("bait");
    }

    for (const auto& file : bait)
        EXPECT_EQ (file.loadFileAsString(), "bait") << file.getFullPathName();
}

TEST_F (EditingTest, RemovingAPackKeepsTheSelectionOnTheSamePacks)
{
    writeIndex ({ { "A", {} }, { "B", {} }, { "C", {} } });
    library().loadContent();

    library().setSelectedPackIndex (2);
    listener.events.clear();
    library().removePack (0, false);
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), 1); // still C
    EXPECT_FALSE (listener.events.contains ("pack"));

    library().removePack (1, false);
    EXPECT_EQ (library().getBrowsing().getSelectedPackIndex(), -1);
    EXPECT_TRUE (listener.events.contains ("pack"));
    EXPECT_EQ (library().getNumPacks(), 1);
    EXPECT_EQ (library().getPack (0)->name, "B");
    finishJobs();
}
