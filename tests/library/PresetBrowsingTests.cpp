/*
 * Checks how the library filters, opens, previews and randomises presets, using real files written
 * under the test's folders. Small helpers write preset and group XML, a test then calls the
 * library and compares its answers, the popups and the recorded events with what is expected.
 * Filtering and the choice of random groups need a preset's opening element and nothing inside it,
 * so many presets here have no body. Opening and previewing must leave the instrument alone, which
 * is shown by comparing its saved state and its layers' group names from before and after the
 * call.
 */
#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVModel.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVGroupManager.h"
#include "library/LibraryTestFixture.h"
#include "library/QVPresetFile.h"
#include "performance/QVArpEngine.h"

using namespace tessellon::test;

namespace
{
using Tags = QVLibraryManager::Tags;

// Keeps the manager's two notifications in the order they arrive, so a test can require "will"
// before "changed", exactly one pair, or none at all.
struct StateRecorder : QVManager::Listener
{
    void stateWillChange() override { events.add ("will"); }
    void stateChanged() override { events.add ("changed"); }

    juce::StringArray events;
};

// A preset's opening element as the browser reads it: tags and the layers' group names, nothing inside.
std::unique_ptr<juce::XmlElement> presetRoot (const Tags& tags, const juce::StringArray& groups = {})
{
    auto root = std::make_unique<juce::XmlElement> (QVLibraryManager::presetRootTag);
    root->setAttribute ("v", 1);

    // A list shorter than four is allowed: juce::StringArray gives an empty string for an index
    // beyond its end, so { "GA" } writes g0="GA" and leaves g1 to g3 empty.
    for (int i = 0; i < 4; ++i)
        root->setAttribute ("g" + juce::String (i), groups[i]);

    for (int i = 0; i < 3; ++i)
        root->setAttribute ("t" + juce::String (i), (int)tags[(size_t)i]);

    return root;
}

// A sound list of one sound, told apart by its key.
juce::XmlElement* addSounds (juce::XmlElement& layer, int key)
{
    auto* sounds = layer.createNewChildElement ("Sounds");
    sounds->createNewChildElement ("S")->setAttribute ("key", key);
    return sounds;
}
} // namespace

// Adds a recorder of state changes to the library fixture. The base is built before this
// constructor's body runs and still exists in the destructor's body, so the manager is there both
// when the recorder is added and when it is removed. It must be removed, because the recorder is
// destroyed before the base.
struct BrowsingTest : LibraryTest
{
    BrowsingTest() { manager().addListener (&stateListener); }
    ~BrowsingTest() override { manager().removeListener (&stateListener); }

    QVGroupManager& groups() { return manager().getGroupManager(); }
    // The file behind the preset id "U" + name: userFile ("A") is "UA" to the library. Imported
    // presets have ids such as "IPack/D", with their folder in the id.
    juce::File userFile (const juce::String& name)
    {
        return library().getIndex().getUserPresetsFolder().getChildFile (name + ".tlset");
    }

    // Group files of those names ("G" + display name); a null body writes a file that is no group.
    void writeGroups (const juce::StringArray& names, const char* body = nullptr)
    {
        for (const auto& name : names)
        {
            // The file name leaves out the leading "G" while the name attribute keeps it: "GKnown"
            // is written to Known.tlgrp with name="GKnown".
            const auto file = groups().getGroupsFolder().getChildFile (name.substring (1) + ".tlgrp");

            if (body != nullptr)
            {
                ASSERT_TRUE (file.getParentDirectory().createDirectory());
                ASSERT_TRUE (file.replaceWithText (body));
            }
            else
            {
                juce::XmlElement root (QVGroupManager::groupRootTag);
                root.setAttribute ("name", name);
                writeXml (file, root);
            }
        }

        // The files were written behind the manager's back, so its set of names has to be read
        // again before a test can use the new groups.
        groups().refreshGroupNames();
    }

    juce::StringArray layerGroups()
    {
        juce::StringArray names;
        for (std::uint8_t i = 0; i < 4; ++i)
            names.add (groups().getGroupName (i));
        return names;
    }

