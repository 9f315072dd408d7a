/*
 * Checks the chorus from its stored state to its sound: defaults, attributes, the timing of its
 * echoes and the movement of its delay. The signal tests set the parameters first, prepare the
 * effect, run a buffer through it and measure the result in place. An impulse exposes delay and
 * feedback as single samples, and a steady tone exposes modulation as a changing level.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "effects/QVChorus.h"

#include "EffectSignalFixture.h"

namespace
{
using QVEffects::QVChorus;
using namespace tessellon::test;

TEST (Chorus, NewChorusDefaults)
{
    QVChorus::State state;

    EXPECT_EQ (state.getName(), "Chorus");
    EXPECT_EQ (state.getTypeId(), 6);
    ASSERT_EQ (state.getEntries().size(), 3u);
    EXPECT_EQ (state.getParameterName (0), "rate");
    EXPECT_EQ (state.getParameterName (1), "depth");
    EXPECT_EQ (state.getParameterName (2), "dry_wet");

    const auto& p = state.getParameters();
    EXPECT_FLOAT_EQ (p.rate.getValue(), 2.0f);
    // The normalised value counts from 0.1 over a span of 98.9, so the default rate of 2 lies at
    // 1.9 / 98.9, about 0.019.
    EXPECT_NEAR (p.rate.getNormalisedValue(), (2.0f - 0.1f) / 98.9f, 1.0e-7f);
    EXPECT_FLOAT_EQ (p.depth.getValue(), 0.02f);
    EXPECT_FLOAT_EQ (p.dryWet.getValue(), 0.75f);
}

TEST (Chorus, StateReadsAndWritesItsAttributes)
{
    QVChorus::State written;
    written.getParameters().rate.setValue (7.5f);
    written.getParameters().depth.setValue (0.4f);
    written.getParameters().dryWet.setValue (0.3f);

    juce::XmlElement element ("S");
    written.saveToXml (element);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("RATE"), 7.5);
    // The attribute holds the float widened to double, which is not the same number as the literal
    // 0.4; 7.5 is exact in both types and needs no cast.
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("DEPTH"), (double)0.4f);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("DRY_WET"), (double)0.3f);

    QVChorus::State read;
    read.loadFromXml (element);
    EXPECT_FLOAT_EQ (read.getParameters().rate.getValue(), 7.5f);
    EXPECT_FLOAT_EQ (read.getParameters().depth.getValue(), 0.4f);
    EXPECT_FLOAT_EQ (read.getParameters().dryWet.getValue(), 0.3f);

    struct Case
    {
        const char* xml;
        float rate;
        float depth;
        float dryWet;
    };

    const Case cases[] = {
        { "<S/>", 2.0f, 0.02f, 0.75f },
        { "<S RATE=\"10\" DRY_WET=\"1\"/>", 10.0f, 0.02f, 1.0f },
        { "<S RATE=\"150\"/>", 150.0f, 0.02f, 0.75f }, // kept as stored
    };

    for (const auto& c : cases)
    {
        QVChorus::State state;
        // Puts depth off its default first. None of the cases stores a depth, so loading has to
        // bring back 0.02 and not merely leave the value alone.
        state.getParameters().depth.setValue (0.9f);
        state.loadFromXml (*juce::parseXML (c.xml));
        EXPECT_FLOAT_EQ (state.getParameters().rate.getValue(), c.rate) << c.xml;
        EXPECT_FLOAT_EQ (state.getParameters().depth.getValue(), c.depth) << c.xml;
        EXPECT_FLOAT_EQ (state.getParameters().dryWet.getValue(), c.dryWet) << c.xml;
    }
}

TEST (Chorus, WetImpulseEchoesAtTheCentreDelayWithItsFeedback)
{
    // Without depth the delay sits at 1 ms (48 samples at 48 kHz); each pass returns 0.45 of the last
    // output, inverted.
    EffectFixture<QVChorus> chorus (48000.0, 128);
    chorus.parameters().depth.setValue (0.0f);
    chorus.parameters().dryWet.setValue (1.0f);
    chorus.effect.prepare (48000.0, 128);

    auto buffer = constant (0.0f, 512);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    chorus.run (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (peak (buffer, ch, 0, 48), 0.0f, 1.0e-6f);
        EXPECT_NEAR (buffer.getSample (ch, 48), 1.0f, 1.0e-3f);
        EXPECT_NEAR (peak (buffer, ch, 49, 48), 0.0f, 1.0e-3f);
        // Echoes after the first come 49 samples apart and not 48, since the feedback uses the
        // output of the sample before: 48, 97, 146. Each pass multiplies by -0.45, so the third
        // echo is positive again at 0.2025.
        EXPECT_NEAR (buffer.getSample (ch, 97), -0.45f, 1.0e-3f);
        EXPECT_NEAR (buffer.getSample (ch, 146), 0.45f * 0.45f, 1.0e-3f);
    }
}

TEST (Chorus, DepthModulatesTheDelay)
{
    // A steady tone through a fully wet chorus: with depth the delay moves, so the output's level
    // wobbles from block to block; without depth it is a steady delayed tone.
    const auto wobble = [] (float depth)
    {
        EffectFixture<QVChorus> chorus (48000.0, 480);
        chorus.parameters().rate.setValue (5.0f);
        chorus.parameters().depth.setValue (depth);
        // Half of the dry tone is kept, so it interferes with the delayed one. At 3 kHz a period
        // is 16 samples: a delay of 48 samples adds in phase, and a shift of 8 from there cancels.
        chorus.parameters().dryWet.setValue (0.5f);
        chorus.effect.prepare (48000.0, 480);

        auto buffer = sine (3000.0, 48000.0, 48000);
        chorus.run (buffer);

        float lowest = 1.0f, highest = 0.0f;
        // Skips the first tenth of a second. Each window of 480 samples holds 30 whole periods, so
        // the level does not vary merely with where a window starts.
        for (int start = 4800; start < 48000; start += 480)
        {
            const auto level = rms (buffer, 0, start, 480);
            lowest = std::min (lowest, level);
            highest = std::max (highest, level);
        }
        return highest - lowest;
    };

    EXPECT_LT (wobble (0.0f), 0.01f);
    EXPECT_GT (wobble (0.5f), 0.05f);
}
} // namespace
