#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "effects/QVChorus.h"
#include "effects/QVCompressor.h"
#include "effects/QVDelay.h"
#include "effects/QVDistortion.h"
#include "effects/QVEmpty.h"
#include "effects/QVEqualiser.h"
#include "effects/QVFilter.h"
#include "effects/QVLimiter.h"
#include "effects/QVLoFi.h"
#include "effects/QVNoise.h"
#include "effects/QVPhaser.h"
#include "effects/QVReverb.h"
#include "effects/QVVolumePan.h"

#include "EffectSignalFixture.h"
#include "support/AllocationCounter.h"

using tessellon::test::AllocationCounter;

// What every effect a slot or a stack's last stage can hold must survive: parameters at and beyond
// their limits, random modulation, unusual buffers, the audio thread's rules, silence, reset and
// release. Each effect type says in its Drive how it is played and how far its output may go.
namespace
{
using namespace QVEffects;
using namespace tessellon::test;

// A level of hostile input and the bound every output sample stays strictly below on it.
struct Load
{
    float amplitude;
    float limit;
};

// At most the given value, written as a strict bound.
float atMost (float value) noexcept
{
    return std::nextafter (value, std::numeric_limits<float>::infinity());
}

template <typename Effect>
struct Drive;

// How an effect that only works on what passes through is played; each type below says what it does
// otherwise.
template <typename Effect>
struct DefaultDrive
{
    using State = typename Effect::State;

    static std::vector<Load> loads() { return { { 1.0f, 1000.0f } }; }

    // The same under random modulation, where a gliding mix may round a value a few float steps over.
    static std::vector<Load> modulatedLoads() { return Drive<Effect>::loads(); }

    // Frames of hostile input per run, then frames of silence for an effect that rings on.
    static constexpr int frames = 4096;
    static constexpr int tailFrames = 0;

    // The most silence may come out as, from a fresh or a reset effect.
    static constexpr float silenceLimit = 0.0f;

    // Whether releasing the resources forgets the tail as a reset does.
    static constexpr bool releaseClears = true;

    // The settings every other parameter is pushed to its limits from.
    static void worstCase (State&) {}

    // Settings that leave a tail after the input stops, for an effect that has one.
    static constexpr bool rings = false;
    static void ring (State&) {}

    // An effect that makes sound of its own is played while the input passes, and let go before the tail.
    static void noteOn (Effect&) {}
    static void noteOff (Effect&) {}
    static void addRandomEvents (juce::Random&, juce::MidiBuffer&) {}

    // The events every block of the allocation check carries, and what else the audio thread does to the
    // effect between two blocks.
    static juce::MidiBuffer events() { return {}; }
    static void betweenBlocks (Effect&, juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
};

template <typename Effect>
struct Drive : DefaultDrive<Effect>
{
};

template <>
struct Drive<QVFilter> : DefaultDrive<QVFilter>
{
    static constexpr bool rings = true;
    static void ring (State& state)
    {
        state.getParameters().frequency.setValue (200.0f);
        state.getParameters().resonance.setValue (15.0f);
    }
};

template <>
struct Drive<QVDistortion> : DefaultDrive<QVDistortion>
{
    // The dither adds less than one float step of the sample, and silence keeps below the last bit.
    static constexpr float silenceLimit = 1.0f / 8388608.0f;
};

template <>
struct Drive<QVChorus> : DefaultDrive<QVChorus>
{
    static constexpr bool rings = true;
    static void ring (State& state) { state.getParameters().dryWet.setValue (1.0f); }
};

template <>
struct Drive<QVPhaser> : DefaultDrive<QVPhaser>
{
    static constexpr bool rings = true;
    static void ring (State& state)
    {
        state.getParameters().feedback.setValue (0.9f);
        state.getParameters().dryWet.setValue (1.0f);
    }
};

template <>
struct Drive<QVDelay> : DefaultDrive<QVDelay>
{
    // Many repeats build up over half a second and ring on for another.
    static std::vector<Load> loads() { return { { 1.0f, 1.0e6f } }; }
    static constexpr int frames = 22050;
    static constexpr int tailFrames = 22050;

    // Its lines keep what they hold until the next prepare clears them.
    static constexpr bool releaseClears = false;

    // Short times and the most feedback the range allows.
    static void worstCase (State& state)
    {
        auto& p = state.getParameters();
        p.sync.setOn (false);
        p.delayTimeLeft.setValue (1.0f);
        p.delayTimeRight.setValue (1.3f);
        p.feedback.setValue (1.0f);
    }

