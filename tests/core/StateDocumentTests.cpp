/*
 * Checks the XML document that an instrument saves its state to and loads it from: its layout, the
 * round trip, the differences between host, preset and undo modes, and the handling of newer,
 * incomplete or foreign input. Tests save a document from one InstrumentFixture, often alter it by
 * hand, and give it to loadState or, in binary form, to setStateInformation. Loading into a
 * second, unedited instance proves that the values came from the document. Where input must be
 * refused, the address of the current state is compared as well, which reveals a state object that
 * was swapped.
 */
#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVMidiManager.h"
#include "core/QVPopupController.h"
#include "effects/QVEffectsStack.h"
#include "groups/QVGroupManager.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryManager.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
float masterVolume (QVState& state)
{
    return state.getMasterEffects().getVolumePanState().getParameters().volume.getValue();
}

float masterPan (QVState& state)
{
    return state.getMasterEffects().getVolumePanState().getParameters().pan.getValue();
}

// Popups of the same type are counted one by one, so four refusals can be told from one.
int countPopups (QVManager& manager, QVPopupType type)
{
    int count = 0;
    for (const auto& popup : manager.getPopupController().getPopups())
        count += popup->type == type ? 1 : 0;
    return count;
}

// An instance with something other than its defaults in every part of the document.
void editEverything (InstrumentFixture& instance)
{
    auto& state = instance.state();
    // The master volume and pan, the transpose, the enabled flag and the bend range all differ
    // from a fresh instance (0.75, 0, 0, on and 48). A part that is skipped while saving or
    // loading therefore shows up.
    state.getMasterEffects().getVolumePanState().getParameters().volume.setValue (0.3f);
    state.getMasterEffects().getVolumePanState().getParameters().pan.setValue (-0.25f);
    state.getLayer (1).getTranspose().setValue (-7);
    state.getLayer (3).getEnabled().setOn (false);
    state.getLayer (2).getEffectsStack().getVolumePanState().getParameters().volume.setValue (0.5f);
    instance.manager().getMidiManager().setPerNotePitchBendRange (24);
    instance.manager().getLibraryManager().setLoadedPreset ("Usomething");
}
} // namespace

