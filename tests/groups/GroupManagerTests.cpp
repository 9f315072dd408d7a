#include <memory>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryManager.h"
#include "library/QVPopupController.h"
#include "support/TestSupport.h"

namespace
{
struct RecordingListener : QVGroupManager::Listener, QVLayer::Listener
{
    void groupNameChanged (const juce::String& name) override { events.add ("name:" + name); }
    void layerTouchedChanged() override { events.add ("touched"); }

    juce::StringArray events;
};

void writeGroup (const juce::File& file, const juce::String& tag = QVGroupManager::groupRootTag)
{
    juce::XmlElement root (tag);
    root.setAttribute ("gv", 1);
    root.setAttribute ("pv", "1.3.6");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (file));
}

struct GroupTest : ::testing::Test
{
    GroupTest()
    {
        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();

        processor = std::make_unique<QVProcessor>();
        groups().addListener (&listener);
    }

    ~GroupTest() override
    {
        groups().removeListener (&listener);
        processor.reset();

        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();
    }

    QVManager& manager() { return processor->getManager(); }
    QVGroupManager& groups() { return manager().getGroupManager(); }
    QVPopupController& popups() { return manager().getPopupController(); }
    QVLayer& layer (int index) { return manager().getCurrentState().getLayer (index); }
    juce::File groupFile (const juce::String& displayName)
    {
        return groups().getGroupsFolder().getChildFile (displayName + QVGroupManager::groupExtension);
    }

    std::unique_ptr<QVProcessor> processor;
    RecordingListener listener;
};
} // namespace

//==============================================================================
TEST_F (GroupTest, LoadingAGroupNamesTheLayerAndClearsItsEdits)
{
    writeGroup (groupFile ("Keys"));
    layer (2).setTouched (true);
    layer (2).addListener (&listener);

    EXPECT_TRUE (groups().loadGroupWithName ("GKeys", 2, false));

    EXPECT_EQ (groups().getGroupName (2), "GKeys");
    EXPECT_FALSE (layer (2).isTouched());
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:GKeys", "touched" }));
    EXPECT_TRUE (popups().getPopups().empty());
    layer (2).removeListener (&listener);
}

TEST_F (GroupTest, APreviewLoadLeavesTheNamesAlone)
{
    writeGroup (groupFile ("Keys"));
    groups().setGroupName ("GPad", 1);
    listener.events.clear();

    QVState previewState (manager(), QVState::previewKind);
    auto& previewLayer = previewState.getLayer (1);
    EXPECT_TRUE (groups().loadGroupWithName ("GKeys", previewLayer, true));
    EXPECT_FALSE (groups().loadGroupWithName ("GMissing", previewLayer, true));

    EXPECT_EQ (groups().getGroupName (1), "GPad");
    EXPECT_TRUE (listener.events.isEmpty());
    ASSERT_EQ (popups().getPopups().size(), 1u); // a failed preview still says so
    EXPECT_EQ (popups().getNewestPopup()->type, QVPopupType::loadGroupFailed);
}

TEST_F (GroupTest, AnEmptyNameClearsTheLayerQuietly)
{
    groups().setGroupName ("GPad", 0);
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:GPad" }));

    EXPECT_FALSE (groups().loadGroupWithName ({}, 0, false));

    EXPECT_TRUE (groups().getGroupName (0).isEmpty());
    EXPECT_EQ (listener.events, juce::StringArray ({ "name:GPad", "name:" }));
    EXPECT_TRUE (popups().getPopups().empty());
}