    // The playing state in the form the undo history uses, as XML. Two of these are compared with
    // isEquivalentTo (..., false), which also requires the attributes to stand in the same order.
    std::unique_ptr<juce::XmlElement> playingState()
    {
        auto root = std::make_unique<juce::XmlElement> (QVManager::stateRootTag);
        manager().saveState (root.get(), QVManager::undoMode);
        return root;
    }

    StateRecorder stateListener;
};

//==============================================================================
TEST_F (BrowsingTest, TheFilterTruthTable)
{
    writeXml (userFile ("A"), *presetRoot ({ 130, 5, 0 }));
    writeXml (userFile ("B"), *presetRoot ({ 131, 5, 6 }));
    writeXml (userFile ("C"), *presetRoot ({ 0, 0, 0 }));
    writeXml (library().getIndex().getImportedPresetsFolder().getChildFile ("Pack").getChildFile ("D.tlset"),
              *presetRoot ({ 7, 130, 0 }));
    // A group's root in a preset's place gives no tags. This id passes while only the text filter
    // is in use and fails as soon as a category or tag is asked for.
    writeXml (userFile ("Group"), juce::XmlElement ("Corvantis.Tessellon_Group"));

    // Only the opening element counts: the rest of this one is cut off.
    const auto half = presetRoot ({ 130, 0, 0 })->toString().upToLastOccurrenceOf (">", true, false);
    // The root has no children, so the last ">" ends its opening element. That stays whole with
    // its tag 130, and the text added after it stops inside an attribute value.
    ASSERT_TRUE (userFile ("Half").replaceWithText (half + "<Layers><L state=\"cut"));

    const juce::StringArray all{ "UA", "UB", "UC", "IPack/D", "UGroup", "UHalf", "UGone" };

    struct Case
    {
        const char* text;
        std::uint8_t category;
        Tags tags;
        juce::StringArray passing;
    };

    // A category matches in any of the three tag slots: 130 is the first tag of A and Half but the
    // second of D. Text, category and tags must all agree: B has tag 6 but category 131, so 130
    // with tag 6 passes nothing. Text ignores case, and "a" finds UA, IPack/D and UHalf, none of
    // which has 131.
    const Case cases[] = {
        { "", 0, {}, all }, // no file is read: a missing one passes too
        { "u", 0, {}, { "UA", "UB", "UC", "UGroup", "UHalf", "UGone" } },
        { "PACK", 0, {}, { "IPack/D" } }, // the pack's name is part of the id
        { "", 130, {}, { "UA", "IPack/D", "UHalf" } },
        { "", 0, { 5, 0, 0 }, { "UA", "UB" } },
        { "", 0, { 0, 6, 7 }, { "UB", "IPack/D" } }, // any one tag is enough
        { "", 130, { 5, 0, 0 }, { "UA" } },          // the category and a tag
        { "", 130, { 6, 0, 0 }, {} },
        { "", 0, { 0, 0, 9 }, {} }, // a filter tag of 0 never matches a preset's 0
        { "b", 131, { 6, 0, 0 }, { "UB" } },
        { "a", 131, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " " + juce::String (c.category));
        // All three filters are set for every case, empty ones too, so nothing carries over from
        // the case before.
        library().setPresetFilterWildcard (c.text);
        library().setPresetFilterCategory (c.category);
        library().setPresetFilterTags (c.tags);

        juce::StringArray passing;
        for (const auto& id : all)
            if (library().presetPassesFilter (id))
                passing.add (id);

        EXPECT_EQ (passing, c.passing);
    }
}

