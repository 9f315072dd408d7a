#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/QVPlayhead.h"
#include "effects/QVEffectType.h"
#include "effects/QVEffectsStack.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int subBlock = 128;

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// One sub-block of a layer with a voice on channel 1 writing a sine, then the master stack over the
// layer's output; a sample of the voice or of the master's input replaced when asked.
void render (QVEffectsStack& layer, QVEffectsStack& master, juce::AudioBuffer<float>& output, int block,
             float poison = 0.0f, bool poisonMaster = false)
{
    output.clear();
    layer.beginBlock (output);

    auto& voice = layer.getChannelBuffer (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < subBlock; ++i)
            voice.setSample (c, i, 0.3f * std::sin (0.07f * (float)(block * subBlock + i)));

    if (poison != 0.0f && !poisonMaster)
        voice.setSample (0, 17, poison);

    juce::MidiBuffer midi;
    layer.process (output, midi);

    if (poison != 0.0f && poisonMaster)
        output.setSample (1, 17, poison);

    master.process (output, midi);
}
} // namespace

// One infinity or NaN reaching an effect would stay in its filters and delay lines and come out for
// ever. Every effect type, in a layer slot and in a master slot, is clean again by the next block.
TEST (NonFiniteRecovery, EveryEffectChainForgetsANonFiniteInputAtOnce)
{
    QVPlayhead playhead;

    for (int type = 0; type < numEffectTypes; ++type)
    {
        for (const auto [poison, intoMaster] : { std::pair{ std::numeric_limits<float>::infinity(), false },
                                                 std::pair{ std::numeric_limits<float>::quiet_NaN(), false },
                                                 std::pair{ std::numeric_limits<float>::infinity(), true } })
        {
            SCOPED_TRACE (juce::String (type) + (std::isnan (poison) ? " NaN" : " inf") +
                          (intoMaster ? " into the master" : " into the layer"));

            QVEffectsStack layer (&playhead, QVEffectsStack::layerMode);
            QVEffectsStack master (&playhead, QVEffectsStack::masterMode);

            for (auto* stack : { &layer, &master })
            {
                stack->prepare (rate, subBlock);
                stack->setSlotEffectType (0, (juce::uint8)type);
                stack->setSlotActive (0, true);
            }

            juce::AudioBuffer<float> output (2, subBlock);

            for (int block = 0; block < 4; ++block)
                render (layer, master, output, block);

            render (layer, master, output, 4, poison, intoMaster);
            EXPECT_TRUE (allFinite (output));

            // Half a second later, with only clean input since.
            for (int block = 5; block < 5 + (int)(0.5 * rate) / subBlock; ++block)
            {
                render (layer, master, output, block);
                ASSERT_TRUE (allFinite (output)) << "block " << block;
            }

            // And the chain plays again.
            EXPECT_GT (output.getMagnitude (0, subBlock), 0.0f);
        }
    }
}
