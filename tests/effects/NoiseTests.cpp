/*
 * Checks a sample-playing noise generator from the outside: saved state, pitch, recording choice,
 * notes and pedals, reset, mixing and the shared table. TestRecordings encodes synthetic audio to
 * FLAC and builds a QVNoiseSamples table from it; NoiseFixture binds a QVNoise to a State,
 * prepares it and renders blocks. Because the recorded samples carry their own frame and recording
 * numbers, frameOf and recordingOf can turn output back into a read position and a recording,
 * given the gain. Successive renders continue the same note, so the order of send, parameter
 * changes and render calls matters. The last test uses the embedded recordings instead.
 */
#include <array>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "core/QVPlayhead.h"
#include "effects/EffectSignalFixture.h"
#include "effects/QVNoise.h"
#include "effects/QVNoiseEngine.h"
#include "effects/QVNoiseSamples.h"

namespace
{
using namespace QVEffects;
using namespace tessellon::test;

// Test recordings whose samples say where they come from: the left channel of every frame carries its
// frame number, (frame + 1) / 4096, and the right channel the recording, -(recording + 1) / 32.
constexpr double recordingRate = 48000.0;

// Every recording has its own length, so a position wrapped to the wrong length shows. Recording
// 14, the highest the type test selects, has 3400 frames, and 3400 / 4096 = 0.83 keeps the left
// channel below full scale.
int recordingLength (int recording)
{
    return 2000 + 100 * recording;
}

// 24 bits hold the left channel's steps exactly: 1 / 4096 is 2^-12, far coarser than the 2^-23 of
// the format.
juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // The inner scope destroys the writer, and with it the stream it owns, before the block is
    // returned. Only then is the FLAC data complete and the block trimmed to the bytes written.
    juce::MemoryBlock bytes;
    {
        juce::FlacAudioFormat flac;
        const std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate,
                                  (unsigned int)audio.getNumChannels(), 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

// Encodes the whole set anew for each instance, so a test with many fixtures builds one and passes
// its table on. NoiseFixture may take the table from a temporary, so the table must not depend on
// encoded once it is built.
struct TestRecordings
{
    // Entries listed in broken are replaced by bytes that are no FLAC file.
    explicit TestRecordings (std::vector<int> broken = {})
    {
        std::array<QVNoiseSamples::EncodedFile, QVNoiseSamples::numRecordings> files;

        for (int k = 0; k < QVNoiseSamples::numRecordings; ++k)
        {
            auto& bytes = encoded[(size_t)k];

            if (std::find (broken.begin(), broken.end(), k) != broken.end())
            {
                // setSize leaves the new bytes undefined, so they are filled to give every run the
                // same input.
                bytes.setSize (4000);
                bytes.fillWith (0x5a);
            }
            else
            {
                juce::AudioBuffer<float> audio (2, recordingLength (k));
                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    audio.setSample (0, i, (float)(i + 1) / 4096.0f);
                    audio.setSample (1, i, -(float)(k + 1) / 32.0f);
                }
                bytes = encodeFlac (audio, recordingRate);
            }

            // Takes the block's address and size, so the block must be finished by now: growing it
            // later could move the data.
            files[(size_t)k] = { bytes.getData(), bytes.getSize() };
        }

        table = std::make_shared<const QVNoiseSamples> (files);
    }

    std::array<juce::MemoryBlock, QVNoiseSamples::numRecordings> encoded;
    std::shared_ptr<const QVNoiseSamples> table;
};

// One generator bound to a common State, as a stack holds it.
struct NoiseFixture
{
    explicit NoiseFixture (double sampleRateToUse = 48000.0, std::shared_ptr<const QVNoiseSamples> table = {})
        : sampleRate (sampleRateToUse),
          effect (&playhead, table != nullptr ? std::move (table) : TestRecordings().table)
    {
        effect.bindToCommonState (common);
        // Tests render up to 4800 samples in one call, well past the 512 announced here, so
        // process has to cope with longer blocks.
        effect.prepare (sampleRate, 512);
    }

    // Changes made here reach a note that is already sounding, as the type test shows by switching
    // recordings between two renders.
    QVNoise::Parameters& parameters() noexcept { return common.getParameters(); }

    // The next samples, rendered onto silence (or onto a given input), with optional MIDI events.
    juce::AudioBuffer<float> render (int numSamples, int numChannels = 2, float input = 0.0f)
    {
        juce::MidiBuffer none;
        return render (numSamples, none, numChannels, input);
    }