// The category filter is set once and then left alone. Each later answer therefore depends on the
// library keeping what it knows of a preset up to date through its own changes, with no new filter
// to make it look again.
TEST_F (BrowsingTest, TheFilterFollowsEveryChangeTheLibraryMakes)
{
    writePreset (userFile ("Bass"), 130);
    library().loadContent();
    library().setPresetFilterCategory (130);
    ASSERT_TRUE (library().presetPassesFilter ("UBass"));

    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* id;
        bool passes;
    };

    // The steps build on each other and must stay in this order. Saving puts 130 in the second
    // slot, which still counts as the category. The step with no change asks for the old id after
    // the rename, and the last one saves under an id that was deleted just before, so a remembered
    // deletion would show.
    const Step steps[] = {
        { "re-tagged",
          [&] {
              library().setTagsForPreset ("UBass", Tags{ 1, 0, 0 });
          },
          "UBass", false },
        { "saved with the category",
          [&] {
              library().savePreset ("UBass", Tags{ 0, 130, 0 }, -1);
          },
          "UBass", true },
        { "renamed", [&] { library().renamePreset ("UBass", "ULow"); }, "ULow", true },
        { "old name gone", [] {}, "UBass", false },
        { "deleted", [&] { library().deletePreset ("ULow", false, false); }, "ULow", false },
        { "saved again",
          [&] {
              library().savePreset ("ULow", Tags{ 130, 0, 0 }, -1);
          },
          "ULow", true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        EXPECT_EQ (library().presetPassesFilter (step.id), step.passes);
    }
}

TEST_F (BrowsingTest, APresetRemovedWithItsPackIsReadAfreshWhenItComesBack)
{
    const auto keys =
        library().getIndex().getImportedPresetsFolder().getChildFile ("Vintage").getChildFile ("Keys.tlset");
    writeXml (keys, *presetRoot ({ 130, 0, 0 }));
    writeIndex ({ { "Vintage", { "IVintage/Keys" } } });
    library().loadContent();
    library().setPresetFilterCategory (130);
    ASSERT_TRUE (library().presetPassesFilter ("IVintage/Keys"));

    // Removing the pack also deletes its preset file, which the next check needs: the file written
    // later is then a new one under the same id.
    library().removePack (0, false);
    ASSERT_FALSE (keys.exists());

    // The same pack imported again, its preset tagged otherwise.
    writeXml (keys, *presetRoot ({ 5, 0, 0 }));
    // Tags remembered from before the removal would still hold 130 and let the preset pass.
    EXPECT_FALSE (library().presetPassesFilter ("IVintage/Keys"));
    // Failing the old category could also mean that no tags were found at all. Passing with tag 5
    // shows that the new file was really read.
    library().setPresetFilterTags ({ 5, 0, 0 });
    library().setPresetFilterCategory (0);
    EXPECT_TRUE (library().presetPassesFilter ("IVintage/Keys"));
}

// A category or tag filter reads the opening elements of the presets that pass the text filter when it
// is set, many at once, and each as one read of it would: the presets are then filtered with no file
// touched, damaged and missing ones included.
TEST_F (BrowsingTest, SettingAFilterReadsEveryHeaderItNeedsAtOnce)
{
    constexpr int count = 300; // enough to be read on several threads
    juce::StringArray ids;

    for (int i = 0; i < count; ++i)
    {
        const auto name = "P" + juce::String (i);
        ids.add ("U" + name);

        // The cut files all say t0="130" but never close the element. P107 would pass if such a
        // header were accepted, and must not.
        if (i % 50 == 7)
            ASSERT_TRUE (userFile (name).replaceWithText (
                "<" + juce::String (QVLibraryManager::presetRootTag) + " t0=\"130\""));
        else if (i % 50 != 9) // no file at all
            writeXml (userFile (name),
                      *presetRoot ({ (std::uint8_t) (i % 3 == 0 ? 130 : 131), (std::uint8_t) (i % 7), 0 }));
    }

    library().loadContent();
    // The text goes first, so that setting the category has to read only the presets whose id
    // contains "P1": 1, 10 to 19 and 100 to 199.
    library().setPresetFilterWildcard ("P1");
    library().setPresetFilterCategory (130);

    // Everything the filter needs is held: the files may go.
    const auto away = library().getIndex().getUserPresetsFolder().getSiblingFile ("away");
    // From here on a header that was not read in time cannot be read any more, so a preset that
    // should pass would fail instead.
    ASSERT_TRUE (library().getIndex().getUserPresetsFolder().moveFileTo (away));

    for (int i = 0; i < count; ++i)
    {
        // For example, P12 and P150 pass: both are divisible by 3 and have whole files. P159 is
        // divisible by 3 as well but has no file, since 159 % 50 is 9, and P13 has category 131.
        const auto expected = ids[i].startsWith ("UP1") && i % 3 == 0 && i % 50 != 7 && i % 50 != 9;
        EXPECT_EQ (library().presetPassesFilter (ids[i]), expected) << ids[i];
    }

    ASSERT_TRUE (away.moveFileTo (library().getIndex().getUserPresetsFolder()));
}

