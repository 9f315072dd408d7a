/*
 * Checks the effects stack by rendering through it and by watching what happens to its four slots.
 * The layer-mode sound tests go through renderSubBlock, which starts a block, lets voices write
 * into their channel buffers and then has the stack mix into the output; the master test hands
 * process a buffer to change in place. The structural tests note the addresses of the slot States
 * before a reorder, copy, type change or load and compare them afterwards, so an address tells
 * whether a slot was kept, moved or rebuilt. CountingListener shows which notifications went out
 * and in what order.
 */
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "effects/QVEffectsStack.h"
#include "support/TestSupport.h"

namespace
{
// Keeps callbacks as strings in arrival order, repeats included, so one comparison checks count
// and order together.
struct CountingListener : QVEffectsStack::Listener
{
    void selectedSlotChanged() override { calls.add ("selected"); }
    void slotsChanged() override { calls.add ("slots"); }
    juce::StringArray calls;
};

// One sub-block of a layer: the voices of the given MIDI channels write a constant into their channel
// buffers, then the stack runs over the output.
void renderSubBlock (QVEffectsStack& stack, juce::AudioBuffer<float>& output,
                     std::initializer_list<std::pair<int, float>> voices = {})
{
    // Comes before the voices ask for their channel buffers. Sound from an earlier sub-block must
    // not return: after channel 3 has played, a sub-block with channel 5 alone is expected to hold
    // nothing of channel 3.
    stack.beginBlock (output);

    for (auto [channel, level] : voices)
    {
        // Channels are numbered 1 to 16 here. The fill below replaces the content, so naming a
        // channel twice leaves the last level, not the sum.
        auto& buffer = stack.getChannelBuffer (channel);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, buffer.getNumSamples());
    }

    juce::MidiBuffer midi;
    // The stack adds to the output here, so a test that wants the level of a single sub-block
    // clears the output first.
    stack.process (output, midi);
}

// The pointers serve for comparison only: a slot that is rebuilt later may leave the old address
// dangling, so do not dereference them.
std::vector<QVEffectStateBase*> slotStates (const QVEffectsStack& stack)
{
    std::vector<QVEffectStateBase*> states;
    for (int i = 0; i < QVEffectsStack::numSlots; ++i)
        states.push_back (&stack.getSlotState (i));
    return states;
}

class EffectsStackTest : public ::testing::Test
{
protected:
    // Stacks take its address. As a fixture member it outlives the stacks that the test bodies
    // create.
    QVPlayhead playhead;
};

TEST_F (EffectsStackTest, ConstructionGivesFourEmptySlotsAndAChainPerChannel)
{
    for (auto [mode, instances] :
         { std::pair{ QVEffectsStack::layerMode, 16 }, std::pair{ QVEffectsStack::masterMode, 1 } })
    {
        // There is no call to prepare, so the sample rate and block size below are what the
        // constructor sets.
        QVEffectsStack stack (&playhead, mode);
        EXPECT_TRUE (stack.isActive());
        EXPECT_EQ (stack.getSelectedSlot(), 0);
        EXPECT_EQ (stack.getSampleRate(), 44100.0);
        EXPECT_EQ (stack.getBlockSize(), 512);

        for (int slot = 0; slot < 4; ++slot)
        {
            EXPECT_TRUE (stack.isSlotActive (slot));
            EXPECT_EQ (stack.getSlotType (slot), 0);
            EXPECT_EQ ((int)stack.getSlotInstances (slot).size(), instances);
        }

        ASSERT_EQ ((int)stack.getVolumePanInstances().size(), instances);

        // Every channel's stage reads the stack's volume/pan State.
        stack.getVolumePanState().getVolume().setValue (0.3f);
        // The value is read through the instance's own State although it was set on the stack's,
        // so an instance that had merely copied the volume at construction would fail. Entry 0 is
        // the volume.
        for (auto& instance : stack.getVolumePanInstances())
            EXPECT_FLOAT_EQ (instance->getState()->getEntries()[0].parameter->getModulatedValue (0), 0.3f);
    }
}

