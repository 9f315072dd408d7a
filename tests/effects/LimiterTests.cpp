/*
 * Checks the limiter's parameters and XML form, then its ceiling, gain compensation and dry/wet
 * mix on signals well above full scale. Several tests run two instances on identical input and
 * compare them sample by sample, which works because equal settings and equal history give equal
 * output. The set helper writes the parameters and then prepares again, so it has to come before
 * the signal is run; changes meant to happen during processing go straight to the parameters.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "effects/EffectSignalFixture.h"
#include "effects/QVLimiter.h"

#include "modulation/QVModulationBinding.h"

namespace
{
using QVEffects::QVLimiter;
using namespace tessellon::test;

// Restarts the effect as well as writing the values, so it cannot be used to test a change in a
// running limiter. The release time is left at its default.
void set (EffectFixture<QVLimiter>& fixture, float threshold, bool compensate, float dryWet = 1.0f)
{
    auto& p = fixture.parameters();
    p.threshold.setValue (threshold);
    p.compensateGain.setOn (compensate);
    p.dryWet.setValue (dryWet);
    fixture.effect.prepare (fixture.sampleRate,
                            fixture.blockSize); // the mixer starts settled on the proportion
}

TEST (Limiter, StateHasTheTypesParametersAndDefaults)
{
    QVLimiter::State state;
    EXPECT_EQ (state.getName(), "Limiter");
    EXPECT_EQ (state.getTypeId(), 10);

    const std::vector<juce::String> names{ "threshold", "release", "compensate_gain", "dry_wet" };
    // Stops here on a different count, because the loop below indexes the entries by the positions
    // of the names.
    ASSERT_EQ (state.getEntries().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (state.getEntries()[i].name, names[i]);
        EXPECT_EQ (state.getEntries()[i].identifier, QVEffects::makeParameterIdentifier (names[i]));
    }

    const auto& p = state.getParameters();
    EXPECT_FLOAT_EQ (p.threshold.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (QVLimiter::thresholdDecibels (p.threshold.getValue()), 0.0f);
    EXPECT_FLOAT_EQ (p.release.getValue(), 100.0f);
    EXPECT_TRUE (p.compensateGain.isOn());
    EXPECT_FLOAT_EQ (p.dryWet.getValue(), 1.0f);

    // The conversion is 20 x log10 (threshold), which gives -6.0206 dB for 0.5. Zero has no
    // logarithm, so it maps to a floor of -100 dB.
    EXPECT_NEAR (QVLimiter::thresholdDecibels (0.5f), -6.0206f, 1.0e-3f);
    EXPECT_FLOAT_EQ (QVLimiter::thresholdDecibels (0.0f), -100.0f);
}

TEST (Limiter, XmlRoundTripAndDefaults)
{
    // Both settings are needed: compensation is on by default, so a load that ignored the
    // attribute would still pass with true.
    for (const auto compensate : { true, false })
    {
        QVLimiter::State written;
        auto& w = written.getParameters();
        w.threshold.setValue (0.3f);
        w.release.setValue (250.0f);
        w.compensateGain.setOn (compensate);
        w.dryWet.setValue (0.7f);

        juce::XmlElement element ("S");
        written.saveToXml (element);
        // The count has to match before the attributes are read by position, as the order of
        // writing is checked too.
        ASSERT_EQ (element.getNumAttributes(), 4);
        EXPECT_EQ (element.getAttributeName (0), "THRESHOLD");
        EXPECT_EQ (element.getAttributeName (1), "RELEASE");
        EXPECT_EQ (element.getAttributeName (2), "COMPENSATE_GAIN");
        EXPECT_EQ (element.getAttributeName (3), "DRY_WET");
        EXPECT_EQ (element.getStringAttribute ("COMPENSATE_GAIN"), compensate ? "1" : "0");
        EXPECT_NEAR (element.getDoubleAttribute ("RELEASE"), 250.0, 1.0e-3);

        QVLimiter::State read;
        read.loadFromXml (element);
        EXPECT_FLOAT_EQ (read.getParameters().threshold.getValue(), 0.3f);
        EXPECT_NEAR (read.getParameters().release.getValue(), 250.0f, 1.0e-3f);
        EXPECT_EQ (read.getParameters().compensateGain.isOn(), compensate);
        EXPECT_FLOAT_EQ (read.getParameters().dryWet.getValue(), 0.7f);

        // An element without the keys gives the defaults.
        read.loadFromXml (juce::XmlElement ("S"));
        // The State still held the values of the round trip, so this shows that missing keys
        // overwrite old values and do not leave them standing.
        EXPECT_FLOAT_EQ (read.getParameters().threshold.getValue(), 1.0f);
        EXPECT_NEAR (read.getParameters().release.getValue(), 100.0f, 1.0e-3f);
        EXPECT_TRUE (read.getParameters().compensateGain.isOn());
        EXPECT_FLOAT_EQ (read.getParameters().dryWet.getValue(), 1.0f);
    }
}

TEST (Limiter, OutputNeverExceedsItsCeiling)
{
    struct Case
    {
        float threshold;
        bool compensate;
        float ceiling;
    };

    // Compensated, JUCE's make-up gain and clip hold the output to full scale; otherwise it is brought
    // back down to the threshold.
    const Case cases[] = { { 1.0f, true, 1.0f },  { 0.5f, true, 1.0f },  { 0.1f, true, 1.0f },
                           { 1.0f, false, 1.0f }, { 0.5f, false, 0.5f }, { 0.1f, false, 0.1f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.threshold) + (c.compensate ? " compensated" : " plain"));
        EffectFixture<QVLimiter> fixture;
        set (fixture, c.threshold, c.compensate);

        // Noise of amplitude 6 runs throughout, and a sine of amplitude 20 is added for samples
        // 12000 to 17999. The sudden onset and end test the ceiling while the gain reduction is
        // still adapting.
        auto output = noise (Frames (24000), Seed (17), Amplitude (6.0f));
        auto burst = sine (100.0, 48000.0, 24000, 20.0f);
        for (int ch = 0; ch < 2; ++ch)
            output.addFrom (ch, 12000, burst, ch, 0, 6000);
        fixture.run (output);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The small relative margin allows for float rounding and nothing more.
            EXPECT_LE (peak (output, ch, 0, 24000), c.ceiling * (1.0f + 1.0e-6f));
            // Without a lower bound, a limiter that went silent or reduced far too much would also
            // pass.
            EXPECT_GT (peak (output, ch, 0, 24000), 0.5f * c.ceiling);
        }
    }
}

TEST (Limiter, CompensateOffScalesTheLimitedSignalByTheThreshold)
{
    EffectFixture<QVLimiter> on, off;
    set (on, 0.5f, true);
    set (off, 0.5f, false);

    const auto input = noise (Frames (48000), Seed (4), Amplitude (2.0f));
    auto onOut = input, offOut = input;
    on.run (onOut);
    off.run (offOut);

    // With a threshold of 0.5, a compensated sample of 1.0 has to match an uncompensated one of
    // 0.5. Scaling the whole output by the threshold must therefore make the two runs equal.
    onOut.applyGain (0.5f);
    EXPECT_LT (peakDifference (onOut, offOut), 1.0e-6f);

    // Switching takes effect with the next block and without a ramp.
    const auto more = noise (Frames (256), Seed (5), Amplitude (2.0f));
    // Both limiters have seen the same input, so their gain reduction stands at the same point.
    // Once the settings agree, the outputs must match from the first sample, and a ramp would show
    // as a difference there.
    auto onNext = more, offNext = more;
    off.parameters().compensateGain.setOn (true);
    on.run (onNext);
    off.run (offNext);
    EXPECT_LT (peakDifference (onNext, offNext), 1.0e-6f);
}

TEST (Limiter, DryWetMixesTheDryInputBackIn)
{
    const auto input = noise (Frames (9600), Seed (8), Amplitude (3.0f));

    // The fully wet run serves as the reference for the mixes below, which use the same threshold
    // and the same input.
    EffectFixture<QVLimiter> wet;
    set (wet, 0.25f, false, 1.0f);
    auto wetOut = input;
    wet.run (wetOut);

    struct Case
    {
        float dryWet;
    };

    for (const auto c : { Case{ 0.0f }, Case{ 0.5f }, Case{ 0.8f } })
    {
        SCOPED_TRACE (c.dryWet);
        EffectFixture<QVLimiter> fixture;
        set (fixture, 0.25f, false, c.dryWet);
        auto output = input;
        fixture.run (output);

        // Each sample must be the linear mix of dry and wet: at 0.8, a dry 2.0 and a wet 0.2 give
        // 0.2 x 2.0 + 0.8 x 0.2 = 0.56. A delay between the two paths would fail as well, since
        // samples are compared at the same index.
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = std::max (
                    worst, std::abs (output.getSample (ch, i) - ((1.0f - c.dryWet) * input.getSample (ch, i) +
                                                                 c.dryWet * wetOut.getSample (ch, i))));
        EXPECT_LT (worst, 1.0e-5f);
    }

    // A modulation link on the slot's dry/wet reaches the instance through its chain: with the source
    // at 0 the dry input passes untouched although the stored value says fully wet.
    EffectFixture<QVLimiter> modulated;
    set (modulated, 0.25f, false, 1.0f);
    QVModulationSource source;
    auto& dryWet = modulated.parameters().dryWet;
    // The parameter holds only the address of this link, which is destroyed before the fixture, so
    // the pointer is cleared at the end of the test.
    const QVModulationBinding link (&source, &dryWet, std::make_shared<QVModulationState>());
    dryWet.modulationBinding = &link;

    auto first = input;
    modulated.run (first);    // picks up the new proportion ...
    modulated.effect.reset(); // ... and lets the mixer settle on it
    // A new copy is needed because the first run overwrote its buffer while the mixer was still
    // moving away from fully wet.
    auto output = input;
    modulated.run (output);
    EXPECT_LT (peakDifference (output, input), 1.0e-6f);

    dryWet.modulationBinding = nullptr;
}

// With compensation off the limited signal is brought down to the threshold, so a threshold of 0 silences.
TEST (Limiter, ZeroThresholdWithoutCompensationSilences)
{
    EffectFixture<QVLimiter> silent;
    set (silent, 0.0f, false);
    auto output = noise (Frames (4096), Seed (13), Amplitude (8.0f));
    silent.run (output);
    // The comparison with 0 is exact because the limited signal is multiplied by the threshold
    // itself. The floor of -100 dB used for the limiting corresponds to a factor of 0.00001 and
    // would not silence it.
    EXPECT_EQ (output.getMagnitude (0, 4096), 0.0f);
}

} // namespace
