#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "effects/EffectSignalFixture.h"
#include "effects/QVLoFi.h"

namespace
{
using QVEffects::QVLoFi;
using namespace tessellon::test;

// A ramp from -1.5 to 1.5 on the left and the reverse on the right: values of both signs, with and
// without a whole part.
juce::AudioBuffer<float> ramp (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = -1.5f + 3.0f * (float)i / (float)(numSamples - 1);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, -x);
    }
    return buffer;
}

// The wet signal without noise: truncation towards 0 onto multiples of 1 / bit, then each group of
// `hold` samples (restarting with every block) repeats its first sample.
float expectedWet (const juce::AudioBuffer<float>& input, int channel, int index, int bit, int hold,
                   int blockSize)
{
    if (bit == QVLoFi::bitOff)
        return input.getSample (channel, index);

    const auto inBlock = index % blockSize;
    const auto first = hold > 1 ? index - inBlock % hold : index;
    const auto x = input.getSample (channel, first);
    return x - std::fmod (x, 1.0f / (float)bit);
}

TEST (LoFi, StateHasTheTypesParametersAndDefaults)
{
    QVLoFi::State state;
    EXPECT_EQ (state.getName(), "LoFi");
    EXPECT_EQ (state.getTypeId(), 8);

    const std::vector<juce::String> names{ "noise_amount", "bit", "rate", "dry_wet" };
    ASSERT_EQ (state.getEntries().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (state.getEntries()[i].name, names[i]);
        EXPECT_EQ (state.getEntries()[i].identifier, QVEffects::makeParameterIdentifier (names[i]));
    }

    auto& p = state.getParameters();
    EXPECT_FLOAT_EQ (p.noiseAmount.getValue(), 0.0f);
    EXPECT_EQ (p.bit.getValue(), 32);
    EXPECT_FLOAT_EQ (p.bit.getNormalisedValue(), 31.5f / 33.0f);
    EXPECT_EQ (p.rate.getValue(), 3);
    EXPECT_FLOAT_EQ (p.rate.getNormalisedValue(), 2.5f / 4.0f);
    EXPECT_FLOAT_EQ (p.dryWet.getValue(), 0.5f);

    // A controller at 127 or a square at its top reads the last value, never one past the table.
    p.bit.setNormalisedValue (1.0f);
    p.rate.setNormalisedValue (1.0f);
    EXPECT_EQ (p.bit.getValue(), 33);
    EXPECT_EQ (p.rate.getValue(), 4);
}

TEST (LoFi, XmlKeepsNoiseBitAndDryWetButNotRate)
{
    QVLoFi::State written;
    auto& w = written.getParameters();
    w.noiseAmount.setValue (0.3f);
    w.bit.setValue (7);
    w.rate.setValue (2);
    w.dryWet.setValue (0.8f);

    juce::XmlElement element ("S");
    written.saveToXml (element);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("NOISE"), (double)0.3f);
    EXPECT_EQ (element.getIntAttribute ("BIT"), 7);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("DRY_WET"), (double)0.8f);
    EXPECT_FALSE (element.hasAttribute ("RATE"));
    EXPECT_EQ (element.getNumAttributes(), 3);

    QVLoFi::State read;
    read.loadFromXml (element);
    EXPECT_FLOAT_EQ (read.getParameters().noiseAmount.getValue(), 0.3f);
    EXPECT_EQ (read.getParameters().bit.getValue(), 7);
    EXPECT_FLOAT_EQ (read.getParameters().dryWet.getValue(), 0.8f);
    EXPECT_EQ (read.getParameters().rate.getValue(), 3);

    // The top of the bit range writes 33, not 34.
    w.bit.setNormalisedValue (1.0f);
    written.saveToXml (element);
    EXPECT_EQ (element.getIntAttribute ("BIT"), 33);

    // Missing keys take the defaults; a value that is not a number keeps the default.
    QVLoFi::State fromEmpty;
    fromEmpty.getParameters().dryWet.setValue (0.1f);
    juce::XmlElement sparse ("S");
    sparse.setAttribute ("NOISE", "nan");
    fromEmpty.loadFromXml (sparse);
    EXPECT_FLOAT_EQ (fromEmpty.getParameters().noiseAmount.getValue(), 0.0f);
    EXPECT_EQ (fromEmpty.getParameters().bit.getValue(), 32);
    EXPECT_FLOAT_EQ (fromEmpty.getParameters().dryWet.getValue(), 0.5f);
}

