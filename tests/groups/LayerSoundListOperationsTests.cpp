/*
 * Checks how a layer's sound-list operations keep a selection of sounds, carry edits to it and
 * report what changed. SoundListTest drives the selection alone with made-up pointers, while
 * SoundEditTest puts real sounds into layer 0 and records the notices of the operations and of the
 * layer in one array, so their order can be compared. Where a test compares the whole record, an
 * extra notice fails it just as a missing one does. The sounds belong to the layer: once it loads
 * or removes sounds, earlier pointers to them may serve only for comparison.
 */
#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVLayerSoundListOperations.h"
#include "GroupTestFixture.h"

using tessellon::test::GroupTest;

namespace
{
struct CountingListener : QVLayerSoundListOperations::Listener
{
    void selectionChanged() override { ++selectionChanges; }
    int selectionChanges = 0;
};

struct SoundListTest : ::testing::Test
{
    SoundListTest() { operations.addListener (&listener); }
    ~SoundListTest() override { operations.removeListener (&listener); }

    // The selection only compares and stores the pointers; stand-ins never dereferenced.
    QVSamplerSound* sound (int i) { return reinterpret_cast<QVSamplerSound*> (&storage[(size_t)i]); }

    // Declaration order matters here: the layer reference is taken from the processor, and the
    // operations are built from both.
    QVProcessor processor;
    QVLayer& layer{ processor.getManager().getCurrentState().getLayer (0) };
    QVLayerSoundListOperations operations{ processor.getManager(), layer };
    CountingListener listener;
    // Neighbouring elements have addresses that rise with the index, so sound (0) sorts before
    // sound (1). The index may run from 0 to 2.
    std::array<int, 3> storage{};
};
} // namespace

TEST_F (SoundListTest, APlayedSoundIsSelectedOnlyWhileTheMidiSwitchIsOn)
{
    operations.addToSelection (sound (0));
    operations.addToSelection (sound (1));
    // The two adds notify as well, so the count restarts to measure only what follows.
    listener.selectionChanges = 0;

    operations.selectPlayedSound (sound (2));
    EXPECT_EQ (operations.getNumSelected(), 2);
    EXPECT_EQ (listener.selectionChanges, 0);

    operations.setSelectSoundFromMidi (true);
    operations.selectPlayedSound (sound (2));
    // The played sound replaces both earlier ones. The count of 1 below covers the switch too:
    // turning it on says nothing, and the replacement is told once, not as a clear and an add.
    EXPECT_EQ (operations.getNumSelected(), 1);
    EXPECT_TRUE (operations.isSelected (sound (2)));
    EXPECT_EQ (listener.selectionChanges, 1);
}

TEST_F (SoundListTest, SelectionOperationsAlwaysNotify)
{
    EXPECT_TRUE (operations.addToSelection (sound (1)));
    // A duplicate is refused but still announced, as the total at the end shows.
    EXPECT_FALSE (operations.addToSelection (sound (1)));
    EXPECT_TRUE (operations.addToSelection (sound (0)));
    // First means lowest address, not first added: sound (1) went in before sound (0).
    EXPECT_EQ (operations.getFirstSelected(), std::min (sound (0), sound (1)));

    operations.clearSelection();
    EXPECT_EQ (operations.getFirstSelected(), nullptr);

    // A layer without sounds has no last sound to select, and says so anyway.
    operations.addToSelection (sound (2));
    operations.selectLastSound();
    EXPECT_EQ (operations.getNumSelected(), 0);
    // One notice per call: three adds with the duplicate among them, a clear, another add and
    // selectLastSound make 6.
    EXPECT_EQ (listener.selectionChanges, 6);
}

//==============================================================================
namespace
{
struct SoundEvents : QVLayerSoundListOperations::Listener, QVLayer::Listener
{
    void selectionChanged() override { events.add ("selection"); }
    void soundsChanged() override { events.add ("sounds"); }
    void mappingChanged() override { events.add ("mapping"); }
    void layerTouchedChanged() override { events.add ("touched"); }
    void layerSoundsChanged() override { events.add ("list"); }

