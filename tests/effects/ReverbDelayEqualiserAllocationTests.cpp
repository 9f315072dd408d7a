#include <memory>

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "core/QVPlayhead.h"
#include "effects/QVDelay.h"
#include "effects/QVEqualiser.h"
#include "effects/QVReverb.h"
#include "support/AllocationCounter.h"

using tessellon::test::AllocationCounter;

namespace
{

// What the audio thread does to an effect: new parameter values (full scale among them), blocks of
// varying length, re-linking, and for the reverb a reset.
template <typename Effect>
int allocationsWhileProcessing()
{
    QVPlayhead playhead;
    playhead.updateLengths();
    typename Effect::State common;
    Effect effect (&playhead);
    effect.bindToCommonState (common);
    effect.prepare (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (1);

    const AllocationCounter::Scope counting;

    for (int block = 0; block < 300; ++block)
    {
        for (const auto& entry : common.getEntries())
            entry.parameter->setNormalisedValue (block % 7 == 0 ? 1.0f : random.nextFloat());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, 1 + block % 512);
        effect.process (view, midi);
        effect.bindToCommonState (common);

        if (block % 50 == 0)
            effect.reset();
    }

    return AllocationCounter::count();
}

TEST (ReverbDelayEqualiserAudioPath, ProcessingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "this sanitizer has no allocation hooks";

    // The counter must see what designing coefficients the usual way costs: one object per design.
    {
        const AllocationCounter::Scope counting;
        auto coefficients =
            juce::dsp::IIR::Coefficients<float>::makePeakFilter (48000.0, 1000.0f, 0.01f, 1.5f);
        juce::ignoreUnused (coefficients);
        ASSERT_GT (AllocationCounter::count(), 0) << "the counter must see an allocating design";
    }

    EXPECT_EQ (allocationsWhileProcessing<QVEffects::QVEqualiser>(), 0);
    EXPECT_EQ (allocationsWhileProcessing<QVEffects::QVDelay>(), 0);
    EXPECT_EQ (allocationsWhileProcessing<QVEffects::QVReverb>(), 0);
}
} // namespace