TEST_F (GroupTest, AGroupThatCannotBeLoadedRaisesMessageElevenAndForgetsTheName)
{
    writeGroup (groupFile ("Foreign"), "Corvantis.Tessellon_Preset");
    ASSERT_TRUE (groupFile ("Broken").replaceWithText ("not xml"));
    writeGroup (groupFile ("Keys"));
    groups().refreshGroupNames();

    // Names that would lead out of the groups folder onto a real group file are not followed.
    writeGroup (groups().getGroupsFolder().getSiblingFile ("Escaped.tlgrp"));

    for (const auto* name : { "GMissing", "GForeign", "GBroken", "G../Escaped", "G..\\Escaped" })
    {
        SCOPED_TRACE (name);
        groups().setGroupName ("GKeys", 3);
        listener.events.clear();

        EXPECT_FALSE (groups().loadGroupWithName (name, 3, false));

        EXPECT_TRUE (groups().getGroupName (3).isEmpty());
        EXPECT_EQ (listener.events, juce::StringArray ({ "name:" + juce::String (name) }));
        ASSERT_NE (popups().getNewestPopup(), nullptr);
        EXPECT_EQ (popups().getNewestPopup()->message,
                   "Failed to load group with name:\r\n\r\n" + juce::String (name).substring (1));
        popups().pressEscape();
    }

    EXPECT_EQ (groups().getGroupNameSet(), (QVLibraryManager::IdSet{ "GKeys" }));
    EXPECT_FALSE (groups().loadGroupWithName ("GKeys", 4, false)); // no such layer
}

TEST_F (GroupTest, GroupNamesAreOrderedNaturallyIgnoringCase)
{
    for (const auto* name : { "Pad 10", "Pad 9", "drums" })
        writeGroup (groupFile (name));

    groups().refreshGroupNames();

    juce::StringArray names;
    for (const auto& name : groups().getGroupNameSet())
        names.add (name);

    EXPECT_EQ (names, juce::StringArray ({ "Gdrums", "GPad 9", "GPad 10" }));
    EXPECT_EQ (groups().getGroupNameSet().count ("GDRUMS"), 1u);
}

//==============================================================================
TEST_F (GroupTest, SamplePathsStayInsideTheLibrary)
{
    const auto root = tessellon::test::makeTempDir().getChildFile ("Library");
    const kiln::File location (root);
    const QVGroupManager resolver (manager(), location);
    const auto inside = [&] (const char* relative) { return root.getChildFile (relative).getFullPathName(); };

    // Exactly these bytes, as the framework's parser leaves them in an attribute of a document.
    const auto raw = [] (const char* bytes)
    {
        return juce::XmlDocument::parse ("<a f=\"" + juce::String::fromUTF8 (bytes) + "\"/>")
            ->getStringAttribute ("f");
    };

    struct Case
    {
        juce::String stored;
        juce::String expected; // empty: no location
    };

    const Case cases[] = {
        { "", "" },
        { "Drums/kick.wav", inside ("Drums/kick.wav") },
        { "Drums\\kick.wav", inside ("Drums/kick.wav") },
        { "./Drums/kick.wav", inside ("Drums/kick.wav") },
        { "./Drums//kick.wav", "" }, // an empty segment: not a path this program writes
        { "Imported Samples\\Pack\\samples.tlsample\\s1.wav",
          inside ("Imported Samples/Pack/samples.tlsample/s1.wav") },
        { "Drums/../kick.wav", inside ("kick.wav") },
        { "../secret.wav", "" },
        { "Drums/../../secret.wav", "" },
        { "..\\..\\..\\etc\\passwd", "" },
        { root.getFullPathName() + "/Drums/kick.wav", inside ("Drums/kick.wav") },
        { root.getFullPathName() + "/../outside.wav", root.getSiblingFile ("outside.wav").getFullPathName() },
        { root.getFullPathName() + "Sibling/kick.wav", root.getFullPathName() + "Sibling/kick.wav" },
        { "/home/someone/My Samples/kick.wav", "/home/someone/My Samples/kick.wav" },
        { "\\home\\someone\\kick.wav", "/home/someone/kick.wav" },
        { "C:\\Samples\\kick.wav", "" },
        { "c:/Samples/kick.wav", "" },
        { "D:kick.wav", "" },
        { "\\\\server\\share\\kick.wav", "" }, // a network share means nothing here
        { raw ("\xc3/x.wav"), "" },            // broken UTF-8 before a separator
        { raw ("/lib/\xc3/x.wav"), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EXPECT_EQ (resolver.resolveSamplePath (c.stored).getFullPathName(), c.expected);
    }

    // The library's own location is followed when it moves.
    EXPECT_EQ (groups().resolveSamplePath ("a.wav").getLocalFile(),
               manager().getLibraryManager().getLibraryPath().getLocalFile().getChildFile ("a.wav"));
}