    juce::StringArray events;
};

// Layer 0 with real sounds, and a record of what its sound-list operations and the layer itself say.
struct SoundEditTest : GroupTest
{
    SoundEditTest()
    {
        ops().addListener (&events);
        layer (0).addListener (&events);
    }

    ~SoundEditTest() override
    {
        // This cannot wait for the base destructor, which resets the processor: by then the events
        // member is already destroyed, while here the layer is still alive.
        ops().removeListener (&events);
        layer (0).removeListener (&events);
    }

    QVLayerSoundListOperations& ops() { return layer (0).getSoundListOperations(); }

    // Sounds over the key ranges, each with its own sample; the selection starts empty.
    std::vector<QVSamplerSound*> makeSounds (const std::vector<std::pair<int, int>>& keys)
    {
        // Sounds already in the layer stay, so a caller that wants only the new ones empties it
        // first. Result i has the range keys[i] and its own file, s0.wav, s1.wav and so on, which
        // a later call writes again.
        std::vector<QVSamplerSound*> made;

        for (size_t i = 0; i < keys.size(); ++i)
            made.push_back (addSound (0, { sample ("s" + juce::String ((int)i) + ".wav") }, keys[i]));

        // Clearing the selection notifies, so the record is emptied after it and not before.
        ops().clearSelection();
        events.events.clear();
        return made;
    }

    SoundEvents events;
};

// True for an empty selection too, so a test that needs a sound to stay selected must check that
// separately.
bool selectionIsOwned (QVLayerSoundListOperations& ops)
{
    bool owned = true;
    ops.forEachSelected ([&] (QVSamplerSound* s) { owned = owned && ops.getLayer().containsSound (s); });
    return owned;
}
} // namespace