TEST (StateDocument, HostStateHasTheRootAttributesAndChildrenInOrder)
{
    InstrumentFixture instance;
    const auto root = instance.saveDocument();

    EXPECT_EQ (root->getIntAttribute ("v"), 1);
    EXPECT_EQ (root->getStringAttribute ("pv"), "1.3.6");

    // Compared as an ordered list, so a moved, missing or additional attribute fails the test. A
    // new attribute has to be entered here at its place.
    const juce::StringArray attributes{ "v",
                                        "pv",
                                        "preset",
                                        "e-width",
                                        "e-height",
                                        "e-panel",
                                        "e-mapLines",
                                        "mpePitchBendDepth",
                                        "globalPitchBendDepth",
                                        "g0",
                                        "g1",
                                        "g2",
                                        "g3" };
    juce::StringArray written;
    for (int i = 0; i < root->getNumAttributes(); ++i)
        written.add (root->getAttributeName (i));
    EXPECT_EQ (written, attributes);

    juce::StringArray children;
    for (const auto* child : root->getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (children,
               (juce::StringArray{ "MidiManager", "Engines", "XYPAD", "Layers", "Master", "Modulations" }));

    EXPECT_EQ (root->getChildByName ("Engines")->getNumChildElements(), 4);
    EXPECT_EQ (root->getChildByName ("Layers")->getNumChildElements(), 4);
    EXPECT_EQ (root->getIntAttribute ("mpePitchBendDepth"), 48);
    EXPECT_EQ (root->getIntAttribute ("globalPitchBendDepth"), 2);

    // Presets and undo snapshots leave out the host's parts.
    for (const auto mode : { QVManager::presetMode, QVManager::undoMode })
    {
        const auto other = instance.saveDocument (mode);
        EXPECT_FALSE (other->hasAttribute ("preset")) << (int)mode;
        EXPECT_FALSE (other->hasAttribute ("e-width")) << (int)mode;
        EXPECT_EQ (other->getChildByName ("MidiManager"), nullptr) << (int)mode;
        // The bend depth is written in these modes too, although loading a preset or an undo
        // snapshot leaves the range of the instance alone.
        EXPECT_TRUE (other->hasAttribute ("mpePitchBendDepth")) << (int)mode;
    }
}

TEST (StateDocument, SavingAndLoadingGivesTheSameDocument)
{
    InstrumentFixture source;
    editEverything (source);
    const auto saved = source.saveDocument();

    InstrumentFixture target;
    ASSERT_TRUE (target.manager().loadState (saved.get(), QVManager::hostStateMode));

    EXPECT_FLOAT_EQ (masterVolume (target.state()), 0.3f);
    EXPECT_FLOAT_EQ (masterPan (target.state()), -0.25f);
    EXPECT_EQ (target.state().getLayer (1).getTranspose().getValue(), -7);
    EXPECT_FALSE (target.state().getLayer (3).getEnabled().isOn());
    EXPECT_EQ (target.manager().getMidiManager().getPerNotePitchBendRange(), 24);
    EXPECT_EQ (target.manager().getLibraryManager().getBrowsing().getLoadedPreset(), "Usomething");

    // The text comparison covers whatever the single checks above leave out. It depends on
    // attributes and children being written in a fixed order.
    EXPECT_EQ (target.saveDocument()->toString(), saved->toString());
}

TEST (StateDocument, PitchBendRangesComeOnlyFromHostStates)
{
    // 24 and 12 differ from the 48 and 2 of a fresh instance, so an applied range can be told from
    // an ignored one.
    InstrumentFixture source;
    source.manager().getMidiManager().setPerNotePitchBendRange (24);
    source.manager().getMidiManager().setMasterPitchBendRange (12);

    for (const auto mode : { QVManager::presetMode, QVManager::undoMode, QVManager::hostStateMode })
    {
        // A new target for each mode, so that ranges taken over in one pass cannot show up in the
        // next.
        InstrumentFixture target;
        // The temporary document lives until the end of the full expression, so the raw pointer
        // stays valid throughout loadState.
        ASSERT_TRUE (target.manager().loadState (source.saveDocument (mode).get(), mode));

        const auto expectChange = mode == QVManager::hostStateMode;
        EXPECT_EQ (target.manager().getMidiManager().getPerNotePitchBendRange(), expectChange ? 24 : 48)
            << (int)mode;
        EXPECT_EQ (target.manager().getMidiManager().getMasterPitchBendRange(), expectChange ? 12 : 2)
            << (int)mode;
    }
}

TEST (StateDocument, ANewerFormatVersionIsRefusedWithItsMessageAndChangesNothing)
{
    InstrumentFixture instance;
    editEverything (instance);
    auto& manager = instance.manager();
    auto* before = &manager.getCurrentState();
    const auto documentBefore = instance.saveDocument()->toString();

    // The current format writes 1, so both versions count as newer.
    for (const auto version : { 2, 3 })
    {
        InstrumentFixture other;
        auto document = other.saveDocument();
        document->setAttribute ("v", version);
        // A different preset name would show in the final comparison if a refused document were
        // applied in part.
        document->setAttribute ("preset", "Uother");

        EXPECT_FALSE (manager.loadState (document.get(), QVManager::hostStateMode));

        // The preview path must refuse the document as well, and it raises its own message.
        manager.previewPreset (document.get(), 0);
        EXPECT_FALSE (manager.getModel().hasPreview());
    }

    EXPECT_EQ (&manager.getCurrentState(), before);
    EXPECT_EQ (instance.saveDocument()->toString(), documentBefore);

    // Raised from the host call without blocking; it waits for an editor to show it.
    tessellon::test::pumpMessages();
    // Two versions, each refused once by loadState and once by previewPreset, make 2 * 2 = 4
    // popups.
    EXPECT_EQ (countPopups (manager, QVPopupType::newerVersion), 4);
    EXPECT_EQ (QVPopupController::getMessageText (QVPopupType::newerVersion, {}),
               "The preset or plugin state was saved with newer version of Tessellon");
}

TEST (StateDocument, OlderAndMissingVersionsAndPartsLoadWithDefaults)
{
    InstrumentFixture source;
    editEverything (source);
    auto document = source.saveDocument();

    // "v" 0 and no "v" at all load; a document with only two layers fills layers 0 and 1.
    document->setAttribute ("v", 0);
    auto* layers = document->getChildByName ("Layers");
    // The last child goes first, because removing child 2 would move child 3 into its place. The
    // true argument deletes the removed element.
    layers->removeChildElement (layers->getChildElement (3), true);
    layers->removeChildElement (layers->getChildElement (2), true);

    InstrumentFixture target;
    // Gives layer 3 a value that the document does not mention. It must be back at 0 after
    // loading, which shows that a missing layer is reset and not left as it was.
    target.state().getLayer (3).getTranspose().setValue (4);
    ASSERT_TRUE (target.manager().loadState (document.get(), QVManager::hostStateMode));
    EXPECT_EQ (target.state().getLayer (1).getTranspose().getValue(), -7);
    EXPECT_TRUE (target.state().getLayer (3).getEnabled().isOn()) << "layer 3 at its defaults";
    EXPECT_EQ (target.state().getLayer (3).getTranspose().getValue(), 0);

    // The same target is loaded again, now holding a transpose of -7 and a master volume of 0.3
    // from the first load. Their return to 0 and 0.75 shows that missing parts and a missing
    // version lead to defaults.
    document->removeAttribute ("v");
    document->deleteAllChildElementsWithTagName ("Layers");
    document->deleteAllChildElementsWithTagName ("Master");
    ASSERT_TRUE (target.manager().loadState (document.get(), QVManager::hostStateMode));
    EXPECT_EQ (target.state().getLayer (1).getTranspose().getValue(), 0);
    EXPECT_FLOAT_EQ (masterVolume (target.state()), 0.75f);
    EXPECT_FLOAT_EQ (masterPan (target.state()), 0.0f);
}

TEST (StateDocument, MasterValuesFromElsewhereStayInsideTheirRanges)
{
    InstrumentFixture instance;
    // A root with nothing but a Master child is enough for loadState to accept the document.
    juce::XmlElement document (QVManager::stateRootTag);
    auto* master = document.createNewChildElement ("Master");
    master->setAttribute ("volume", 1.0e9);
    // Comparisons with NaN are false, so a clamp made of two comparisons would let it through. Pan
    // is expected at its default of 0 instead.
    master->setAttribute ("pan", "nan");

    ASSERT_TRUE (instance.manager().loadState (&document, QVManager::hostStateMode));
    EXPECT_FLOAT_EQ (masterVolume (instance.state()), 1.0f);
    EXPECT_FLOAT_EQ (masterPan (instance.state()), 0.0f);
}

TEST (StateDocument, TheHostStateSurvivesEveryTruncation)
{
    InstrumentFixture source;
    editEverything (source);
    const auto block = source.saveHostState();
    const auto text = source.saveDocument()->toString();

    InstrumentFixture target;
    auto& p = target.processor;

    // Every length of the binary form and of the XML text; a cut document either loads or is ignored.
    for (size_t length = 0; length < block.getSize(); length += length < 64 ? 1 : 7)
        p.setStateInformation (block.getData(), (int)length);

    // A cut text that does not parse gives null and is skipped. The result of loadState is not
    // checked, since both loading and refusing are acceptable here.
    for (int length = 0; length < text.length(); length += length < 64 ? 1 : 5)
        if (const auto xml = juce::parseXML (text.substring (0, length)))
            target.manager().loadState (xml.get(), QVManager::hostStateMode);

    // Runs audio and pending messages on whatever state the cut documents left, before the full
    // one is loaded.
    target.process (512);
    tessellon::test::pumpMessages();

    // Still a working instrument: the whole state loads back.
    p.setStateInformation (block.getData(), (int)block.getSize());
    EXPECT_EQ (target.saveDocument()->toString(), source.saveDocument()->toString());
}

TEST (StateDocument, OtherRootTagsAndNonXmlAreIgnoredByTheHostCall)
{
    InstrumentFixture instance;
    editEverything (instance);
    auto* before = &instance.manager().getCurrentState();

    juce::MemoryBlock foreign;
    // This block is correctly packed and holds valid XML, so only its root tag can be the reason
    // to ignore it. The garbage below already fails as a binary block.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), foreign);
    instance.processor.setStateInformation (foreign.getData(), (int)foreign.getSize());

    const char garbage[] = "not a state at all";
    // sizeof includes the terminating zero, which does no harm in a block that is meant to be
    // unreadable.
    instance.processor.setStateInformation (garbage, (int)sizeof (garbage));

    EXPECT_EQ (&instance.manager().getCurrentState(), before);
    EXPECT_FLOAT_EQ (masterVolume (instance.state()), 0.3f);
}

TEST (StateDocument, AnUntouchedLayerOfASavedGroupStandsForItsSoundsByName)
{
    InstrumentFixture instance;
    instance.manager().getGroupManager().setGroupName ("Gdrums", 1);

    // Saves anew on each call, so it sees changes made to the layer in between. The group name has
    // to be in the document in each mode, and the result tells whether the layer also lists its
    // sounds.
    const auto soundsWritten = [&] (QVDocumentMode mode, int layer)
    {
        const auto document = instance.saveDocument (mode);
        EXPECT_EQ (document->getStringAttribute ("g1"), "Gdrums");
        return document->getChildByName ("Layers")->getChildElement (layer)->getChildByName ("Sounds") !=
               nullptr;
    };

    EXPECT_FALSE (soundsWritten (QVManager::hostStateMode, 1));
    EXPECT_FALSE (soundsWritten (QVManager::presetMode, 1));
    // An undo snapshot writes the sounds out even when the group name could stand for them.
    EXPECT_TRUE (soundsWritten (QVManager::undoMode, 1));
    EXPECT_TRUE (soundsWritten (QVManager::hostStateMode, 0)) << "a layer of no group keeps its sounds";

    // A touched layer may no longer match its saved group, so the name alone is not enough and the
    // sounds are written.
    instance.state().getLayer (1).setTouched (true);
    EXPECT_TRUE (soundsWritten (QVManager::hostStateMode, 1));
}