TEST (PresetHeader, OnlyAWellFormedOpeningElementOfAPresetIsRead)
{
    const auto folder = makeTempDir();
    const juce::String preset = QVLibraryManager::presetRootTag;

    // Without a value in tags, the header must be refused. group0 is compared only for headers
    // that are accepted.
    struct Case
    {
        const char* what;
        juce::String text;
        std::optional<Tags> tags;
        juce::String group0 = {};
    };

    // Attributes that are absent read as 0 or as an empty name. A number keeps its low 8 bits: 258
    // is 256 + 2 and gives 2. A search for the first ">" would end the third header inside "G>x".
    // In the last case the value alone is as long as the limit, so the closing ">" must lie beyond
    // it.
    const Case cases[] = {
        { "declaration, comment, spaces",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- made by hand -->\n  <" + preset +
              " t0=\"1\" t1=\"2\" t2=\"3\" g0=\"GPad\">",
          Tags{ 1, 2, 3 }, "GPad" },
        { "byte-order mark", juce::String::fromUTF8 ("\xef\xbb\xbf") + "<" + preset + " t0=\"4\">",
          Tags{ 4, 0, 0 } },
        { "a > inside a value", "<" + preset + " g0=\"G>x\" t1='5'><L/>", Tags{ 0, 5, 0 }, "G>x" },
        { "low 8 bits", "<" + preset + " t0=\"258\"/>", Tags{ 2, 0, 0 } },
        { "another root", "<Corvantis.Tessellon_Group t0=\"1\">", std::nullopt },
        { "document type", "<!DOCTYPE x [<!ENTITY e \"1\">]><" + preset + " t0=\"&e;\">", std::nullopt },
        { "opening element cut off", "<" + preset + " t0=\"1\"", std::nullopt },
        { "no XML", "just text", std::nullopt },
        { "empty", "", std::nullopt },
        { "an opening element beyond the limit",
          "<" + preset + " g0=\"" + juce::String::repeatedString ("x", QVPresetFile::maxHeaderBytes) + "\">",
          std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("Case.tlset");
        // The null line ending writes the text as it stands. The default would turn each line feed
        // into "\r\n" and change the mixed line ends of the first case.
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));

        const auto header = QVPresetFile::readHeader (file);
        ASSERT_EQ (header.has_value(), c.tags.has_value());

        if (header.has_value())
        {
            EXPECT_EQ (header->tags, *c.tags);
            EXPECT_EQ (header->groups[0], c.group0);
        }
    }

    // Bytes that are no UTF-8.
    const auto bad = folder.getChildFile ("Bad.tlset");
    // The element is well formed apart from its bytes: 0xff and 0xfe occur nowhere in UTF-8. It is
    // written as raw data, leaving out the array's closing zero.
    const char bytes[] = "<Corvantis.Tessellon_Preset g0=\"\xff\xfe\" t0=\"1\">";
    ASSERT_TRUE (bad.replaceWithData (bytes, sizeof (bytes) - 1));
    EXPECT_FALSE (QVPresetFile::readHeader (bad).has_value());

    // Names of no regular file: a pipe would keep a reader waiting, "/dev/zero" never ends.
    const auto odd = makeNonRegularFiles (folder, ".tlset");

    for (const auto& file : { odd.pipe, odd.zeroes, odd.folder })
    {
        // An empty path would be refused as well and prove nothing, so each odd file must first
        // have been made.
        ASSERT_NE (file, juce::File());
        EXPECT_FALSE (QVPresetFile::readHeader (file).has_value()) << file.getFileName();
        EXPECT_EQ (QVPresetFile::parse (file), nullptr) << file.getFileName();
    }
}