TEST_F (SoundEditTest, EveryEditReachesTheSelectionOrWithApplyToAllEverySound)
{
    // The edit runs on the operations, applied tells whether one sound shows the result, and
    // notice is the event expected ahead of "touched". Each value must differ from what a new
    // sound has, because the unselected sound has to fail applied: root 45, for instance, is none
    // of the roots 40, 50 and 60 made here.
    struct Case
    {
        const char* name;
        std::function<void (QVLayerSoundListOperations&)> edit;
        std::function<bool (const QVSamplerSound&)> applied;
        const char* notice;
    };

    // Crossfade and speed are asked for more than a sound keeps: 0.9 must end as 0.5, and 8 as 4.
    // Edits of the key and velocity bounds are announced as "mapping", the others as "sounds".
    const Case cases[] = {
        { "volume", [] (auto& o) { o.setVolume (80); }, [] (auto& s) { return s.getVolume() == 80; },
          "sounds" },
        { "pan", [] (auto& o) { o.setPan (-0.5f); }, [] (auto& s) { return s.getPan() == -0.5f; }, "sounds" },
        { "tune", [] (auto& o) { o.setTune (3); }, [] (auto& s) { return s.getTune() == 3; }, "sounds" },
        { "root", [] (auto& o) { o.setRootNote (45); }, [] (auto& s) { return s.getRootNote() == 45; },
          "sounds" },
        { "fade in", [] (auto& o) { o.setFadeIn (0.1f); }, [] (auto& s) { return s.getFadeIn() == 0.1f; },
          "sounds" },
        { "fade out", [] (auto& o) { o.setFadeOut (0.2f); }, [] (auto& s) { return s.getFadeOut() == 0.2f; },
          "sounds" },
        { "crossfade", [] (auto& o) { o.setLoopCrossfade (0.9f); },
          [] (auto& s) { return s.getLoopCrossfade() == 0.5f; }, "sounds" },
        { "reverse", [] (auto& o) { o.setReverse (true); }, [] (auto& s) { return s.isReverse(); },
          "sounds" },
        { "loop", [] (auto& o) { o.setLoopActive (true); }, [] (auto& s) { return s.isLoopActive(); },
          "sounds" },
        { "ping-pong", [] (auto& o) { o.setPingPongActive (true); },
          [] (auto& s) { return s.isPingPongActive(); }, "sounds" },
        { "tempo sync", [] (auto& o) { o.setTempoSync (true); }, [] (auto& s) { return s.isTempoSync(); },
          "sounds" },
        { "formant", [] (auto& o) { o.setFormantMode (QVFormantMode::on); },
          [] (auto& s) { return s.getFormantMode() == QVFormantMode::on; }, "sounds" },
        { "speed", [] (auto& o) { o.setSpeedFactor (8.0f); },
          [] (auto& s) { return s.getSpeedFactor() == 4.0; }, "sounds" },
        { "start", [] (auto& o) { o.setStartSoundPosition (0.25f); },
          [] (auto& s) { return s.getStartSoundPosition() == 0.25f; }, "sounds" },
        { "end", [] (auto& o) { o.setEndSoundPosition (0.75f); },
          [] (auto& s) { return s.getEndSoundPosition() == 0.75f; }, "sounds" },
        { "zoom", [] (auto& o) { o.setZoomRight (0.5f); }, [] (auto& s) { return s.getZoomRight() == 0.5f; },
          "sounds" },
        { "bpm", [] (auto& o) { o.setBPM (90); }, [] (auto& s) { return s.getSample (0).bpm == 90; },
          "sounds" },
        { "key min", [] (auto& o) { o.setSoundRangeMin (30); },
          [] (auto& s) { return s.getSoundRange().first == 30; }, "mapping" },
        { "key max", [] (auto& o) { o.setSoundRangeMax (90); },
          [] (auto& s) { return s.getSoundRange().second == 90; }, "mapping" },
        { "velocity min", [] (auto& o) { o.setMappedVelocityMin (20); },
          [] (auto& s) { return s.getMappedVelocityMin() == 20; }, "mapping" },
        { "velocity max", [] (auto& o) { o.setMappedVelocityMax (100); },
          [] (auto& s) { return s.getMappedVelocityMax() == 100; }, "mapping" },
    };

    for (const auto& c : cases)
    {
        for (const bool toAll : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (toAll ? " to all" : " to the selection"));
            const auto made = makeSounds ({ { 40, 50 }, { 50, 60 }, { 60, 70 } });
            // Making the sounds may have touched the layer; after this reset, isTouched below
            // speaks for the edit.
            layer (0).setTouched (false);

            // With apply-to-all the selection does not matter, and nothing is selected.
            if (!toAll)
            {
                ops().addToSelection (made[0]);
                ops().addToSelection (made[2]);
                // Drops the notices of the two adds, leaving the record to the edit.
                events.events.clear();
            }

            ops().setApplyToAll (toAll);
            c.edit (ops());
            ops().setApplyToAll (false);

            EXPECT_TRUE (c.applied (*made[0]));
            // The middle sound is the control: untouched while only its neighbours are selected,
            // changed when the edit goes to all.
            EXPECT_EQ (c.applied (*made[1]), toAll);
            EXPECT_TRUE (c.applied (*made[2]));
            EXPECT_TRUE (layer (0).isTouched());
            // The exact list also means that switching apply-to-all on and off is not announced.
            EXPECT_EQ (events.events, juce::StringArray ({ c.notice, "touched" }));

            // An empty element leaves the layer without sounds, so the pointers in made are stale
            // from here and the next pass starts with three new sounds.
            layer (0).loadSounds (juce::XmlElement ("Sounds"));
        }
    }

    // Nothing selected and apply-to-all off: no sound changes, the layer still counts as edited.
    const auto made = makeSounds ({ { 40, 50 } });
    layer (0).setTouched (false);
    ops().setVolume (10);
    EXPECT_EQ (made[0]->getVolume(), 100);
    EXPECT_TRUE (layer (0).isTouched());
    // These are the same notices as for an edit that reached a sound, so a listener cannot tell
    // the two apart.
    EXPECT_EQ (events.events, juce::StringArray ({ "sounds", "touched" }));
}

