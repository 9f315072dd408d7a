/*
 * Plays short test files through the standard sampler voice and its MPE counterpart, then checks
 * what comes out: measured frequency, level, envelope timing, pitch ratio, and which voices and
 * repitching stages are in use. A test makes a sound, hands it to the fixture's voices, starts
 * notes through the synthesiser and renders in small blocks, so a change made between two renders
 * is heard from the next one on. Rendered frames are appended to the output buffer, so sample
 * positions count from the first render unless the buffer is emptied. The sound must reach the
 * voices before the first note starts.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "VoiceFixtures.h"
#include "core/QVVoiceMode.h"
#include "sampler/QVSamplerVoice.h"
#include "sampler/QVRepitchingPool.h"
#include "sampler/QVSamplerVoiceMPE.h"
#include "support/AllocationCounter.h"

using namespace tessellon::test;

namespace
{
// Frames per second for playback and for every conversion here between seconds and frames, so 4800
// frames are 0.1 s.
constexpr double rate = 48000.0;

// An MPE synthesiser with its zone set up and its voices within reach, so that a test can drive it
// by MIDI and then inspect a single voice.
struct MpeSynthFixture
{
    juce::MPESynthesiser synth;
    // These pointers only borrow: the synthesiser owns the voices from addVoice on and deletes
    // them with itself.
    std::vector<QVSamplerVoiceMPE*> voices;

    explicit MpeSynthFixture (int numVoices = 2)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            auto* voice = new QVSamplerVoiceMPE();
            voices.push_back (voice);
            synth.addVoice (voice);
        }

        juce::MPEZoneLayout layout;
        // All 15 member channels, 2 to 16, carry notes, each bending up to 48 semitones; the
        // master channel bends by 2. Tests must therefore send notes on channel 2 or above to get
        // per-note expression.
        layout.setLowerZone (15, 48, 2);
        synth.setZoneLayout (layout);
        synth.setCurrentPlaybackSampleRate (rate);
    }

    // Gives the sound to every voice, because the synthesiser may pick any of them for the next
    // note.
    void use (QVSamplerSound* sound, QVVoiceMode mode = QVVoiceMode::POLY)
    {
        for (auto* voice : voices)
            voice->setSamplerSound (sound, (std::uint8_t)mode, 120.0);
    }

    // Adds numFrames to the end of the buffer and keeps what is already there, so consecutive
    // calls make one continuous recording.
    void render (juce::AudioBuffer<float>& out, int numFrames, const juce::MidiBuffer& midi = {})
    {
        const int start = out.getNumSamples();
        out.setSize (2, start + numFrames, true, true);
        out.clear (start, numFrames);

        // The events all go with the first block, which starts where the buffer's new frames do.
        juce::MidiBuffer shifted;
        // Event positions are counted from the start of the buffer, not of the block, so they move
        // along by the frames already recorded. An event at 0 in a second call after 512 frames
        // lands at 512.
        shifted.addEvents (midi, 0, -1, start);

        // Blocks hold 128 frames and the last takes the remainder: 4800 frames are 37 full blocks
        // and one of 64.
        for (int done = 0; done < numFrames; done += 128)
            synth.renderNextBlock (out, done == 0 ? shifted : juce::MidiBuffer(), start + done,
                                   std::min (128, numFrames - done));
    }
};

class SamplerVoiceTest : public ::testing::Test
{
protected:
    // Must stay the first member: the two files below are written into its folder while the
    // members are initialised in order.
    SoundMaker maker;
    // At root key 69 this file sounds at its own 440 Hz, which makes the expected frequencies
    // plain multiples of 440.
    juce::File tone440 = writeTone (maker.folder.getChildFile ("tone440.wav"), 440.0, 96000);
    // A frequency of 0 gives a constant level, so one output sample is enough to read gain or
    // envelope.
    juce::File level = writeTone (maker.folder.getChildFile ("level.wav"), 0.0, 96000);
};
} // namespace

// Checks the pitch actually heard, by measuring the output, in both repitch modes. With root key
// 69, note 60 is 9 semitones down: 440 * 2^(-9/12) = 261.626 Hz.
TEST_F (SamplerVoiceTest, PlaysAtTheNotesPitchMeasured)
{
    struct Case
    {
        int note;
        QVRepitchMode mode;
        double expected;
    };

    for (const auto& c :
         { Case{ 60, QVRepitchMode::resampling, 261.626 }, Case{ 81, QVRepitchMode::resampling, 880.0 },
           Case{ 57, QVRepitchMode::repitching, 220.0 }, Case{ 81, QVRepitchMode::repitching, 880.0 } })
    {
        auto sound = maker.make ({ tone440 }, 69);
        sound->setRepitchMode (c.mode);
        SynthFixture fixture;
        fixture.use (sound.get());
        fixture.synth.noteOn (1, c.note, 1.0f);

        juce::AudioBuffer<float> out;
        // Note 81 reads the file at twice its speed, so 24000 frames use up 48000 of its 96000 and
        // no case reaches the end of the sample.
        fixture.render (out, 24000);
        // The first 4800 frames are left out so that the onset does not disturb the measurement.
        // The tolerance of 0.3 percent is about 5 cents.
        EXPECT_NEAR (measureFrequency (out, 4800, 19200, rate), c.expected, c.expected * 0.003)
            << "note " << c.note << " mode " << (int)c.mode;
        // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so this also shows
        // that neither mode changes the loudness.
        EXPECT_NEAR (rms (out, 0, 4800, 19200), 0.5 / std::sqrt (2.0), 0.03);
    }
}

// Checks each input of the pitch by itself, as semitones from the root key. The ratio is read
// without rendering a block, so it must already include the wheel move made after the note
// started.
TEST_F (SamplerVoiceTest, PitchFormulaTable)
{
    struct Case
    {
        const char* what;
        std::function<void (QVSamplerVoice&)> set;
        int wheel;
        double semitones;
    };

    const std::vector<Case> cases{
        { "root key", [] (QVSamplerVoice&) {}, 8192, 0.0 },
        { "octave index 4 and transpose 12",
          [] (QVSamplerVoice& v)
          {
              // The octave control is an index whose neutral value is 2: index 4 adds 24
              // semitones, and with the transpose of 12 that makes 36.
              v.getParameters().octave.setValue (4);
              v.getParameters().transpose.setValue (12);
          },
          8192, 36.0 },
        { "fine tune 100 cents", [] (QVSamplerVoice& v) { v.getParameters().fineTune.setValue (100.0f); },
          8192, 1.0 },
        { "wheel up, range 2", [] (QVSamplerVoice&) {}, 16383, 2.0 },
        { "wheel down, range 2", [] (QVSamplerVoice&) {}, 0, -2.0 },
    };

    for (const auto& c : cases)
    {
        auto sound = maker.make ({ tone440 }, 69);
        SynthFixture fixture;
        fixture.use (sound.get());
        c.set (*fixture.voices[0]);
        fixture.synth.noteOn (1, 69, 1.0f);
        fixture.synth.handlePitchWheel (1, c.wheel);
        EXPECT_NEAR (12.0 * std::log2 (fixture.voices[0]->getPitchRatio()), c.semitones, 1.0e-3) << c.what;
    }
}

// Both voice types must apply the same gain and pan. Each case plays one sound through both and
// holds them to the same two numbers.
TEST_F (SamplerVoiceTest, VolumeAndPanShapeTheStandardAndTheMPEVoice)
{
    struct Case
    {
        int volume;
        float pan;
        double left, right;
    };

    // Volume is linear, 50 giving half the level of 100. Pan only lowers the far side and never
    // raises the near one: at -0.5 the left stays at 0.5 and the right falls to 0.5 * (1 - 0.5) =
    // 0.25.
    for (const auto& c : { Case{ 100, 0.0f, 0.5, 0.5 }, Case{ 50, 0.0f, 0.25, 0.25 },
                           Case{ 100, -0.5f, 0.5, 0.25 }, Case{ 100, 1.0f, 0.0, 0.5 } })
    {
        auto sound = maker.make ({ level }, 60);
        sound->setVolume (c.volume);
        sound->setPan (c.pan);

        SynthFixture standard;
        standard.use (sound.get());
        standard.synth.noteOn (1, 60, 1.0f);
        juce::AudioBuffer<float> out;
        standard.render (out, 4800);
        EXPECT_NEAR (out.getSample (0, 4000), c.left, 1.0e-3)
            << "standard, volume " << c.volume << " pan " << c.pan;
        EXPECT_NEAR (out.getSample (1, 4000), c.right, 1.0e-3)
            << "standard, volume " << c.volume << " pan " << c.pan;

        MpeSynthFixture mpe;
        mpe.use (sound.get());
        juce::MidiBuffer midi;
        // Velocity 127 matches the 1.0 given to the standard voice, so both can share the expected
        // levels.
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8)127), 0);
        juce::AudioBuffer<float> outMPE;
        mpe.render (outMPE, 4800, midi);
        EXPECT_NEAR (outMPE.getSample (0, 4000), c.left, 1.0e-3)
            << "MPE, volume " << c.volume << " pan " << c.pan;
        EXPECT_NEAR (outMPE.getSample (1, 4000), c.right, 1.0e-3)
            << "MPE, volume " << c.volume << " pan " << c.pan;
    }
}

// Reads the envelope straight off a constant signal: first the decay to the sustain level, then
// the length of the release at two control settings.
TEST_F (SamplerVoiceTest, EnvelopeTimes)
{
    auto sound = maker.make ({ level }, 60);
    sound->setVolume (200); // a level of 1.0 shows the envelope itself

    {
        // Attack 0, decay 0, sustain 0.5: starts at 1 and is at 0.5 after 0.01 s.
        SynthFixture fixture;
        fixture.use (sound.get());
        fixture.voices[0]->getParameters().attack.setValue (0.0f);
        fixture.voices[0]->getParameters().decay.setValue (0.0f);
        fixture.voices[0]->getParameters().sustain.setValue (0.5f);
        fixture.synth.noteOn (1, 60, 1.0f);
        juce::AudioBuffer<float> out;
        fixture.render (out, 2400);
        EXPECT_GT (out.getSample (0, 40), 0.9f); // after the reader's 32-frame fade-in
        // A control at 0 still takes 0.01 s, which is 480 frames, so frame 490 is just past the
        // end of the decay.
        EXPECT_NEAR (out.getSample (0, 490), 0.5f, 0.01f);
        EXPECT_NEAR (out.getSample (0, 2000), 0.5f, 1.0e-3f);
    }

    // Each pair holds a release control value and the time in seconds it must produce.
    for (const auto& [control, seconds] : { std::pair{ 0.0f, 0.01 }, std::pair{ 0.05f, 1.0095 } })
    {
        SynthFixture fixture;
        fixture.use (sound.get());
        fixture.voices[0]->getParameters().release.setValue (control);
        fixture.synth.noteOn (1, 60, 1.0f);
        juce::AudioBuffer<float> out;
        // 1280 is a multiple of the 32-frame chunk, so the release starts exactly on a chunk
        // boundary and its end can be predicted.
        fixture.render (out, 1280);
        fixture.synth.noteOff (1, 60, 0.0f, true);
        // The extra 2560 frames reach well past the end of the release, giving the voice time to
        // free itself.
        fixture.render (out, (int)(seconds * rate) + 2560);
        // The envelope takes one step more than each 32-frame chunk has frames.
        const auto endOfRelease = 1280 + (int)(seconds * rate * 32.0 / 33.0);
        // For control 0 the release is 480 frames, shortened to 480 * 32 / 33 = 465, so it ends
        // near frame 1745. The output must still sound at 1681 and be exactly zero at 1809.
        EXPECT_GT (out.getSample (0, endOfRelease - 64), 0.0f) << control;
        EXPECT_EQ (out.getSample (0, endOfRelease + 64), 0.0f) << control;
        EXPECT_FALSE (fixture.voices[0]->isVoiceActive()) << control;
    }
}

// The glide setting counts only in legato mode. Mono and poly voices get the same setting and must
// jump to the new pitch at once.
TEST_F (SamplerVoiceTest, LegatoGlidesLinearlyOverTheGlideTimeAndOtherModesNever)
{
    auto sound = maker.make ({ tone440 }, 60);
    sound->setLoopActive (true);

    {
        SynthFixture fixture;
        fixture.use (sound.get(), QVVoiceMode::LEGATO);
        // A value of 0.5 is half a second here, 24000 frames at this rate.
        fixture.voices[0]->getParameters().glide.setValue (0.5f);
        fixture.synth.noteOn (1, 60, 1.0f);
        juce::AudioBuffer<float> out;
        fixture.render (out, 256);
        // The starting ratio is read back rather than taken as exactly 1, so that the later
        // comparisons can be held to 1.0e-9.
        const auto r = fixture.voices[0]->getCore().getGlidePitch();
        ASSERT_NEAR (r, 1.0, 1.0e-4);

        // Linear in ratio, from r to 2r over 24000 frames in 32-frame steps.
        fixture.voices[0]->retarget (72);
        fixture.render (out, 12000);
        EXPECT_NEAR (fixture.voices[0]->getCore().getGlidePitch(), 1.5 * r, 1.0e-9);
        // This stops one chunk short. The glide has 24000 / 32 = 750 steps of r / 750 each, and
        // after 749 of them the ratio is 2r - r / 750; the next 32 frames must land on 2r.
        fixture.render (out, 11968);
        EXPECT_NEAR (fixture.voices[0]->getCore().getGlidePitch(), 2.0 * r - 32.0 * r / 24000.0, 1.0e-9);
        fixture.render (out, 32);
        EXPECT_NEAR (fixture.voices[0]->getCore().getGlidePitch(), 2.0 * r, 1.0e-9);
    }

    for (auto mode : { QVVoiceMode::MONO, QVVoiceMode::POLY })
    {
        SynthFixture fixture;
        fixture.use (sound.get(), mode);
        fixture.voices[0]->getParameters().glide.setValue (0.5f);
        fixture.synth.noteOn (1, 60, 1.0f);
        juce::AudioBuffer<float> out;
        fixture.render (out, 256);
        fixture.voices[0]->retarget (72);
        fixture.render (out, 9600);
        // Note 72 is an octave above the root, so 880 Hz. The window opens 480 frames after the
        // change and closes long before a 24000-frame glide would finish, so a glide would pull
        // the measured frequency down.
        EXPECT_NEAR (measureFrequency (out, 256 + 480, 9000, rate), 880.0, 3.0) << (int)mode;
    }
}

// A sample without a loop ends its note by itself: the voice becomes free and lets go of its sound
// with no note-off.
TEST_F (SamplerVoiceTest, AnEndingSampleFreesTheVoiceWhileTheKeyIsHeld)
{
    auto sound = maker.make ({ writeTone (maker.folder.getChildFile ("short.wav"), 440.0, 4800) }, 60);
    SynthFixture fixture;
    fixture.use (sound.get());
    fixture.synth.noteOn (1, 60, 1.0f);
    juce::AudioBuffer<float> out;
    // At the root key the 4800-frame file plays at its own speed, so the voice is still busy at
    // frame 4000 and must be free by 5600.
    fixture.render (out, 4000);
    EXPECT_TRUE (fixture.voices[0]->isVoiceActive());
    fixture.render (out, 1600);
    EXPECT_FALSE (fixture.voices[0]->isVoiceActive());
    EXPECT_EQ (fixture.voices[0]->getSamplerSound(), nullptr);
    // Covers frames 4900 to 5599, from 100 frames after the sample's end to the end of the
    // recording.
    EXPECT_EQ (out.getMagnitude (0, 4900, 700), 0.0f);
}

// A mode value outside the known ones must still select a backend, and the tone must come out at
// the right pitch.
TEST_F (SamplerVoiceTest, AnUnknownRepitchModePlaysThroughTheResampler)
{
    auto sound = maker.make ({ tone440 }, 69);
    sound->setRepitchMode ((QVRepitchMode)7);
    SynthFixture fixture;
    fixture.use (sound.get());
    fixture.synth.noteOn (1, 69, 1.0f);
    juce::AudioBuffer<float> out;
    fixture.render (out, 4800);
    // Compares addresses: the active backend must be the resampler inside this very core.
    EXPECT_EQ (fixture.voices[0]->getCore().getBackend(), &fixture.voices[0]->getCore().getResampling());
    EXPECT_NEAR (measureFrequency (out, 480, 4000, rate), 440.0, 2.0);
}

// The backend is chosen when a note starts. With an empty pool a repitching sound falls back to
// the resampler, and the first note after the pool is prepared takes a stage.
TEST_F (SamplerVoiceTest, ARepitchingSoundUsesTheResamplerUntilItsLayerHasStages)
{
    auto sound = maker.make ({ tone440 }, 69);
    sound->setRepitchMode (QVRepitchMode::repitching);

    SynthFixture fixture;
    auto& core = fixture.voices[0]->getCore();
    EXPECT_EQ (fixture.pool.getNumStages(), 0) << "a layer builds no stretcher it may never use";

    for (auto* voice : fixture.voices)
        voice->setSamplerSound (sound.get(), 1, (std::uint8_t)QVVoiceMode::POLY, 120.0, 2);

    juce::AudioBuffer<float> out;
    fixture.synth.noteOn (1, 69, 1.0f);
    fixture.render (out, 4800);
    EXPECT_EQ (core.getBackend(), &core.getResampling());
    EXPECT_NEAR (measureFrequency (out, 480, 4000, rate), 440.0, 2.0);
    // Stopping without a tail frees the first voice at once, so the next note starts there again
    // and the core reference above still watches the right voice.
    fixture.synth.allNotesOff (0, false);

    fixture.pool.prepare (rate, 1);
    fixture.synth.noteOn (1, 69, 1.0f);
    // Emptying the buffer makes the next render start again at frame 0.
    out.setSize (2, 0);
    fixture.render (out, 4800);
    EXPECT_NE (core.getBackend(), &core.getResampling());
    EXPECT_EQ (core.getBackend(), core.getRepitchingStage());
    EXPECT_EQ (fixture.pool.getNumHeld(), 1);

    fixture.synth.allNotesOff (0, false);
    EXPECT_EQ (fixture.pool.getNumHeld(), 0) << "the stage goes back when the note ends";
}

// A layer keeps fewer stages than voices: the notes take them in turn, and a note that finds none free
// takes the one held longest, whose voice stops as a stolen voice does.
TEST_F (SamplerVoiceTest, RepitchingNotesShareTheStagesAndTheOldestGivesWay)
{
    auto sound = maker.make ({ tone440 }, 69);
    sound->setRepitchMode (QVRepitchMode::repitching);
    sound->setLoopActive (true);

    SynthFixture fixture (4);
    fixture.pool.prepare (rate, 2); // fewer than the fixture's voices
    for (auto* voice : fixture.voices)
        voice->setSamplerSound (sound.get(), 1, (std::uint8_t)QVVoiceMode::POLY, 120.0, 2);

    juce::AudioBuffer<float> out;
    const auto playing = [&fixture]
    {
        std::vector<int> notes;
        for (auto* voice : fixture.voices)
            if (voice->isVoiceActive())
                notes.push_back (voice->getCurrentlyPlayingNote());
        // Voices are not in note order, so the notes are sorted to compare with the ascending
        // lists in the steps.
        std::sort (notes.begin(), notes.end());
        return notes;
    };

    struct Step
    {
        int note;
        std::vector<int> expected;
    };

    // With two stages, 60 and 64 take one each. Note 67 finds none free and takes the one held by
    // 60; 72 then takes the one held by 64. Four voices are enough for all the notes, so only the
    // lack of stages can end one.
    const Step steps[] = { { 60, { 60 } }, { 64, { 60, 64 } }, { 67, { 64, 67 } }, { 72, { 67, 72 } } };

    for (const auto& step : steps)
    {
        fixture.synth.noteOn (1, step.note, 1.0f);
        fixture.render (out, 256);
        EXPECT_EQ (playing(), step.expected) << step.note;
        EXPECT_EQ (fixture.pool.getNumHeld(), (int)step.expected.size()) << step.note;
    }

    // What the newest notes play is the repitched tone, not silence from a stage taken away.
    out.setSize (2, 0);
    fixture.render (out, 9600);
    EXPECT_GT (rms (out, 0, 4800, 4800), 0.05);

    fixture.synth.allNotesOff (0, false);
    EXPECT_EQ (fixture.pool.getNumHeld(), 0);
}

// Starting notes, rendering and releasing all belong to the audio thread's work, where an
// allocation could stall playback. Both repitch modes must manage it with no allocation at all.
TEST_F (SamplerVoiceTest, NoteStartsAndRenderingDoNotAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "no allocation hooks in this build";

    for (auto mode : { QVRepitchMode::resampling, QVRepitchMode::repitching })
    {
        auto sound = maker.make ({ tone440 }, 69);
        sound->setRepitchMode (mode);
        sound->setLoopActive (true);
        sound->setLoopCrossfade (0.1f);
        SynthFixture fixture (4);
        fixture.use (sound.get());

        // Outside the scope: the output buffer and the caches' first reads.
        juce::AudioBuffer<float> out (2, 128);
        juce::MidiBuffer none;
        none.ensureSize (64);
        // A warm-up note runs first, so one-time work is not counted below. It is stopped without
        // a tail to leave all four voices free for the four counted notes.
        fixture.synth.noteOn (1, 69, 1.0f);
        for (int i = 0; i < 50; ++i)
            fixture.synth.renderNextBlock (out, none, 0, 128);
        fixture.synth.allNotesOff (0, false);

        int calls = 0;
        {
            AllocationCounter::Scope scope;
            for (int note : { 57, 64, 69, 76 })
                fixture.synth.noteOn (1, note, 0.8f);

            for (int i = 0; i < 200; ++i)
                fixture.synth.renderNextBlock (out, none, 0, 128);

            // A stop with tails, so that the release and the freeing of voices are counted too.
            fixture.synth.allNotesOff (0, true);
            for (int i = 0; i < 20; ++i)
                fixture.synth.renderNextBlock (out, none, 0, 128);

            // The count is read inside the scope and checked outside it, which keeps any
            // allocation by the test framework out of the result.
            calls = AllocationCounter::count();
        }

        EXPECT_EQ (calls, 0) << "mode " << (int)mode;
    }
}

// Two notes on the same key but different channels: bending one channel must leave the other
// note's pitch alone.
TEST_F (SamplerVoiceTest, AnMPENoteFollowsItsOwnBend)
{
    auto sound = maker.make ({ tone440 }, 69);
    MpeSynthFixture fixture;
    fixture.use (sound.get());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 69, (juce::uint8)100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (3, 69, (juce::uint8)100), 0);
    // 12 semitones up on the first note's channel, at a per-note bend range of 48.
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + (int)std::lround (8191.0 * 12.0 / 48.0)), 0);
    juce::AudioBuffer<float> out;
    fixture.render (out, 512, midi);

    QVSamplerVoiceMPE* bent = nullptr;
    QVSamplerVoiceMPE* straight = nullptr;

    // Voice order is not assumed; the channel tells which voice has the bend. If both notes had
    // landed on one voice, one of these pointers would not identify a playing note, and the ratio
    // checks would fail.
    for (auto* voice : fixture.voices)
        (voice->getCurrentlyPlayingNote().midiChannel == 2 ? bent : straight) = voice;

    ASSERT_NE (bent, nullptr);
    ASSERT_NE (straight, nullptr);
    EXPECT_NEAR (12.0 * std::log2 (bent->getPitchRatio()), 12.0, 0.01);
    EXPECT_NEAR (12.0 * std::log2 (straight->getPitchRatio()), 0.0, 1.0e-6);
    // The bend source runs from 0 to 1 over the wheel's 14-bit range: 10240 / 16383 is about
    // 0.625.
    EXPECT_NEAR (bent->getParameters().bend.value.load(), (8192 + 2048) / 16383.0f, 1.0e-3f);

    // Heard alone, the bent note sounds an octave up.
    juce::AudioBuffer<float> alone (2, 4800);
    alone.clear();
    // Calling the voice directly leaves the other note out of the mix. The buffer is cleared
    // beforehand because JUCE voices add to what is there.
    bent->renderNextBlock (alone, 0, 4800);
    EXPECT_NEAR (measureFrequency (alone, 480, 4000, rate), 880.0, 3.0);
}

// The note's velocity, release velocity, pressure, timbre and bend must each appear as a parameter
// value between 0 and 1, the 7-bit ones divided by 127.
TEST_F (SamplerVoiceTest, MPESourcesFollowTheNote)
{
    auto sound = maker.make ({ tone440 }, 69);
    MpeSynthFixture fixture (1);
    fixture.use (sound.get());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 69, (juce::uint8)96), 0);
    midi.addEvent (juce::MidiMessage::channelPressureChange (2, 80), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 32), 0);
    juce::AudioBuffer<float> out;
    fixture.render (out, 256, midi);

    auto& p = fixture.voices[0]->getParameters();
    EXPECT_FLOAT_EQ (p.strike.value.load(), 96.0f / 127.0f);
    // Before any note-off the lift rests at the middle value 64; the release velocity of 40
    // replaces it below.
    EXPECT_FLOAT_EQ (p.lift.value.load(), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (p.pressure.value.load(), 80.0f / 127.0f);
    EXPECT_FLOAT_EQ (p.timbre.value.load(), 32.0f / 127.0f);
    // The wheel's centre, 8192 of 16383, comes out slightly above one half.
    EXPECT_NEAR (p.bend.value.load(), 8192.0f / 16383.0f, 1.0e-6f);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (2, 69, (juce::uint8)40), 0);
    fixture.render (out, 256, off);
    EXPECT_FLOAT_EQ (p.lift.value.load(), 40.0f / 127.0f);
    EXPECT_TRUE (fixture.voices[0]->isActive()); // releasing
}

// A playing voice follows every input of its pitch from one chunk to the next, one change after
// another on the same note, and comes back to the same ratio when an input returns.
TEST_F (SamplerVoiceTest, PitchFollowsEachChangeDuringANote)
{
    struct Step
    {
        const char* what;
        std::function<void (QVSamplerVoice&, juce::Synthesiser&, QVSamplerSound&)> change;
        double semitones;
    };

    // The steps add up, each starting from the state the last one left. After the sound tune of 2,
    // for instance, a root note lowered from 69 to 67 puts the same key 2 semitones higher, so
    // 18.5 becomes 20.5. With wheel and fine tune back, -3 + 12 + 5 + 2 + 2 = 18 remains.
    const std::vector<Step> steps{
        { "started", [] (auto&, auto&, auto&) {}, 0.0 },
        { "wheel up", [] (auto&, auto& synth, auto&) { synth.handlePitchWheel (1, 16383); }, 2.0 },
        { "fine tune", [] (auto& v, auto&, auto&) { v.getParameters().fineTune.setValue (50.0f); }, 2.5 },
        { "transpose", [] (auto& v, auto&, auto&) { v.getParameters().transpose.setValue (-3); }, -0.5 },
        { "octave", [] (auto& v, auto&, auto&) { v.getParameters().octave.setValue (3); }, 11.5 },
        { "legato offset", [] (auto& v, auto&, auto&) { v.retarget (74); }, 16.5 },
        { "sound tune", [] (auto&, auto&, auto& s) { s.setTune (2); }, 18.5 },
        { "root note", [] (auto&, auto&, auto& s) { s.setRootNote (67); }, 20.5 },
        { "wheel back", [] (auto&, auto& synth, auto&) { synth.handlePitchWheel (1, 8192); }, 18.5 },
        { "fine tune back", [] (auto& v, auto&, auto&) { v.getParameters().fineTune.setValue (0.0f); },
          18.0 },
    };

    auto sound = maker.make ({ tone440 }, 69);
    SynthFixture fixture;
    fixture.use (sound.get());
    fixture.synth.noteOn (1, 69, 1.0f);
    auto& voice = *fixture.voices[0];
    juce::AudioBuffer<float> out;

    for (const auto& step : steps)
    {
        step.change (voice, fixture.synth, *sound);
        // 64 frames are two chunks, enough for the voice to take up the change.
        fixture.render (out, 64);
        // Fatal, since the later steps mean nothing once the note has ended.
        ASSERT_TRUE (voice.isPlaying()) << step.what;
        EXPECT_NEAR (12.0 * std::log2 (voice.getPitchRatio()), step.semitones, 1.0e-3) << step.what;
    }
}

// The MPE voice follows its note's bend and the parameters from one chunk to the next of one note.
TEST_F (SamplerVoiceTest, MPEPitchFollowsEachChangeDuringANote)
{
    auto sound = maker.make ({ tone440 }, 69);
    MpeSynthFixture fixture (1);
    fixture.use (sound.get());

    juce::MidiBuffer start;
    start.addEvent (juce::MidiMessage::noteOn (2, 69, (juce::uint8)100), 0);
    juce::AudioBuffer<float> out;
    fixture.render (out, 128, start);
    auto& voice = *fixture.voices[0];
    ASSERT_TRUE (voice.isPlaying());
    EXPECT_NEAR (12.0 * std::log2 (voice.getPitchRatio()), 0.0, 1.0e-3);

    struct Step
    {
        const char* what;
        int wheel; // on the note's channel, at a per-note bend range of 48
        std::function<void()> change;
        double semitones;
    };

    // Changes build on one another while the wheel position is given in full each time. After the
    // bend returns to centre, -0.5 + 2 - 1 = 0.5 semitones remain from the other three.
    const std::vector<Step> steps{
        { "bent up", 8192 + 2048, [] {}, 12.0 },
        { "fine tune", 8192 + 2048, [&] { voice.getParameters().fineTune.setValue (-50.0f); }, 11.5 },
        { "transpose", 8192 + 2048, [&] { voice.getParameters().transpose.setValue (2); }, 13.5 },
        { "sound tune", 8192 + 2048, [&] { sound->setTune (-1); }, 12.5 },
        { "unbent", 8192, [] {}, 0.5 },
    };

    for (const auto& step : steps)
    {
        step.change();
        juce::MidiBuffer bend;
        bend.addEvent (juce::MidiMessage::pitchWheel (2, step.wheel), 0);
        fixture.render (out, 128, bend);
        ASSERT_TRUE (voice.isPlaying()) << step.what;
        // The tolerance is wider than for the standard voice because the bend is quantised: 2048
        // of 8191 wheel steps at a range of 48 is 12.0015 semitones, not exactly 12.
        EXPECT_NEAR (12.0 * std::log2 (voice.getPitchRatio()), step.semitones, 0.01) << step.what;
    }
}
