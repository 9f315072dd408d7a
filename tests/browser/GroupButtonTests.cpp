// The group buttons of an open row: each layer's group, its play square and its drag to a layer strip.

#include "BrowserTestFixture.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "panels/QVLayerComponent.h"
#include "resources/QVImages.h"

using namespace tessellon::test;

namespace
{
// Opens rows of a preset list and checks what their four group buttons show, play and drag. The
// fixture writes a group file and two presets whose layers mix group names and own sounds in
// different ways, then builds the list from them. One preset sits in a pack with a colour of its
// own and the other in no pack, which separates pack colours from built-in ones. Drawing is
// checked by searching painted images for the icon colours, and dragging by reading the
// description and handing it to a real layer strip.
const juce::Colour activeIcon (0x00, 0xff, 0xae);
const juce::Colour inactiveIcon (147, 149, 170);
const juce::Colour packLayer0 (10, 200, 30);

struct GroupButtons : BrowserTest
{
    GroupButtons()
    {
        // The group file holds one sound whose name tells it apart from a layer's own. The names
        // are refreshed after the write because the group manager must know the file before the
        // presets refer to it.
        auto& groups = manager().getGroupManager();
        juce::XmlElement group (QVGroupManager::groupRootTag);
        group.setAttribute ("gv", 1);
        group.createNewChildElement ("S")->setAttribute ("name", "from the group");
        writeXml (
            groups.getGroupsFolder().getChildFile ("Pads" + juce::String (QVGroupManager::groupExtension)),
            group);
        groups.refreshGroupNames();

        // The files are in place before the list is made. Only UFull is listed in the pack, so
        // only its buttons can get the pack's layer 0 colour.
        writeLayeredPreset ("UFull");
        writeLayeredPreset ("UAlone");
        juce::StringPairArray colours;
        colours.set ("c0", packLayer0.toString());
        writeLibrary ({ { "Keys", { "UFull" }, colours } });
        makeList();
    }

    // Layer 0 names the group and keeps sounds of its own, layer 1 plays the group's, layer 2 has
    // nothing, layer 3 has sounds and no group.
    void writeLayeredPreset (const juce::String& id)
    {
        // Starts from a full saved state so that the preset is complete, then replaces the parts
        // that matter here. The group is stored as "GPads" and shown as "Pads".
        juce::XmlElement root (QVLibraryManager::presetRootTag);
        manager().saveState (&root, QVManager::presetMode);
        root.setAttribute ("g0", "GPads");
        root.setAttribute ("g1", "GPads");
        auto* layers = root.getChildByName ("Layers");
        // An ASSERT in a helper returns from the helper only. The test is marked as failed, but it
        // goes on without this preset's file.
        ASSERT_NE (layers, nullptr);

        for (int i = 0; i < 4; ++i)
        {
            auto* layer = layers->getChildElement (i);
            ASSERT_NE (layer, nullptr);
            // The saved sounds go first, so a layer holds just what is added below. Layer 1 gets
            // no Sounds element at all and falls back to its group, while layer 2 gets an empty
            // one.
            layer->deleteAllChildElementsWithTagName ("Sounds");

            if (i == 0 || i == 3)
                layer->createNewChildElement ("Sounds")->createNewChildElement ("S")->setAttribute ("name",
                                                                                                    "own");
            else if (i == 2)
                layer->createNewChildElement ("Sounds");
        }

        writeXml (*library().getIndex().getPresetFile (id), root);
    }

    // Opening the row comes first, since a button shows its layer only while its row is open. At
    // 400 by 40 the play square is the left 40 by 40, which the positions and image areas in the
    // tests rely on.
    GroupButton& openButton (const juce::String& id, int layer)
    {
        list->getRow (rowIndex (id))->setOpen (true);
        auto& button = *rowComponent (id).groupButtons[(size_t)layer];
        button.setSize (400, 40);
        return button;
    }
};
} // namespace

TEST (PlayIcon, HasAnOutlineForTheLayerColour)
{
    const auto images = QVImages::getShared();
    EXPECT_FALSE (QVImages::getDrawable ("play_active")->getOutlineAsPath().isEmpty());
}

TEST_F (GroupButtons, ShowEachLayersGroupOfTheOpenPresetOnly)
{
    // Layer 0 has a group and its own sounds, so it reads as edited. Layer 1 has the group alone.
    // Layers 2 and 3 name no group and show a dash, although layer 3 does have sounds.
    const juce::StringArray shown{ "Pads (edit)", "Pads", "-", "-" };

    auto& closed = *rowComponent ("UFull").groupButtons[0];
    EXPECT_EQ (closed.getGroupDisplayName (closed.getGroupName()), "-")
        << "nothing while another row is open";

    for (int layer = 0; layer < 4; ++layer)
    {
        auto& button = openButton ("UFull", layer);
        EXPECT_EQ (button.getComponentID(), "Group");
        EXPECT_EQ (button.getGroupDisplayName (button.getGroupName()), shown[layer]) << layer;
        EXPECT_EQ (drawnText (button), shown[layer].removeCharacters (" ")) << layer;

        const auto picture = paintToImage (button);
        const auto hasSounds = layer != 2;
        // The icon depends on sounds, not on a group: layer 3 is active without a name. The
        // inactive colour is looked for in the square only, so the label beside it cannot count.
        EXPECT_EQ (containsColour (picture, activeIcon), hasSounds) << layer;
        EXPECT_EQ (containsColour (picture, inactiveIcon.withAlpha (1.0f), { 0, 0, 40, 40 }), !hasSounds)
            << layer;
    }
}