TEST_F (SoundEditTest, ReadersShowTheFirstSelectedSoundOrTheDefaults)
{
    const auto made = makeSounds ({ { 40, 50 }, { 50, 60 } });

    // With nothing selected, the readers ignore the sounds that are present: the root reads 60
    // although made[0] has root 40.
    EXPECT_EQ (ops().getVolume(), 100);
    EXPECT_EQ (ops().getRootNote(), 60);
    EXPECT_EQ (ops().getBPM(), 120);
    EXPECT_EQ (ops().getSpeedFactor(), 1.0f);
    EXPECT_EQ (ops().getEndSoundPosition(), 1.0f);
    EXPECT_EQ (ops().getEndLoopPosition(), 1.0f);
    EXPECT_EQ (ops().getRepitchMode(), QVRepitchMode::resampling);

    // Set on the sounds themselves, past the operations, so the readers can only get these values
    // from the sounds.
    made[0]->setVolume (70);
    made[1]->setVolume (30);
    made[0]->setSampleBPM (0, 95);
    made[1]->setSampleBPM (0, 140);
    ops().addToSelection (made[1]);
    ops().addToSelection (made[0]);

    // The allocator decides which sound has the lower address, so the expected values are taken
    // from that sound: volume 70 with tempo 95, or 30 with 140. The order of the two adds plays no
    // part.
    auto* first = std::min (made[0], made[1]);
    EXPECT_EQ (ops().getFirstSelected(), first);
    EXPECT_EQ (ops().getVolume(), first->getVolume());
    EXPECT_EQ (ops().getBPM(), first->getSample (0).bpm);
    EXPECT_EQ (ops().getRootNote(), first->getRootNote());
}

TEST_F (SoundEditTest, TheSelectionMovesAsOneBlockAcrossKeysAndVelocities)
{
    // A positive delta moves down: key 10 with keyDelta 10 lands on 0. The root notes follow the
    // keys by expectedRootShift, and expectedView is the layer's mapping range after the move.
    struct Case
    {
        std::vector<std::pair<int, int>> keys, velocities;
        int keyDelta, velocityDelta;
        std::vector<std::pair<int, int>> expectedKeys, expectedVelocities;
        int expectedRootShift;
        std::pair<int, int> expectedView;
    };

    // Keys move all or not at all, velocities as far as they can. 10 - 11 = -1 and 60 + 68 = 128
    // fall outside 0 to 127, so no key moves, while deltas 10 and -67 just fit. A velocity delta
    // of -40 would lift 100 to 140, so both bands rise by only 27: 20 to 60 becomes 47 to 87, and
    // 40 to 100 becomes 67 to 127. A delta of 20 with a lowest velocity of 10 lowers both bands by
    // 10.
    const Case cases[] = {
        // Off the bottom of the keyboard: no key moves at all.
        { { { 10, 20 }, { 50, 60 } },
          { { 0, 127 }, { 0, 127 } },
          11,
          0,
          { { 10, 20 }, { 50, 60 } },
          { { 0, 127 }, { 0, 127 } },
          0,
          { 39, 86 } },
        { { { 10, 20 }, { 50, 60 } },
          { { 0, 127 }, { 0, 127 } },
          10,
          0,
          { { 0, 10 }, { 40, 50 } },
          { { 0, 127 }, { 0, 127 } },
          -10,
          { 0, 47 } },
        // Off the top: nothing moves, but the view still goes to the block's low end.
        { { { 10, 20 }, { 50, 60 } },
          { { 0, 127 }, { 0, 127 } },
          -68,
          0,
          { { 10, 20 }, { 50, 60 } },
          { { 0, 127 }, { 0, 127 } },
          0,
          { 10, 57 } },
        { { { 10, 20 }, { 50, 60 } },
          { { 0, 127 }, { 0, 127 } },
          -67,
          0,
          { { 77, 87 }, { 117, 127 } },
          { { 0, 127 }, { 0, 127 } },
          67,
          { 80, 127 } },
        // The velocity band keeps its width and stops at 127, then at 0.
        { { { 40, 50 }, { 50, 60 } },
          { { 20, 60 }, { 40, 100 } },
          0,
          -40,
          { { 40, 50 }, { 50, 60 } },
          { { 47, 87 }, { 67, 127 } },
          0,
          { 39, 86 } },
        { { { 40, 50 }, { 50, 60 } },
          { { 10, 50 }, { 30, 90 } },
          0,
          20,
          { { 40, 50 }, { 50, 60 } },
          { { 0, 40 }, { 20, 80 } },
          0,
          { 39, 86 } },
        // A selection wider than the view widens it before anything moves.
        { { { 20, 30 }, { 90, 100 } },
          { { 0, 127 }, { 0, 127 } },
          0,
          0,
          { { 20, 30 }, { 90, 100 } },
          { { 0, 127 }, { 0, 127 } },
          0,
          { 20, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.keyDelta) + ", " + juce::String (c.velocityDelta));
        // A move can scroll the view, so each case sets it again. It spans 86 - 39 = 47, and
        // scrolling keeps that span: a block starting at 0 shows 0 to 47, one starting at 10 shows
        // 10 to 57, and one ending at 127 shows 80 to 127.
        layer (0).setMappingRangeLow (39);
        layer (0).setMappingRangeHigh (86);
        const auto made = makeSounds (c.keys);
        std::vector<int> roots;

        for (size_t i = 0; i < made.size(); ++i)
        {
            made[i]->setMappedVelocityRange (c.velocities[i]);
            ops().addToSelection (made[i]);
            // Noted before the move, because the check below is on the shift and not on a fixed
            // root.
            roots.push_back (made[i]->getRootNote());
        }

        events.events.clear();
        ops().moveSelection (c.keyDelta, c.velocityDelta);

        for (size_t i = 0; i < made.size(); ++i)
        {
            EXPECT_EQ (made[i]->getSoundRange(), c.expectedKeys[i]);
            EXPECT_EQ (std::make_pair (made[i]->getMappedVelocityMin(), made[i]->getMappedVelocityMax()),
                       c.expectedVelocities[i]);
            EXPECT_EQ (made[i]->getRootNote(), roots[i] + c.expectedRootShift);
        }

        EXPECT_EQ (std::make_pair (layer (0).getMappingRangeLow(), layer (0).getMappingRangeHigh()),
                   c.expectedView);
        // Expected even when the keys are refused or both deltas are 0, since the view may have
        // changed all the same.
        EXPECT_TRUE (events.events.contains ("mapping"));
        layer (0).loadSounds (juce::XmlElement ("Sounds"));
    }

    // Nothing selected: nothing moves and nobody hears of it.
    makeSounds ({ { 40, 50 } });
    ops().moveSelection (5, 5);
    EXPECT_TRUE (events.events.isEmpty());
}

