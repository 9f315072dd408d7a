/*
 * Drives the two sample back ends directly, with no synthesiser around them, and compares their
 * output with frame numbers and gains worked out by hand. A test writes a tone or ramp file, wraps
 * it in a sound through SoundMaker, starts a note on a back end and pulls audio with read() or
 * render(). Files written at 0 Hz hold a constant 0.5, so the output shows the gain curve itself.
 * In each test the back end is declared after its sounds and is therefore destroyed before them.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "VoiceFixtures.h"
#include "sampler/QVSamplerVoiceMPEBackendRepitching.h"
#include "sampler/QVSamplerVoiceMPEBackendResampling.h"

using namespace tessellon::test;

namespace
{
constexpr double rate = 48000.0;

class VoiceBackendTest : public ::testing::Test
{
protected:
    SoundMaker maker;

    juce::File file (const juce::String& name, double frequency, int frames, double fileRate = rate)
    {
        return writeTone (maker.folder.getChildFile (name), frequency, frames, fileRate);
    }

    // The sample reader alone, started on the sound, in blocks of 256 frames.
    static juce::AudioBuffer<float> read (QVSamplerVoiceMPEBackend& reader, int frames)
    {
        juce::AudioBuffer<float> out (2, frames);
        // Frames that a finished reader leaves untouched must read as silence, not as leftover
        // memory.
        out.clear();

        // The last block is cut to fit: 1100 frames are four blocks of 256 and one of 76.
        for (int done = 0; done < frames; done += 256)
            reader.getNextAudioBlock (
                juce::AudioSourceChannelInfo (&out, done, std::min (256, frames - done)));

        return out;
    }

    // What a voice hears from the back end, in 32-frame chunks at a fixed pitch ratio.
    static juce::AudioBuffer<float> render (QVSamplerVoiceMPEBackend& backEnd, int frames, double pitch = 1.0)
    {
        juce::AudioBuffer<float> out (2, frames);
        out.clear();

        for (int done = 0; done < frames; done += 32)
        {
            backEnd.setPitchRatio (pitch);
            backEnd.render (juce::AudioSourceChannelInfo (&out, done, std::min (32, frames - done)));
        }

        return out;
    }

    // The threshold is a tenth of the 0.5 amplitude the tones are written with. A silent buffer
    // gives -1.
    static int lastAudibleFrame (const juce::AudioBuffer<float>& out)
    {
        for (int i = out.getNumSamples(); --i >= 0;)
            if (std::abs (out.getSample (0, i)) > 0.05f)
                return i;

        return -1;
    }
};
} // namespace

TEST_F (VoiceBackendTest, PlayRangeHasMinimumFadesAndEnds)
{
    auto sound = maker.make ({ file ("dc1000.wav", 0.0, 1000) }, 60);
    auto shortSound = maker.make ({ file ("dc40.wav", 0.0, 40) }, 60);
    QVSamplerVoiceMPEBackendResampling reader; // after the sounds: it holds a sample of one to the end
    reader.prepareAhead (rate);
    reader.startNote (sound.get(), 0, 512, rate);

    // The fades last 32 frames, so frame 16 and frame 984 (16 before the end) have half gain: 0.5
    // * 16 / 32 = 0.25. Frame 999 has one step left, about 0.016, and everything after frame 1000
    // is silent.
    const auto out = read (reader, 1100);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_NEAR (out.getSample (0, 16), 0.25f, 1.0e-3f);
    EXPECT_NEAR (out.getSample (0, 500), 0.5f, 1.0e-3f);
    EXPECT_NEAR (out.getSample (0, 984), 0.25f, 1.0e-3f);
    EXPECT_LT (out.getSample (0, 999), 0.02f);
    EXPECT_EQ (out.getMagnitude (1000, 100), 0.0f);
    EXPECT_FALSE (reader.isPlaying());

    // A 40-frame range fades in over 20 frames and out over the other 20, at most 1/32 a frame.
    reader.startNote (shortSound.get(), 0, 512, rate);
    // The reader that has just run out is started again on another sound, so nothing of the first
    // note may carry over.
    const auto shortOut = read (reader, 64);
    EXPECT_NEAR (shortOut.getSample (0, 19), 0.5f * 19.0f / 32.0f, 1.0e-3f);
    EXPECT_LT (shortOut.getSample (0, 39), shortOut.getSample (0, 21));
    EXPECT_EQ (shortOut.getMagnitude (40, 24), 0.0f);
    EXPECT_FALSE (reader.isPlaying());
}

TEST_F (VoiceBackendTest, LoopsWithoutClicksOrLevelChanges)
{
    struct Case
    {
        float crossfade;
        bool pingPong;
    };

    const auto dc = file ("dc.wav", 0.0, 20000);
    const auto sine = file ("sine.wav", 440.0, 48000);
    // The steepest step of the sine itself, at its zero crossings: 0.5 * 2 pi * 440 / 48000, about
    // 0.029. A larger jump must come from the loop.
    const float naturalStep = 0.5f * (float)(juce::MathConstants<double>::twoPi * 440.0 / rate);

    for (const auto& c : { Case{ 0.0f, false }, Case{ 0.1f, false }, Case{ 0.1f, true }, Case{ 0.0f, true } })
    {
        // A constant sample stays constant through every wrap and hand-over.
        auto level = maker.make ({ dc }, 60);
        level->setLoopActive (true);
        level->setPingPongActive (c.pingPong);
        level->setStartLoopPosition (0.25f);
        level->setEndLoopPosition (0.75f);
        level->setLoopCrossfade (c.crossfade);

        // A sine whose loop does not hold whole periods: only the cross-fade hides the seam.
        auto tone = maker.make ({ sine }, 60);
        tone->setLoopActive (true);
        tone->setStartLoopPosition (0.1f);
        // The loop runs from frame 4800 to about 28862, which is some 220.6 periods of 109.1
        // frames, so the wave meets itself more than half a period out of step.
        tone->setEndLoopPosition (0.6013f);
        tone->setLoopCrossfade (c.crossfade);

        QVSamplerVoiceMPEBackendResampling reader; // after the sounds: it holds a sample to the end
        reader.prepareAhead (rate);
        reader.startNote (level.get(), 0, 512, rate);
        // The loop covers frames 5000 to 15000, so 60000 frames go through it several times in
        // every case.
        const auto out = read (reader, 60000);
        EXPECT_TRUE (reader.isPlaying());
        EXPECT_TRUE (reader.isInLoop());
        EXPECT_NEAR (out.getSample (0, 40), 0.5f, 1.0e-4f);

        // Frame 40 lies past the 32-frame fade at the start of the note, which would otherwise
        // count as a level change.
        for (int i = 40; i < 60000; i += 7)
            ASSERT_NEAR (out.getSample (0, i), 0.5f, 0.02f)
                << "frame " << i << ", cross-fade " << c.crossfade << ", ping-pong " << c.pingPong;

        reader.startNote (tone.get(), 0, 512, rate);
        const auto sineOut = read (reader, 90000);
        // The span starts after the opening fade and reaches the last of the 90000 frames.
        const auto step = largestStep (sineOut, 0, 40, 89960);

        // The limits are about 0.037 with a cross-fade and 0.043 for a hard seam. The second check
        // proves that this loop would click, without which the first would mean little. Ping-pong
        // without a cross-fade is checked for level only.
        if (c.crossfade > 0.0f)
        {
            EXPECT_LT (step, naturalStep * 1.3f) << "with cross-fade, ping-pong " << c.pingPong;
        }
        else if (!c.pingPong)
        {
            EXPECT_GT (step, naturalStep * 1.5f) << "a hard loop seam is expected to click";
        }
    }
}

TEST_F (VoiceBackendTest, CrossFadeZonesAndHandOver)
{
    auto sound = maker.make ({ file ("dc.wav", 0.0, 20000) }, 60);
    sound->setLoopActive (true);
    sound->setStartLoopPosition (0.25f); // 5000
    sound->setEndLoopPosition (0.75f);   // 15000
    // The loop is 10000 frames long, and a tenth of it is 1000.
    sound->setLoopCrossfade (0.1f);      // zones of 1000 frames

    QVSamplerVoiceMPEBackendResampling reader;
    reader.prepareAhead (rate);
    reader.startNote (sound.get(), 0, 512, rate);
    // The first pass ends at loopEnd - 1000: the main head jumps to the loop start and hands its gain
    // to the second head.
    read (reader, 14000);
    EXPECT_TRUE (reader.isInLoop());
    EXPECT_EQ (reader.getPosition(), 5000);
    EXPECT_EQ (reader.getGain(), 0.0f);
    EXPECT_FLOAT_EQ (reader.getSecondGain(), 1.0f);

    // One more frame moves the main head to 5001 and raises its gain by one step of the 1000-frame
    // zone, while the second head has barely begun to fall.
    read (reader, 1);
    EXPECT_TRUE (reader.isInLoop());
    EXPECT_EQ (reader.getPosition(), 5001);
    EXPECT_NEAR (reader.getSecondGain(), 1.0f, 1.0f / 32.0f);
    EXPECT_NEAR (reader.getGain(), 1.0f / 1000.0f, 1.0e-4f);
    // The position is a fraction of the whole file, not of the loop: 14000 / 20000 = 0.7. The
    // tolerance equals two frames, so the one frame already read does not matter.
    EXPECT_NEAR (reader.getCrossfadePosition(), 14000.0f / 20000.0f, 1.0e-4f);
}

TEST_F (VoiceBackendTest, ReverseAndPingPongReadTheRightFrames)
{
    // The expected value is computed from the frame number with rampValue(), so a head that is off
    // by a frame shows up as a wrong sample.
    const auto ramp = writeWav (maker.folder.getChildFile ("ramp.wav"), 2, 4000);

    {
        auto sound = maker.make ({ ramp }, 60);
        sound->setReverse (true);
        QVSamplerVoiceMPEBackendResampling reader;
        reader.prepareAhead (rate);
        reader.startNote (sound.get(), 0, 512, rate);
        const auto out = read (reader, 1000);

        // Output frame 100 must be file frame 3899. The checks begin after the opening fade, where
        // the gain is 1.
        for (int i : { 100, 101, 500, 999 })
            EXPECT_FLOAT_EQ (out.getSample (0, i), rampValue (0, 3999 - i)) << i;
    }

    {
        auto sound = maker.make ({ ramp }, 60);
        sound->setLoopActive (true);
        sound->setPingPongActive (true);
        sound->setStartLoopPosition (0.25f); // 1000
        sound->setEndLoopPosition (0.75f);   // 3000
        QVSamplerVoiceMPEBackendResampling reader;
        reader.prepareAhead (rate);
        reader.startNote (sound.get(), 0, 512, rate);
        const auto out = read (reader, 7000);

        // The head turns at 3000, and output frame 3000 is file frame 2999. At k = 1999 it has
        // come down to file frame 1000, the loop start.
        for (int k : { 0, 1, 700, 1999 })
            EXPECT_FLOAT_EQ (out.getSample (0, 3000 + k), rampValue (0, 2999 - k)) << "back " << k;

        // The lower turn plays its edge frame twice: output frames 4999 and 5000 are both file
        // frame 1000.
        for (int k : { 0, 1, 1500 })
            EXPECT_FLOAT_EQ (out.getSample (0, 5000 + k), rampValue (0, 1000 + k)) << "forth " << k;
    }
}

TEST_F (VoiceBackendTest, MovingTheEndBelowTheHeadFadesOutAndRestartsAtTheLoopStart)
{
    auto sound = maker.make ({ file ("dc.wav", 0.0, 96000) }, 60);
    QVSamplerVoiceMPEBackendResampling reader;
    reader.prepareAhead (rate);
    reader.startNote (sound.get(), 0, 512, rate);
    read (reader, 24000);

    // The new end is 0.2 * 96000 = 19200, while the head already stands at 24000.
    sound->setEndSoundPosition (0.2f);
    // The fade takes 4800 frames from the moment the change is seen, so the gain is a half at
    // frame 2400 and almost nothing at 4799.
    const auto out = read (reader, 6000);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-3f);
    EXPECT_NEAR (out.getSample (0, 2400), 0.25f, 1.0e-3f);
    EXPECT_NEAR (out.getSample (0, 4799), 0.0f, 1.0e-3f);
    EXPECT_TRUE (reader.isPlaying());
    // The fade runs in 256-frame chunks: the last one ends 64 frames after the ramp.
    EXPECT_EQ (reader.getPosition(), 6000 - 4864);
    EXPECT_EQ (out.getMagnitude (0, 4800, 64), 0.0f);
    // 40 frames after the restart the opening fade is over and the level is full again.
    EXPECT_NEAR (out.getSample (0, 4864 + 40), 0.5f, 1.0e-3f);
}

TEST_F (VoiceBackendTest, RatesOfTheTwoBackEnds)
{
    // The three results fit the lower of the two rates, held to 96000 at most.
    EXPECT_EQ (QVSamplerVoiceMPEBackendRepitching::workingRateFor (192000.0, 48000.0), 48000.0);
    EXPECT_EQ (QVSamplerVoiceMPEBackendRepitching::workingRateFor (48000.0, 192000.0), 48000.0);
    EXPECT_EQ (QVSamplerVoiceMPEBackendRepitching::workingRateFor (192000.0, 192000.0), 96000.0);

    auto sound = maker.make ({ file ("at48.wav", 440.0, 4800) }, 60);
    QVSamplerVoiceMPEBackendResampling resampling;
    resampling.prepareAhead (44100.0);
    resampling.startNote (sound.get(), 0, 512, 44100.0);
    resampling.setPitchRatio (1.5);
    // The ratio is file frames per output frame, the rate conversion times the pitch: about 1.088
    // * 1.5 = 1.633.
    EXPECT_DOUBLE_EQ (resampling.getResamplingRatio(), 48000.0 / 44100.0 * 1.5);
}

TEST_F (VoiceBackendTest, FormantFactorOnlyWhenAsked)
{
    auto sound = maker.make ({ file ("tone.wav", 440.0, 48000) }, 60);

    for (bool formant : { false, true })
    {
        QVSamplerVoiceMPEBackendRepitching backEnd (formant);
        backEnd.prepareAhead (rate);
        backEnd.startNote (sound.get(), 0, 512, rate);
        backEnd.setPitchRatio (1.25);
        auto* ztx = backEnd.getShifter().getInstance();
        ASSERT_NE (ztx, nullptr);
        EXPECT_EQ (ztx->getProperty (Ztx::kZtxPropertyPitchFactor), 1.25);
        // 0.8 is 1 / 1.25. The inverse of the pitch factor cancels the shift of the formants, and
        // a factor of 1 lets them move with the pitch.
        EXPECT_EQ (ztx->getProperty (Ztx::kZtxPropertyFormantFactor), formant ? 0.8 : 1.0);

        // Either way (the stretcher's own pitch stage with formants, or stretch and resample) the
        // pitch is the one asked for.
        const auto out = render (backEnd, 24000, 1.25);
        // 440 Hz times 1.25 is 550 Hz. The measured stretch ends at frame 19200, well inside the
        // tone.
        EXPECT_NEAR (measureFrequency (out, 4800, 14400, rate), 550.0, 550.0 * 0.005) << formant;
    }
}

TEST_F (VoiceBackendTest, RepitchingSeparatesPitchFromDuration)
{
    // Half a second of 440 Hz; the repitched length and pitch are measured.
    auto sound = maker.make ({ file ("half.wav", 440.0, 24000) }, 60, 120);

    struct Case
    {
        const char* what;
        // Speed and tempo ratio both scale time, so 0.5 is twice as fast and gives 12000 frames,
        // while 120 / 60 = 2 gives 48000. The frequency is in Hz and the duration in output
        // frames.
        double pitch, speed, tempoRatio, frequency, duration;
    };

    for (const auto& c :
         { Case{ "pitch x2 keeps the duration", 2.0, 1.0, 1.0, 880.0, 24000.0 },
           Case{ "speed factor 2 halves it", 1.0, 0.5, 1.0, 440.0, 12000.0 },
           Case{ "a 120 bpm sample at 60 bpm doubles it", 1.0, 1.0, 120.0 / 60.0, 440.0, 48000.0 } })
    {
        QVSamplerVoiceMPEBackendRepitching backEnd;
        backEnd.prepareAhead (rate);
        backEnd.startNote (sound.get(), 0, 512, rate);
        backEnd.setTempoRatio (c.tempoRatio);
        backEnd.setSpeed (c.speed);
        EXPECT_DOUBLE_EQ (backEnd.getShifter().getInstance()->getProperty (Ztx::kZtxPropertyTimeFactor),
                          c.speed * c.tempoRatio);

        // 72000 frames leave at least 24000 after the longest case, so a note that runs on too
        // long is noticed.
        const auto out = render (backEnd, 72000, c.pitch);
        EXPECT_NEAR (lastAudibleFrame (out), c.duration, c.duration * 0.05) << c.what;
        // The window leaves out 2000 frames at either end. For a duration of 12000 it covers
        // frames 2000 to 10000.
        EXPECT_NEAR (measureFrequency (out, 2000, (int)c.duration - 4000, rate), c.frequency,
                     c.frequency * 0.005)
            << c.what;
        // The onset is not delayed by the stretcher.
        EXPECT_GT (out.getMagnitude (0, 0, 200), 0.1f) << c.what;
    }
}
