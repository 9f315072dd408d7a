// The layer strips: on/off with the overlay, solo and link on the press, the dice and the tool, callbacks
// that survive a rebind inside their own click and do nothing unbound, and group drops.

#include <gtest/gtest.h>

#include "groups/QVGroupManager.h"
#include "panels/PanelFixtures.h"
#include "panels/PanelFixture.h"

using namespace tessellon::test;

namespace
{
// The tests send clicks, presses and drops straight to a strip or its child controls, then compare
// the layer, the editor state and the number of undo steps. Drops arrive either as a library drag,
// with the group's XML in the description, or as paths of files written to disk for the test.
// Layer 3 serves as the source of the sounds in those groups, and another layer's strip receives
// them. Model changes made directly are followed by a notification where the strip must show them.
struct LayerStrips : ::testing::Test, PanelFixture
{
    // The strip's controls other than the on/off switch.
    std::vector<juce::Component*> others (int index)
    {
        auto& s = strip (index);
        return { &s.getVolumePan(),  &s.getHeader(),     &s.getSoloButton(),
                 &s.getLinkButton(), &s.getDiceButton(), &s.getToolButton() };
    }

    // Layer 3 is given mapped keys and its sounds are written under the given root tag, so the tag
    // alone decides whether the file is a group or some other document. The call changes layer 3
    // as a side effect. The parent folder is created first because writing the file needs it.
    juce::File writeGroupFile (const juce::File& file, const juce::String& tag)
    {
        auto& source = layer (3);
        mapKeys (source, 48, 72);
        const auto xml = soundsOf (source, tag);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (xml->writeTo (file));
        return file;
    }
};
} // namespace

TEST_F (LayerStrips, ALayerSwitchedOffShowsOnlyItsSwitchAndAClickAnywhereSwitchesItBackOn)
{
    auto& s = strip (1);
    click (s.getSwitch());
    EXPECT_FALSE (layer (1).getEnabled().isOn());
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_TRUE (s.getSwitch().isVisible());
    EXPECT_TRUE (s.getOverlay().isVisible());
    for (auto* child : others (1))
        EXPECT_FALSE (child->isVisible());

    // The empty strip is the overlay.
    EXPECT_EQ (s.getComponentAt (s.getWidth() / 2, s.getHeight() - 5), &s.getOverlay());
    click (s.getOverlay());
    EXPECT_TRUE (layer (1).getEnabled().isOn());
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_FALSE (s.getOverlay().isVisible());
    for (auto* child : others (1))
        EXPECT_TRUE (child->isVisible());
}

TEST_F (LayerStrips, SoloAndLinkActOnThePressOnTheirOwnLayerOnly)
{
    struct Case
    {
        const char* name;
        // Pointers to member functions let one body test both buttons, each paired with the layer
        // flag it must change.
        QVTextButton& (QVLayerComponent::*button)();
        QVParameterBool& (QVLayer::*flag)();
    };

    for (const auto& c : { Case{ "S", &QVLayerComponent::getSoloButton, &QVLayer::getSolo },
                           Case{ "L", &QVLayerComponent::getLinkButton, &QVLayer::getLinked } })
    {
        // Layer 0 is linked already: a link set on layer 2 stays on layer 2.
        (layer (0).*c.flag)().setOn (true);
        // The flag was set directly on the layer, so the strip is told by hand to read it again.
        strip (0).layerParametersChanged();
        const auto steps = undoSteps();

        auto& button = (strip (2).*c.button)();
        // Only the press is sent at first, and the flag and the undo step must already be there.
        // The release follows afterwards and must not switch the flag again, or the later count of
        // two steps would be exceeded.
        button.mouseDown (mouseEvent (button, { 5.0f, 5.0f }));
        EXPECT_TRUE ((layer (2).*c.flag)().isOn()) << c.name << " acts on the press";
        EXPECT_EQ (undoSteps(), steps + 1) << c.name;
        button.mouseUp (mouseEvent (button, { 5.0f, 5.0f }));

        EXPECT_FALSE ((layer (1).*c.flag)().isOn()) << c.name;
        EXPECT_FALSE ((layer (3).*c.flag)().isOn()) << c.name;
        EXPECT_FALSE ((strip (1).*c.button)().getToggleState()) << c.name;

        click (button);
        EXPECT_FALSE ((layer (2).*c.flag)().isOn()) << c.name;
        EXPECT_EQ (undoSteps(), steps + 2) << c.name;
    }
}

