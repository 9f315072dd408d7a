#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVDistortion.h"

#include "EffectSignalFixture.h"

namespace
{
using QVEffects::QVDistortion;
using namespace tessellon::test;

// The dither adds less than one float step of the sample, and the previous sample's draw is taken off.
constexpr float ditherTolerance = 1.0e-6f;

TEST (Distortion, NewDistortionDefaults)
{
    QVDistortion::State state;

    EXPECT_EQ (state.getName(), "Distortion");
    EXPECT_EQ (state.getTypeId(), 5);
    ASSERT_EQ (state.getEntries().size(), 2u);
    EXPECT_EQ (state.getParameterName (0), "drive");
    EXPECT_EQ (state.getParameterName (1), "dry_wet");
    EXPECT_FLOAT_EQ (state.getParameters().drive.getValue(), 0.7f);
    EXPECT_FLOAT_EQ (state.getParameters().dryWet.getValue(), 0.15f);
}

TEST (Distortion, StateReadsAndWritesItsAttributes)
{
    QVDistortion::State written;
    written.getParameters().drive.setValue (0.35f);
    written.getParameters().dryWet.setValue (0.8f);

    juce::XmlElement element ("S");
    written.saveToXml (element);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("DRIVE"), (double)0.35f);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("DRY_WET"), (double)0.8f);

    QVDistortion::State read;
    read.loadFromXml (element);
    EXPECT_FLOAT_EQ (read.getParameters().drive.getValue(), 0.35f);
    EXPECT_FLOAT_EQ (read.getParameters().dryWet.getValue(), 0.8f);

    struct Case
    {
        const char* xml;
        float drive;
        float dryWet;
    };

    // A document without a mix loads half wet, not the 0.15 of a new distortion.
    const Case cases[] = {
        { "<S/>", 0.7f, 0.5f },
        { "<S DRIVE=\"0.25\"/>", 0.25f, 0.5f },
        { "<S DRY_WET=\"0.1\"/>", 0.7f, 0.1f },
    };

    for (const auto& c : cases)
    {
        QVDistortion::State state;
        state.loadFromXml (*juce::parseXML (c.xml));
        EXPECT_FLOAT_EQ (state.getParameters().drive.getValue(), c.drive) << c.xml;
        EXPECT_FLOAT_EQ (state.getParameters().dryWet.getValue(), c.dryWet) << c.xml;
    }
}