TEST_F (BrowsingTest, APresetCutShortIsRefusedWhileItsOpeningElementStillFilters)
{
    writePreset (userFile ("Full"), 130, 4, 0);
    const auto full = userFile ("Full").loadFileAsString(); // ASCII: one byte per character
    // Starting at the root's name skips the "?>" of the XML declaration. headerEnd is the length
    // up to and including the root's ">", so a text of that length is the shortest with a whole
    // header. If no ">" were found it would be 0, which the assertion stops.
    const auto headerEnd = full.indexOf (full.indexOf ("<Corvantis"), ">") + 1;
    ASSERT_GT (headerEnd, 1);

    library().loadContent();
    // Loaded and opened first, so that there is something a refused preset has to leave in place.
    library().loadPreset ("UFull");
    library().preloadPreset ("UFull");
    const auto cut = userFile ("Cut");
    const auto size = full.length();

    // Every length around the opening element and the closing tags, a sample in between.
    for (int length = 0; length < size; length += length < headerEnd + 8 || length > size - 80 ? 1 : 53)
    {
        SCOPED_TRACE (length);
        const auto text = full.substring (0, length);
        ASSERT_TRUE (cut.replaceWithText (text, false, false, nullptr));

        const auto header = QVPresetFile::readHeader (cut);
        ASSERT_EQ (header.has_value(), length >= headerEnd);
        if (header.has_value())
            EXPECT_EQ (header->tags, (Tags{ 130, 4, 0 }));

        // Only the line end after the root may be missing.
        const auto whole = text.trimEnd() == full.trimEnd();
        library().loadPreset ("UCut");
        library().preloadPreset ("UCut");

        EXPECT_EQ (library().getBrowsing().getLoadedPreset(), whole ? "UCut" : "UFull");
        EXPECT_EQ (library().getBrowsing().getOpenPreset(), whole ? "UCut" : "UFull");
        // A refused file gives one popup for the load and one for the opening. They are removed
        // below so that the next length counts from zero.
        EXPECT_EQ (popups().getPopups().size(), whole ? 0u : 2u);

        while (!popups().getPopups().empty())
            popups().removePopupMessage (QVPopupType::loadPresetFailed, 0);
    }
}