TEST_F (LayerStrips, TheDiceIsOneUndoStepAndTheToolOpensAndClosesTheSoundEditor)
{
    click (strip (2).getDiceButton());
    EXPECT_EQ (undoSteps(), 1);

    click (strip (2).getToolButton());
    EXPECT_EQ (editorState().getEditedLayer(), 2);
    EXPECT_EQ (editorState().getPanel(), QVEditorPanelSoundEditor);

    // Pressed again, on any strip, the sound editor closes.
    click (strip (0).getToolButton());
    // The tool button closes the sound editor even though strip 2 opened it and strip 0 was
    // pressed. The pressed strip's layer becomes the edited one all the same.
    EXPECT_EQ (editorState().getPanel(), QVEditorPanelNone);
    EXPECT_EQ (editorState().getEditedLayer(), 0);
    // The count is still the dice's single step, so opening and closing the editor is not
    // recorded.
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (LayerStrips, AClickWhoseEditRebindsTheStripFinishesSafely)
{
    // As the dice does: its edit announces a state change while the click still runs, and the editor
    // unbinds and binds every strip inside it.
    struct Rebinder : QVLayer::Listener
    {
        explicit Rebinder (QVManager& m) : manager (m) {}
        void layerParametersChanged() override
        {
            // This runs inside the click's own edit. The two announcements must come in this
            // order, so that the strips are let go first and bound again before the click's
            // handler carries on.
            manager.getListeners().call ([] (QVManager::Listener& l) { l.stateWillChange(); });
            manager.getListeners().call ([] (QVManager::Listener& l) { l.stateChanged(); });
            // The count proves that the rebind really took place, once for each click; without it
            // the test could pass with the listener never called.
            ++rebinds;
        }
        QVManager& manager;
        int rebinds = 0;
    } rebinder (manager());

    layer (1).addListener (&rebinder);
    click (strip (1).getSwitch());
    EXPECT_EQ (rebinder.rebinds, 1);
    EXPECT_FALSE (layer (1).getEnabled().isOn());

    click (strip (1).getOverlay());
    EXPECT_EQ (rebinder.rebinds, 2);
    EXPECT_TRUE (layer (1).getEnabled().isOn());
    EXPECT_EQ (undoSteps(), 2);
    EXPECT_EQ (strip (1).getBoundLayer(), &layer (1));
    // The listener lives on this function's stack, so it has to leave the layer's list before the
    // function returns.
    layer (1).removeListener (&rebinder);
}

TEST_F (LayerStrips, AnUnboundStripActsOnNothing)
{
    auto& s = strip (3);
    s.unbind();

    // The controls are of different types, so the list is spelled out as one of pointers to their
    // common base.
    for (auto* button : std::initializer_list<juce::Component*>{
             &s.getSwitch(), &s.getSoloButton(), &s.getLinkButton(), &s.getDiceButton(), &s.getToolButton() })
        click (*button);

    EXPECT_EQ (undoSteps(), 0);
    EXPECT_TRUE (layer (3).getEnabled().isOn());
    EXPECT_FALSE (layer (3).getSolo().isOn());
    EXPECT_FALSE (layer (3).getLinked().isOn());
    EXPECT_EQ (editorState().getPanel(), QVEditorPanelNone);
    EXPECT_FALSE (s.loadDroppedGroup (juce::var()));
}

//==============================================================================
TEST_F (LayerStrips, OnlyGroupsLightTheStripUp)
{
    struct Files
    {
        juce::StringArray files;
        bool taken;
    };

    // Only the first file decides: a group followed by a WAV is taken, while the same two the
    // other way round are not. The extension must be the last one and in lower case, and an empty
    // list is refused.
    const Files cases[] = {
        { { "/music/x.tlgrp" }, true },
        { { "/music/x.TLGRP" }, false },
        { {}, false },
        { { "/music/a.wav", "/music/x.tlgrp" }, false },
        { { "/music/x.tlgrp.bak" }, false },
        { { "/music/x.tlgrp", "/music/a.wav" }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (strip (0).isInterestedInFileDrag (c.files), c.taken) << c.files.joinIntoString (",");

    // A drag from inside the program is recognised by the source component's ID. The description
    // is empty in these checks, and a drag whose source component is null is refused.
    juce::Component group, other;
    group.setComponentID ("Group");
    other.setComponentID ("Preset");
    using Details = juce::DragAndDropTarget::SourceDetails;
    EXPECT_TRUE (strip (0).isInterestedInDragSource (Details ({}, &group, {})));
    EXPECT_FALSE (strip (0).isInterestedInDragSource (Details ({}, &other, {})));
    EXPECT_FALSE (strip (0).isInterestedInDragSource (Details ({}, nullptr, {})));

    // While one hovers, the strip is lit from the top.
    auto& s = strip (0);
    s.fileDragEnter ({ "/music/x.tlgrp" }, 10, 10);
    // The light is a fade: white at an alpha of about 0.4 in the top rows and fully transparent at
    // the bottom edge, with a small tolerance for rounding.
    EXPECT_TRUE (pixelIs (paintToImage (s), 2, 1, juce::Colours::white.withAlpha (0.4f), 3));
    EXPECT_TRUE (pixelIs (paintToImage (s), 2, s.getHeight() - 1, juce::Colours::transparentBlack, 3));
    s.fileDragExit ({ "/music/x.tlgrp" });
    EXPECT_FALSE (s.isDragHovering());
    EXPECT_TRUE (pixelIs (paintToImage (s), 2, 1, juce::Colours::transparentBlack));
}

TEST_F (LayerStrips, AGroupDraggedFromTheLibraryLoadsIntoTheLayerAndOneUndoTakesItBack)
{
    mapKeys (layer (3), 36, 60);
    const auto xml = soundsOf (layer (3), "Sounds")->toString();
    juce::Component group;
    group.setComponentID ("Group");

    struct Drop
    {
        const char* name;
        juce::var description;
        bool loads;
        bool touched;
    };

    // The description is an array of the group's name, whether it was edited, and its sounds as
    // XML. The second entry becomes the layer's touched flag. The bad cases each break off at
    // another point: the third entry is missing, the text does not parse, the root element is
    // another one, or there is no array.
    const Drop drops[] = {
        { "a library group", juce::Array<juce::var>{ "GWarm Keys", false, xml }, true, false },
        { "an edited one", juce::Array<juce::var>{ "GWarm Keys", true, xml }, true, true },
        { "no sound list", juce::Array<juce::var>{ juce::var ("GWarm Keys"), juce::var (false) }, false,
          false },
        { "not XML", juce::Array<juce::var>{ "GWarm Keys", false, "no markup at all" }, false, false },
        { "another document", juce::Array<juce::var>{ "GWarm Keys", false, "<Preset/>" }, false, false },
        { "nothing", juce::var(), false, false },
    };

    for (const auto& d : drops)
    {
        history().clear();
        // The strip is made to hover first, so the drop must put the light out again, also when
        // nothing loads.
        strip (1).itemDragEnter ({ d.description, &group, {} });
        strip (1).itemDropped ({ d.description, &group, {} });
        EXPECT_FALSE (strip (1).isDragHovering()) << d.name;
        // A failed drop must leave the layer empty and the history untouched. The cases share
        // layer 1, which the undo below empties again after each one that loads.
        EXPECT_EQ (layer (1).getNumSounds(), d.loads ? 1 : 0) << d.name;
        EXPECT_EQ (undoSteps(), d.loads ? 1 : 0) << d.name;

        if (d.loads)
        {
            EXPECT_EQ (manager().getGroupManager().getGroupName (1), "GWarm Keys") << d.name;
            EXPECT_EQ (layer (1).isTouched(), d.touched) << d.name;
            history().undo();
            EXPECT_EQ (layer (1).getNumSounds(), 0) << d.name;
            // Layer 3 still has its sound, so the undo took back the drop alone.
            EXPECT_EQ (layer (3).getNumSounds(), 1) << d.name;
        }
    }
}

TEST_F (LayerStrips, AGroupFileDroppedFromOutsideIsCheckedLoadedAndUndoable)
{
    const auto folder = makeTempDir();
    struct Case
    {
        const char* name;
        juce::File file;
        bool loads;
    };

    const Case cases[] = {
        { "a group file", writeGroupFile (folder.getChildFile ("Pad.tlgrp"), QVGroupManager::groupRootTag),
          true },
        { "another document",
          writeGroupFile (folder.getChildFile ("Preset.tlgrp"), "Corvantis.Tessellon_Preset"), false },
        { "a folder", folder.getChildFile ("Folder.tlgrp"), false },
        { "nothing there", folder.getChildFile ("Missing.tlgrp"), false },
    };
    folder.getChildFile ("Folder.tlgrp").createDirectory();
    // Preparing the files has changed layer 3, so the counts start from a cleared history.
    history().clear();

    for (const auto& c : cases)
    {
        strip (0).filesDropped ({ c.file.getFullPathName() }, 10, 10);
        EXPECT_EQ (layer (0).getNumSounds(), c.loads ? 1 : 0) << c.name;
        EXPECT_EQ (undoSteps(), c.loads ? 1 : 0) << c.name;

        if (c.loads)
        {
            // Its sounds are the layer's own now: no group of this library names them.
            EXPECT_TRUE (layer (0).isTouched());
            EXPECT_EQ (manager().getGroupManager().getGroupName (0), "");
            history().undo();
            EXPECT_EQ (layer (0).getNumSounds(), 0);
            history().clear();
        }
    }

    // The same name in capitals is not taken at all.
    strip (0).filesDropped ({ folder.getChildFile ("Pad.TLGRP").getFullPathName() }, 10, 10);
    EXPECT_EQ (layer (0).getNumSounds(), 0);
}

TEST_F (LayerStrips, AGroupFileOfTheLibraryLoadsAsThatGroup)
{
    auto& groups = manager().getGroupManager();
    const auto file = writeGroupFile (groups.getGroupsFolder().getChildFile ("Strings.tlgrp"),
                                      QVGroupManager::groupRootTag);
    // The file was written behind the manager's back, so the names are read again before the drop;
    // only then can its path be matched to a group of the library.
    groups.refreshGroupNames();
    history().clear();

    strip (2).filesDropped ({ file.getFullPathName() }, 10, 10);
    EXPECT_EQ (layer (2).getNumSounds(), 1);
    // The group's name is the file's name without extension after a "G". Loaded as a known group,
    // the layer counts as untouched, unlike one filled from a file outside the library.
    EXPECT_EQ (groups.getGroupName (2), "GStrings");
    EXPECT_FALSE (layer (2).isTouched());
    EXPECT_EQ (undoSteps(), 1);
}