    static constexpr bool rings = true;
    static void ring (State& state)
    {
        auto& p = state.getParameters();
        p.sync.setOn (false);
        p.delayTimeLeft.setValue (100.0f);
        p.delayTimeRight.setValue (130.0f);
        p.feedback.setValue (0.5f);
        p.dryWet.setValue (1.0f);
    }
};

template <>
struct Drive<QVReverb> : DefaultDrive<QVReverb>
{
    static std::vector<Load> loads() { return { { 10.0f, 1000.0f }, { 1.0f, 100.0f } }; }
    static constexpr int frames = 4410;
    static constexpr int tailFrames = 4410;

    static constexpr bool rings = true;
    static void ring (State& state) { state.getParameters().dryWet.setValue (1.0f); }
};

template <>
struct Drive<QVEqualiser> : DefaultDrive<QVEqualiser>
{
    static std::vector<Load> loads() { return { { 1.0f, 100.0f } }; }
    static constexpr int frames = 11025;

    static constexpr bool rings = true;
    static void ring (State& state)
    {
        state.getParameters().gain3.setValue (0.1f);
        state.getParameters().gain2.setValue (1.9f);
    }
};

template <>
struct Drive<QVLoFi> : DefaultDrive<QVLoFi>
{
    // Its own noise at the most amount stays far below the bound.
    static std::vector<Load> loads() { return { { 4.0f, 30.0f }, { 2.0f, 30.0f } }; }
};

template <>
struct Drive<QVCompressor> : DefaultDrive<QVCompressor>
{
    // A compressor never raises the level above its input's peak.
    static std::vector<Load> loads() { return { { 8.0f, atMost (8.0f) }, { 3.0f, atMost (3.0f) } }; }
    static std::vector<Load> modulatedLoads()
    {
        return { { 8.0f, 8.0f * 1.0001f }, { 3.0f, 3.0f * 1.0001f } };
    }
};

template <>
struct Drive<QVLimiter> : DefaultDrive<QVLimiter>
{
    static std::vector<Load> loads() { return { { 8.0f, 1000.0f }, { 4.0f, 1000.0f } }; }
};

template <>
struct Drive<QVNoise> : DefaultDrive<QVNoise>
{
    // Onto silence the recording plays at most at full scale; added to a full-scale input, at most twice.
    static std::vector<Load> loads() { return { { 0.0f, atMost (0.5f) }, { 1.0f, 2.0f } }; }
    static constexpr int frames = 2048;
    static constexpr int tailFrames = 2048;

    // A held note sounds on.
    static constexpr bool rings = true;

    static void noteOn (QVNoise& noise) { noise.handleMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f)); }
    static void noteOff (QVNoise& noise) { noise.handleMidiMessage (juce::MidiMessage::noteOff (1, 60)); }

    // A note on or off, a pedal or nothing, on any channel, anywhere in the block.
    static void addRandomEvents (juce::Random& random, juce::MidiBuffer& midi)
    {
        const auto status = random.nextInt (4);
        const auto channel = 1 + random.nextInt (16);
        if (status == 0)
            midi.addEvent (juce::MidiMessage::noteOn (channel, random.nextInt (128), 1.0f),
                           random.nextInt (128));
        else if (status == 1)
            midi.addEvent (juce::MidiMessage::noteOff (channel, random.nextInt (128)), random.nextInt (128));
        else if (status == 2)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64 + 2 * random.nextInt (2),
                                                               random.nextInt (128)),
                           random.nextInt (128));
    }

    static juce::MidiBuffer events()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 10);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 20);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 30);
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 90);
        return midi;
    }

    // A layer's stack hands each channel's messages over between blocks and may stop the sound at once.
    inline static const auto note = juce::MidiMessage::noteOn (1, 61, 1.0f);
    inline static const auto off = juce::MidiMessage::allSoundOff (1);

    static void betweenBlocks (QVNoise& noise, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    {
        noise.handleMidiMessage (note);
        noise.process (block, midi);
        noise.handleMidiMessage (off);
        noise.reset();
    }
};

// Loud noise with a few full-scale steps, the hardest ordinary input for a resonant or fed-back path.
juce::AudioBuffer<float> harshInput (int numSamples, juce::int64 seed, float amplitude, int numChannels = 2)
{
    auto buffer = noise (Frames (numSamples), Seed (seed), Amplitude (amplitude), Channels (numChannels));
    for (int i = 0; i < numSamples; i += 997)
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, (i / 997) % 2 == 0 ? amplitude : -amplitude);
    return buffer;
}

float peakOfAllChannels (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getNumSamples() == 0 ? 0.0f : buffer.getMagnitude (0, buffer.getNumSamples());
}

template <typename Effect>
class EffectRobustness : public ::testing::Test
{
};

using EveryEffect =
    ::testing::Types<QVEmpty, QVReverb, QVDelay, QVEqualiser, QVFilter, QVDistortion, QVChorus, QVPhaser,
                     QVLoFi, QVCompressor, QVLimiter, QVNoise, QVVolumePan>;