TEST (Distortion, DriveSetsTheStagesAndTheOutputLevel)
{
    struct Case
    {
        float drive;
        double shaping;
        float outputLevel;
    };

    const Case cases[] = {
        { 0.0f, -1.0, 1.0f },  { 0.3f, 0.5, 0.805f }, { 0.5f, 2.5, 0.675f },
        { 0.7f, 6.5, 0.545f }, { 1.0f, 16.0, 0.35f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (QVDistortion::shapingFromDrive (c.drive), c.shaping, 1.0e-6) << c.drive;
        EXPECT_NEAR (QVDistortion::outputLevelFromDrive (c.drive), c.outputLevel, 1.0e-6f) << c.drive;
    }

    // At 0.2 the amount is only just above 0: the stage hardly blends in at all.
    EXPECT_GT (QVDistortion::shapingFromDrive (0.2f), 0.0);
    EXPECT_LT (QVDistortion::shapingFromDrive (0.2f), 1.0e-6);
}

TEST (Distortion, SteadyInputsGiveTheShapedLevel)
{
    struct Case
    {
        float drive;
        float dryWet;
        float input;
        float expected;
    };

    // Worked by hand from the stages: drive 0.3 is half of one sine stage, drive 0 the full 1 - cos
    // curve, drive 1 sixteen stages (saturated) at level 0.35, drive 0.5 two stages and a half.
    const Case cases[] = {
        { 0.3f, 1.0f, 0.5f, 0.48586f },   { 0.0f, 1.0f, 0.5f, 0.29289f }, { 1.0f, 1.0f, 0.5f, 0.35f },
        { 0.5f, 1.0f, -0.5f, -0.63541f }, { 0.3f, 0.5f, 0.5f, 0.49293f }, { 0.7f, 0.15f, 0.25f, 0.29425f },
        { 0.2f, 1.0f, 0.5f, 0.435f },
    };

    for (const auto& c : cases)
    {
        EffectFixture<QVDistortion> distortion (48000.0, 128);
        distortion.parameters().drive.setValue (c.drive);
        distortion.parameters().dryWet.setValue (c.dryWet);

        // Prepared again so that the ramps start at these values, as they do for a loaded slot.
        distortion.effect.prepare (48000.0, 128);

        auto buffer = constant (c.input, 512);
        distortion.run (buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (buffer.getSample (ch, 0), c.expected, 1.0e-4f) << c.drive << " " << c.dryWet;
            EXPECT_NEAR (buffer.getSample (ch, 511), c.expected, 1.0e-4f) << c.drive << " " << c.dryWet;
        }
    }
}

TEST (Distortion, FullDriveSaturatesAFullScaleToneWithinItsLevel)
{
    EffectFixture<QVDistortion> distortion (44100.0, 128);
    distortion.parameters().drive.setValue (1.0f);
    distortion.parameters().dryWet.setValue (1.0f);
    distortion.effect.prepare (44100.0, 128);

    auto buffer = sine (441.0, 44100.0, 4410, 1.0f);
    distortion.run (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto top = peak (buffer, ch, 0, 4410);
        EXPECT_LE (top, 0.35f + ditherTolerance);
        EXPECT_GT (top, 0.349f);

        // Near square: the RMS comes close to the peak (a sine's would be 0.71 of it).
        EXPECT_GT (rms (buffer, ch, 0, 4410) / top, 0.9f);
    }
}

TEST (Distortion, GentleDriveOnlyLowersTheLevel)
{
    EffectFixture<QVDistortion> distortion (44100.0, 128);
    distortion.parameters().drive.setValue (0.2f);
    distortion.parameters().dryWet.setValue (1.0f);
    distortion.effect.prepare (44100.0, 128);

    const auto input = sine (441.0, 44100.0, 4410, 0.8f);
    auto output = input;
    distortion.run (output);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (rms (output, ch, 0, 4410) / rms (input, ch, 0, 4410), 0.87f, 1.0e-3f);
}

TEST (Distortion, DryMixPassesTheInputAndSilenceStaysBelowTheLastBit)
{
    EffectFixture<QVDistortion> distortion (48000.0, 128);
    distortion.parameters().dryWet.setValue (0.0f);
    distortion.effect.prepare (48000.0, 128);

    const auto input = sine (1000.0, 48000.0, 4800, 0.9f);
    auto output = input;
    distortion.run (output);
    EXPECT_LT (peakDifference (input, output), ditherTolerance);

    for (const auto dryWet : { 0.0f, 0.15f, 1.0f })
    {
        distortion.parameters().drive.setValue (1.0f);
        distortion.parameters().dryWet.setValue (dryWet);
        auto silence = constant (0.0f, 4800);
        distortion.run (silence);

        // Dither only, and not a constant zero: the output is noise-shaped, not truncated.
        EXPECT_LT (peak (silence, 0, 0, 4800), std::ldexp (1.0f, -23)) << dryWet;
        EXPECT_LT (peak (silence, 1, 0, 4800), std::ldexp (1.0f, -23)) << dryWet;
    }
}

TEST (Distortion, MixAndDriveChangesGlideInsteadOfJumping)
{
    // At full drive a steady 0.1 comes out at 0.35 wet and 0.1 dry: a mix step from dry to wet would
    // jump by 0.25 in one sample.
    EffectFixture<QVDistortion> distortion (48000.0, 128);
    distortion.parameters().drive.setValue (1.0f);
    distortion.parameters().dryWet.setValue (0.0f);
    distortion.effect.prepare (48000.0, 128);

    auto buffer = constant (0.1f, 1024);
    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 512);
    distortion.run (first);
    distortion.parameters().dryWet.setValue (1.0f);
    juce::AudioBuffer<float> second (buffer.getArrayOfWritePointers(), 2, 512, 512);
    distortion.run (second);

    // 0.5 ms at 48 kHz is 24 steps.
    EXPECT_NEAR (buffer.getSample (0, 511), 0.1f, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (0, 512 + 24), 0.35f, 1.0e-4f);
    EXPECT_LT (largestStep (buffer, 0, 0, 1024), 0.25f / 24.0f + 1.0e-4f);

    // A drive step from 0 to 1 glides over the same 24 samples.
    distortion.parameters().dryWet.setValue (1.0f);
    distortion.parameters().drive.setValue (0.0f);
    distortion.effect.prepare (48000.0, 128);
    auto driven = constant (0.1f, 1024);
    juce::AudioBuffer<float> low (driven.getArrayOfWritePointers(), 2, 0, 512);
    distortion.run (low);
    distortion.parameters().drive.setValue (1.0f);
    juce::AudioBuffer<float> high (driven.getArrayOfWritePointers(), 2, 512, 512);
    distortion.run (high);

    EXPECT_NEAR (driven.getSample (0, 511), 0.01231f, 1.0e-4f); // 1 - cos (0.1 x pi / 2)
    EXPECT_LT (driven.getSample (0, 512), 0.1f);
    EXPECT_NEAR (driven.getSample (0, 512 + 24), 0.35f, 1.0e-4f);
}

// Silence exercises both the tiny-input noise and the dither, the two random sequences of the effect.
juce::AudioBuffer<float> renderSilence (QVDistortion& distortion, int blocks)
{
    juce::AudioBuffer<float> output (2, blocks * 128);
    output.clear();
    juce::MidiBuffer midi;

    for (int block = 0; block < blocks; ++block)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * 128, 128);
        distortion.process (view, midi);
    }

    return output;
}

TEST (Distortion, InstancesRenderIndependentlyAndRepeatably)
{
    EffectFixture<QVDistortion> reference (48000.0, 128);
    const auto expected = renderSilence (reference.effect, 200);
    EXPECT_GT (peak (expected, 0, 0, 200 * 128), 0.0f);

    // Another instance renders the same whatever a third one does in between ...
    {
        EffectFixture<QVDistortion> first (48000.0, 128);
        EffectFixture<QVDistortion> other (48000.0, 128);

        juce::AudioBuffer<float> output (2, 200 * 128);
        juce::MidiBuffer midi;

        for (int block = 0; block < 200; ++block)
        {
            renderSilence (other.effect, 3);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * 128, 128);
            view.clear();
            first.effect.process (view, midi);
        }

        EXPECT_EQ (peakDifference (output, expected), 0.0f);
    }

    // ... and on threads of their own at the same time.
    std::vector<std::unique_ptr<EffectFixture<QVDistortion>>> instances;
    for (int i = 0; i < 4; ++i)
        instances.push_back (std::make_unique<EffectFixture<QVDistortion>> (48000.0, 128));

    std::vector<juce::AudioBuffer<float>> outputs (instances.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < instances.size(); ++i)
        threads.emplace_back ([&, i] { outputs[i] = renderSilence (instances[i]->effect, 200); });
    for (auto& thread : threads)
        thread.join();

    for (const auto& output : outputs)
        EXPECT_EQ (peakDifference (output, expected), 0.0f);
}
} // namespace
