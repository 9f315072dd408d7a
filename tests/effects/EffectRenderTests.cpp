/*
 * Plays a sine sample through the whole instrument twice, first dry and then with one effect
 * switched on in a stack, and compares RMS levels of the output. Each test maps the tone, renders
 * A4 through MIDI blocks, then changes the effect's parameters through the current state and
 * renders again. Both renders share one processor, so the first note has to die away before the
 * second starts.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "effects/QVDelay.h"
#include "effects/QVEffectType.h"
#include "effects/QVEffectsStack.h"
#include "effects/QVFilter.h"
#include "sampler/QVSamplerSound.h"
#include "support/TestSupport.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using tessellon::test::writeSine;

// Covers the half-open range from..to. It must not be empty, as 0 / 0 gives NaN, and x must hold
// at least to samples.
double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double)x[i] * x[i];
    return std::sqrt (sum / (double)(to - from));
}

// A fresh prepared instrument whose layer 1 plays the given sine at its root, A4.
class EffectRenderTest : public ::testing::Test
{
protected:
    EffectRenderTest() : folder (tessellon::test::makeTempDir())
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    QVState& state() { return processor.getManager().getCurrentState(); }

    // ASSERT_NE leaves only this helper, so after a failed mapping the calling test still runs on.
    void mapSine (double frequency, int frames)
    {
        const auto sine = writeSine (folder.getChildFile ("tone.wav"), frequency, frames);
        QVSamplerSound::soundDescription d;
        d.samples.push_back ({ kiln::File (sine), sine, 120 });
        d.rootNote = 69;
        d.baseKey = 0;
        d.keyRange = { 0, 127 };
        d.repitchMode = QVRepitchMode::resampling;
        ASSERT_NE (state().getLayer (0).addSound (d, 0, 0, false), nullptr);
    }

    // Main left of numSamples, with A4 held for the first noteLength samples.
    std::vector<float> play (int numSamples, int noteLength)
    {
        std::vector<float> out;
        // Whole blocks are rendered, so the result may be longer than asked: 24000 samples take 47
        // blocks and return 24064.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            juce::MidiBuffer midi;
            if (done == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8)100), 0);
            // True in at most one block, with the offset counted from that block's start: 4800
            // falls in the block at 4608, at offset 192. A noteLength equal to numSamples gets its
            // note-off only because the last block overshoots; at a multiple of 512 the note would
            // stay held.
            if (noteLength >= done && noteLength < done + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, 69), noteLength - done);

            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
            buffer.clear();
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    // The type is set before the state is fetched, since the cast throws std::bad_cast if the slot
    // holds another effect's state.
    template <typename StateType>
    StateType& chooseEffect (QVEffectsStack& stack, int slot, QVEffectType type)
    {
        stack.setActive (true);
        stack.setSlotEffectType (slot, (juce::uint8)type);
        stack.setSlotActive (slot, true);
        EXPECT_EQ (stack.getSlotType (slot), (juce::uint8)type);
        return dynamic_cast<StateType&> (stack.getSlotState (slot));
    }

    QVProcessor processor;
    juce::File folder;
};
} // namespace

TEST_F (EffectRenderTest, LowPassInALayerSlotAttenuatesAHighTone)
{
    mapSine (5000.0, (int)rate);
    const int length = (int)(0.5 * rate);

    const auto dry = play (length, length);
    // From 0.1 s to 0.4 s, clear of the attack and of the note-off at 0.5 s.
    const auto dryLevel = rms (dry, 4800, 19200);
    ASSERT_GT (dryLevel, 0.01);
    play ((int)rate, 0); // let the release end

    auto& filter = chooseEffect<QVEffects::QVFilter::State> (state().getLayer (0).getEffectsStack(), 2,
                                                             QVEffectType::Filter);
    filter.getParameters().frequency.setValue (200.0f);

    const auto filtered = play (length, length);
    // 5 kHz is 25 times the cutoff, where a 6 dB per octave slope would give only about 28 dB.
    EXPECT_LT (juce::Decibels::gainToDecibels (rms (filtered, 4800, 19200) / dryLevel), -30.0)
        << "a 5 kHz tone through a 200 Hz low-pass";
}

TEST_F (EffectRenderTest, DelayOnTheMasterEchoesAfterTheNoteEnds)
{
    // A sample of 0.2 s, so the voice is silent soon after the note-off whatever the release.
    mapSine (440.0, (int)(0.2 * rate));
    const int noteLength = (int)(0.1 * rate);
    const int total = (int)(1.2 * rate);
    // The tone, at most 0.2 s long, comes back 0.4 s later and so lies between 0.4 s and 0.6 s,
    // overlapping this window.
    const size_t echoFrom = (size_t)(0.45 * rate), echoTo = (size_t)(0.65 * rate);

    const auto dry = play (total, noteLength);
    ASSERT_GT (rms (dry, 1000, 4000), 0.01);
    EXPECT_LT (rms (dry, echoFrom, echoTo), 1.0e-4) << "the dry render still sounds where the echo goes";

    auto& delay =
        chooseEffect<QVEffects::QVDelay::State> (state().getMasterEffects(), 0, QVEffectType::Delay);
    auto& p = delay.getParameters();
    p.sync.setOn (false);
    p.delayTimeLeft.setValue (400.0f);
    p.delayTimeRight.setValue (400.0f);
    p.feedback.setValue (0.0f);
    p.spread.setValue (0.0f); // the second line would echo the first one's echo
    p.dryWet.setValue (0.5f);

    const auto wet = play (total, noteLength);
    EXPECT_GT (rms (wet, echoFrom, echoTo), 0.01) << "no echo 400 ms after the note";
    EXPECT_LT (rms (wet, (size_t)(0.95 * rate), (size_t)total), 1.0e-3) << "no feedback asked for";
}