TEST (LoFi, WetSignalIsTruncatedAndHeldThenMixed)
{
    struct Case
    {
        const char* name;
        float bitNormalised; // -1: leave the default
        float rateNormalised;
        float dryWet;
    };

    // Defaults (bit 32, hold 3, half wet), the top of both ranges (bit off, hold 4), bit 1, hold 1.
    const Case cases[] = {
        { "defaults", -1.0f, -1.0f, 0.5f },    { "top of both ranges", 1.0f, 1.0f, 1.0f },
        { "bit 1, hold 4", 0.0f, 1.0f, 1.0f }, { "bit 5, hold 1", 4.5f / 33.0f, 0.0f, 1.0f },
        { "dry only", 0.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectFixture<QVLoFi> fixture (48000.0, 128);
        auto& p = fixture.parameters();
        if (c.bitNormalised >= 0.0f)
            p.bit.setNormalisedValue (c.bitNormalised);
        if (c.rateNormalised >= 0.0f)
            p.rate.setNormalisedValue (c.rateNormalised);
        p.dryWet.setValue (c.dryWet);
        fixture.effect.prepare (48000.0, 128); // the mixer starts settled on the proportion

        const auto input = ramp (1000);
        auto output = input;
        fixture.run (output);

        const auto bit = p.bit.getValue();
        const auto hold = p.rate.getValue();
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto expected = (1.0f - c.dryWet) * input.getSample (ch, i) +
                                      c.dryWet * expectedWet (input, ch, i, bit, hold, 128);
                worst = std::max (worst, std::abs (output.getSample (ch, i) - expected));
            }

        EXPECT_LT (worst, 1.0e-5f);
    }

    // Bit 1 silences every wet sample strictly between -1 and 1.
    EffectFixture<QVLoFi> bitOne (48000.0, 128);
    bitOne.parameters().bit.setValue (1);
    bitOne.parameters().dryWet.setValue (1.0f);
    bitOne.effect.prepare (48000.0, 128);
    auto quiet = sine (440.0, 48000.0, 1024, 0.99f);
    bitOne.run (quiet);
    EXPECT_EQ (quiet.getMagnitude (0, 1024), 0.0f);
}

TEST (LoFi, NoiseLevelFollowsTheAmountInDecibels)
{
    EXPECT_FLOAT_EQ (QVLoFi::noiseGainFor (1.0f), 1.0f);
    EXPECT_NEAR (QVLoFi::noiseGainFor (0.5f), 0.001f, 1.0e-7f);
    EXPECT_EQ (QVLoFi::noiseGainFor (1.0f / 6.0f), 0.0f);
    EXPECT_EQ (QVLoFi::noiseGainFor (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (QVLoFi::noiseGainFor (3.0f), 1.0f);

    struct Case
    {
        float amount;
        float expectedRms;
    };

    for (const auto& c :
         { Case{ 1.0f, 1.0f }, Case{ 0.5f, 0.001f }, Case{ 0.16f, 0.0f }, Case{ 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.amount);
        EffectFixture<QVLoFi> fixture (48000.0, 128);
        fixture.parameters().noiseAmount.setValue (c.amount);
        fixture.parameters().bit.setValue (QVLoFi::bitOff);
        fixture.parameters().dryWet.setValue (1.0f);
        fixture.effect.prepare (48000.0, 128);

        auto output = constant (0.0f, 48000);
        fixture.run (output);

        if (c.expectedRms == 0.0f)
        {
            EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
            continue;
        }

        // Both channels carry the same Gaussian noise of the expected deviation, fresh in every block.
        EXPECT_NEAR (rms (output, 0, 0, 48000), c.expectedRms, 0.03f * c.expectedRms);
        int withinOneDeviation = 0;
        double sum = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const auto x = output.getSample (0, i);
            EXPECT_EQ (x, output.getSample (1, i));
            withinOneDeviation += std::abs (x) <= c.expectedRms ? 1 : 0;
            sum += x;
        }
        EXPECT_NEAR (withinOneDeviation / 48000.0, 0.6827, 0.01);
        EXPECT_NEAR (sum / 48000.0, 0.0, 0.03 * c.expectedRms);

        float sameAsFirstBlock = 0.0f;
        for (int i = 0; i < 128; ++i)
            sameAsFirstBlock += output.getSample (0, i) == output.getSample (0, 128 + i) ? 1.0f : 0.0f;
        EXPECT_LT (sameAsFirstBlock, 2.0f);
    }
}

TEST (LoFi, GaussianNoiseComesInPairsAndFillsOddCounts)
{
    std::vector<float> values (10001, 1.0e9f);
    juce::Random random (1234);
    QVLoFi::generateGaussianNoise (random, values.data(), (int)values.size());

    double sum = 0.0, squares = 0.0;
    for (auto v : values)
    {
        ASSERT_TRUE (std::isfinite (v));
        ASSERT_LT (std::abs (v), 14.0f); // r is at most sqrt (-2 ln (smallest normal float))
        sum += v;
        squares += (double)v * v;
    }

    EXPECT_NEAR (sum / (double)values.size(), 0.0, 0.05);
    EXPECT_NEAR (std::sqrt (squares / (double)values.size()), 1.0, 0.05);
}

TEST (LoFi, BlocksLongerThanPreparedAreProcessedWhole)
{
    EffectFixture<QVLoFi> fixture (48000.0, 64);
    fixture.parameters().noiseAmount.setValue (1.0f);
    fixture.parameters().dryWet.setValue (1.0f);
    fixture.effect.prepare (48000.0, 64);

    // One call with 1000 samples: every sample gets noise, quantisation and hold; nothing is left dry.
    auto output = constant (0.0f, 1000);
    juce::MidiBuffer midi;
    fixture.effect.process (output, midi);

    int silent = 0;
    for (int i = 0; i < 1000; ++i)
        silent += output.getSample (0, i) == 0.0f && output.getSample (1, i) == 0.0f ? 1 : 0;

    EXPECT_LT (silent, 100); // only values truncated to 0 by the 1/32 steps
    EXPECT_TRUE (allFinite (output));
}

} // namespace
