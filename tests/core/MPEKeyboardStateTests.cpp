/*
 * Merges the on-screen keyboard's notes into MIDI blocks and checks what is played against what is
 * only shown. Keyboard calls wait until mergeEventsInto puts them at the front of a block, once.
 * The block's own events stay where they are and are also passed on for display, which the message
 * loop or a direct followOutsideEvents call picks up. The last test checks that this merge doesn't
 * allocate and that a full display queue loses no sound.
 */
#include <gtest/gtest.h>

#include "core/QVMPEKeyboardState.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace
{
// Fifteen member channels take 2 to 16 and leave channel 1 as the master, so the channels used in
// these tests can all carry notes.
juce::MPEZoneLayout lowerZone()
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (15, 48, 2);
    return layout;
}

// Turns events into text with the sample position in front, so one comparison covers time, order
// and content. Note 60 reads as C3 in JUCE's naming.
juce::StringArray describe (const juce::MidiBuffer& midi)
{
    juce::StringArray events;
    for (const auto metadata : midi)
        events.add (juce::String (metadata.samplePosition) + " " + metadata.getMessage().getDescription());
    return events;
}
} // namespace

TEST (MPEKeyboardState, KeyboardMessagesLeadTheBlockInTheOrderTheyWereMade)
{
    QVMPEKeyboardState keyboard (lowerZone());

    keyboard.noteOn (2, 64, juce::MPEValue::from7BitInt (100));
    keyboard.pitchbend (2, juce::MPEValue::from14BitInt (9000));
    keyboard.pressure (2, juce::MPEValue::from7BitInt (80)); // changes the note only
    // Like pressure, this adds no message: five keyboard calls give three events in the block
    // below.
    keyboard.timbre (2, juce::MPEValue::from7BitInt (30));
    keyboard.noteOff (2, 64, juce::MPEValue::from7BitInt (0));

    juce::MidiBuffer block;
    // Shares sample 0 with the keyboard's events, which must still come before it.
    block.addEvent (juce::MidiMessage::noteOn (3, 70, (juce::uint8)90), 0);
    block.addEvent (juce::MidiMessage::noteOff (3, 70), 100);
    keyboard.mergeEventsInto (block);

    EXPECT_EQ (
        describe (block),
        (juce::StringArray{ "0 Note on E3 Velocity 100 Channel 2", "0 Pitch wheel 9000 Channel 2",
                            "0 Note off E3 Velocity 0 Channel 2", "0 Note on A#3 Velocity 90 Channel 3",
                            "100 Note off A#3 Velocity 0 Channel 3" }));

    // Played once: the next block gets nothing more from the keyboard.
    juce::MidiBuffer next;
    keyboard.mergeEventsInto (next);
    EXPECT_TRUE (next.isEmpty());
}

TEST (MPEKeyboardState, OutsideNotesAreShownButNeverPlayedAgain)
{
    QVMPEKeyboardState keyboard (lowerZone());

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (3, 70, (juce::uint8)90), 0);
    block.addEvent (juce::MidiMessage::pitchWheel (3, 10000), 10);
    // Taken before the merge, as the block is changed in place.
    const auto before = describe (block);
    keyboard.mergeEventsInto (block);
    EXPECT_EQ (describe (block), before);

    // The message thread follows the outside note on its own; the keyboard then shows it.
    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return keyboard.getNumPlayingNotes() == 1; }));
    EXPECT_EQ (keyboard.getMostRecentNote (3).initialNote, 70);

    // The outside note is now known to the keyboard, and an empty block shows that it isn't sent
    // back out.
    juce::MidiBuffer next;
    keyboard.mergeEventsInto (next);
    EXPECT_TRUE (next.isEmpty());

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (3, 70), 0);
    keyboard.mergeEventsInto (release);
    // Called directly, so the release is shown without waiting for the message loop.
    keyboard.followOutsideEvents();
    EXPECT_EQ (keyboard.getNumPlayingNotes(), 0);
    EXPECT_EQ (release.getNumEvents(), 1);

    // A keyboard note played while outside notes are followed still goes out, once.
    keyboard.noteOn (4, 50, juce::MPEValue::from7BitInt (64));
    juce::MidiBuffer third;
    third.addEvent (juce::MidiMessage::noteOn (5, 52, (juce::uint8)64), 0);
    keyboard.mergeEventsInto (third);
    keyboard.followOutsideEvents();
    juce::MidiBuffer fourth;
    keyboard.mergeEventsInto (fourth);
    EXPECT_EQ (describe (third), (juce::StringArray{ "0 Note on D2 Velocity 64 Channel 4",
                                                     "0 Note on E2 Velocity 64 Channel 5" }));
    // Neither the keyboard's note nor the followed outside note may appear a second time.
    EXPECT_TRUE (fourth.isEmpty());
}

TEST (MPEKeyboardState, TheMergeTakesNoHeapCallAndAFullDisplayQueueNeverCostsSound)
{
    QVMPEKeyboardState keyboard (lowerZone());

    // More outside events than the display queue holds: the display drops some, the sound none.
    juce::MidiBuffer flood;
    // The modulo keeps the controller value within 0 to 127 while the position goes on rising.
    for (int i = 0; i < QVMPEKeyboardState::outsideQueueSize + 200; ++i)
        flood.addEvent (juce::MidiMessage::controllerEvent (2, 74, i % 128), i);
    keyboard.mergeEventsInto (flood);
    EXPECT_EQ (flood.getNumEvents(), QVMPEKeyboardState::outsideQueueSize + 200);
    keyboard.followOutsideEvents();

    // Made after the flood, so the counted merge below has two events to insert.
    keyboard.noteOn (2, 60, juce::MPEValue::from7BitInt (100));
    keyboard.noteOff (2, 60, juce::MPEValue::from7BitInt (0));

    juce::MidiBuffer block;
    // Reserves the room beforehand. Otherwise the buffer growing during the merge would count as
    // an allocation.
    block.ensureSize (4096);
    // Eleven bytes are more than a juce::MidiMessage holds inline, so a merge that copied this
    // event into one would allocate and be caught.
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };
    block.addEvent (sysex, (int)sizeof (sysex), 0);
    for (int i = 0; i < 64; ++i)
        block.addEvent (juce::MidiMessage::noteOn (3, 40 + i, (juce::uint8)90), i);

    // Without a working counter the zero below would prove nothing, so the test stops here.
    ASSERT_TRUE (tessellon::test::AllocationCounter::available());
    {
        // The braces limit counting to the merge, since the checks that follow build strings and
        // allocate.
        const tessellon::test::AllocationCounter::Scope counting;
        keyboard.mergeEventsInto (block);
    }
    EXPECT_EQ (tessellon::test::AllocationCounter::count(), 0);
    // Two keyboard events, the long message and 64 notes.
    EXPECT_EQ (block.getNumEvents(), 2 + 1 + 64);
    EXPECT_EQ (describe (block)[0], "0 Note on C3 Velocity 100 Channel 2");
}