TEST_F (EffectsStackTest, EachMidiChannelRunsItsOwnChainIntoTheOutput)
{
    QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
    stack.prepare (48000.0, 512);

    juce::AudioBuffer<float> output (2, 128);
    output.clear();

    // Straight after prepare every channel is idle, and clear channels add nothing.
    renderSubBlock (stack, output);
    // JUCE drops this flag once a write pointer is taken, so the check is stricter than finding
    // zeros: the stack must not have touched the output at all.
    EXPECT_TRUE (output.hasBeenCleared());

    // A voice on channel 3 writes into buffer 2 and wakes only that chain.
    renderSubBlock (stack, output, { { 3, 1.0f } });
    // An input of 1.0 comes out as 0.75 with the volume untouched; the sums below build on that
    // factor.
    EXPECT_NEAR (output.getMagnitude (0, 0, 128), 0.75f, 1.0e-6f);
    EXPECT_NEAR (output.getSample (1, 127), 0.75f, 1.0e-6f);

    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ (stack.isChannelIdle (channel), channel != 3) << channel;

    // A per-voice (MPE) binding on channel 5's volume changes channel 5's chain only.
    QVModulationSource pressure;
    pressure.value = 1.0f;
    // The instances are indexed from 0, so channel 5 is element 4.
    auto* channel5Volume = stack.getVolumePanInstances()[4]->getState()->getEntries()[0].parameter;
    const QVModulationBinding perVoice (&pressure, channel5Volume, std::make_shared<QVModulationState>());
    // The parameter holds a plain pointer, so perVoice has to stay alive while channel 5's chain
    // reads it.
    channel5Volume->modulationBinding = &perVoice;

    output.clear();
    // The output is not cleared between the two calls. The source at 1.0 lifts channel 5 from 0.75
    // to full volume, and sample 127 is past the ramp in both passes, so each adds 1.0.
    renderSubBlock (stack, output, { { 5, 1.0f } });
    renderSubBlock (stack, output, { { 5, 1.0f } }); // past the 24-sample gain ramp
    EXPECT_NEAR (output.getSample (0, 127), 1.0f + 1.0f, 1.0e-5f) << "added on top of the first sub-block";

    output.clear();
    // Channel 3 still follows the stack at 0.75 while channel 5 keeps its full volume: 0.75 * 1.0
    // + 1.0 * 0.5 = 1.25.
    renderSubBlock (stack, output, { { 3, 1.0f }, { 5, 0.5f } });
    EXPECT_NEAR (output.getSample (0, 127), 0.75f + 0.5f, 1.0e-5f);

    // The next voice bound on channel 5 points its chain back at the stack's State.
    stack.rebindChannel (5);
    output.clear();
    renderSubBlock (stack, output, { { 5, 1.0f } });
    EXPECT_NEAR (output.getSample (0, 127), 0.75f, 1.0e-5f);

    // An ordinary change of the layer's volume reaches every channel.
    stack.getVolumePanState().getVolume().setValue (0.5f);
    output.clear();
    // Two channels at half volume add up to 1.0. Channel 16 has not played before, so a chain that
    // was idle during the change must follow it too.
    renderSubBlock (stack, output, { { 3, 1.0f }, { 16, 1.0f } });
    EXPECT_NEAR (output.getSample (1, 127), 1.0f, 1.0e-5f);

    // Whatever the output held stays underneath.
    juce::FloatVectorOperations::fill (output.getWritePointer (0), 0.25f, 128);
    juce::FloatVectorOperations::fill (output.getWritePointer (1), 0.25f, 128);
    renderSubBlock (stack, output, { { 1, 1.0f } });
    // Sample 64 is past the gain ramp, so channel 1 adds exactly its 0.5 to the 0.25 already
    // there.
    EXPECT_NEAR (output.getSample (0, 64), 0.25f + 0.5f, 1.0e-5f);

    // With the stack switched off the volume/pan stage still runs.
    stack.setActive (false);
    output.clear();
    renderSubBlock (stack, output, { { 9, 1.0f } });
    EXPECT_NEAR (output.getSample (0, 64), 0.5f, 1.0e-5f);
}