    // Fills a buffer with the input value and lets the effect work on it in place. The effect
    // keeps its position and envelope between calls, so two renders of 256 samples are one stretch
    // of 512.
    juce::AudioBuffer<float> render (int numSamples, juce::MidiBuffer& midi, int numChannels = 2,
                                     float input = 0.0f)
    {
        auto buffer = constant (input, numSamples, numChannels);
        effect.process (buffer, midi);
        return buffer;
    }

    // Acts at once, so the next render hears it from its first sample; events that must land
    // inside a block go through the MidiBuffer instead.
    void send (const juce::MidiMessage& message) { effect.handleMidiMessage (message); }

    double pitchRatio() { return effect.getEngine().getSynth().getNoiseVoice().getPitchRatio(); }

    double sampleRate;
    QVPlayhead playhead;
    QVNoise::State common;
    // Declared last because it is given the playhead's address and bound to common: members are
    // destroyed in reverse order, so it goes before either of them.
    QVNoise effect;
};

// The frame a left sample was read from, given the gain it was played at.
int frameOf (float sample, float gain)
{
    // With gain 0.25, frame 99 is heard as 100 / 4096 * 0.25 = 0.0061; undoing gain and scale
    // gives 100, less 1 is 99. Silence gives -1, which matches no frame. Rounding absorbs small
    // float errors.
    return (int)std::lround (sample / gain * 4096.0f) - 1;
}

int recordingOf (float rightSample, float gain)
{
    // Recording 3 at gain 0.5 is heard as -4 / 32 * 0.5 = -0.0625, which comes back as 4 - 1 = 3.
    return (int)std::lround (-rightSample / gain * 32.0f) - 1;
}

// Full volume, no attack, sustain 1: every sample plays at gain 0.5.
void setFullLevel (NoiseFixture& fixture)
{
    // Attack and sustain are already 0 and 1 by default, and with sustain at 1 the decay has
    // nowhere to fall, so volume is the one value to set.
    fixture.parameters().volume.setValue (1.0f);
}

// Compares with exact zero, so even the faintest tail counts as sound. The range is a start and a
// count: 2450 and 50 cover samples 2450 to 2499.
bool isSilent (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (buffer.getMagnitude (ch, start, numSamples) != 0.0f)
            return false;
    return true;
}

TEST (Noise, StateHasTheTypesParametersAndDefaults)
{
    QVNoise::State state;
    EXPECT_EQ (state.getName(), "Noise");
    EXPECT_EQ (state.getTypeId(), 11);

    // The order matters as well as the names: the XML test pairs entries by index.
    const std::vector<juce::String> names{
        "type", "tune", "volume", "attack", "decay", "sustain", "release"
    };
    ASSERT_EQ (state.getEntries().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (state.getEntries()[i].name, names[i]);
        EXPECT_EQ (state.getEntries()[i].identifier, QVEffects::makeParameterIdentifier (names[i]));
    }

    const auto& p = state.getParameters();
    EXPECT_EQ (p.type.getValue(), 0);
    // Type 0 sits in the middle of the first of 16 equal steps: 0.5 / 16 = 0.03125. Tune 0
    // likewise lies midway between -24 and 24.
    EXPECT_FLOAT_EQ (p.type.getNormalisedValue(), 0.03125f);
    EXPECT_EQ (p.tune.getValue(), 0);
    EXPECT_FLOAT_EQ (p.tune.getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (p.volume.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (p.attack.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (p.decay.getValue(), 0.01f);
    EXPECT_FLOAT_EQ (p.decay.getNormalisedValue(), 0.0f);
    EXPECT_FLOAT_EQ (p.sustain.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (p.release.getValue(), 0.01f);
    EXPECT_FLOAT_EQ (p.release.getNormalisedValue(), 0.0f);
}

TEST (Noise, XmlRoundTripAndMissingKeys)
{
    QVNoise::State written;
    auto& w = written.getParameters();
    w.type.setValue (9);
    w.tune.setValue (-7);
    w.volume.setValue (0.8f);
    w.attack.setValue (1.5f);
    w.decay.setValue (0.4f);
    w.sustain.setValue (0.3f);
    w.release.setValue (6.0f);

    juce::XmlElement element ("S");
    written.saveToXml (element);
    const char* keys[] = { "NOISE", "TUNE", "VOLUME", "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    // The exact count catches an extra attribute that the loop over seven keys would miss. The
    // type is saved under "NOISE", not under its parameter name.
    ASSERT_EQ (element.getNumAttributes(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (element.getAttributeName (i), keys[i]);
    EXPECT_EQ (element.getStringAttribute ("NOISE"), "9");
    EXPECT_EQ (element.getStringAttribute ("TUNE"), "-7");

    QVNoise::State read;
    read.loadFromXml (element);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR (read.getEntries()[i].parameter->getNormalisedValue(),
                     written.getEntries()[i].parameter->getNormalisedValue(), 1.0e-6f);

    // Tune is read as a double and truncated; a missing decay or release is a 0 s stage, below range.
    juce::XmlElement old ("S");
    // At this point read still holds the round trip's values, such as volume 0.8 and attack 1.5,
    // so the checks below show that an absent key resets the old value instead of keeping it.
    old.setAttribute ("NOISE", 15);
    old.setAttribute ("TUNE", "-3.7");
    read.loadFromXml (old);
    const auto& r = read.getParameters();
    EXPECT_EQ (r.type.getValue(), 15);
    EXPECT_EQ (r.tune.getValue(), -3);
    EXPECT_FLOAT_EQ (r.volume.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (r.attack.getValue(), 0.0f);
    EXPECT_NEAR (r.decay.getValue(), 0.0f, 1.0e-7f);
    EXPECT_FLOAT_EQ (r.sustain.getValue(), 1.0f);
    EXPECT_NEAR (r.release.getValue(), 0.0f, 1.0e-6f);

    // The top of the type and tune ranges writes the last values, never one past them.
    w.type.setNormalisedValue (1.0f);
    w.tune.setNormalisedValue (1.0f);
    // The element still holds 9 and -7 from the first save, so saving again must replace both
    // attributes.
    written.saveToXml (element);
    EXPECT_EQ (element.getIntAttribute ("NOISE"), 15);
    EXPECT_EQ (element.getIntAttribute ("TUNE"), 24);
}

TEST (Noise, DefaultNotePlaysTheFirstRecordingAtItsOwnPitchAndAQuarterOfItsLevel)
{
    // Velocity and note number play no part.
    const juce::MidiMessage notes[] = { juce::MidiMessage::noteOn (1, 60, 1.0f),
                                        juce::MidiMessage::noteOn (1, 12, (juce::uint8)1),
                                        juce::MidiMessage::noteOn (5, 127, 0.5f) };

    for (const auto& note : notes)
    {
        SCOPED_TRACE (note.getDescription());
        NoiseFixture fixture;
        fixture.send (note);
        EXPECT_TRUE (fixture.effect.isVoiceActive());

        // 3000 samples run past the 2000 frames of recording 0, so looping is covered too: sample
        // 2000 reads frame 0 again and sample 2999 reads frame 999.
        const auto out = fixture.render (3000);
        const auto gain = 0.5f * 0.5f;
        for (int i = 0; i < 3000; ++i)
        {
            ASSERT_EQ (frameOf (out.getSample (0, i), gain), i % recordingLength (0)) << i;
            ASSERT_NEAR (out.getSample (1, i), -gain / 32.0f, 1.0e-6f);
        }
        EXPECT_DOUBLE_EQ (fixture.pitchRatio(), 1.0);
    }
}

// The ratio is 2^(tune / 12) times the recording rate over the output rate. Seven semitones at
// 96000 Hz give 1.4983 * 0.5 = 0.749 frames per sample.
TEST (Noise, PitchRatioFollowsTuneAndSampleRates)
{
    struct Case
    {
        int tune;
        double sampleRate;
        double ratio;
    };

    const Case cases[] = { { 0, 48000.0, 1.0 },
                           { 12, 48000.0, 2.0 },
                           { -24, 48000.0, 0.25 },
                           { 0, 44100.0, 48000.0 / 44100.0 },
                           { 7, 96000.0, std::pow (2.0, 7.0 / 12.0) * 0.5 },
                           { 24, 22050.0, 4.0 * 48000.0 / 22050.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tune) + " semitones at " + juce::String (c.sampleRate));
        NoiseFixture fixture (c.sampleRate);
        setFullLevel (fixture);
        fixture.parameters().tune.setValue (c.tune);
        fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));

        constexpr int numSamples = 4000;
        const auto out = fixture.render (numSamples);
        EXPECT_NEAR (fixture.pitchRatio(), c.ratio, 1.0e-12);

        // Frames advance by the ratio per sample, wrapping at the end of the recording.
        const auto length = recordingLength (0);
        // Adding length before the modulo keeps a step positive across the loop point: from frame
        // 1999 to frame 1 is (1 - 1999 + 2000) % 2000 = 2. This needs steps shorter than the
        // recording; the largest ratio here is about 8.7.
        double advanced = 0.0;
        for (int i = 1; i < numSamples; ++i)
            advanced +=
                (frameOf (out.getSample (0, i), 0.5f) - frameOf (out.getSample (0, i - 1), 0.5f) + length) %
                length;

        // Frames are whole numbers, so the sum may miss the true distance by part of a frame. Over
        // the 3999 steps the tolerance allows 1.5 frames in total.
        EXPECT_NEAR (advanced / (numSamples - 1), c.ratio, 1.5 / (numSamples - 1));
        // The frame at or before the exact position is expected, with no blending: 3999 * 0.25 =
        // 999.75 gives frame 999. At ratio 2, position 7998 wraps to 1998 in 2000 frames.
        EXPECT_EQ (frameOf (out.getSample (0, numSamples - 1), 0.5f),
                   (int)std::fmod (std::floor ((numSamples - 1) * c.ratio), (double)length));
    }
}

TEST (Noise, TypeSelectsTheRecordingAndItsTopValuePlaysTheLast)
{
    struct Case
    {
        float normalised;
        int recording;
    };

    std::vector<Case> cases;
    // Each value is the centre of one of 16 equal steps, away from rounding at the borders. There
    // is one step more than there are recordings to select: type 15, at 15.5 / 16 = 0.96875,
    // shares recording 14 with type 14.
    for (int type = 0; type <= 15; ++type)
        cases.push_back ({ ((float)type + 0.5f) / 16.0f, std::min (type, 14) });
    // 1.0 times 16 steps would be step 16, one past the last, so the top end is checked on its
    // own.
    cases.push_back ({ 1.0f, 14 });
    cases.push_back ({ 0.0f, 0 });

    const TestRecordings recordings;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        NoiseFixture fixture (48000.0, recordings.table);
        setFullLevel (fixture);
        fixture.parameters().type.setNormalisedValue (c.normalised);
        fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));

        const auto out = fixture.render (64);
        EXPECT_EQ (recordingOf (out.getSample (1, 10), 0.5f), c.recording);
        EXPECT_EQ (fixture.effect.getEngine().getCurrentType(), c.recording);
    }

    // A sounding note goes on with the new recording from where it was, wrapped into its length.
    NoiseFixture fixture (48000.0, recordings.table);
    setFullLevel (fixture);
    fixture.parameters().type.setValue (3);
    fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));
    // Recording 3 has 2300 frames and recording 1 has 2100, so position 2250 is valid in the first
    // and past the end of the second, where it becomes 2250 - 2100 = 150.
    fixture.render (2250);
    fixture.parameters().type.setValue (1);
    const auto out = fixture.render (16);
    EXPECT_EQ (recordingOf (out.getSample (1, 0), 0.5f), 1);
    EXPECT_EQ (frameOf (out.getSample (0, 0), 0.5f), 2250 % recordingLength (1));
}

TEST (Noise, NoteOnOffHandling)
{
    // A second note-on restarts the recording from frame 0 and the envelope from 0.
    {
        NoiseFixture fixture;
        setFullLevel (fixture);
        fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));
        fixture.render (700);
        // The first note is still held, so this retriggers a sounding voice rather than starting
        // an idle one.
        fixture.send (juce::MidiMessage::noteOn (1, 64, 1.0f));
        auto out = fixture.render (8);
        EXPECT_EQ (frameOf (out.getSample (0, 0), 0.5f), 0);