//==============================================================================
TEST_F (BrowsingTest, OpeningARowShowsWhatEachLayerHolds)
{
    writeGroups ({ "GKnown" });
    writeGroups ({ "GBroken" }, "<not a group");

    // Four ways a layer can stand: only its own sounds, a known group with sounds of its own, a
    // group that is gone with sounds of its own, and a known group with no sounds of its own.
    auto view = presetRoot ({ 130, 1, 0 }, { "", "GKnown", "GGone", "GKnown" });
    auto* layers = view->createNewChildElement ("Layers");
    addSounds (*layers->createNewChildElement ("L"), 10);
    addSounds (*layers->createNewChildElement ("L"), 11);
    addSounds (*layers->createNewChildElement ("L"), 12);
    layers->createNewChildElement ("L");
    writeXml (userFile ("View"), *view);

    // Layer 1 has a sound list with nothing in it, which is not the same as having no list: it
    // shows no sounds, while layer 3, which has no element at all, shows those of its group.
    auto odd = presetRoot ({}, { "GBroken", "GKnown", "", "GKnown" });
    auto* oddLayers = odd->createNewChildElement ("Layers");
    oddLayers->createNewChildElement ("L");
    oddLayers->createNewChildElement ("L")->createNewChildElement ("Sounds"); // empty
    writeXml (userFile ("Odd"), *odd);

    // Taken before the first opening and compared after the last, so the refused one is covered
    // too.
    const auto stateBefore = playingState();
    const auto groupsBefore = layerGroups();

    library().preloadPreset ("UView");

    EXPECT_EQ (listener.events, juce::StringArray ({ "open:UView" }));
    EXPECT_EQ (library().getBrowsing().getOpenPreset(), "UView");
    EXPECT_EQ (library().getBrowsing().getOpenPresetTags(), (Tags{ 130, 1, 0 }));

    struct Layer
    {
        juce::String group;
        bool touched;
        juce::String sounds; // the key of its own sound, the root of its group file, or nothing
    };

    const auto describe = [&]
    {
        std::vector<Layer> shown;
        for (int i = 0; i < 4; ++i)
        {
            // The first child of a "Sounds" element is read without a test, so an empty list has
            // to come back as null, like a group file that cannot be read.
            const auto* sounds = library().getBrowsing().getOpenLayerSounds (i);
            juce::String what;
            if (sounds != nullptr)
                what = sounds->hasTagName ("Sounds") ? sounds->getChildElement (0)->getStringAttribute ("key")
                                                     : sounds->getTagName();
            shown.push_back ({ library().getBrowsing().getOpenLayerGroups()[(size_t)i],
                               library().getBrowsing().getOpenLayerTouched()[(size_t)i], what });
        }
        return shown;
    };

    const auto check = [&] (const std::vector<Layer>& expected)
    {
        const auto shown = describe();
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE ((int)i);
            EXPECT_EQ (shown[i].group, expected[i].group);
            EXPECT_EQ (shown[i].touched, expected[i].touched);
            EXPECT_EQ (shown[i].sounds, expected[i].sounds);
        }
    };

    check ({ { "", false, "10" },
             { "GKnown", true, "11" }, // " (edit)"
             { "", false, "12" },      // a group the user no longer has; its own sounds still show
             { "GKnown", false, QVGroupManager::groupRootTag } });

    // An unreadable group file, an empty sound list, a layer the preset does not hold.
    library().preloadPreset ("UOdd");
    check ({ { "GBroken", false, "" },
             { "GKnown", false, "" },
             { "", false, "" },
             { "GKnown", false, QVGroupManager::groupRootTag } });

    // A row whose file is gone keeps the open preset.
    listener.events.clear();
    library().preloadPreset ("UGone");
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::loadPresetFailed);
    EXPECT_EQ (library().getBrowsing().getOpenPreset(), "UOdd");
    EXPECT_TRUE (listener.events.isEmpty());

    // Nothing of it reached the instrument.
    EXPECT_TRUE (playingState()->isEquivalentTo (stateBefore.get(), false));
    EXPECT_EQ (layerGroups(), groupsBefore);
    EXPECT_TRUE (stateListener.events.isEmpty());
}