// Ten seconds at 48000 Hz are 480000 samples, and 480000 / 128 = 3750 sub-blocks. The one that
// carries the voice does not count towards the silence.
TEST_F (EffectsStackTest, ChannelGoesIdleAfterTenSecondsOfSilence)
{
    QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
    stack.prepare (48000.0, 512);

    juce::AudioBuffer<float> output (2, 128);
    renderSubBlock (stack, output, { { 7, 0.1f } });
    ASSERT_FALSE (stack.isChannelIdle (7));

    // 480000 silent samples: 3749 silent sub-blocks still run, the 3750th is skipped.
    for (int block = 1; block <= 3749; ++block)
        renderSubBlock (stack, output);
    // 3749 * 128 = 479872 samples, still 128 short of the limit.
    EXPECT_FALSE (stack.isChannelIdle (7));

    renderSubBlock (stack, output);
    EXPECT_TRUE (stack.isChannelIdle (7));

    // One sub-block with input wakes it again.
    renderSubBlock (stack, output, { { 7, 0.1f } });
    EXPECT_FALSE (stack.isChannelIdle (7));

    // A new preparation leaves every channel idle.
    stack.prepare (44100.0, 256);
    EXPECT_TRUE (stack.isChannelIdle (7));
}

// Uses neither beginBlock nor channel buffers. With the slots switched off, the volume/pan stage
// alone is left to change the signal.
TEST_F (EffectsStackTest, MasterStackProcessesInPlace)
{
    QVEffectsStack stack (&playhead, QVEffectsStack::masterMode);
    stack.prepare (48000.0, 512);
    stack.setActive (false);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 512);
    // Opposite signs on the two sides would reveal swapped or mixed channels. Adding instead of
    // replacing would give 1.75 and not 0.75.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -1.0f, 512);
    juce::MidiBuffer midi;
    stack.process (buffer, midi);

    EXPECT_NEAR (buffer.getSample (0, 300), 0.75f, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (1, 300), -0.75f, 1.0e-6f);
}

TEST_F (EffectsStackTest, ReorderMovesWholeSlotsAndTheSelectionFollows)
{
    struct Case
    {
        // order[i] is the old index of the slot that ends up at position i. With { 2, 0, 1, 3 }
        // old slot 0 lands at position 1, so a selection of 0 becomes 1, and a selection of 2
        // becomes 0.
        std::vector<int> order;
        int selectedBefore, selectedAfter;
    };
    const Case cases[] = {
        { { 2, 0, 1, 3 }, 0, 1 },
        { { 2, 0, 1, 3 }, 2, 0 },
        { { 3, 2, 1, 0 }, 1, 2 },
        { { 0, 1, 2, 3 }, 3, 3 },
    };

    for (const auto& c : cases)
    {
        QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
        // Marks the slot that is about to become the first one, so its switch can be seen to
        // travel with it.
        stack.setSlotActive (c.order[0], false);
        stack.setSelectedSlot (c.selectedBefore);
        const auto before = slotStates (stack);
        // Comparing this address later shows that the processing instances move along with their
        // State and are not built anew.
        const auto* firstInstance = stack.getSlotInstances (c.order[0]).front().get();

        CountingListener listener;
        // Added after the setup calls, so the recorded notifications come from reorderSlots alone.
        stack.addListener (&listener);
        stack.reorderSlots (c.order);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (&stack.getSlotState (i), before[(size_t)c.order[(size_t)i]]);

        EXPECT_EQ (stack.getSlotInstances (0).front().get(), firstInstance);
        EXPECT_FALSE (stack.isSlotActive (0));
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE (stack.isSlotActive (i));

        EXPECT_EQ (stack.getSelectedSlot(), c.selectedAfter);
        // The same two calls are expected for the last case as well, where the order changes
        // nothing.
        EXPECT_EQ (listener.calls, juce::StringArray ({ "selected", "slots" }));
        // The listener is destroyed before the stack at the end of the loop body, so it must be
        // taken off first.
        stack.removeListener (&listener);
    }

    // Anything but a permutation of 0..3 changes nothing.
    QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
    const auto before = slotStates (stack);
    // One list with a duplicate, one that is too short and one with an index out of range.
    for (const auto& bad :
         { std::vector<int>{ 0, 0, 1, 2 }, std::vector<int>{ 0, 1, 2 }, std::vector<int>{ 1, 2, 3, 4 } })
    {
        stack.reorderSlots (bad);
        EXPECT_EQ (slotStates (stack), before);
    }
}

