/*
 * Checks the phaser at two levels: its State alone, for defaults and XML, and the running effect,
 * for the sound. The audio tests set parameters through EffectFixture, prepare the effect again,
 * run a copy of a sine through it in place and compare the RMS of output and input once the start
 * has passed. With feedback at zero and a known dry/wet mix, the expected gains follow from how
 * all-pass stages turn the phase.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "effects/QVPhaser.h"

#include "EffectSignalFixture.h"

namespace
{
using QVEffects::QVPhaser;
using namespace tessellon::test;

TEST (Phaser, NewPhaserDefaults)
{
    QVPhaser::State state;

    EXPECT_EQ (state.getName(), "Phaser");
    EXPECT_EQ (state.getTypeId(), 7);
    ASSERT_EQ (state.getEntries().size(), 5u);
    const char* names[] = { "rate", "depth", "centre_freq", "feedback", "dry_wet" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (state.getParameterName (i), names[i]);

    const auto& p = state.getParameters();
    EXPECT_FLOAT_EQ (p.rate.getValue(), 2.0f);
    EXPECT_FLOAT_EQ (p.depth.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (p.centreFrequency.getValue(), 25.0f);
    EXPECT_FLOAT_EQ (p.feedback.getValue(), 0.5f);
    // Feedback runs from -1 to 1, so 0.5 lies at (0.5 + 1) / 2 = 0.75 of the range.
    EXPECT_FLOAT_EQ (p.feedback.getNormalisedValue(), 0.75f);
    EXPECT_FLOAT_EQ (p.dryWet.getValue(), 0.75f);
}

TEST (Phaser, StateReadsAndWritesItsAttributes)
{
    QVPhaser::State written;
    auto& w = written.getParameters();
    // None of these values is a default, so one lost on the way shows up when read back.
    w.rate.setValue (0.5f);
    w.depth.setValue (0.9f);
    w.centreFrequency.setValue (60.0f);
    w.feedback.setValue (-0.7f);
    w.dryWet.setValue (0.25f);

    juce::XmlElement element ("S");
    written.saveToXml (element);

    // The centre frequency is saved under "FREQUENCY", not under its parameter name.
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("FREQUENCY"), 60.0);
    EXPECT_FALSE (element.hasAttribute ("centre_freq"));
    // -0.7f widened to double is not the double -0.7, so the expected value is widened the same
    // way.
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("FEEDBACK"), (double)-0.7f);

    QVPhaser::State read;
    read.loadFromXml (element);
    const auto& r = read.getParameters();
    EXPECT_FLOAT_EQ (r.rate.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (r.depth.getValue(), 0.9f);
    EXPECT_FLOAT_EQ (r.centreFrequency.getValue(), 60.0f);
    EXPECT_FLOAT_EQ (r.feedback.getValue(), -0.7f);
    EXPECT_FLOAT_EQ (r.dryWet.getValue(), 0.25f);

    // Missing attributes take the defaults, whatever the State held before.
    QVPhaser::State reloaded;
    reloaded.loadFromXml (element);
    reloaded.loadFromXml (*juce::parseXML ("<S FEEDBACK=\"1\"/>"));
    const auto& d = reloaded.getParameters();
    EXPECT_FLOAT_EQ (d.rate.getValue(), 2.0f);
    EXPECT_FLOAT_EQ (d.depth.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (d.centreFrequency.getValue(), 25.0f);
    EXPECT_FLOAT_EQ (d.feedback.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (d.feedback.getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (d.dryWet.getValue(), 0.75f);
}

TEST (Phaser, HalfMixNotchesAtTheCentreFrequency)
{
    // Six all-pass stages held at the centre (no depth, no feedback) turn a tone at the centre by
    // -540 degrees, so half dry plus half wet cancels it; at twice the centre the two mostly agree.
    struct Case
    {
        float centre;
        double tone;
        float minimumGain;
        float maximumGain;
    };

    // At the centre each stage turns the tone by 90 degrees. At twice the centre a first-order
    // stage turns it by 2 * atan (2) = 126.9 degrees and six by 761, which is 41 past two full
    // turns; the equal mix then has a gain of cos (20.6 degrees) = 0.94.
    const Case cases[] = {
        { 25.0f, 25.0, 0.0f, 0.05f },
        { 25.0f, 50.0, 0.88f, 0.98f },
        { 80.0f, 80.0, 0.0f, 0.05f },
        { 80.0f, 160.0, 0.88f, 0.98f },
    };

    for (const auto& c : cases)
    {
        EffectFixture<QVPhaser> phaser (48000.0, 128);
        auto& p = phaser.parameters();
        p.depth.setValue (0.0f);
        p.feedback.setValue (0.0f);
        p.dryWet.setValue (0.5f);
        p.centreFrequency.setValue (c.centre);
        phaser.effect.prepare (48000.0, 128);

        const auto input = sine (c.tone, 48000.0, 96000);
        auto output = input;
        phaser.run (output);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The first of the two seconds is left out to let the filters settle. The second holds
            // a whole number of periods of each tone, so no cut-off cycle skews the RMS.
            const auto gain = rms (output, ch, 48000, 48000) / rms (input, ch, 48000, 48000);
            EXPECT_GE (gain, c.minimumGain) << c.centre << " Hz centre, " << c.tone << " Hz tone";
            EXPECT_LE (gain, c.maximumGain) << c.centre << " Hz centre, " << c.tone << " Hz tone";
        }
    }
}

TEST (Phaser, FullyWetWithoutFeedbackKeepsTheLevel)
{
    // All-pass stages change phase, not level.
    EffectFixture<QVPhaser> phaser (48000.0, 128);
    phaser.parameters().feedback.setValue (0.0f);
    phaser.parameters().dryWet.setValue (1.0f);
    // Full depth keeps the stages moving during the measurement, so the level must hold while the
    // phase shift changes.
    phaser.parameters().depth.setValue (1.0f);
    phaser.effect.prepare (48000.0, 128);

    const auto input = sine (440.0, 48000.0, 48000);
    auto output = input;
    phaser.run (output);
    EXPECT_NEAR (rms (output, 0, 4800, 43200) / rms (input, 0, 4800, 43200), 1.0f, 0.02f);
}
} // namespace