        fixture.parameters().attack.setValue (0.1f);
        fixture.render (700);
        fixture.send (juce::MidiMessage::noteOn (1, 67, 1.0f));
        out = fixture.render (4800);
        // At full level frame 0 would give 0.5 / 4096 = 1.22e-4, so the limit of 1.0e-4 fails if
        // the envelope does not start over.
        EXPECT_LT (std::abs (out.getSample (0, 0)), 1.0e-4f);
        EXPECT_NEAR (out.getSample (1, 2400), -0.5f * 0.5f / 32.0f, 1.0e-4f); // halfway up the attack
    }

    // A note-off for another note or on another channel changes nothing; the right one releases over
    // the release time and the voice is free after the block in which the envelope ended.
    {
        NoiseFixture fixture;
        fixture.parameters().release.setValue (0.1f); // 4800 samples
        fixture.send (juce::MidiMessage::noteOn (2, 60, 1.0f));
        fixture.render (256);

        fixture.send (juce::MidiMessage::noteOff (2, 61));
        fixture.send (juce::MidiMessage::noteOff (3, 60));
        auto out = fixture.render (256);
        EXPECT_NEAR (out.getSample (1, 255), -0.25f / 32.0f, 1.0e-6f);

        fixture.send (juce::MidiMessage::noteOn (2, 60, (juce::uint8)0)); // velocity 0 counts as note-off
        EXPECT_TRUE (fixture.effect.isVoiceActive());
        // 2400 samples are half of the release, which falls in a straight line, so the level is
        // down to half of 0.25.
        out = fixture.render (2400);
        EXPECT_NEAR (out.getSample (1, 2399), -0.5f * 0.25f / 32.0f, 2.0e-5f);
        // The release has 2400 samples left and this block 2500, so it ends inside the block; the
        // check starts 50 samples after that point.
        out = fixture.render (2500);
        EXPECT_TRUE (isSilent (out, 2450, 50));
        EXPECT_FALSE (fixture.effect.isVoiceActive());
    }
}