TEST_F (GroupButtons, TheSquarePlaysTheLayerInItsPacksColour)
{
    struct Case
    {
        const char* id;
        juce::Colour colour;
    };

    // UFull takes the colour from its pack. UAlone has no pack and gets 255, 99, 112, which is
    // ff6370, the colour that Reset gives destination 0 in the colour rows.
    for (const auto& c : { Case{ "UFull", packLayer0 }, Case{ "UAlone", juce::Colour (255, 99, 112) } })
    {
        auto& button = openButton (c.id, 0);
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };

        button.mouseDown (mouseEvent (button, { 60.0f, 20.0f })); // right of the square
        EXPECT_FALSE (button.isPreviewing);
        button.mouseUp (mouseEvent (button, { 60.0f, 20.0f }, noButton));

        button.mouseDown (mouseEvent (button, { 20.0f, 20.0f }));
        EXPECT_TRUE (button.isPreviewing) << c.id;
        EXPECT_TRUE (containsColour (paintToImage (button), c.colour, { 0, 0, 40, 40 })) << c.id;
        EXPECT_FALSE (containsColour (paintToImage (button), activeIcon)) << c.id;

        // The release is far outside the square at x = 200. It must still end the preview, or the
        // layer would go on playing after a press that slid away.
        button.mouseUp (mouseEvent (button, { 200.0f, 20.0f }, noButton));
        EXPECT_FALSE (button.isPreviewing);
        EXPECT_TRUE (containsColour (paintToImage (button), activeIcon));
        // A click could be reported by message, so the count is read only after the loop has run.
        pumpMessages();
        EXPECT_EQ (clicks, 0) << "the button never reports a click";
    }
}

TEST_F (GroupButtons, DragTheGroupWithItsSoundsAsText)
{
    struct Case
    {
        int layer;
        const char* name;
        bool edited;
        const char* soundsHold;
    };

    // The description holds the group's name, an edited flag and the sounds as XML, in that order.
    // The flag needs both a group and own sounds: layer 0 has both, layer 1 plays the group's
    // sounds, and layer 3 has own sounds but no group to differ from.
    for (const auto& c : { Case{ 0, "GPads", true, "own" }, Case{ 1, "GPads", false, "from the group" },
                           Case{ 3, "", false, "own" } })
    {
        auto& button = openButton ("UFull", c.layer);
        const auto description = button.createDragDescription();
        ASSERT_EQ (description.size(), 3) << c.layer;
        EXPECT_EQ (description[0].toString(), c.name);
        EXPECT_EQ ((bool)description[1], c.edited);

        const auto xml = description[2].toString();
        EXPECT_TRUE (xml.startsWith ("<?xml")) << xml;
        EXPECT_TRUE (xml.contains (c.soundsHold)) << xml;
        EXPECT_NE (juce::parseXML (xml), nullptr);

        const auto image = button.createDragImage();
        EXPECT_EQ (image.getBounds(), button.getLocalBounds());
        // An alpha of 0.2 is stored as 51, so one step in a premultiplied channel is 255 / 51 = 5
        // steps once it is divided out again. The tolerance of 12 allows for about two such steps.
        EXPECT_TRUE (
            pixelIs (image, 2, 2, juce::Colour (118, 131, 148).withAlpha (0.2f), 12)); // premultiplied
    }

    // A layer strip takes the drag as its own: layer 2 gets layer 0's group, with its own sounds kept.
    auto& state = manager().getCurrentState();
    // The strip is bound to layer 2 of the current state, so the drop can be read back from the
    // group manager and from that layer. The details carry the same description a real drag would.
    QVLayerComponent strip (manager(), 2);
    strip.bind (state, state.getLayer (2));
    auto& source = openButton ("UFull", 0);
    const juce::DragAndDropTarget::SourceDetails details{ source.createDragDescription(), &source, {} };
    ASSERT_TRUE (strip.isInterestedInDragSource (details));
    strip.itemDropped (details);
    EXPECT_EQ (manager().getGroupManager().getGroupName (2), "GPads");
    EXPECT_TRUE (state.getLayer (2).isTouched());

    // A layer without sounds cannot be dragged.
    auto& empty = openButton ("UFull", 2);
    // The movement of 100 pixels is long enough that distance cannot be what stops the drag; the
    // null sounds are.
    EXPECT_EQ (empty.getSounds(), nullptr);
    empty.mouseDrag (mouseEvent (empty, { 200.0f, 20.0f }, leftButton, { 100.0f, 20.0f }));
    EXPECT_FALSE (empty.isDragging);
}
