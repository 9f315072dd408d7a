/*
 * Checks the compressor's parameters, their stored form and the gain it applies. The signal tests
 * configure a fixture, run a constant or a sine through it and compare the output with a formula,
 * with the input or with a second compressor. Constant signals are used where the envelope must
 * settle, so that the last sample can be compared with the static gain curve. Parameters are set
 * before prepare, except where a test wants to see a change take effect while running.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "effects/EffectSignalFixture.h"
#include "effects/QVCompressor.h"

namespace
{
using QVEffects::QVCompressor;
using namespace tessellon::test;

void set (EffectFixture<QVCompressor>& fixture, float threshold, float ratio, float dryWet = 1.0f)
{
    auto& p = fixture.parameters();
    p.threshold.setValue (threshold);
    p.ratio.setValue (ratio);
    p.dryWet.setValue (dryWet);
    // Has to come after the parameters are set: preparing first would leave the mixer gliding
    // towards the new proportion during the measured signal.
    fixture.effect.prepare (fixture.sampleRate,
                            fixture.blockSize); // the mixer starts settled on the proportion
}

TEST (Compressor, StateHasTheTypesParametersAndDefaults)
{
    QVCompressor::State state;
    EXPECT_EQ (state.getName(), "Compressor");
    EXPECT_EQ (state.getTypeId(), 9);

    const std::vector<juce::String> names{ "threshold", "ratio", "attack", "release", "dry_wet" };
    ASSERT_EQ (state.getEntries().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (state.getEntries()[i].name, names[i]);
        EXPECT_EQ (state.getEntries()[i].identifier, QVEffects::makeParameterIdentifier (names[i]));
    }

    const auto& p = state.getParameters();
    // The parameter holds a linear gain, not decibels: -13 dB is 10 to the power of -0.65, about
    // 0.224.
    EXPECT_FLOAT_EQ (p.threshold.getValue(), std::pow (10.0f, -13.0f * 0.05f));
    EXPECT_NEAR (QVCompressor::thresholdDecibels (p.threshold.getValue()), -13.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (p.ratio.getValue(), 2.0f);
    EXPECT_FLOAT_EQ (p.attack.getValue(), 2.0f);
    EXPECT_FLOAT_EQ (p.release.getValue(), 300.0f);
    EXPECT_FLOAT_EQ (p.dryWet.getValue(), 1.0f);

    EXPECT_FLOAT_EQ (QVCompressor::thresholdDecibels (1.0f), 0.0f);
    EXPECT_NEAR (QVCompressor::thresholdDecibels (0.1f), -20.0f, 1.0e-5f);
    // Zero and negative gains have no logarithm, so they are held at the floor of -100 dB.
    EXPECT_FLOAT_EQ (QVCompressor::thresholdDecibels (0.0f), -100.0f);
    EXPECT_FLOAT_EQ (QVCompressor::thresholdDecibels (-1.0f), -100.0f);
}

TEST (Compressor, XmlRoundTripAndDefaults)
{
    QVCompressor::State written;
    auto& w = written.getParameters();
    w.threshold.setValue (0.5f);
    w.ratio.setValue (8.0f);
    w.attack.setValue (12.5f);
    w.release.setValue (640.0f);
    w.dryWet.setValue (0.25f);

    juce::XmlElement element ("S");
    written.saveToXml (element);
    const char* keys[] = { "THRESHOLD", "RATIO", "ATTACK", "RELEASE", "DRY_WET" };
    const double values[] = { 0.5, 8.0, 12.5, 640.0, 0.25 };
    // The count catches an additional attribute, and the loop below also fixes the order in which
    // they are written.
    ASSERT_EQ (element.getNumAttributes(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (element.getAttributeName (i), keys[i]);
        EXPECT_NEAR (element.getDoubleAttribute (keys[i]), values[i], 1.0e-4 * values[i]);
    }

    QVCompressor::State read;
    read.loadFromXml (element);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (read.getEntries()[i].parameter->getNormalisedValue(),
                     written.getEntries()[i].parameter->getNormalisedValue(), 1.0e-6f);

    // Missing keys and values that are not numbers take the defaults; out-of-range values are kept.
    juce::XmlElement sparse ("S");
    sparse.setAttribute ("RATIO", "inf");
    sparse.setAttribute ("ATTACK", 5000.0);
    // The state still holds the values loaded above, such as a threshold of 0.5, so a missing key
    // must actively restore its default.
    read.loadFromXml (sparse);
    const QVCompressor::State defaults;
    EXPECT_FLOAT_EQ (read.getParameters().threshold.getValue(),
                     defaults.getParameters().threshold.getValue());
    EXPECT_FLOAT_EQ (read.getParameters().ratio.getValue(), 2.0f);
    EXPECT_NEAR (read.getParameters().attack.getValue(), 5000.0f, 0.01f);
    EXPECT_FLOAT_EQ (read.getParameters().release.getValue(), 300.0f);
    EXPECT_FLOAT_EQ (read.getParameters().dryWet.getValue(), 1.0f);
}

TEST (Compressor, SettledGainFollowsThresholdAndRatio)
{
    // With threshold 0.1, ratio 2 and input 1 the level is ten times the threshold and the gain is
    // 10 to the power of -0.5, about 0.316. With ratio 4 it is about 0.178, and the input of -1
    // comes out as -0.178 because the detector uses the magnitude.
    struct Case
    {
        float threshold;
        float ratio;
        float input;
    };

    // A constant level settles the peak detector on it: gain = (level / threshold)^(1/ratio - 1).
    const Case cases[] = { { 0.1f, 2.0f, 1.0f },
                           { 0.1f, 4.0f, -1.0f },
                           { 0.1f, 20.0f, 1.0f },
                           { 0.5f, 2.0f, 1.0f },
                           { 1.0f, 3.0f, 2.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.threshold) + " " + juce::String (c.ratio));
        EffectFixture<QVCompressor> fixture;
        set (fixture, c.threshold, c.ratio);

        auto output = constant (c.input, 9600);
        fixture.run (output);

        const auto expected = c.input * std::pow (std::abs (c.input) / c.threshold, 1.0f / c.ratio - 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (output.getSample (ch, 9599), expected, 1.0e-4f);
    }
}

// Saved thresholds below the editor's -20 dB (older documents, links) reach the detector as they are,
// down to -100 dB for 0 and below.
TEST (Compressor, StoredThresholdsBelowTheRangeReachTheDetector)
{
    struct Case
    {
        double stored;
        float expectedDecibels;
    };

    const Case cases[] = { { 0.01, -40.0f }, { 0.03, -30.4576f }, { 0.0, -100.0f }, { -0.5, -100.0f } };
    // This level lies below -20 dB, so a threshold limited to the editor's range would leave the
    // signal uncompressed and the last check would fail.
    const auto level = juce::Decibels::decibelsToGain (-27.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EffectFixture<QVCompressor> fixture;
        juce::XmlElement element ("S");
        element.setAttribute ("THRESHOLD", c.stored);
        element.setAttribute ("RATIO", 20.0);
        // The values go in through the stored document, the way a saved preset brings them, and
        // the effect is prepared afterwards.
        fixture.common.loadFromXml (element);
        fixture.effect.prepare (fixture.sampleRate, fixture.blockSize);

        auto output = constant (level, 9600);
        fixture.run (output);

        // The floor of -200 matters: with JUCE's default floor of -100 dB, an input of exactly
        // -100 becomes a gain of 0 and the next line would divide by zero.
        const auto threshold = juce::Decibels::decibelsToGain (c.expectedDecibels, -200.0f);
        const auto expected = level * std::pow (level / threshold, 1.0f / 20.0f - 1.0f);
        EXPECT_NEAR (output.getSample (0, 9599), expected, expected * 1.0e-3f);
        // The mildest case is the threshold near -30.5 dB: the signal is about 3.5 dB above it and
        // leaves at roughly 0.69 of its level, still well under 0.9.
        EXPECT_LT (output.getSample (0, 9599), level * 0.9f) << "a -27 dBFS signal is compressed";
    }
}

TEST (Compressor, IdentityCases)
{
    // Each case removes the effect in another way: ratio 1 makes the exponent zero, a peak of 0.2
    // stays under the default threshold of about 0.224, and a proportion of 0 passes only the dry
    // signal.
    struct Case
    {
        const char* name;
        float threshold, ratio, dryWet, amplitude;
    };

    const Case cases[] = {
        { "ratio 1", 0.1f, 1.0f, 1.0f, 2.0f },
        { "envelope below the threshold", QVCompressor::State::defaultThreshold, 20.0f, 1.0f, 0.2f },
        { "dry only", 0.1f, 20.0f, 0.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectFixture<QVCompressor> fixture;
        set (fixture, c.threshold, c.ratio, c.dryWet);

        const auto input = sine (440.0, 48000.0, 9600, c.amplitude);
        auto output = input;
        fixture.run (output);
        // The tolerance grows with the amplitude, so the loud and the quiet cases are held to the
        // same relative precision.
        EXPECT_LT (peakDifference (input, output), 1.0e-5f * c.amplitude);
    }
}

TEST (Compressor, DryWetMixesTheDryInputWithTheCompressedSignal)
{
    EffectFixture<QVCompressor> half, wet;
    // Both use the same threshold and ratio, so their envelopes agree and only the proportion
    // differs. Every sample of the half mix must then be the mean of the input and the fully wet
    // output.
    set (half, 0.1f, 20.0f, 0.5f);
    set (wet, 0.1f, 20.0f, 1.0f);

    const auto input = sine (220.0, 48000.0, 4800, 1.0f);
    auto halfOut = input, wetOut = input;
    half.run (halfOut);
    wet.run (wetOut);

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (halfOut.getSample (ch, i) -
                                               0.5f * (input.getSample (ch, i) + wetOut.getSample (ch, i))));
    EXPECT_LT (worst, 1.0e-5f);

    // A change of proportion glides over the mixer's 50 ms instead of jumping.
    wet.parameters().dryWet.setValue (0.0f);
    auto next = constant (1.0f, 4800);
    wet.run (next);
    EXPECT_GT (next.getSample (0, 0), 0.0f);
    // The first sample is still almost fully compressed, which keeps it far below the dry value of
    // 1. The 4800 samples last 100 ms, so the glide is over by the last one.
    EXPECT_LT (next.getSample (0, 0), 0.2f);
    EXPECT_NEAR (next.getSample (0, 4799), 1.0f, 1.0e-5f);
}

TEST (Compressor, ResetClearsTheEnvelope)
{
    EffectFixture<QVCompressor> fixture;
    set (fixture, 0.5f, 20.0f);
    fixture.parameters().release.setValue (1000.0f);

    auto loud = constant (4.0f, 4800);
    fixture.run (loud);

    // Right after the loud part a quiet signal is still pulled down by the slow release ...
    auto quiet = constant (0.25f, 256);
    // A level of 0.25 is under the threshold of 0.5 and would pass unchanged by itself; any
    // reduction must come from the envelope the loud part left behind.
    auto withoutReset = quiet;
    fixture.run (withoutReset);
    EXPECT_LT (withoutReset.getSample (0, 0), 0.2f);

    // ... but after a reset the detector starts from silence.
    fixture.run (loud);
    // The loud part ran again just before, so the envelope is high and only the reset can explain
    // the unchanged output.
    fixture.effect.reset();
    auto afterReset = quiet;
    fixture.run (afterReset);
    EXPECT_LT (peakDifference (afterReset, quiet), 1.0e-6f);
}

TEST (Compressor, BlocksLongerThanPreparedAreProcessedWhole)
{
    EffectFixture<QVCompressor> fixture (48000.0, 64);
    set (fixture, 0.1f, 20.0f, 0.5f);

    EffectFixture<QVCompressor> reference (48000.0, 64);
    set (reference, 0.1f, 20.0f, 0.5f);

    const auto input = sine (300.0, 48000.0, 1000, 1.0f);
    auto whole = input, inBlocks = input;
    juce::MidiBuffer midi;
    // Hands all 1000 samples to one call although the effect was prepared for 64, more than
    // fifteen times as many. The result must match the reference, so neither the envelope nor the
    // mix may depend on the length of a call.
    fixture.effect.process (whole, midi);
    reference.run (inBlocks);

    EXPECT_LT (peakDifference (whole, inBlocks), 1.0e-6f);
}

} // namespace