TEST_F (EffectsStackTest, CopyRebuildsTheTargetWithTheSourceSwitch)
{
    QVEffectsStack source (&playhead, QVEffectsStack::layerMode);
    QVEffectsStack target (&playhead, QVEffectsStack::masterMode);
    source.prepare (48000.0, 256);
    // Slots start switched on, so switching this one off makes the copied switch visible.
    source.setSlotActive (1, false);

    CountingListener listener;
    target.addListener (&listener);
    auto* oldState = &target.getSlotState (2);

    target.copySlotFrom (2, source, 1);
    EXPECT_NE (&target.getSlotState (2), oldState);
    EXPECT_FALSE (target.isSlotActive (2));
    EXPECT_EQ (target.getSlotType (2), source.getSlotType (1));
    EXPECT_EQ (target.getSlotInstances (2).size(), 1u); // the target's own mode decides
    // One notification for the whole copy, and none about the selection.
    EXPECT_EQ (listener.calls, juce::StringArray ({ "slots" }));
    target.removeListener (&listener);

    // Within one stack.
    source.copySlotFrom (3, source, 1);
    EXPECT_FALSE (source.isSlotActive (3));
    // The copy gets a State of its own and does not share the one it was made from.
    EXPECT_NE (&source.getSlotState (3), &source.getSlotState (1));
    EXPECT_EQ (source.getSlotInstances (3).size(), 16u);
}

TEST_F (EffectsStackTest, TypeChangeToTheSameOrAnUnknownTypeDoesNothing)
{
    QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
    CountingListener listener;
    stack.addListener (&listener);
    const auto before = slotStates (stack);

    // Slots start with type 0, so this asks for the type already there; 12 and 255 are types the
    // stack does not know.
    stack.setSlotEffectType (0, 0);
    stack.setSlotEffectType (1, 12);
    stack.setSlotEffectType (2, 255);

    EXPECT_EQ (slotStates (stack), before);
    EXPECT_TRUE (listener.calls.isEmpty());
    stack.removeListener (&listener);
}

TEST_F (EffectsStackTest, SlotExchangeWaitsForTheProcessingLock)
{
    // Declared before the stack, which is given its address, so it is destroyed after it.
    std::mutex processing;
    QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
    stack.setProcessingLock (&processing);
    auto* before = &stack.getSlotState (0);

    // This thread plays the audio thread: while it holds the lock, a block counts as being
    // processed.
    std::unique_lock<std::mutex> audioBlock (processing);
    std::atomic<int> panelThread{ 0 };
    std::thread panel (
        [&]
        {
            // Stored before the copy starts, because 0 means not started yet and the waiting check
            // needs the id of a thread that may already be blocked.
            panelThread = tessellon::test::currentThreadId();
            stack.copySlotFrom (0, stack, 1);
        });

    // Until the panel thread waits for the lock the block holds.
    EXPECT_TRUE (tessellon::test::waitUntil (
        [&] { return panelThread.load() != 0 && tessellon::test::isWaitingOnALock (panelThread.load()); }));
    // The checks before join are EXPECT and not ASSERT: returning early would destroy a thread
    // that is still joinable, which terminates the program.
    EXPECT_EQ (&stack.getSlotState (0), before) << "exchanged while a block was being processed";

    // Must come before join, or both threads would wait for each other.
    audioBlock.unlock();
    panel.join();
    EXPECT_NE (&stack.getSlotState (0), before);

    // Runs while the stack still exists.
    tessellon::test::pumpMessages(); // the notification queued by the panel thread
}

TEST_F (EffectsStackTest, FreshStackSavesItsSwitchesAndFourEmptySlots)
{
    const QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
    juce::XmlElement effects ("Effects");
    stack.saveToXml (effects, QVDocumentMode::hostState);

    EXPECT_EQ (effects.getStringAttribute ("active"), "1");
    // These attributes hold the reverse of isSlotActive: 0 stands for a slot that is on, 1 for one
    // that is off.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (effects.getStringAttribute ("s" + juce::String (j)), "0");

    ASSERT_EQ (effects.getNumChildElements(), 4);
    for (int j = 0; j < 4; ++j)
    {
        const auto* slot = effects.getChildElement (j);
        EXPECT_EQ (slot->getTagName(), "S");
        EXPECT_EQ (slot->getStringAttribute ("SlotNum"), juce::String (j));
        EXPECT_EQ (slot->getStringAttribute ("type"), "0");
        // Just SlotNum and type: an empty slot adds no parameters.
        EXPECT_EQ (slot->getNumAttributes(), 2);
    }
}