TEST (Noise, PedalsHoldTheNoteOnTheirChannel)
{
    // Each case runs as beforeNoteOn, note-on, 128 samples, beforeNoteOff, note-off. The release
    // messages are sent only if the note was held.
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> beforeNoteOn;
        std::vector<juce::MidiMessage> beforeNoteOff;
        bool heldAfterNoteOff;
        std::vector<juce::MidiMessage> release;
    };

    using M = juce::MidiMessage;
    // Controller 64 is the sustain pedal and 66 the sostenuto. Sustain holds the note whether it
    // goes down before or during it, while sostenuto catches only a key already down when it is
    // pressed. The values 100 and 10 check that the pedal acts as a switch between the extremes
    // too.
    const Case cases[] = {
        { "sustain before the note",
          { M::controllerEvent (4, 64, 127) },
          {},
          true,
          { M::controllerEvent (4, 64, 0) } },
        { "sustain during the note",
          {},
          { M::controllerEvent (4, 64, 100) },
          true,
          { M::controllerEvent (4, 64, 10) } },
        { "sustain on another channel", { M::controllerEvent (5, 64, 127) }, {}, false, {} },
        { "sustain down and up again",
          { M::controllerEvent (4, 64, 127), M::controllerEvent (4, 64, 0) },
          {},
          false,
          {} },
        { "sostenuto while the key is down",
          {},
          { M::controllerEvent (4, 66, 127) },
          true,
          { M::controllerEvent (4, 66, 0) } },
        { "sostenuto before the note", { M::controllerEvent (4, 66, 127) }, {}, false, {} },
        { "all notes off clears the pedal",
          { M::controllerEvent (4, 64, 127), M::allNotesOff (4) },
          {},
          false,
          {} },
        { "all sound off clears the pedal",
          { M::controllerEvent (4, 64, 127), M::allSoundOff (4) },
          {},
          false,
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoiseFixture fixture;
        fixture.parameters().release.setValue (0.01f); // 480 samples

        for (const auto& m : c.beforeNoteOn)
            fixture.send (m);
        fixture.send (M::noteOn (4, 72, 1.0f));
        fixture.render (128);
        for (const auto& m : c.beforeNoteOff)
            fixture.send (m);
        fixture.send (M::noteOff (4, 72));

        // 1024 samples outlast the 480-sample release, so a note that was not held has ended by
        // sample 1000, and sound there means the pedal kept it.
        auto out = fixture.render (1024);
        EXPECT_EQ (fixture.effect.isVoiceActive(), c.heldAfterNoteOff);
        EXPECT_EQ (!isSilent (out, 1000, 24), c.heldAfterNoteOff);

        if (!c.heldAfterNoteOff)
            continue;

        for (const auto& m : c.release)
            fixture.send (m);

        out = fixture.render (1024);
        EXPECT_FALSE (isSilent (out, 0, 8)); // released, not cut
        EXPECT_TRUE (isSilent (out, 1000, 24));
        EXPECT_FALSE (fixture.effect.isVoiceActive());
    }
}