TEST_F (SoundEditTest, NoDeletedSoundStaysSelected)
{
    // Pruning: three of five go, the other two keep their order, the selection ends empty.
    auto made = makeSounds ({ { 10, 20 }, { 20, 30 }, { 30, 40 }, { 40, 50 }, { 50, 60 } });
    for (const auto i : { 0, 2, 3 })
        ops().addToSelection (made[(size_t)i]);
    events.events.clear();

    ops().pruneSelection();
    // Only the two survivors are compared; made[0], made[2] and made[3] now point to sounds the
    // layer has let go.
    EXPECT_EQ (sounds (0), (std::vector<QVSamplerSound*>{ made[1], made[4] }));
    EXPECT_EQ (ops().getNumSelected(), 0);
    // Pruning empties the selection without a "selection" notice of its own, so a listener has to
    // take "list" as the sign.
    EXPECT_EQ (events.events, juce::StringArray ({ "list", "touched" }));

    // Mapping across the keyboard: only sounds of the current round-robin layer go; the kept one covers
    // every key and stays selected.
    layer (0).loadSounds (juce::XmlElement ("Sounds"));
    made = makeSounds ({ { 10, 20 }, { 20, 30 }, { 30, 40 } });
    // Lies in round-robin layer 1, while the three sounds above are in layer 0, the one the
    // mapping works on here.
    auto* other = addSound (0, { sample ("rr1.wav") }, { 60, 70 }, 1);
    ops().addToSelection (made[1]);
    ops().addToSelection (made[2]);
    ops().mapSelectedSoundAcrossKeyboard();
    EXPECT_EQ (layer (0).getNumSounds(), 4); // two selected: nothing happens

    ops().selectOnly (made[1]);
    ops().mapSelectedSoundAcrossKeyboard();
    // The neighbours made[0] and made[2] go because made[1] now takes their keys, and the sound in
    // the other round-robin layer stays.
    EXPECT_EQ (sounds (0), (std::vector<QVSamplerSound*>{ made[1], other }));
    EXPECT_EQ (made[1]->getSoundRange(), std::make_pair (0, 127));
    EXPECT_TRUE (ops().isSelected (made[1]));

    // Every other path by which the layer lets sounds go.
    const std::pair<const char*, std::function<void()>> paths[] = {
        { "round-robin layer removed", [this] { layer (0).removeRoundRobinLayer (1); } },
        { "sounds loaded", [this] { layer (0).loadSounds (juce::XmlElement ("Sounds")); } },
        { "sounds removed",
          [this] { layer (0).removeSounds ([] (const QVSamplerSound&) { return true; }); } },
    };

    // Each path starts with one selected sound in round-robin layer 0 and one in layer 1. Removing
    // layer 1 leaves made[0] in place; the other two paths leave no sound at all, so there the
    // ownership check passes only if the selection has been emptied.
    for (const auto& [name, remove] : paths)
    {
        SCOPED_TRACE (name);
        layer (0).loadSounds (juce::XmlElement ("Sounds"));
        layer (0).addRoundRobinLayer();
        made = makeSounds ({ { 10, 20 } });
        auto* second = addSound (0, { sample ("rr.wav") }, { 20, 30 }, 1);
        ops().addToSelection (made[0]);
        ops().addToSelection (second);

        remove();
        EXPECT_TRUE (selectionIsOwned (ops()));
        // The sound may be gone by now; the question needs only its address.
        EXPECT_FALSE (ops().isSelected (second));
    }
}

