#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPlayhead.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "performance/QVArpEngine.h"
#include "sampler/QVSamplerSound.h"
#include "support/TestSupport.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using tessellon::test::writeSine;

// Goertzel power of one frequency over a span.
double powerAt (const std::vector<float>& x, size_t from, size_t to, double frequency)
{
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const auto s = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}
} // namespace

TEST (ArpRender, HeldChordIsHeardOneNoteAtATimeInUpOrder)
{
    QVProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    auto& playhead = processor.getPlayhead();
    playhead.setTempo (120.0, false);
    playhead.updateLengths();

    auto& layer = processor.getManager().getCurrentState().getLayer (0);
    const auto sine =
        writeSine (tessellon::test::makeTempDir().getChildFile ("a440.wav"), 440.0, 4 * (int)rate);
    QVSamplerSound::soundDescription d;
    d.samples.push_back ({ kiln::File (sine), sine, 120 });
    d.rootNote = 69;
    d.baseKey = 0;
    d.keyRange = { 0, 127 };
    d.repitchMode = QVRepitchMode::resampling;
    ASSERT_NE (layer.addSound (d, 0, 0, false), nullptr);
    layer.getRelease().setValue (0.0f); // each note gone soon after its step, so steps can be told apart

    // Eighth notes at 120 bpm: 12000 samples a step.
    constexpr int step = 12000;
    auto& arp = layer.getArpEngine();
    arp.setActive (true, false);
    arp.setArpeggiatorMode (QVArpeggiatorMode::up, false);
    arp.setArpeggiatorNoteLength ((QVNoteLength)10, false);
    ASSERT_NEAR (playhead.rateLengths[10], (double)step, 0.5);

    // "up" follows the order the keys arrived in, not their pitch.
    juce::MidiBuffer chord;
    for (int key : { 67, 60, 64 })
        chord.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8)100), 0);

    constexpr int numSteps = 6;
    std::vector<float> out;
    for (int done = 0; done < numSteps * step; done += blockSize)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        buffer.clear();
        processor.processBlock (buffer, chord);
        chord.clear();
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    const double pitches[] = { 392.0, 261.63, 329.63 }; // G4, C4, E4: as the keys arrived

    for (int s = 0; s < numSteps; ++s)
    {
        // The middle of the step, clear of the previous note's release and the next note's start.
        const auto from = (size_t)(s * step + step / 4), to = (size_t)(s * step + step - 600);
        std::vector<double> power;
        for (double f : pitches)
            power.push_back (powerAt (out, from, to, f));

        const auto expected = (size_t)(s % 3);
        for (size_t other = 0; other < 3; ++other)
            if (other != expected)
                EXPECT_GT (power[expected], 10.0 * power[other])
                    << "step " << s << " against " << pitches[other];
    }

    // Each note starts at its step's boundary: its pitch is absent in the 50 ms before and present in the
    // 50 ms after (windows long enough to tell neighbouring notes apart).
    for (int s = 1; s < numSteps; ++s)
    {
        const auto boundary = (size_t)(s * step);
        const auto f = pitches[s % 3];
        EXPECT_GT (powerAt (out, boundary + 240, boundary + 2640, f),
                   10.0 * powerAt (out, boundary - 2640, boundary - 240, f))
            << "step " << s << " starts late or early";
    }
}