TEST (Noise, AllSoundOffCutsAndAllNotesOffReleases)
{
    // With both flags false the note goes through its normal release.
    struct Case
    {
        juce::MidiMessage message;
        bool cutAtOnce;
        bool ignored;
    };

    const Case cases[] = { { juce::MidiMessage::allSoundOff (3), true, false },
                           { juce::MidiMessage::allNotesOff (3), false, false },
                           { juce::MidiMessage::allSoundOff (4), false, true },
                           { juce::MidiMessage::allNotesOff (9), false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message.getDescription());
        NoiseFixture fixture;
        fixture.parameters().release.setValue (0.05f); // 2400 samples
        fixture.send (juce::MidiMessage::noteOn (3, 50, 1.0f));
        fixture.render (256);

        fixture.send (c.message);
        // Checked before any rendering: all sound off frees the voice while the message is
        // handled, whereas a releasing note still counts as active.
        EXPECT_EQ (fixture.effect.isVoiceActive(), !c.cutAtOnce);

        // Half of the 2400-sample release: a released note is now at 0.5 * 0.25 / 32 = 0.0039 on
        // the right channel.
        auto out = fixture.render (1200);
        EXPECT_EQ (isSilent (out, 0, 1200), c.cutAtOnce);
        if (!c.cutAtOnce && !c.ignored)
            EXPECT_NEAR (std::abs (out.getSample (1, 1199)), 0.5f * 0.25f / 32.0f, 2.0e-5f);

        // The release ends at sample 1200 of this block, so from 1250 on there is sound only if
        // the message was ignored.
        out = fixture.render (1300);
        EXPECT_EQ (isSilent (out, 1250, 50), !c.ignored);
        EXPECT_EQ (fixture.effect.isVoiceActive(), c.ignored);
    }
}