//==============================================================================
TEST_F (BrowsingTest, APreviewNeverChangesThePlayingState)
{
    writeGroups ({ "GKnown" });

    // The preset: layers 0 and 1 linked with their arpeggiators on, layer 0 playing a group.
    auto& state = manager().getCurrentState();
    // These values go into the preset file. The instrument is then given different ones, random
    // against up and 0.3 against 0.9, because a preview that reached the playing layers could not
    // be seen if both were the same.
    for (int i : { 0, 1 })
    {
        state.getLayer (i).getLinked().setOn (true);
        state.getLayer (i).getArpEngine().setActive (true, false);
        state.getLayer (i).getArpEngine().setArpeggiatorMode (QVArpeggiatorMode::random, false);
        state.getLayer (i).getGlide().setNormalisedValue (0.3f);
    }
    ASSERT_TRUE (groups().loadGroupWithName ("GKnown", 0, false));
    writePreset (userFile ("Preview"), 130);

    // The instrument plays something else, with the same layers linked.
    groups().loadGroupWithName ({}, 0, false);
    for (int i : { 0, 1 })
    {
        state.getLayer (i).getArpEngine().setActive (false, false);
        state.getLayer (i).getArpEngine().setArpeggiatorMode (QVArpeggiatorMode::up, false);
        state.getLayer (i).getGlide().setNormalisedValue (0.9f);
    }
    library().loadContent();
    // Leaves exactly one undo step, so a step added by a preview would make the count 2.
    manager().getUndoHistory().push();
    listener.events.clear();

    const auto before = playingState();
    const auto groupsBefore = layerGroups();
    auto* playing = &manager().getCurrentState();
    auto& model = manager().getModel();

    // An index of a layer plays that layer alone. With -1, and with 7, which is no layer, all four
    // are on. So for 1 the expected states are off, on, off, off.
    for (int layer : { -1, 1, 7 })
    {
        SCOPED_TRACE (layer);
        library().previewPreset ("UPreview", layer);
        ASSERT_TRUE (model.hasPreview());

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (model.getPreviewState()->getLayer (i).getEnabled().isOn(), layer != 1 || i == 1) << i;
        EXPECT_EQ (model.getPreviewState()->getLayer (0).getArpEngine().getArpeggiatorMode(),
                   QVArpeggiatorMode::random);

        EXPECT_EQ (&manager().getCurrentState(), playing);
        EXPECT_TRUE (playingState()->isEquivalentTo (before.get(), false));
        EXPECT_EQ (layerGroups(), groupsBefore);
    }

    EXPECT_TRUE (library().getBrowsing().getLoadedPreset().isEmpty());
    EXPECT_EQ (manager().getUndoHistory().getNumUndoSteps(), 1u);
    EXPECT_TRUE (listener.events.isEmpty());
    // This recorder was not cleared after the set-up, so the group loads and setting changes above
    // must have been silent as well.
    EXPECT_TRUE (stateListener.events.isEmpty());
    EXPECT_TRUE (popups().getPopups().empty());

    // A file that cannot be read leaves the running preview; an empty id stops it.
    auto* preview = model.getPreviewState();
    library().previewPreset ("UGone", -1);
    EXPECT_EQ (model.getPreviewState(), preview);
    EXPECT_TRUE (popups().getPopups().empty());

    library().previewPreset ({}, -1);
    EXPECT_FALSE (model.hasPreview());
    // Stopping again with no preview running must be harmless.
    library().previewPreset ({}, -1);
    EXPECT_FALSE (model.hasPreview());

    // A newer format is refused by the state reader.
    auto future = presetRoot ({});
    // presetRoot writes format 1. A 2 makes the file readable but too new, and this, unlike a file
    // that is gone, is told to the user.
    future->setAttribute ("v", 2);
    writeXml (userFile ("Future"), *future);
    library().previewPreset ("UFuture", -1);
    EXPECT_FALSE (model.hasPreview());
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::newerVersion);
}

//==============================================================================
struct RandomLayersTest : BrowsingTest
{
    // One, Two and Four share the tag 130, One and Four also 5, while Three shares nothing with
    // them. GGone has no group file, and Plain has neither tags nor groups. Everything is written
    // before the content is loaded.
    RandomLayersTest()
    {
        writeGroups ({ "GA", "GB", "GC" });
        writeXml (userFile ("One"), *presetRoot ({ 130, 5, 0 }, { "GA", "GB" }));
        writeXml (userFile ("Two"), *presetRoot ({ 130, 0, 0 }, { "GC", "GGone" }));
        writeXml (userFile ("Three"), *presetRoot ({ 7, 0, 0 }, { "GA" }));
        writeXml (
            library().getIndex().getImportedPresetsFolder().getChildFile ("Pack").getChildFile ("Four.tlset"),
            *presetRoot ({ 5, 130, 0 }, { "", "GB" }));
        writeXml (userFile ("Plain"), *presetRoot ({}));
        writeIndex ({ { "Pack", { "IPack/Four" } } });
        library().loadContent();
    }

    void load (const juce::String& presetId)
    {
        // Emptying it first makes the next call a real change even when the same id is loaded
        // again, as happens with UPlain after its file was rewritten. The events are cleared last,
        // so that a test sees only its own.
        library().setLoadedPreset ({});
        library().setLoadedPreset (presetId);
        stateListener.events.clear();
    }
};

TEST_F (RandomLayersTest, CandidatesComeOnceForEverySharedTag)
{
    load ("UOne");
    // The loaded preset counts too. One shares 130 and 5 with itself and gives GA, GB twice; Two
    // shares 130 and gives GC, as GGone is left out; Four shares both and gives GB twice. That
    // makes GB four of the seven entries. Empty tags do not count as shared, or Three would
    // appear.
    EXPECT_EQ (library().getBrowsing().collectRandomGroups(),
               (std::vector<juce::String>{ "GA", "GB", "GA", "GB", "GC", "GB", "GB" }));

    load ("UThree");
    EXPECT_EQ (library().getBrowsing().collectRandomGroups(), (std::vector<juce::String>{ "GA" }));
}

