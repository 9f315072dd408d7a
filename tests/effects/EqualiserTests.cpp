/*
 * Checks the three-band equaliser both by ear and by design: some tests measure what it does to
 * noise and sines, others read back the gain and frequency each band was designed with. Parameters
 * are set on a common State to which the instance is bound. The order matters: values set before
 * prepare are in force from the first sample, while a gain changed after it is reached by a ramp.
 * The State is also tested alone, for its defaults and its XML form.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "effects/QVEqualiser.h"
#include "EffectSignalFixture.h"

using tessellon::test::allBelow;
using tessellon::test::Amplitude;
using tessellon::test::Frames;
using tessellon::test::noise;
using tessellon::test::runInBlocks;
using tessellon::test::Seed;

namespace
{
using QVEffects::QVEqualiser;

constexpr int blockSize = 128;
// 10 to the power of 1.2 is about 15.85, which is 24 dB as a factor.
const float gainLimit = (float)std::pow (10.0, 1.2);

// An instance bound to a common State. Parameters set before prepare are where it starts.
struct EqualiserFixture
{
    // Binds but does not prepare, so a test can set its starting values in between.
    explicit EqualiserFixture (double rate = 44100.0) : sampleRate (rate) { eq.bindToCommonState (common); }

    void prepare() { eq.prepare (sampleRate, blockSize); }

    void run (juce::AudioBuffer<float>& buffer, int block = blockSize) { runInBlocks (eq, buffer, block); }

    QVEqualiser::Parameters& p() { return common.getParameters(); }

    double sampleRate;
    QVPlayhead playhead;
    QVEqualiser::State common;
    // Declared last, so the playhead it points to exists before it, and it is destroyed before the
    // State it is bound to.
    QVEqualiser eq{ &playhead };
};

// The same full-scale sine on both channels.
juce::AudioBuffer<float> sine (double frequency, double rate, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    return buffer;
}

TEST (Equaliser, StateHoldsThreeBandsWithTheirDefaults)
{
    QVEqualiser::State state;
    EXPECT_EQ (state.getName(), "EQ");
    EXPECT_EQ (state.getTypeId(), 3);

    const char* names[] = { "gain_1", "freq_1", "gain_2", "freq_2", "gain_3", "freq_3" };
    ASSERT_EQ (state.getEntries().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (state.getParameterName (i), names[i]);

    const auto& p = state.getParameters();
    // As factors, 0.0631 is about -24 dB and 1.9953 about +6 dB, so the range is not symmetrical
    // around the default of 1.
    EXPECT_NEAR (p.minimumGain, 0.0631f, 1.0e-4f);
    EXPECT_NEAR (p.maximumGain, 1.9953f, 1.0e-4f);

    for (const auto* gain : { &p.gain1, &p.gain2, &p.gain3 })
    {
        EXPECT_FLOAT_EQ (gain->getValue(), 1.0f);
        EXPECT_EQ (gain->min, p.minimumGain);
        EXPECT_EQ (gain->max, p.maximumGain);
    }

    // The first band starts at the top of its range.
    EXPECT_FLOAT_EQ (p.freq1.getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (p.freq2.getValue(), 2000.0f);
    EXPECT_FLOAT_EQ (p.freq3.getValue(), 200.0f);
    // The first band covers the highs and the third the lows; the lowest value of the second band
    // is the highest of the third.
    EXPECT_EQ (p.freq1.min, 6000.0f);
    EXPECT_EQ (p.freq2.min, 600.0f);
    EXPECT_EQ (p.freq3.max, 600.0f);
}

TEST (Equaliser, UnitGainsLeaveTheSignalUnchanged)
{
    EqualiserFixture fixture;
    // Moves two bands away from their default frequencies, since a gain of 1 must leave the signal
    // alone wherever a band sits.
    fixture.p().freq1.setValue (12000.0f);
    fixture.p().freq3.setValue (80.0f);
    fixture.prepare();

    const auto input = noise (Frames (44100 / 4), Seed (1), Amplitude (0.5f));
    // The equaliser works in place, so the input is kept for the comparison.
    auto output = input;
    fixture.run (output);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i), 1.0e-6f) << ch << " " << i;
}

TEST (Equaliser, EachBandScalesItsCentreByItsGain)
{
    struct Case
    {
        int band;
        float gain, frequency;
    };

    const Case cases[] = { { 0, 0.5f, 10000.0f }, { 0, 1.8f, 15000.0f },  { 1, 0.25f, 2000.0f },
                           { 1, 1.5f, 800.0f },   { 2, 0.0631f, 200.0f }, { 2, 1.995f, 50.0f } };

    for (const auto& c : cases)
    {
        EqualiserFixture fixture;
        auto& p = fixture.p();
        // The band index picks one gain and its frequency. The other two bands stay at gain 1 and
        // so do not affect the ratio.
        auto* gains = std::array{ &p.gain1, &p.gain2, &p.gain3 }[(size_t)c.band];
        auto* frequencies = std::array{ &p.freq1, &p.freq2, &p.freq3 }[(size_t)c.band];
        gains->setValue (c.gain);
        frequencies->setValue (c.frequency);
        fixture.prepare();

        const auto rate = fixture.sampleRate;
        auto buffer = sine (c.frequency, rate, (int)rate);
        // Measured over the second half of the one-second sine, when the filter's start-up has
        // died away.
        const auto inputLevel = buffer.getRMSLevel (0, (int)rate / 2, (int)rate / 2);
        fixture.run (buffer);

        const auto ratio = buffer.getRMSLevel (0, (int)rate / 2, (int)rate / 2) / inputLevel;
        // The tolerance is 2 % of the gain, so it tightens for deep cuts: 0.036 at 1.8 but about
        // 0.0013 at 0.0631.
        EXPECT_NEAR (ratio, c.gain, 0.02f * c.gain) << "band " << c.band << " at " << c.frequency;
    }
}

TEST (Equaliser, GainChangeReachesTheDesignWithinHalfAMillisecond)
{
    // 22 steps at 44100 Hz: a block of 22 ends on the new gain, a block of 11 halfway.
    struct Case
    {
        // The block size, then the gain of the design after the first and after the second block.
        // With 11 samples the first block covers 11 of 22 steps: 1 + 0.5 * 11 / 22 = 1.25.
        int block;
        float first, second;
    };

    for (const auto& c : { Case{ 22, 1.5f, 1.5f }, Case{ 11, 1.25f, 1.5f } })
    {
        EqualiserFixture fixture;
        fixture.prepare();
        // Set after prepare on purpose: set before it, the gain would start at 1.5 and there would
        // be no ramp to see.
        fixture.p().gain1.setValue (1.5f);

        juce::AudioBuffer<float> buffer (2, c.block);
        buffer.clear();
        fixture.run (buffer, c.block);
        EXPECT_NEAR (fixture.eq.getBandDesign (0).gain, c.first, 1.0e-5f) << c.block;
        fixture.run (buffer, c.block);
        EXPECT_NEAR (fixture.eq.getBandDesign (0).gain, c.second, 1.0e-5f) << c.block;
        // A ramp in one band must leave the gain of its neighbour alone.
        EXPECT_FLOAT_EQ (fixture.eq.getBandDesign (1).gain, 1.0f);
    }
}

TEST (Equaliser, DesignLimitsGainsAndFrequencies)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        float normalisedGain;
        float designedGain;
    };

    const QVEqualiser::State defaultState;
    const auto& defaults = defaultState.getParameters();
    // The straight line from normalised to real gain, carried on past 0 and 1. At 5 it gives about
    // 9.7, still under the limit of 15.85; at 10 about 19.4, which is cut to the limit; at -1 it
    // is negative and ends at the lower limit, as NaN does.
    const auto gainAt = [&defaults] (float n)
    { return defaults.minimumGain + (defaults.maximumGain - defaults.minimumGain) * n; };

    // Past the parameter's range (an edited file) the design stops at +-24 dB.
    const Case gainCases[] = { { 0.0f, defaults.minimumGain }, { 1.0f, defaults.maximumGain },
                               { -1.0f, 1.0f / gainLimit },    { 5.0f, gainAt (5.0f) },
                               { 10.0f, gainLimit },           { nan, 1.0f / gainLimit } };

    for (const auto& c : gainCases)
    {
        EqualiserFixture fixture;
        fixture.p().gain2.setNormalisedValue (c.normalisedGain);
        fixture.prepare();
        EXPECT_NEAR (fixture.eq.getBandDesign (1).gain, c.designedGain, 1.0e-4f) << c.normalisedGain;
    }

    struct FrequencyCase
    {
        double rate;
        // At 32000 Hz Nyquist is 16000 Hz, and the expected 15680 is 98 % of it. At 44100 Hz the
        // same share is 21609, so 20000 passes unchanged.
        float high, designedHigh, low, designedLow;
    };

    // 20 Hz .. 20 kHz, and below Nyquist at low rates.
    const FrequencyCase frequencyCases[] = { { 48000.0, 30000.0f, 20000.0f, 5.0f, 20.0f },
                                             { 44100.0, 20000.0f, 20000.0f, 600.0f, 600.0f },
                                             { 32000.0, 20000.0f, 15680.0f, nan, 20.0f } };

    for (const auto& c : frequencyCases)
    {
        EqualiserFixture fixture (c.rate);
        juce::XmlElement element ("S");
        element.setAttribute ("FREQUENCY_1", c.high);
        element.setAttribute ("FREQUENCY_3", c.low);
        // Near the largest boost, because at gain 1 the band would leave the noise alone and the
        // stability check below would prove nothing.
        element.setAttribute ("HIGH_GAIN", 1.995);
        fixture.common.loadFromXml (element);
        // Writes NaN straight to the parameter, so the case does not depend on how NaN survives as
        // XML text.
        if (std::isnan (c.low))
            fixture.p().freq3.setNormalisedValue (nan);
        fixture.prepare();

        EXPECT_NEAR (fixture.eq.getBandDesign (0).frequency, c.designedHigh, 0.01f) << c.rate;
        EXPECT_NEAR (fixture.eq.getBandDesign (2).frequency, c.designedLow, 0.01f) << c.rate;

        // A bell past Nyquist would be unstable; this one stays bounded.
        auto buffer = noise (Frames ((int)c.rate), Seed (2), Amplitude (0.5f));
        fixture.run (buffer);
        // The noise peaks at 0.5, so the bound of 10 leaves ample room for the boost but not for a
        // filter whose output grows.
        EXPECT_TRUE (allBelow (buffer, 10.0f)) << c.rate;
    }
}

TEST (Equaliser, XmlRoundTripAndDefaults)
{
    QVEqualiser::State saved;
    auto& s = saved.getParameters();
    // All six values differ from the defaults, so a load that ignored the element would fail.
    s.freq1.setValue (15000.0f);
    s.freq2.setValue (3000.0f);
    s.freq3.setValue (100.0f);
    s.gain1.setValue (0.5f);
    s.gain2.setValue (1.5f);
    s.gain3.setValue (0.1f);

    juce::XmlElement element ("S");
    saved.saveToXml (element);

    // The order in the file is not that of the entries: the frequencies come first, then the gains
    // from high to low for bands 1 to 3.
    const char* keys[] = { "FREQUENCY_1", "FREQUENCY_2", "FREQUENCY_3", "HIGH_GAIN", "MID_GAIN", "LOW_GAIN" };
    ASSERT_EQ (element.getNumAttributes(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (element.getAttributeName (i), keys[i]);
    EXPECT_NEAR (element.getDoubleAttribute ("MID_GAIN"), 1.5, 1.0e-5); // a factor, not dB

    QVEqualiser::State loaded;
    loaded.loadFromXml (element);
    const auto& l = loaded.getParameters();
    EXPECT_NEAR (l.freq1.getValue(), 15000.0f, 0.01f);
    EXPECT_NEAR (l.freq2.getValue(), 3000.0f, 0.01f);
    EXPECT_NEAR (l.freq3.getValue(), 100.0f, 0.01f);
    EXPECT_NEAR (l.gain1.getValue(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (l.gain2.getValue(), 1.5f, 1.0e-6f);
    EXPECT_NEAR (l.gain3.getValue(), 0.1f, 1.0e-6f);

    // An element without attributes puts every parameter back to its default and does not keep the
    // values loaded before. l is a reference, so it sees the change.
    loaded.loadFromXml (juce::XmlElement ("S"));
    EXPECT_FLOAT_EQ (l.freq1.getValue(), 20000.0f);
    EXPECT_NEAR (l.freq2.getValue(), 2000.0f, 0.01f);
    EXPECT_NEAR (l.freq3.getValue(), 200.0f, 0.01f);
    for (const auto* gain : { &l.gain1, &l.gain2, &l.gain3 })
        EXPECT_NEAR (gain->getValue(), 1.0f, 1.0e-6f);
}

} // namespace