TEST (Noise, ResetFromAnotherThreadSilencesTheNextBlock)
{
    NoiseFixture fixture;
    // With a 5 s release and the pedal down, a mere note-off could not silence the next block; the
    // reset has to.
    fixture.parameters().release.setValue (5.0f);
    fixture.send (juce::MidiMessage::controllerEvent (1, 64, 127));
    fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));
    fixture.render (256);

    // The join makes sure reset has returned before the checks. The voice must already read as
    // inactive, before another block is rendered.
    std::thread ([&fixture] { fixture.effect.reset(); }).join();
    EXPECT_FALSE (fixture.effect.isVoiceActive());
    EXPECT_TRUE (isSilent (fixture.render (256), 0, 256));
    EXPECT_FALSE (fixture.effect.isVoiceActive());

    // The pedal was forgotten with the reset: a new note ends with its note-off.
    fixture.effect.reset();
    // This reset and the note-on meet in the same block, so the reset must take effect before the
    // block's events; otherwise it would swallow the note at sample 100.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 100);
    const auto out = fixture.render (256, midi);
    EXPECT_TRUE (isSilent (out, 0, 100));
    EXPECT_FALSE (isSilent (out, 100, 156));

    fixture.parameters().release.setValue (0.01f);
    fixture.send (juce::MidiMessage::noteOff (1, 60));
    fixture.render (1024);
    EXPECT_FALSE (fixture.effect.isVoiceActive());
}

TEST (Noise, MidiBufferEventsActAtTheirSamplePositions)
{
    NoiseFixture fixture;
    setFullLevel (fixture);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 100);
    // Placed in the middle of the sounding note: the frame count running on through sample 200
    // shows that the message disturbs nothing.
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    midi.addEvent (sysex, (int)sizeof (sysex), 200); // more than 3 bytes: skipped
    midi.addEvent (juce::MidiMessage::allSoundOff (1), 300);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 600); // past the block: not handled

    // The generator adds to what passes through and leaves the rest alone.
    const auto out = fixture.render (512, midi, 2, 0.125f);
    for (int i = 0; i < 512; ++i)
    {
        const auto sounding = i >= 100 && i < 300;
        // The right channel suits this check because recording 0 has the same value there in every
        // frame: 0.125 - 0.5 / 32 = 0.109375 while sounding, exactly 0.125 otherwise.
        ASSERT_EQ (out.getSample (1, i) != 0.125f, sounding) << i;
        if (sounding)
            ASSERT_EQ (frameOf (out.getSample (0, i) - 0.125f, 0.5f), i - 100) << i;
    }

    // The cut at 300 freed the voice, and the note-on at 600 did not start it again.
    EXPECT_FALSE (fixture.effect.isVoiceActive());
}