TEST_F (RandomLayersTest, TheDiceFillTheChosenEnabledLayersAndCanBeUndone)
{
    load ("UOne");
    manager().getCurrentState().getLayer (2).getEnabled().setOn (false);
    const juce::StringArray drawable{ "GA", "GB", "GC" };

    struct Case
    {
        std::uint8_t selector;
        std::array<bool, 4> filled;
    };

    // The selector is 0 for all layers, otherwise the layer's index plus one: 2 fills layer 1, and
    // 3 means layer 2, which is switched off above. With 0 the other three are filled.
    const Case cases[] = {
        { 2, { false, true, false, false } },
        { 3, { false, false, false, false } }, // disabled: told, but nothing loaded
        { 0, { true, true, false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.selector);
        for (std::uint8_t i = 0; i < 4; ++i)
            groups().setGroupName ({}, i);
        stateListener.events.clear();

        // randomizeLayers is called after an explicit push, and the undo below returns to this
        // point, where no layer has a group.
        manager().getUndoHistory().push();
        library().randomizeLayers (c.selector);

        // One pair of events for the whole roll, whether it fills three layers, one or none.
        EXPECT_EQ (stateListener.events, juce::StringArray ({ "will", "changed" }));
        for (int i = 0; i < 4; ++i)
        {
            const auto name = groups().getGroupName (i);
            EXPECT_EQ (name.isNotEmpty(), c.filled[(size_t)i]) << i;
            if (name.isNotEmpty())
                EXPECT_TRUE (drawable.contains (name)) << name;
        }

        manager().getUndoHistory().undo();
        EXPECT_EQ (layerGroups(), juce::StringArray ({ "", "", "", "" }));
    }
}

TEST_F (RandomLayersTest, WithoutTagsTheDiceDrawFromEveryGroup)
{
    struct Case
    {
        const char* what;
        const char* loaded;
        std::function<void()> prepare;
        juce::StringArray events;
        bool filled;
        bool failed;
    };

    const auto groupsFolder = groups().getGroupsFolder();
    // The cases run in order and lean on each other. Plain stays without tags from the second on,
    // and the third deletes GA, GB and GC, so GBad is the only group in the fourth. A preset with
    // tags does not fall back to all groups when nothing matches, and with nothing to draw no
    // event is sent.
    const Case cases[] = {
        { "tags that no preset with groups has",
          "UPlain",
          [&] {
              writeXml (userFile ("Plain"), *presetRoot ({ 9, 0, 0 }));
          },
          {},
          false,
          false },
        { "no tags: every group",
          "UPlain",
          [&] { writeXml (userFile ("Plain"), *presetRoot ({})); },
          { "will", "changed" },
          true,
          false },
        { "no tags and no groups",
          "UPlain",
          [&]
          {
              groupsFolder.deleteRecursively();
              groups().refreshGroupNames();
          },
          {},
          false,
          false },
        // The only group fails to load: it leaves the set, and nothing is left to draw for the others.
        { "a group that cannot be loaded",
          "UPlain",
          [&] { writeGroups ({ "GBad" }, "<broken"); },
          { "will", "changed" },
          false,
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Files change first and the content is loaded after, so that the loaded preset's tags
        // come from the file just written.
        c.prepare();
        library().loadContent();
        for (std::uint8_t i = 0; i < 4; ++i)
            groups().setGroupName ({}, i);
        load (c.loaded);

        library().randomizeLayers (0);

        EXPECT_EQ (stateListener.events, c.events);
        EXPECT_EQ (groups().getGroupName (3).isNotEmpty(), c.filled);
        // One popup, not one per layer: after its first failure the group is no longer in the set
        // to be drawn again. The failing case comes last, so its popup cannot disturb the counts
        // of the others.
        EXPECT_EQ (popups().getPopups().size(), c.failed ? 1u : 0u);
        if (c.failed)
            EXPECT_TRUE (groups().getGroupNameSet().empty());
    }
}
