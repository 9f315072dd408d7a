/*
 * Feeds MIDI through the chord engine block by block and compares the events that come out with
 * exact notes, positions, velocities and wheel values. The fixture keeps one engine and a running
 * sample clock, so a test can call its run helper several times and a chord, strum or held key
 * carries on from one call to the next. Input and output use absolute sample times, while the
 * engine sees only positions within a block. The glide test drives its own engine and clock, and
 * the last tests cover settings, listeners and XML state.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "PerformanceFixtures.h"
#include "performance/QVChordEngine.h"

using tessellon::test::eventsOf;
using tessellon::test::MidiEvent;

namespace
{
class ChordEngineTest : public ::testing::Test
{
protected:
    // A new engine starts with scale 2 and chord type 4, so both are set to 0 here to make the
    // expected notes plain root, third and fifth. The sample rate matters to the strum test, whose
    // delays are worked out for 44100.
    ChordEngineTest()
    {
        chords.prepare (44100.0);
        chords.setScale (0);     // chromatic
        chords.setChordType (0); // major: 0, 4, 7
    }

    // Runs blocks from the current time; input events are placed by absolute time.
    std::vector<MidiEvent> run (int totalSamples,
                                const std::vector<std::pair<int, juce::MidiMessage>>& input = {},
                                int blockSize = 512)
    {
        std::vector<MidiEvent> output;

        for (int offset = 0; offset < totalSamples; offset += blockSize)
        {
            // The last block may be shorter: 1000 samples run as 512 and then 488.
            const int n = std::min (blockSize, totalSamples - offset);
            const int blockStart = now + offset;
            juce::MidiBuffer midi;

            // The range is half-open, so an event on a block boundary goes into the later block
            // and is sent once. An event outside the samples covered by this call is dropped
            // without a message, so input times must start from the current clock.
            for (const auto& [position, message] : input)
                if (position >= blockStart && position < blockStart + n)
                    midi.addEvent (message, position - blockStart);

            chords.processMidi (midi, n);

            for (const auto metadata : midi)
                EXPECT_TRUE (metadata.samplePosition >= 0 && metadata.samplePosition < n);

            // Adding the block start turns positions back into absolute times, which lets tests
            // compare events across blocks.
            const auto events = eventsOf (midi, blockStart);
            output.insert (output.end(), events.begin(), events.end());
        }

        // The clock moves only after the blocks are done. Arguments that use it are evaluated
        // before the call, so they mean the first sample of the coming run.
        now += totalSamples;
        return output;
    }

    static std::vector<int> notesOf (const std::vector<MidiEvent>& events, bool ons = true)
    {
        std::vector<int> notes;
        for (const auto& e : events)
            if (ons ? e.isNoteOn() : e.isNoteOff())
                notes.push_back (e.note);
        return notes;
    }

    static juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity);
    }

    static juce::MidiMessage off (int note, int channel = 1)
    {
        return juce::MidiMessage::noteOff (channel, note, (juce::uint8)0);
    }

    QVChordEngine chords;
    int now = 0;
};

TEST_F (ChordEngineTest, ANoteBecomesAChordOnItsChannelAndItsReleaseEndsIt)
{
    // No test needs setEnabled to get a chord: processMidi is expected to build one without that
    // call.
    const auto events = run (512, { { 40, on (60, 100, 3) }, { 300, off (60, 3) } });

    ASSERT_EQ (events.size(), 6u);
    EXPECT_EQ (notesOf (events), (std::vector<int>{ 60, 64, 67 }));
    EXPECT_EQ (notesOf (events, false), (std::vector<int>{ 60, 64, 67 }));
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (events[(size_t)i].channel, 3);
        EXPECT_EQ (events[(size_t)i].position, i < 3 ? 40 : 300);
        if (i < 3)
        {
            EXPECT_EQ (events[(size_t)i].value, 100);
        }
    }
}

TEST_F (ChordEngineTest, KeyInversionOctaveAndScaleShapeTheChord)
{
    struct Case
    {
        int key, scale, chordType, octave, inversion, played;
        std::vector<int> notes;
    };
    // Octave 2 and inversion 2 are neutral. Each inversion step above 2 lifts the next tone by 12,
    // and each step below drops one from the top, while the output keeps the tone order: 3 gives
    // 72, 64, 67 and 1 gives 60, 64, 55. Octave 0 lowers by 24, so 5, 9, 12 become -19, -15, -12
    // and fold up to 5, 9, 0. Inversion 9 makes 7 steps, which raise the root three times to 96
    // and the others twice to 88 and 91.
    const Case cases[] = {
        { 2, 0, 0, 2, 2, 60, { 62, 66, 69 } },
        { 0, 0, 0, 2, 3, 60, { 72, 64, 67 } },
        { 0, 0, 0, 2, 4, 60, { 72, 76, 67 } },
        { 0, 0, 0, 2, 1, 60, { 60, 64, 55 } },
        { 0, 0, 0, 2, 0, 60, { 60, 52, 55 } },
        { 0, 0, 0, 0, 2, 5, { 5, 9, 0 } },                    // folded back up into 0..11
        { 0, 0, 26, 2, 2, 125, { 125, 117, 120, 123, 127 } }, // folded down into 116..127
        { 0, 1, 0, 2, 2, 61, { 60, 65, 67 } },                // major scale snaps C# and G#
        { 0, 1, 0, 2, 2, 62, { 62, 65, 69 } },
        { 2, 1, 0, 2, 2, 61, { 62, 67, 69 } },
        { 0, 0, 51, 2, 2, 48, { 48, 53, 55, 59, 62 } }, // Maj9Sus4
        { 0, 0, 0, 2, 9, 60, { 96, 88, 91 } },          // 7 shifts wrap round the three tones
    };

    for (const auto& c : cases)
    {
        chords.setKey (c.key);
        chords.setScale (c.scale);
        chords.setChordType (c.chordType);
        chords.setOctaveOffset (c.octave);
        chords.setInversion (c.inversion);

        // The key is released before the next case changes the settings, so no note-off of an old
        // chord lands among the events compared here.
        const auto events = run (64, { { now, on (c.played) } });
        run (64, { { now, off (c.played) } });

        EXPECT_EQ (notesOf (events), c.notes)
            << "key " << c.key << " scale " << c.scale << " type " << c.chordType << " inversion "
            << c.inversion << " note " << c.played;
    }
}

TEST_F (ChordEngineTest, VelocitiesSpreadDownToTheOffsetInARandomOrder)
{
    struct Case
    {
        int chordType, offset, velocity;
        std::multiset<int> velocities;
    };
    // Velocities fall in even steps from the played value to that value less the offset in
    // percent, with fractions cut off. For 127 and 30 over five tones the lowest is 88.9 and the
    // step 9.525, giving 127, 117, 107, 98, 88. The result is held at 1 or more, since a note-on
    // with velocity 0 counts as a note-off.
    const Case cases[] = { { 0, 100, 100, { 100, 50, 1 } },
                           { 1, 50, 100, { 100, 83, 66, 50 } },
                           { 3, 30, 127, { 127, 117, 107, 98, 88 } },
                           { 0, 0, 90, { 90, 90, 90 } },
                           { 0, 100, 1, { 1, 1, 1 } } };

    for (const auto& c : cases)
    {
        chords.setChordType (c.chordType);
        chords.setVelocityOffset (c.offset);

        std::set<std::vector<int>> orders;
        // A multiset checks which velocities occur whatever their order, while the set of vectors
        // gathers the different orders seen over the 40 rounds.
        for (int round = 0; round < 40; ++round)
        {
            std::multiset<int> velocities;
            std::vector<int> order;
            for (const auto& e : run (16, { { now, on (60, c.velocity) } }))
            {
                velocities.insert (e.value);
                order.push_back (e.value);
            }
            run (16, { { now, off (60) } });

            EXPECT_EQ (velocities, c.velocities) << "type " << c.chordType << " offset " << c.offset;
            orders.insert (order);
        }

        // Only this case is checked for order, because its three velocities differ; equal
        // velocities would give a single order however they were dealt.
        if (c.offset == 100 && c.velocity == 100)
        {
            EXPECT_GT (orders.size(), 1u) << "which tone gets which velocity is random";
        }
    }
}

TEST_F (ChordEngineTest, StrumDelaysTheTonesAcrossBlocks)
{
    chords.setStrumOffset (10); // 1102.5 samples per tone at 44.1 kHz

    auto starts = [this] (int mode)
    {
        chords.setStrumOffsetMode (mode);
        // Taken before run moves the clock, so the delays below are measured from the key press.
        const int at = now + 100;
        const auto events = run (4096, { { at, on (60) } });
        run (16, { { now, off (60) } });

        std::vector<std::pair<int, int>> result; // (delay, note)
        for (const auto& e : events)
            if (e.isNoteOn())
                result.push_back ({ e.position - at, e.note });
        return result;
    };

    // The delay is multiplied before the fraction is cut: the third tone starts at 2 * 1102.5 =
    // 2205, not at 2 * 1102 = 2204. Mode 0 strums from the root up and mode 1 from the top down.
    EXPECT_EQ (starts (0), (std::vector<std::pair<int, int>>{ { 0, 60 }, { 1102, 64 }, { 2205, 67 } }));
    EXPECT_EQ (starts (1), (std::vector<std::pair<int, int>>{ { 0, 67 }, { 1102, 64 }, { 2205, 60 } }));

    const auto random = starts (2);
    ASSERT_EQ (random.size(), 3u);
    // Random mode shuffles the notes but not the times, so just the delays are compared.
    EXPECT_EQ (std::vector<int> ({ random[0].first, random[1].first, random[2].first }),
               (std::vector<int>{ 0, 1102, 2205 }));

    // A new note while the chord still strums ends only the tones already started.
    chords.setStrumOffsetMode (0);
    // Counted from the start of the run, 60 sounds at 10 and 64 at 1112, while 67 is due at 2215.
    // The new key at 1500 cancels that last tone, so it must give neither a note-on nor a
    // note-off.
    const auto events = run (4096, { { now + 10, on (60) }, { now + 1500, on (62) } });
    std::vector<int> offs;
    for (const auto& e : events)
        if (e.isNoteOff())
            offs.push_back (e.note);
    EXPECT_EQ (offs, (std::vector<int>{ 60, 64 }));
    EXPECT_EQ (notesOf (events), (std::vector<int>{ 60, 64, 62, 66, 69 }));
}

TEST_F (ChordEngineTest, TheNewestNoteOwnsTheChordAndOtherEventsPassThrough)
{
    const auto wheel = juce::MidiMessage::pitchWheel (1, 9000);
    const auto controller = juce::MidiMessage::controllerEvent (1, 1, 64);

    auto events = run (512, { { 10, on (60) },
                              { 20, controller },
                              { 30, on (62) },
                              { 40, off (60) },
                              { 50, wheel },
                              { 60, on (62, 0) } });

    // 60's chord, the controller, 60's chord ending for 62's, nothing for the old release, the wheel,
    // then 62's chord ending at the note-on of velocity 0.
    std::vector<std::pair<int, int>> shape; // (position, type)
    for (const auto& e : events)
        shape.push_back ({ e.position, e.type });
    // Events at the same position are compared in order too: at 30 the three note-offs must come
    // before the new note-ons, or tones shared by both chords could be cut off.
    const std::vector<std::pair<int, int>> expected{ { 10, 0x90 }, { 10, 0x90 }, { 10, 0x90 }, { 20, 0xb0 },
                                                     { 30, 0x80 }, { 30, 0x80 }, { 30, 0x80 }, { 30, 0x90 },
                                                     { 30, 0x90 }, { 30, 0x90 }, { 50, 0xe0 }, { 60, 0x80 },
                                                     { 60, 0x80 }, { 60, 0x80 } };
    EXPECT_EQ (shape, expected);

    // A block of no samples comes back empty.
    juce::MidiBuffer midi;
    midi.addEvent (on (70), 0);
    chords.processMidi (midi, 0);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ChordEngineTest, GlideBendsTheSoundingChordTowardsTheNewOne)
{
    QVChordEngine glider ([] { return 48; });
    glider.prepare (48000.0);
    glider.setScale (0);
    glider.setChordType (0);
    glider.setBendEnabled (true);

    // Works like the fixture's run, but the caller passes the start time, so each call must begin
    // where the last one ended for the glide to stay continuous.
    auto runGlider = [&] (int start, int total, const std::vector<std::pair<int, juce::MidiMessage>>& input)
    {
        std::vector<MidiEvent> output;
        for (int offset = 0; offset < total; offset += 128)
        {
            juce::MidiBuffer midi;
            for (const auto& [position, message] : input)
                if (position >= start + offset && position < start + offset + 128)
                    midi.addEvent (message, position - start - offset);
            glider.processMidi (midi, 128);
            const auto events = eventsOf (midi, start + offset);
            output.insert (output.end(), events.begin(), events.end());
        }
        return output;
    };

    auto events = runGlider (0, 256, { { 0, on (60) } });
    EXPECT_EQ (notesOf (events), (std::vector<int>{ 60, 64, 67 }));
    EXPECT_TRUE (
        std::none_of (events.begin(), events.end(), [] (const MidiEvent& e) { return e.type == 0xe0; }));

    events = runGlider (256, 4096, { { 300, on (62) } });
    EXPECT_TRUE (notesOf (events).empty() && notesOf (events, false).empty()) << "a glide plays no notes";

    std::vector<MidiEvent> wheels;
    std::copy_if (events.begin(), events.end(), std::back_inserter (wheels),
                  [] (const MidiEvent& e) { return e.type == 0xe0; });
    // 2400 / 32 = 75 updates, and each one sends a wheel message for all three tones.
    ASSERT_EQ (wheels.size(), 75u * 3u) << "2400 samples in updates of 32, one message per tone";

    for (size_t i = 0; i < wheels.size(); ++i)
    {
        // Updates are counted from the key press, not from the block start: the first falls at 332
        // and the third at 396, which is already in the next block. Messages come in groups of
        // three, so index i - 3 is the same tone one update earlier.
        EXPECT_EQ (wheels[i].position, 300 + 32 * (int)(i / 3 + 1));
        if (i >= 3)
        {
            EXPECT_GE (wheels[i].pitchWheel, wheels[i - 3].pitchWheel);
        }
    }
    EXPECT_GT (wheels.front().pitchWheel, 8192);
    // 8192 + 8192 * 2 / 48 = 8533.3, which is cut to 8533.
    EXPECT_EQ (wheels.back().pitchWheel, 8533) << "two semitones up with a range of 48";

    // Releasing the older key does nothing; the newest ends the chord and centres the wheel.
    events = runGlider (256 + 4096, 256, { { 4400, off (60) }, { 4500, off (62) } });
    std::vector<std::pair<int, int>> ending; // (type, value)
    for (const auto& e : events)
        ending.push_back ({ e.type, e.type == 0xe0 ? e.pitchWheel : e.note });
    // The note-offs name 60, 64 and 67 although key 62 is released, because the glide bent those
    // notes instead of starting new ones. Each wheel is centred after its note-off, so a later
    // chord does not start out of tune.
    EXPECT_EQ (
        ending,
        (std::vector<std::pair<int, int>>{
            { 0x80, 60 }, { 0xe0, 8192 }, { 0x80, 64 }, { 0xe0, 8192 }, { 0x80, 67 }, { 0xe0, 8192 } }));
    for (const auto& e : events)
        EXPECT_EQ (e.position, 4500);
}

TEST_F (ChordEngineTest, SettingsNotifyOnceAndTheirStateRoundTrips)
{
    struct Counter : QVChordEngine::Listener
    {
        void chordEngineChanged() override { ++count; }
        int count = 0;
    } counter;
    chords.listeners.add (&counter);

    chords.setKey (0);
    EXPECT_EQ (counter.count, 0) << "an equal value notifies nobody";
    chords.setKey (5);
    EXPECT_EQ (counter.count, 1);

    // Each value set from here on differs from that of a new engine, which is what makes the count
    // of 11 notifications below exact.
    chords.setEnabled (true);
    chords.setOctaveOffset (3);
    chords.setInversion (1);
    chords.setVelocityOffset (40);
    chords.setStrumOffset (25);
    chords.setStrumOffsetMode (2);
    chords.setBendEnabled (true);
    chords.setBendAmount (70);
    chords.setChordType (44);
    chords.setScale (41);

    juce::XmlElement element ("Chords");
    chords.saveState (&element);
    const char* names[] = { "enabled",         "key",         "scale",          "chordType",
                            "octaveOffset",    "inversion",   "velocityOffset", "strumOffset",
                            "strumOffsetMode", "bendEnabled", "bendAmount" };
    // The names are compared by index, so the order of the attributes is part of the saved format.
    ASSERT_EQ (element.getNumAttributes(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (element.getAttributeName (i), names[i]);

    QVChordEngine loaded;
    Counter loadCounter;
    loaded.listeners.add (&loadCounter);
    // The state goes through text, as a saved preset would. The parsed element lives only until
    // the end of this statement.
    loaded.loadState (juce::XmlDocument::parse (element.toString()).get());
    juce::XmlElement again ("Chords");
    loaded.saveState (&again);
    // The false argument makes attribute order count in the comparison.
    EXPECT_TRUE (again.isEquivalentTo (&element, false));
    EXPECT_EQ (loadCounter.count, 11) << "one notification per value that differs from the start";
    loaded.listeners.remove (&loadCounter);

    // A fresh engine writes its starting values.
    QVChordEngine fresh;
    juce::XmlElement defaults ("Chords");
    fresh.saveState (&defaults);
    EXPECT_EQ (defaults.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<Chords enabled="0" key="0" scale="2" chordType="4" octaveOffset="2" inversion="2" )"
               R"(velocityOffset="0" strumOffset="0" strumOffsetMode="0" bendEnabled="0" bendAmount="0"/>)");

    counter.count = 0;
    chords.reset();
    // Several values change here, yet listeners hear of it once, unlike loadState, which notifies
    // for each value.
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (chords.getScale(), 2);
    EXPECT_EQ (chords.getChordType(), 4);
    // The counter is a local that dies before the fixture's engine, so it has to be taken off the
    // list first.
    chords.listeners.remove (&counter);
}

TEST_F (ChordEngineTest, MissingAttributesReadAsZeroAndOutOfTableValuesAreKeptInside)
{
    chords.loadState (juce::XmlDocument::parse ("<Chords/>").get());
    EXPECT_FALSE (chords.isEnabled());
    // A missing attribute does not fall back to the starting value: scale and octave offset become
    // 0 here, where a new engine has 2 for both. An octave offset of 0 means two octaves down, not
    // no shift.
    EXPECT_EQ (chords.getScale(), 0);
    EXPECT_EQ (chords.getChordType(), 0);
    EXPECT_EQ (chords.getOctaveOffset(), 0);
    EXPECT_EQ (chords.getInversion(), 0);

    for (const auto* text : { "true", "yes", "1", " Yes" })
    {
        // Switched off before each load, so a true result can only come from the attribute. The
        // last text also shows that case and a leading space are ignored.
        chords.setBendEnabled (false);
        juce::XmlElement element ("Chords");
        element.setAttribute ("bendEnabled", text);
        chords.loadState (&element);
        EXPECT_TRUE (chords.isBendEnabled()) << text;
    }
    for (const auto* text : { "no", "false", "0" })
    {
        juce::XmlElement element ("Chords");
        element.setAttribute ("bendEnabled", text);
        chords.loadState (&element);
        EXPECT_FALSE (chords.isBendEnabled()) << text;
    }

    // Values from other people's presets: indices past the tables are held at their ends, and any
    // other value builds a chord without overflow or an endless loop.
    chords.loadState (
        juce::XmlDocument::parse (R"(<Chords key="99" scale="-7" chordType="5000" octaveOffset="2147483647"
        inversion="-2147483648" velocityOffset="-2147483647" strumOffset="2147483647" bendAmount="2147483647"/>)")
            .get());
    // The last valid indices are 11 for the key, 41 for the scale and 51 for the chord type; 99
    // and 5000 are pulled down to them, and -7 is raised to 0.
    EXPECT_EQ (chords.getKey(), 11);
    EXPECT_EQ (chords.getScale(), 0);
    EXPECT_EQ (chords.getChordType(), 51);

    // The other extreme values are not read back; they are judged by the chord they produce, whose
    // notes and velocities must stay within the MIDI range.
    const auto events = run (1024, { { 0, on (60) }, { 500, off (60) } });
    for (const auto& e : events)
    {
        EXPECT_TRUE (e.note >= 0 && e.note <= 127);
        if (e.isNoteOn())
        {
            EXPECT_TRUE (e.value >= 1 && e.value <= 127);
        }
    }

    // The setters hold values inside the tables as loading does: 42 is one past the last scale and
    // becomes 41.
    chords.setScale (42);
    chords.setChordType (-1);
    EXPECT_EQ (chords.getScale(), 41);
    EXPECT_EQ (chords.getChordType(), 0);
}
} // namespace