TEST_F (SoundEditTest, LoadingSoundsSelectsTheLastOne)
{
    // Built in layer 1, which the record does not listen to, so the events at the end come from
    // loading into layer 0 alone.
    auto* a = addSound (1, { sample ("a.wav") }, { 40, 50 });
    auto* b = addSound (1, { sample ("b.wav") }, { 50, 60 });
    juce::ignoreUnused (a, b);
    juce::XmlElement saved ("Sounds");
    layer (1).saveSounds (saved);

    layer (0).loadSounds (saved);

    // Stops the test on a wrong count, because back() on an empty list below would be undefined.
    ASSERT_EQ (layer (0).getNumSounds(), 2);
    EXPECT_EQ (ops().getNumSelected(), 1);
    EXPECT_EQ (ops().getFirstSelected(), sounds (0).back());
    // Both selection notices come before the list one, and loading is not announced as touching
    // the layer.
    EXPECT_EQ (events.events, juce::StringArray ({ "selection", "selection", "list" }));
}

TEST_F (SoundEditTest, SampleEditsReachTheFirstSelectedSoundOnly)
{
    const auto made = makeSounds ({ { 40, 50 }, { 50, 60 } });
    const auto extra = sample ("extra.wav");

    ops().addSample (kiln::File (extra)); // nothing selected: nothing happens
    EXPECT_TRUE (events.events.isEmpty());

    ops().addToSelection (made[0]);
    ops().addToSelection (made[1]);
    // Either sound may have the lower address, so the roles are worked out here and not assumed
    // from the order of the adds.
    auto* first = ops().getFirstSelected();
    auto* second = first == made[0] ? made[1] : made[0];
    events.events.clear();

    ops().addSample (kiln::File (extra));
    EXPECT_EQ (first->getNumSamples(), 2);
    // The new sample goes to the end and becomes the selected one: index 1, behind the original at
    // 0.
    EXPECT_EQ (first->getSelectedSample(), 1);
    EXPECT_EQ (second->getNumSamples(), 1);

    ops().setSelectedSample (0);
    EXPECT_EQ (first->getSelectedSample(), 0);

    // Index 0 was selected just before, so the sample that goes is not the selected one.
    ops().removeSample (1);
    EXPECT_EQ (first->getNumSamples(), 1);

    // Each changes what the editors show of the sound, so each tells them.
    EXPECT_EQ (events.events, juce::StringArray ({ "sounds", "touched", "sounds", "sounds", "touched" }));
}
