#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "controls/QVMeter.h"
#include "controls/QVMeterMaster.h"
#include "core/QVLayer.h"
#include "core/QVModel.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "support/GuiTestSupport.h"

using namespace tessellon::test;

namespace
{
const juce::Colour unlit (37, 37, 47);
const juce::Colour white = juce::Colours::white;
const juce::Colour orange (255, 180, 107), red (255, 99, 112);

struct MeterTest : ::testing::Test
{
    MeterTest()
    {
        // 380 x 10: dot i is centred at x = 10 i + 5.
        meter.setBounds (0, 0, 380, 10);
        meter.setVisible (true);
        meter.setSources ([this] { return gain; }, [this] { return opacity; });
    }

    int litInImage()
    {
        const auto image = paintToImage (meter);
        int lit = 0;
        for (int i = 0; i < QVMeter::numDots; ++i)
            if (sameColour (image.getPixelAt (10 * i + 5, 5), white))
                ++lit;
            else
                EXPECT_TRUE (pixelIs (image, 10 * i + 5, 5, unlit)) << "dot " << i;
        return lit;
    }

    QVMeter meter;
    float gain = 0.0f;
    float opacity = 1.0f;
};

// The master meter reads the model's output peaks: a silent instrument leaves what the buffer held.
struct MasterMeterTest : ::testing::Test
{
    MasterMeterTest()
    {
        processor.prepareToPlay (48000.0, 64);
        // 480 x 30: dots 4.2 across, 20 apart, starting 12.9 in.
        meter.setBounds (0, 0, 480, 30);
        meter.setVisible (true);
    }

    void play (float left, float right)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, 64);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, 64);
        juce::MidiBuffer midi;
        QVManager::LayerBusViews views;
        processor.getManager().getModel().render (buffer, midi, views);
    }

    // A pixel inside dot i of a row (the left row's top is at 7.5, the right row's at 19.2).
    juce::Colour dot (const juce::Image& image, int i, bool left) const
    {
        return image.getPixelAt (15 + 20 * i, left ? 9 : 21);
    }

    QVProcessor processor;
    QVMeterMaster meter{ processor.getManager().getModel(), 24 };
};
} // namespace

TEST_F (MeterTest, GainLightsDotsFromMinus75To0Decibels)
{
    struct Case
    {
        float gain;
        int lit;
    };

    for (const auto& c : { Case{ 0.0f, 0 }, Case{ 1.0e-9f, 0 }, Case{ 0.5f, 35 }, Case{ 1.0f, 38 },
                           Case{ 4.0f, 38 }, Case{ 0.01f, 18 } })
    {
        gain = c.gain;
        meter.poll();
        EXPECT_EQ (meter.getNumLit(), c.lit) << "gain " << c.gain;
        EXPECT_EQ (litInImage(), c.lit) << "gain " << c.gain;
    }

    gain = 0.0f;
    meter.poll();
    EXPECT_FLOAT_EQ (meter.getLevel(), -100.0f);
}

TEST_F (MeterTest, AnUnboundMeterStaysUnlit)
{
    QVMeter unbound;
    unbound.setBounds (0, 0, 380, 10);
    unbound.poll();
    EXPECT_FLOAT_EQ (unbound.getLevel(), -75.0f);
    EXPECT_FALSE (containsColour (paintToImage (unbound), white));
}

TEST_F (MeterTest, RepaintsOnlyWhenTheLitCountOrOpacityChanges)
{
    gain = 0.5f;
    meter.poll();

    RepaintCounter repaints (meter);
    meter.poll(); // the same peak again
    gain = 0.49f; // still 35 dots
    meter.poll();
    EXPECT_EQ (repaints.count(), 0);

    gain = 0.25f;
    meter.poll();
    EXPECT_EQ (repaints.count(), 1);

    opacity = 0.1f;
    meter.poll();
    EXPECT_EQ (repaints.count(), 2);
}

