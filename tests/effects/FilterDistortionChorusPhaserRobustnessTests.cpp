/*
 * Drives four signal effects through one typed suite with extreme settings, harsh input and
 * unusual buffers, and checks that the output stays finite and that processing allocates nothing.
 * A Modulation links one source to each parameter of a common State, so a test moves them all by
 * writing plain floats between blocks. The links are raw pointers held by the parameters, so a
 * Modulation must be created after its State and destroyed before it. The tests check bounds and
 * not sound, which lets the same bodies serve every listed type.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "effects/QVChorus.h"
#include "effects/QVDistortion.h"
#include "effects/QVFilter.h"
#include "effects/QVPhaser.h"
#include "modulation/QVModulationBinding.h"

#include "EffectSignalRig.h"
#include "support/AllocationCounter.h"

using tessellon::test::AllocationCounter;

namespace
{
using namespace effecttest;

// Empty because each test builds its own effect with the sample rate and block size it needs; the
// fixture only carries the type.
template <typename Effect>
class SignalEffect : public ::testing::Test
{
};

using SignalEffectTypes =
    ::testing::Types<QVEffects::QVFilter, QVEffects::QVDistortion, QVEffects::QVChorus, QVEffects::QVPhaser>;
TYPED_TEST_SUITE (SignalEffect, SignalEffectTypes);

// One modulation source per parameter of the common State, as ordinary links would bind them.
struct Modulation
{
    // The sources get their final size here, before the body takes their addresses. Resizing the
    // vector later would leave the bindings pointing at freed memory.
    explicit Modulation (QVEffectStateBase& common) : sources (common.getEntries().size())
    {
        const auto& entries = common.getEntries();
        // Each parameter keeps the address of an element of bindings, so the vector must not
        // reallocate while it fills. Reserving the full count first keeps earlier elements in
        // place.
        bindings.reserve (entries.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto& binding = bindings.emplace_back (&sources[i], entries[i].parameter,
                                                   std::make_shared<QVModulationState>());
            entries[i].parameter->modulationBinding = &binding;
        }
    }

    ~Modulation()
    {
        // The State outlives this object, so its parameters must let go of the bindings before the
        // vector frees them.
        for (auto& binding : bindings)
            binding.parameter->modulationBinding = nullptr;
    }

    // nextFloat gives values from 0 up to but not including 1, so the exact top of a range has to
    // be set separately.
    void randomise (juce::Random& random)
    {
        for (auto& source : sources)
            source.value = random.nextFloat();
    }

    // Declared before bindings, so it is built first and destroyed last, while the bindings point
    // into it.
    std::vector<QVModulationSource> sources;
    std::vector<QVModulationBinding> bindings;
};

// Loud noise with a few full-scale steps, the hardest ordinary input for a resonant or fed-back path.
juce::AudioBuffer<float> harshInput (int numSamples, juce::int64 seed)
{
    auto buffer = noise (Frames (numSamples), Seed (seed));
    // Replaces single samples at 0, 997, 1994 and so on with +1 and -1 in turn. As 997 is 7 x 128
    // + 101, the hits fall at changing positions within a 128-sample block.
    for (int i = 0; i < numSamples; i += 997)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, (i / 997) % 2 == 0 ? 1.0f : -1.0f);
    return buffer;
}

TYPED_TEST (SignalEffect, EveryParameterAtAndBeyondItsLimitsKeepsTheOutputFinite)
{
    const float values[] = { 0.0f,
                             1.0f,
                             0.5f,
                             1.0e-7f,
                             0.9999999f,
                             -3.0f,
                             4.0f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity() };

    for (const auto sampleRate : { 22050.0, 48000.0, 192000.0 })
    {
        const auto numEntries = BoundEffect<TypeParam> (sampleRate, 128).common.getEntries().size();

        for (size_t entry = 0; entry < numEntries; ++entry)
        {
            for (const auto value : values)
            {
                // A new effect for each value keeps a NaN or a runaway feedback path in one case
                // from spoiling the next.
                BoundEffect<TypeParam> effect (sampleRate, 128);
                effect.common.getEntries()[entry].parameter->setNormalisedValue (value);

                // Once while running, once as a freshly prepared slot would start.
                for (const bool prepareFirst : { false, true })
                {
                    // The second pass keeps the same effect and value, so prepare has to cope with
                    // a parameter that is already extreme.
                    if (prepareFirst)
                        effect.effect.prepare (sampleRate, 128);

                    // The seed depends on the entry alone, so both passes and all values of one
                    // parameter meet the same input.
                    auto buffer = harshInput (4096, (juce::int64)entry);
                    effect.run (buffer);

                    EXPECT_TRUE (allFinite (buffer)) << effect.common.getParameterName ((int)entry) << " = "
                                                     << value << " at " << sampleRate;
                    // The limit is 60 dB above full scale and is measured on the left channel; it
                    // catches a signal that grows without yet overflowing.
                    EXPECT_LT (peak (buffer, 0, 0, 4096), 1000.0f)
                        << effect.common.getParameterName ((int)entry) << " = " << value << " at "
                        << sampleRate;
                }
            }
        }
    }
}

TYPED_TEST (SignalEffect, RandomModulationKeepsTheOutputFinite)
{
    BoundEffect<TypeParam> effect (44100.0, 64);
    Modulation modulation (effect.common);
    juce::Random random (42);

    juce::AudioBuffer<float> buffer;
    for (int round = 0; round < 20; ++round)
    {
        buffer = harshInput (64 * 50, round);
        juce::MidiBuffer midi;

        for (int block = 0; block < 50; ++block)
        {
            modulation.randomise (random);
            // The view shares the buffer's memory, so the effect works in place: block 3 covers
            // samples 192 to 255. Fresh modulation values are in place before each block.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, block * 64, 64);
            effect.effect.process (view, midi);
        }

        // Stops at the first bad round, since later rounds would continue from the same broken
        // effect state.
        ASSERT_TRUE (allFinite (buffer)) << "round " << round;
    }

    // And every source at its top at once: enumerations and integers select their last entry.
    for (auto& source : modulation.sources)
        source.value = 1.0f;
    buffer = harshInput (4096, 99);
    effect.run (buffer);
    EXPECT_TRUE (allFinite (buffer));
}

TYPED_TEST (SignalEffect, UnusualBuffersDoNoHarm)
{
    juce::MidiBuffer midi;

    // Before the first prepare.
    {
        QVPlayhead playhead;
        TypeParam effect (&playhead);
        auto buffer = noise (Frames (256), Seed (1));
        // This instance has been neither prepared nor bound to a common State, and process, reset
        // and releaseResources must all cope with that.
        effect.process (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
        effect.reset();
        effect.releaseResources();
    }

    BoundEffect<TypeParam> effect (44100.0, 128);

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

TYPED_TEST (SignalEffect, ProcessingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "this sanitizer has no allocation hooks";

    // As the stack uses them: one instance per channel on one common State, modulated per block.
    QVPlayhead playhead;
    // Declared before the instances and the Modulation, so it is destroyed after both have let go
    // of it.
    typename TypeParam::State common;
    std::vector<std::unique_ptr<TypeParam>> instances;
    for (int channel = 0; channel < 16; ++channel)
    {
        instances.push_back (std::make_unique<TypeParam> (&playhead));
        instances.back()->bindToCommonState (common);
        instances.back()->prepare (48000.0, 128);
    }

    Modulation modulation (common);
    juce::Random random (7);
    auto buffer = harshInput (128 * 40, 5);
    juce::MidiBuffer midi;

    {
        // Instances, bindings and the input exist before counting starts. Inside, each view only
        // refers to existing channels, which for two channels needs no heap memory in JUCE.
        const AllocationCounter::Scope counting;

        for (int block = 0; block < 40; ++block)
        {
            modulation.randomise (random);
            for (const auto& entry : common.getEntries())
                entry.parameter->setNormalisedValue (random.nextFloat());

            for (auto& instance : instances)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, block * 128, 128);
                instance->process (view, midi);

                // True for blocks 9, 19, 29 and 39, so binding and reset are counted along with
                // processing.
                if (block % 10 == 9)
                {
                    instance->bindToCommonState (common); // the re-link pass of a new voice
                    instance->reset();
                }
            }
        }
    }

    EXPECT_EQ (AllocationCounter::count(), 0);
}
} // namespace