TEST (Noise, SingleChannelGetsTheAverageOfBothSides)
{
    NoiseFixture fixture;
    setFullLevel (fixture);
    fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));
    const auto out = fixture.render (64, 1);

    for (int i = 0; i < 64; ++i)
    {
        const auto left = (float)(i + 1) / 4096.0f, right = -1.0f / 32.0f;
        // Frame 0 gives an average of (1 / 4096 - 1 / 32) / 2 = -0.0155, and the gain of 0.5 makes
        // it -0.00775.
        ASSERT_NEAR (out.getSample (0, i), 0.5f * (left + right) * 0.5f, 1.0e-6f);
    }
}

TEST (Noise, ZeroTimeStagesFromOldDocuments)
{
    // Without "DECAY" and "RELEASE" the envelope reaches the sustain level at once and a note-off
    // silences at once.
    NoiseFixture fixture;
    juce::XmlElement element ("S");
    element.setAttribute ("VOLUME", 1.0);
    element.setAttribute ("SUSTAIN", 0.5);
    fixture.common.loadFromXml (element);

    fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));
    auto out = fixture.render (16);
    // The very first sample is already at the sustain level. A decay stage of any length would
    // start near 0.5 / 32, twice as much.
    EXPECT_NEAR (out.getSample (1, 0), -0.5f * 0.5f / 32.0f, 1.0e-6f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 8);
    out = fixture.render (16, midi);
    EXPECT_NE (out.getSample (1, 7), 0.0f);
    EXPECT_TRUE (isSilent (out, 8, 8));
    EXPECT_FALSE (fixture.effect.isVoiceActive());
}

TEST (Noise, RecordingThatDoesNotDecodePlaysNothing)
{
    const TestRecordings recordings ({ 0 });
    // A failed decode leaves a sound of length 0 without data and does not spoil the rest of the
    // table, as recording 1 shows.
    EXPECT_EQ (recordings.table->getSound (0).length, 0);
    EXPECT_EQ (recordings.table->getSound (0).data, nullptr);
    EXPECT_EQ (recordings.table->getSound (1).length, recordingLength (1));

    NoiseFixture fixture (48000.0, recordings.table);
    // Type is 0 by default, so this note asks for the broken recording. The voice must come free
    // as well, or it would stay active without making a sound.
    fixture.send (juce::MidiMessage::noteOn (1, 60, 1.0f));
    EXPECT_TRUE (isSilent (fixture.render (128), 0, 128));
    EXPECT_FALSE (fixture.effect.isVoiceActive());
}

TEST (Noise, EmbeddedRecordingsAreDecodedOncePerProcess)
{
    const auto first = QVNoiseSamples::getShared();
    ASSERT_NE (first, nullptr);

    for (int i = 0; i < QVNoiseSamples::numRecordings; ++i)
    {
        SCOPED_TRACE (i);
        const auto& sound = first->getSound (i);
        ASSERT_NE (sound.data, nullptr);
        EXPECT_EQ (sound.data->getNumChannels(), 2);
        EXPECT_GT (sound.length, 0);
        // The buffer holds four silent frames beyond length, so the playable size is length, not
        // the buffer's sample count.
        EXPECT_EQ (sound.data->getNumSamples(), sound.length + 4);
        EXPECT_GT (sound.sourceSampleRate, 0.0);
        EXPECT_GT (sound.data->getMagnitude (0, sound.length), 0.0f);
        EXPECT_EQ (sound.data->getMagnitude (sound.length, 4), 0.0f);
    }

    // Generators come and go; the table stays the same one.
    const auto* address = first.get();
    {
        // The pointer first is still held here, so an equal address means the same live table and
        // not a new one placed at a freed address.
        QVPlayhead playhead;
        QVNoise a (&playhead), b (&playhead);
        EXPECT_EQ (&a.getEngine().getSamples(), address);
    }
    EXPECT_EQ (QVNoiseSamples::getShared().get(), address);

    std::vector<std::thread> threads;
    std::array<const QVNoiseSamples*, 8> seen{};
    // Each thread writes its own element and the array is read after the joins, so the results
    // need no lock.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t] { seen[t] = QVNoiseSamples::getShared().get(); });
    for (auto& t : threads)
        t.join();
    for (const auto* s : seen)
        EXPECT_EQ (s, address);
}

} // namespace