TEST_F (MeterTest, ALayerSilencedByAnothersSoloIsDrawnAtTenPercent)
{
    QVProcessor processor;
    auto& layer = processor.getManager().getModel().getState().getLayer (1);
    meter.bindToLayer (layer);

    layer.setSoloMuted (true);
    meter.poll();
    EXPECT_FLOAT_EQ (meter.getOpacity(), 0.1f);
    EXPECT_EQ (meter.getNumLit(), 0); // nothing rendered: silence
    EXPECT_TRUE (pixelIs (paintToImage (meter), 5, 5, unlit.withMultipliedAlpha (0.1f), 8));

    // Lit dots dim alike (drawn over the dimmed unlit ones). Faint pixels come back through
    // premultiplication with a few units of error.
    meter.setSources ([] { return 1.0f; }, [] { return 0.1f; });
    meter.poll();
    EXPECT_TRUE (pixelIs (paintToImage (meter), 5, 5,
                          unlit.withMultipliedAlpha (0.1f).overlaidWith (white.withMultipliedAlpha (0.1f)),
                          8));

    meter.bindToLayer (layer);
    layer.setSoloMuted (false);
    meter.poll();
    EXPECT_FLOAT_EQ (meter.getOpacity(), 1.0f);
}

TEST_F (MeterTest, AMeterOffScreenDoesNotPoll)
{
    EXPECT_FALSE (meter.isPolling());
}

TEST_F (MasterMeterTest, ColoursByLevel)
{
    // Just at +1.875 dB the position is 22.5 and reaches the red dot.
    auto red23 = std::pow (10.0f, 1.875f / 20.0f);
    while (20.0f * std::log10 (red23) < 1.875f)
        red23 = std::nextafter (red23, 2.0f);

    struct Case
    {
        const char* what;
        float peak;
        int lit; // dots 0 .. lit are lit
    };

    const Case cases[] = {
        { "silence", 0.0f, -1 }, { "0 dB", 1.0f, 22 },  { "+1.875 dB", red23, 23 },
        { "-60 dB", 0.001f, 0 }, { "-6 dB", 0.5f, 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        play (c.peak, c.peak * 0.001f);
        meter.poll();

        const auto image = paintToImage (meter);
        for (int i = 0; i < 24; ++i)
        {
            const auto expected = i > c.lit ? white.withAlpha (0.25f)
                                  : i < 20  ? white
                                  : i <= 22 ? orange
                                            : red;
            EXPECT_TRUE (sameColour (dot (image, i, true), expected, 3)) << "dot " << i;
            EXPECT_EQ (meter.getDotColour (i, meter.getNumLit (c.peak)), expected) << "dot " << i;
        }

        // The right channel shows its own, much lower level.
        EXPECT_TRUE (sameColour (dot (image, 23, false), white.withAlpha (0.25f), 3));
    }
}

TEST_F (MasterMeterTest, RepaintsOnlyWhenAPeakChanges)
{
    play (0.5f, 0.25f);
    meter.poll();

    RepaintCounter repaints (meter);
    play (0.5f, 0.25f);
    meter.poll();
    EXPECT_EQ (repaints.count(), 0);

    play (0.5f, 0.3f);
    meter.poll();
    EXPECT_EQ (repaints.count(), 1);
    EXPECT_EQ (meter.getPeaks(), std::make_pair (0.5f, 0.3f));

    // Each poll takes the peaks: with nothing played since, the meter falls to silence.
    meter.poll();
    EXPECT_EQ (repaints.count(), 2);
    EXPECT_EQ (meter.getPeaks(), std::make_pair (0.0f, 0.0f));
    EXPECT_FALSE (meter.isPolling());
}

TEST_F (MasterMeterTest, TwoMetersOfOneModelBothSeeEveryPeak)
{
    // The top bar's meter and the master page's poll on their own ticks; the model's peaks reset on read.
    QVMeterMaster other{ processor.getManager().getModel(), 24 };

    play (0.5f, 0.25f);
    meter.poll();
    other.poll();
    EXPECT_EQ (meter.getPeaks(), std::make_pair (0.5f, 0.25f));
    EXPECT_EQ (other.getPeaks(), std::make_pair (0.5f, 0.25f));

    // Two readings between the other's polls: it keeps the larger peaks of both.
    play (0.75f, 0.125f);
    meter.poll();
    play (0.25f, 0.5f);
    meter.poll();
    other.poll();
    EXPECT_EQ (meter.getPeaks(), std::make_pair (0.25f, 0.5f));
    EXPECT_EQ (other.getPeaks(), std::make_pair (0.75f, 0.5f));
}