TEST_F (EffectsStackTest, SavedStackLoadsBackIntoAnother)
{
    QVEffectsStack original (&playhead, QVEffectsStack::layerMode);
    original.setActive (false);
    // Gives s2 and s3 the value 1 and leaves s0 and s1 at 0, so a switch applied to the wrong slot
    // or read the wrong way round shows up.
    original.setSlotActive (2, false);
    original.setSlotActive (3, false);

    juce::XmlElement saved ("Effects");
    original.saveToXml (saved, QVDocumentMode::hostState);

    QVEffectsStack loaded (&playhead, QVEffectsStack::layerMode);
    loaded.prepare (48000.0, 128);
    const auto before = slotStates (loaded);
    loaded.loadFromXml (saved, QVDocumentMode::hostState);

    EXPECT_FALSE (loaded.isActive());
    EXPECT_TRUE (loaded.isSlotActive (0));
    EXPECT_TRUE (loaded.isSlotActive (1));
    EXPECT_FALSE (loaded.isSlotActive (2));
    EXPECT_FALSE (loaded.isSlotActive (3));

    for (int j = 0; j < 4; ++j)
        EXPECT_NE (&loaded.getSlotState (j), before[(size_t)j]) << "every slot is rebuilt";

    juce::XmlElement resaved ("Effects");
    loaded.saveToXml (resaved, QVDocumentMode::hostState);
    // With false the order of the attributes counts too, so the second save must write them in the
    // same order.
    EXPECT_TRUE (resaved.isEquivalentTo (&saved, false)) << resaved.toString();
}

TEST_F (EffectsStackTest, LoadingSkipsBadSlotsAndKeepsSlotsWithoutAnEntry)
{
    struct Case
    {
        const char* xml;
        bool active;
        std::array<bool, 4> slotOn;
        // Whether the slot has a new State after loading. It is listed apart from slotOn because a
        // slot without a valid entry must keep both its State and its switch.
        std::array<bool, 4> rebuilt;
    };
    const Case cases[] = {
        { R"(<Effects s1="1"><S SlotNum="1" type="0"/></Effects>)",
          true,
          { true, false, true, true },
          { false, true, false, false } },
        // Slot numbers and types that name nothing change nothing, and without an entry a switch is
        // not applied.
        { R"(<Effects active="0" s0="1" s2="1"><S SlotNum="4" type="0"/><S SlotNum="-1" type="0"/><S SlotNum="0" type="12"/><S SlotNum="2" type="256"/><S SlotNum="3"/><S type="0"/></Effects>)",
          false,
          { true, true, true, true },
          { false, false, false, false } },
        // Booleans are read as JUCE reads them.
        { R"(<Effects active=" yes" s3="True"><S SlotNum="3" type="0"/><S SlotNum="0" type="0"/></Effects>)",
          true,
          { true, true, true, false },
          { true, false, false, true } },
        { R"(<Effects active="no"/>)", false, { true, true, true, true }, { false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        QVEffectsStack stack (&playhead, QVEffectsStack::layerMode);
        const auto before = slotStates (stack);
        const auto xml = juce::parseXML (c.xml);
        // An ASSERT, since the pointer is dereferenced below.
        ASSERT_NE (xml, nullptr);

        stack.loadFromXml (*xml, QVDocumentMode::hostState);

        EXPECT_EQ (stack.isActive(), c.active) << c.xml;
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ (stack.isSlotActive (j), c.slotOn[(size_t)j]) << c.xml << " slot " << j;
            EXPECT_EQ (&stack.getSlotState (j) != before[(size_t)j], c.rebuilt[(size_t)j])
                << c.xml << " slot " << j;
            // Kept and rebuilt slots alike must have one instance per channel.
            EXPECT_EQ (stack.getSlotInstances (j).size(), 16u);
        }
    }
}
} // namespace
