/*
 * Checks the gain and pan of the volume stage by feeding it a constant signal, so an output sample
 * divided by the input is the gain at that moment. The stage keeps its ramps between calls of run,
 * and a test therefore sets a parameter, runs a known number of samples and looks at where the
 * ramp has got to. Volume ramps take half a millisecond and pan ramps 50 ms, which decides the
 * block lengths.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "effects/QVVolumePan.h"

namespace
{
using QVEffects::QVVolumePan;

// A volume/pan stage bound to a common State, as the stack uses it.
struct VolumePanFixture
{
    explicit VolumePanFixture (double sampleRate)
    {
        // Bound before prepare, because prepare jumps to the current volume; the first sample then
        // already has the default gain.
        stage.bindToCommonState (common);
        stage.prepare (sampleRate, 128);
    }

    juce::AudioBuffer<float> run (int numChannels, int numSamples, float input = 1.0f)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, numSamples);

        juce::MidiBuffer midi;
        stage.process (buffer, midi);
        return buffer;
    }

    QVPlayhead playhead;
    QVVolumePan::State common;
    QVVolumePan stage{ &playhead };
};

TEST (VolumePan, DefaultsScaleBothChannelsByThreeQuarters)
{
    VolumePanFixture s (48000.0);
    const auto out = s.run (2, 256);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (out.getMagnitude (ch, 0, 256), 0.75f, 1.0e-6f);
        // The peak and the RMS level agree only if the gain is the same throughout.
        EXPECT_NEAR (out.getRMSLevel (ch, 0, 256), 0.75f, 1.0e-6f);
    }
}

TEST (VolumePan, VolumeChangeRampsLinearlyOverHalfAMillisecond)
{
    struct Case
    {
        double sampleRate;
        int steps;
    };

    // 0.0005 * 48000 = 24 samples, and 0.0005 * 44100 = 22.05 becomes 22.
    for (const auto& c : { Case{ 48000.0, 24 }, Case{ 44100.0, 22 } })
    {
        VolumePanFixture s (c.sampleRate);
        s.run (2, 64);

        s.common.getVolume().setValue (0.25f);
        const auto out = s.run (2, 64);

        for (int i = 0; i < 64; ++i)
        {
            // Sample 0 has already moved one step: at 48 kHz it is 0.75 - 0.5 / 24, about 0.729,
            // and sample 23 reaches 0.25.
            const auto expected = i < c.steps ? 0.75f - 0.5f * (float)(i + 1) / (float)c.steps : 0.25f;
            EXPECT_NEAR (out.getSample (0, i), expected, 1.0e-5f) << c.sampleRate << " sample " << i;
            EXPECT_NEAR (out.getSample (1, i), expected, 1.0e-5f) << c.sampleRate << " sample " << i;
        }

        // The largest step is one ramp step, not a jump.
        float largestStep = 0.0f;
        for (int i = 1; i < 64; ++i)
            largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
        EXPECT_LT (largestStep, 0.5f / (float)c.steps + 1.0e-5f);
    }
}

TEST (VolumePan, PanFollowsTheSin3dBLawAfterItsRamp)
{
    const auto pi = juce::MathConstants<double>::pi;

    for (const auto pan : { -1.0f, -0.5f, 0.0f, 0.3f, 1.0f })
    {
        VolumePanFixture s (48000.0);
        s.common.getVolume().setValue (1.0f);
        s.run (2, 128); // the volume ramps up from 0.75

        s.common.getPan().setValue (pan);

        // The pan ramp takes 50 ms (2400 samples at 48 kHz): halfway the gains are between.
        const auto p = (pan + 1.0) / 2.0;
        // At pan -1 p is 0, giving 1.414 left and 0 right; at the centre both gains are 1, which
        // is where the ramps start.
        const auto left = std::sqrt (2.0) * std::sin (pi / 2.0 * (1.0 - p));
        const auto right = std::sqrt (2.0) * std::sin (pi / 2.0 * p);

        const auto first = s.run (2, 1200);
        EXPECT_NEAR (first.getSample (0, 1199), (1.0 + left) / 2.0, 1.0e-3) << pan;
        EXPECT_NEAR (first.getSample (1, 1199), (1.0 + right) / 2.0, 1.0e-3) << pan;

        const auto second = s.run (2, 1200);
        EXPECT_NEAR (second.getSample (0, 1199), left, 1.0e-5) << pan;
        EXPECT_NEAR (second.getSample (1, 1199), right, 1.0e-5) << pan;

        const auto settled = s.run (2, 128, 0.5f);
        EXPECT_NEAR (settled.getRMSLevel (0, 0, 128), 0.5 * left, 1.0e-5) << pan;
        EXPECT_NEAR (settled.getRMSLevel (1, 0, 128), 0.5 * right, 1.0e-5) << pan;
    }
}

TEST (VolumePan, MonoGetsTheGainButNoPan)
{
    VolumePanFixture s (48000.0);
    s.common.getPan().setValue (1.0f);
    // Longer than the 2400 samples of a pan ramp, so a pan applied to mono would show in full.
    s.run (1, 4800);

    const auto out = s.run (1, 128);
    EXPECT_NEAR (out.getMagnitude (0, 0, 128), 0.75f, 1.0e-6f);
}

TEST (VolumePan, SilenceStaysMarkedSilent)
{
    VolumePanFixture s (48000.0);
    s.common.getVolume().setValue (0.2f); // ramping, too

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    s.stage.process (buffer, midi);

    // Asking for a write pointer would drop the buffer's cleared mark, so the stage has to leave
    // the samples untouched.
    EXPECT_TRUE (buffer.hasBeenCleared());

    // The ramp moved on meanwhile: the next block is at the new volume.
    const auto out = s.run (2, 32);
    EXPECT_NEAR (out.getSample (0, 0), 0.2f, 1.0e-5f);
}

TEST (VolumePan, PreparingAgainJumpsToTheCurrentValues)
{
    VolumePanFixture s (48000.0);
    s.common.getVolume().setValue (0.5f);
    s.common.getPan().setValue (-1.0f);
    s.stage.prepare (44100.0, 128);

    // The gain jumps; the pan gains jump to their old targets and then ramp to the new pan.
    const auto out = s.run (2, 128);
    // The right gain starts from 1 towards 0 over 2205 samples, so the first sample is lower by
    // about 0.0002 and stays within the tolerance.
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-3f);
    EXPECT_NEAR (out.getSample (1, 0), 0.5f, 1.0e-3f);
}
} // namespace
