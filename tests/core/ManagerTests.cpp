/*
 * Checks how layer copy and paste, a reset and preset previews change the instrument's state, its
 * undo history and its listeners. A test builds its own InstrumentFixture, drives the manager and
 * reads the outcome back through the state, the group names or the library. Modulation links are
 * compared as sorted lists of destination strings, so their stored order does not matter.
 * Notifications are recorded in the order they arrive, which shows both their number and their
 * sequence. After a paste the layer has to be fetched again, because the slot then holds another
 * object.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVUndoHistory.h"
#include "groups/QVGroupManager.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryManager.h"
#include "modulation/QVModulationManager.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
using Dest = QVModulationDestDescriptor;
using Source = QVModulationSourceId;

// Sources are left out and duplicates are kept, so a link added twice makes the list longer and
// the comparison fail.
std::vector<juce::String> destinationsOf (QVState& state)
{
    std::vector<juce::String> names;
    for (const auto& link : state.getModulationManager().getLinks())
        names.push_back (link->getDestination().toString());
    std::sort (names.begin(), names.end());
    return names;
}

std::vector<juce::String> sorted (std::vector<Dest> destinations)
{
    std::vector<juce::String> names;
    for (const auto& d : destinations)
        names.push_back (d.toString());
    std::sort (names.begin(), names.end());
    return names;
}

// Both callbacks write to one array, so a change shows as "will" followed by "changed", and a
// second change appends another pair.
struct StateListener : QVManager::Listener
{
    void stateWillChange() override { events.add ("will"); }
    void stateChanged() override { events.add ("changed"); }
    juce::StringArray events;
};
} // namespace

TEST (LayerClipboard, PastingLayer1IntoLayer3MovesItsModulationLinks)
{
    InstrumentFixture instance;
    auto& manager = instance.manager();
    auto& modulations = instance.state().getModulationManager();

    // Two links aim at layer 1, one at layer 3, one at layer 0 and one at no layer. A paste from 1
    // to 3 has to copy the first two, drop the third and leave the last two alone.
    modulations.addModulation (Source::ModulationEngine{ 0 }, Dest::LayerVolume{ 1 });
    modulations.addModulation (Source::ModulationEngine{ 1 }, Dest::LayerAttack{ 1 });
    modulations.addModulation (Source::ModulationEngine{ 2 }, Dest::LayerPan{ 3 });
    modulations.addModulation (Source::ModulationEngine{ 3 }, Dest::LayerVolume{ 0 });
    modulations.addModulation (Source::ModulationEngine{ 3 }, Dest::MasterVolume{});

    instance.state().getLayer (1).getTranspose().setValue (3);
    instance.state().getLayer (1).setTouched (true);
    instance.state().getLayer (3).getTranspose().setValue (-2);

    manager.copyLayer (1);
    ASSERT_NE (manager.getLayerClipboard(), nullptr);
    EXPECT_EQ (manager.getLayerClipboard()->getChildByName ("Modulations")->getNumChildElements(), 2)
        << "only the links into layer 1 are copied";

    StateListener listener;
    manager.addListener (&listener);
    // Kept for its address alone: the paste puts another object in the slot, so this pointer is
    // compared and not dereferenced.
    auto* layerBefore = &instance.state().getLayer (3);

    // LayerPan{ 3 } goes and copies of layer 1's two links arrive for layer 3, so five links
    // become 5 - 1 + 2 = 6.
    const auto expected = sorted ({ Dest::LayerVolume{ 1 }, Dest::LayerAttack{ 1 }, Dest::LayerVolume{ 3 },
                                    Dest::LayerAttack{ 3 }, Dest::LayerVolume{ 0 }, Dest::MasterVolume{} });

    // The second paste must end with the same six links. It replaces the two that the first one
    // brought to layer 3; adding to them would give eight.
    for (int paste = 0; paste < 2; ++paste)
    {
        manager.pasteLayer (3);
        EXPECT_EQ (destinationsOf (instance.state()), expected) << "paste " << paste;
    }

    auto& pasted = instance.state().getLayer (3);
    EXPECT_NE (&pasted, layerBefore);
    EXPECT_EQ (pasted.getIndex(), 3);
    EXPECT_EQ (pasted.getTranspose().getValue(), 3);
    EXPECT_TRUE (pasted.isTouched());
    EXPECT_EQ (instance.state().getLayer (1).getTranspose().getValue(), 3) << "the source is untouched";

    EXPECT_EQ (listener.events, (juce::StringArray{ "will", "changed", "will", "changed" }));
    EXPECT_EQ (manager.getUndoHistory().getNumUndoSteps(), 2u) << "each paste can be undone";
    manager.removeListener (&listener);

    // Indexes past the last layer do nothing.
    manager.copyLayer (4);
    manager.pasteLayer (4);
    EXPECT_EQ (manager.getUndoHistory().getNumUndoSteps(), 2u);

    // The first undo leads back to the state between the pastes, which looks the same, and the
    // second to the state before both, with transpose -2 and LayerPan{ 3 } in place again.
    manager.getUndoHistory().undo();
    manager.getUndoHistory().undo();
    EXPECT_EQ (instance.state().getLayer (3).getTranspose().getValue(), -2);
    EXPECT_EQ (destinationsOf (instance.state()),
               sorted ({ Dest::LayerVolume{ 1 }, Dest::LayerAttack{ 1 }, Dest::LayerPan{ 3 },
                         Dest::LayerVolume{ 0 }, Dest::MasterVolume{} }));
}

TEST (LayerClipboard, PasteWithoutACopyDoesNothing)
{
    InstrumentFixture instance;
    auto* layer = &instance.state().getLayer (2);
    instance.manager().pasteLayer (2);
    // The addresses are compared rather than values, because a paste that swapped in an identical
    // layer would otherwise go unnoticed.
    EXPECT_EQ (&instance.state().getLayer (2), layer);
    EXPECT_EQ (instance.manager().getUndoHistory().getNumUndoSteps(), 0u);
}

TEST (Manager, ResetClearsHistoryPresetAndGroupNames)
{
    InstrumentFixture instance;
    auto& manager = instance.manager();
    auto& library = manager.getLibraryManager();

    // What the reset clears is first given a value other than its default; without that, the
    // checks below would pass even if nothing were reset.
    manager.getUndoHistory().push();
    library.setLoadedPreset ("Usomething");
    library.setSelectedPackIndex (0);
    manager.getGroupManager().setGroupName ("Gdrums", 2);
    instance.state().getLayer (0).getTranspose().setValue (6);

    StateListener listener;
    manager.addListener (&listener);
    manager.initState();
    manager.removeListener (&listener);

    EXPECT_EQ (manager.getUndoHistory().getNumUndoSteps(), 0u);
    EXPECT_EQ (library.getBrowsing().getLoadedPreset(), "");
    EXPECT_EQ (library.getBrowsing().getSelectedPackIndex(), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (manager.getGroupManager().getGroupName (i), "") << i;
    EXPECT_EQ (instance.state().getLayer (0).getTranspose().getValue(), 0);
    EXPECT_EQ (listener.events, (juce::StringArray{ "will", "changed" }));
}

TEST (Manager, APreviewWithASoloLayerPlaysThatLayerAlone)
{
    InstrumentFixture instance;
    auto& manager = instance.manager();
    const auto document = instance.saveDocument (QVManager::presetMode);

    struct Case
    {
        unsigned int solo;
        std::array<bool, 4> enabled;
    };

    // The solo index picks one of the four layers. 4 and 99 lie past the last one, and then no
    // layer is singled out and all four stay enabled.
    for (const auto& c : { Case{ 2, { false, false, true, false } }, Case{ 0, { true, false, false, false } },
                           Case{ 4, { true, true, true, true } }, Case{ 99, { true, true, true, true } } })
    {
        // Each pass replaces the preview of the pass before without stopping it, so the enabled
        // flags must come from the document and the index, not from what was playing.
        manager.previewPreset (document.get(), c.solo);
        auto* preview = manager.getModel().getPreviewState();
        ASSERT_NE (preview, nullptr);
        EXPECT_EQ (preview->getKind(), QVState::previewKind);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (preview->getLayer (i).getEnabled().isOn(), c.enabled[(size_t)i]) << c.solo << " " << i;
    }

    // The live state is left alone and nobody is told.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (instance.state().getLayer (i).getEnabled().isOn());

    manager.stopPreview();
    EXPECT_FALSE (manager.getModel().hasPreview());

    manager.previewPreset (nullptr, 0);
    EXPECT_FALSE (manager.getModel().hasPreview());
}

TEST (Manager, APreviewDoesNotRenameTheLiveLayersGroups)
{
    InstrumentFixture instance;
    auto& manager = instance.manager();
    manager.getGroupManager().setGroupName ("Gdrums", 1);

    // A preset whose layers carry their sounds inline, under other group names.
    auto document = instance.saveDocument (QVManager::undoMode);
    document->setAttribute ("g1", "Gpiano");

    // The same document is previewed and then loaded, so the different outcome for group 1 comes
    // from the call and not from the data.
    manager.previewPreset (document.get(), 4);
    EXPECT_EQ (manager.getGroupManager().getGroupName (1), "Gdrums");

    manager.loadState (document.get(), QVManager::presetMode);
    EXPECT_EQ (manager.getGroupManager().getGroupName (1), "Gpiano");
}