// Test names carry the effect's own name ("Volume/Pan" without its slash).
struct EffectName
{
    template <typename Effect>
    static std::string GetName (int)
    {
        return typename Effect::State().getName().removeCharacters ("/").toStdString();
    }
};

TYPED_TEST_SUITE (EffectRobustness, EveryEffect, EffectName);

TYPED_TEST (EffectRobustness, EveryParameterAtAndBeyondItsLimitsKeepsTheOutputFinite)
{
    using Effect = TypeParam;
    using D = Drive<Effect>;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const float values[] = { 0.0f,   1.0e-7f, 1.0f / 6.0f, 0.37f, 0.5f,    0.9999999f, 1.0f, 1.5f, 4.0f, 5.0f,
                             1.0e6f, -0.5f,   -3.0f,       -5.0f, -1.0e3f, -1.0e6f,    nan,  inf,  -inf };

    const auto numEntries = EffectFixture<Effect>().common.getEntries().size();

    for (const auto load : D::loads())
        for (const auto sampleRate : { 22050.0, 32000.0, 44100.0, 48000.0, 192000.0 })
            for (size_t entry = 0; entry < numEntries; ++entry)
                for (const auto value : values)
                {
                    EffectFixture<Effect> effect (sampleRate, 128);
                    D::worstCase (effect.common);
                    effect.common.getEntries()[entry].parameter->setNormalisedValue (value);
                    SCOPED_TRACE (effect.common.getParameterName ((int)entry) + " = " + juce::String (value) +
                                  " at " + juce::String (sampleRate) + ", input " +
                                  juce::String (load.amplitude));

                    // Once as a change while running, once as a freshly prepared slot would start.
                    for (const bool prepareFirst : { false, true })
                    {
                        if (prepareFirst)
                            effect.effect.prepare (sampleRate, 128);

                        D::noteOn (effect.effect);
                        auto buffer = harshInput (D::frames, (juce::int64)entry, load.amplitude);
                        effect.run (buffer);
                        EXPECT_TRUE (allBelow (buffer, load.limit)) << "peak " << peakOfAllChannels (buffer);

                        D::noteOff (effect.effect);
                        auto tail = constant (0.0f, D::tailFrames);
                        effect.run (tail);
                        EXPECT_TRUE (allBelow (tail, load.limit)) << "tail peak " << peakOfAllChannels (tail);
                    }
                }
}

TYPED_TEST (EffectRobustness, RandomModulationKeepsTheOutputFinite)
{
    using Effect = TypeParam;
    using D = Drive<Effect>;

    struct Setting
    {
        double sampleRate;
        int blockSize;
    };

    for (const auto load : D::modulatedLoads())
        for (const auto setting : { Setting{ 44100.0, 64 }, Setting{ 48000.0, 128 } })
            // Links on the slot's common State, and per-voice links on the instance's own.
            for (const bool perVoice : { false, true })
            {
                SCOPED_TRACE (juce::String (setting.sampleRate) + (perVoice ? " per voice" : " common") +
                              ", input " + juce::String (load.amplitude));
                EffectFixture<Effect> effect (setting.sampleRate, setting.blockSize);
                ModulatedParameters modulation (perVoice ? *effect.effect.getState() : effect.common);
                juce::Random random (42);

                // Each block with new source values, mono or stereo, with random events.
                for (int block = 0; block < 1000; ++block)
                {
                    modulation.randomise (random);
                    juce::MidiBuffer midi;
                    D::addRandomEvents (random, midi);

                    auto buffer =
                        harshInput (setting.blockSize, block, load.amplitude, 1 + random.nextInt (2));
                    effect.effect.process (buffer, midi);
                    ASSERT_TRUE (allBelow (buffer, load.limit))
                        << "block " << block << ", peak " << peakOfAllChannels (buffer);
                }

                // And every source at its top at once: lists and integers select their last entry.
                for (auto& source : modulation.sources)
                    source->value = 1.0f;
                D::noteOn (effect.effect);
                auto buffer = harshInput (4096, 99, load.amplitude);
                effect.run (buffer);
                EXPECT_TRUE (allBelow (buffer, load.limit)) << "peak " << peakOfAllChannels (buffer);
            }
}

