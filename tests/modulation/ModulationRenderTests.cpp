/*
 * Renders a held note through the whole processor and measures its loudness over time, to show
 * that an engine linked to a layer's volume really moves the sound. The fixture puts a sine on
 * layer 0, a render yields one RMS level per window, and a helper finds where those levels rise.
 * The test takes an unmodulated note as its baseline, then adds the link and checks the swing and
 * its period.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "modulation/QVModulationEngine.h"
#include "modulation/QVModulationManager.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSynthesiser.h"
#include "support/TestSupport.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int window = 480; // 10 ms

using tessellon::test::writeSine;

class ModulationRenderTest : public ::testing::Test
{
protected:
    ModulationRenderTest() : folder (tessellon::test::makeTempDir())
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        // Four seconds outlast the two-second render, so the sample does not run out and look like
        // a drop in level. The root note equals the note played, 69, so the sine sounds at its own
        // pitch.
        const auto sine = writeSine (folder.getChildFile ("a440.wav"), 440.0, 4 * (int)rate);
        QVSamplerSound::soundDescription d;
        d.samples.push_back ({ kiln::File (sine), sine, 120 });
        d.rootNote = 69;
        d.baseKey = 0;
        d.keyRange = { 0, 127 };
        d.repitchMode = QVRepitchMode::resampling;
        EXPECT_NE (state().getLayer (0).addSound (d, 0, 0, false), nullptr);
    }

    QVState& state() { return processor.getManager().getCurrentState(); }

    // RMS of successive windows of main left while a held A4 sounds.
    std::vector<double> renderHeldNoteWindows (int numSamples)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8)100), 0);

        std::vector<float> out;
        // The note-on reaches the first block only and no note-off follows, so the voice is still
        // held on return. Whole blocks are rendered: 72000 samples become 141 blocks, or 72192
        // samples.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
            buffer.clear();
            processor.processBlock (buffer, midi);
            midi.clear();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        std::vector<double> levels;
        for (size_t start = 0; start + window <= out.size(); start += window)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + window; ++i)
                sum += (double)out[i] * out[i];
            levels.push_back (std::sqrt (sum / window));
        }
        return levels;
    }

    QVProcessor processor;
    juce::File folder;
};

// Windows where the level rises through the midpoint (in decibels) of its range.
std::vector<int> risingCrossings (const std::vector<double>& levels, size_t from)
{
    // Needs from to be below levels.size(), since both iterators are dereferenced.
    const auto [lo, hi] = std::minmax_element (levels.begin() + (long)from, levels.end());
    // The geometric mean is the middle in decibels: 0.01 and 1.0 give 0.1. The floor matters when
    // the low is silent, because no level could lie below a threshold of 0.
    const auto threshold = std::sqrt (std::max (*lo, 1.0e-9) * *hi);
    std::vector<int> crossings;
    for (size_t i = from + 1; i < levels.size(); ++i)
        if (levels[i - 1] < threshold && levels[i] >= threshold)
            crossings.push_back ((int)i);
    return crossings;
}
} // namespace

TEST_F (ModulationRenderTest, EngineOnLayerVolumeMovesTheLevelAtItsPeriod)
{
    // Without a link, a held note keeps its level once the attack is over.
    const auto steady = renderHeldNoteWindows ((int)(1.5 * rate));
    const auto [steadyLo, steadyHi] = std::minmax_element (steady.begin() + 20, steady.end());
    ASSERT_GT (*steadyLo, 0.01);
    // A window holds 4.4 cycles of 440 Hz, so even a constant sine spreads by about 2%.
    EXPECT_LT (*steadyHi / *steadyLo, 1.05);

    // The first note is still held; left sounding, it would add its steady level to the second
    // render.
    processor.getManager().getCurrentState().getLayer (0).getRenderer().getSynthesiser().stopAllVoicesNow();

    // A free-running square at 2 Hz (a 24000-sample period, 50 windows) at full depth.
    auto& engine = state().getModulationEngine (0);
    engine.setSyncActive (false);
    engine.setSelectedShapeType (QVModulationShapeTypes::square);
    engine.setFrequency (2.0f);
    engine.prepare (rate, blockSize);
    state().getModulationManager().addModulation (QVModulationSourceId::ModulationEngine{ 0 },
                                                  QVModulationDestDescriptor::LayerVolume{ 0 });

    const auto moved = renderHeldNoteWindows ((int)(2.0 * rate));
    const auto [lo, hi] = std::minmax_element (moved.begin() + 20, moved.end());
    EXPECT_GT (*hi / std::max (*lo, 1.0e-9), 4.0) << "the level hardly moves";

    const auto rises = risingCrossings (moved, 20);
    ASSERT_GE (rises.size(), 2u);
    for (size_t i = 1; i < rises.size(); ++i)
        EXPECT_NEAR (rises[i] - rises[i - 1], 50, 2) << "rise " << i;
}