TYPED_TEST (EffectRobustness, UnusualBuffersDoNoHarm)
{
    juce::MidiBuffer midi;

    // Before the first prepare.
    {
        QVPlayhead playhead;
        TypeParam effect (&playhead);
        auto buffer = noise (Frames (256), Seed (1));
        effect.process (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
        effect.reset();
        effect.releaseResources();
    }

    EffectFixture<TypeParam> effect (44100.0, 128);
    Drive<TypeParam>::noteOn (effect.effect);

    // A host block longer than the prepared maximum, a mono buffer and an empty one.
    auto longBlock = noise (Frames (1000), Seed (2));
    effect.effect.process (longBlock, midi);
    EXPECT_TRUE (allFinite (longBlock));

    auto mono = noise (Frames (128), Seed (3), Amplitude (1.0f), Channels (1));
    effect.effect.process (mono, midi);
    EXPECT_TRUE (allFinite (mono));

    juce::AudioBuffer<float> empty (2, 0);
    effect.effect.process (empty, midi);
}

// The counter must see what designing coefficients the usual way costs, one object per design, for the
// check below to mean anything for the filters.
TEST (EffectRobustness, TheAllocationCounterSeesAnAllocatingFilterDesign)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "this sanitizer has no allocation hooks";

    const AllocationCounter::Scope counting;
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (48000.0, 1000.0f, 0.01f, 1.5f);
    juce::ignoreUnused (coefficients);
    EXPECT_GT (AllocationCounter::count(), 0);
}

TYPED_TEST (EffectRobustness, ProcessingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "this sanitizer has no allocation hooks";

    using Effect = TypeParam;
    using D = Drive<Effect>;

    // As a layer's stack uses them: one instance per channel on one common State, modulated per block.
    QVPlayhead playhead;
    playhead.sampleRate = 48000.0;
    playhead.updateLengths();
    typename Effect::State common;
    std::vector<std::unique_ptr<Effect>> instances;
    for (int channel = 0; channel < 16; ++channel)
    {
        instances.push_back (std::make_unique<Effect> (&playhead));
        instances.back()->bindToCommonState (common);
        instances.back()->prepare (48000.0, 512);
    }

    ModulatedParameters modulation (common);
    juce::Random random (7);
    auto buffer = harshInput (512 * 300, 5, 1.0f);
    auto midi = D::events();

    {
        const AllocationCounter::Scope counting;

        for (int block = 0; block < 300; ++block)
        {
            // New values every block, every parameter at the top of its range now and then, and blocks
            // of every length up to the prepared maximum.
            modulation.randomise (random);
            for (const auto& entry : common.getEntries())
                entry.parameter->setNormalisedValue (block % 7 == 0 ? 1.0f : random.nextFloat());

            for (auto& instance : instances)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, block * 512,
                                               1 + block % 512);
                instance->process (view, midi);
                D::betweenBlocks (*instance, view, midi);

                instance->bindToCommonState (common); // the re-link pass of a new voice
                if (block % 10 == 9)
                    instance->reset();
            }
        }
    }

    EXPECT_EQ (AllocationCounter::count(), 0);
}

TYPED_TEST (EffectRobustness, SilenceStaysSilentAndResetOrReleaseEndsEveryTail)
{
    using Effect = TypeParam;
    using D = Drive<Effect>;

    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);

        // Fresh, silence in gives silence out.
        {
            EffectFixture<Effect> fresh (sampleRate, 128);
            auto silence = constant (0.0f, 4800);
            fresh.run (silence);
            EXPECT_LE (peakOfAllChannels (silence), D::silenceLimit);
        }

        for (const bool release : { false, true })
        {
            if (release && !D::releaseClears)
                continue;

            SCOPED_TRACE (release ? "release" : "reset");

            // Two alike, left ringing: the one not cleared sounds on.
            EffectFixture<Effect> effect (sampleRate, 128), twin (sampleRate, 128);
            for (auto* e : { &effect, &twin })
            {
                D::ring (e->common);
                e->effect.prepare (sampleRate, 128);
                D::noteOn (e->effect);
                auto loud = harshInput (4800, 1, 1.0f);
                e->run (loud);
            }

            auto ringing = constant (0.0f, 128);
            twin.run (ringing);
            if (D::rings)
            {
                EXPECT_GT (peakOfAllChannels (ringing), 1.0e-4f);
            }

            if (release)
                effect.effect.releaseResources();
            else
                effect.effect.reset();

            auto silence = constant (0.0f, 4800);
            effect.run (silence);
            EXPECT_LE (peakOfAllChannels (silence), D::silenceLimit);
        }
    }
}

// The effects that blend their own sound with the input.
template <typename Effect>
class EffectDryMix : public ::testing::Test
{
};

using MixingEffects =
    ::testing::Types<QVReverb, QVDelay, QVDistortion, QVChorus, QVPhaser, QVLoFi, QVCompressor, QVLimiter>;
TYPED_TEST_SUITE (EffectDryMix, MixingEffects, EffectName);

TYPED_TEST (EffectDryMix, DryMixPassesTheInput)
{
    EffectFixture<TypeParam> effect (44100.0, 128);
    effect.parameters().dryWet.setValue (0.0f);
    effect.effect.prepare (44100.0, 128); // the mixer starts settled on the proportion

    const auto input = noise (Frames (8820), Seed (3), Amplitude (0.5f));
    auto output = input;
    effect.run (output);
    EXPECT_LT (peakDifference (input, output), 1.0e-6f);
}
} // namespace
