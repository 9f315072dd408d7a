/*
 * Checks the reverb effect from its stored settings down to the samples it puts out. The Reverb
 * tests set preset and mix in a State bound to the effect, run noise or an impulse through it in
 * blocks, and then read the audio or the five values the engine holds. The ReverbEngine tests call
 * the qrev functions directly, so a failure there points below the effect class. An engine exists
 * between prepare and releaseResources, and values set after prepare are read back once a block
 * has run. Rooms are judged by measures such as decay time, not by stored reference audio.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "EffectSignalFixture.h"
#include "core/QVPlayhead.h"
#include "effects/QVReverb.h"
#include "modulation/QVModulationBinding.h"

using tessellon::test::Amplitude;
using tessellon::test::Frames;
using tessellon::test::noise;
using tessellon::test::runInBlocks;
using tessellon::test::Seed;

namespace
{
using QVEffects::QVReverb;

constexpr double rate = 44100.0;
constexpr int blockSize = 128;

// An instance bound to a common State, as the stack uses it.
struct ReverbFixture
{
    // Passing false leaves the effect without an engine, so a test can look at that state, or set
    // the parameters first and have prepare start the engine with them.
    explicit ReverbFixture (bool prepared = true)
    {
        reverb.bindToCommonState (common);
        if (prepared)
            reverb.prepare (rate, blockSize);
    }

    // Runs a whole signal through in stack-sized blocks.
    void run (juce::AudioBuffer<float>& buffer) { runInBlocks (reverb, buffer, blockSize); }

    // The mix comes first and the four preset values follow, so preset value i sits at index i +
    // 1. Needs a prepared effect, because getEngine returns null before prepare and after
    // releaseResources.
    std::array<float, 5> engineValues() const { return reverb.getEngine()->getParameters(); }

    // The order matters: reverb takes the playhead's address when it is built, and members are
    // destroyed in reverse, so the State it is bound to outlives it.
    QVPlayhead playhead;
    QVReverb::State common;
    QVReverb reverb{ &playhead };
};

juce::AudioBuffer<float> impulse (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, 0, 1.0f);
    return buffer;
}

// Seconds from the loudest 10 ms window of a response to the last window still within 60 dB of it.
double decayTime (const float* samples, int numSamples, double sampleRate)
{
    // 441 samples at 44100 Hz. A remainder shorter than a window at the end is not measured, and a
    // signal without one whole window gives 0.
    const auto window = (int)(0.01 * sampleRate);
    std::vector<double> energy;
    for (int start = 0; start + window <= numSamples; start += window)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += (double)samples[i] * samples[i];
        energy.push_back (sum);
    }

    const auto loudest = std::max_element (energy.begin(), energy.end());
    auto last = loudest;
    // The energies are sums of squares, so 60 dB down is a factor of 1.0e-6, not 1.0e-3. The
    // search runs to the end rather than stopping at the first quiet window, because a tail can
    // dip and come back.
    for (auto it = loudest; it != energy.end(); ++it)
        if (*it > *loudest * 1.0e-6)
            last = it;

    // If the last window above the limit is 150 windows after the loudest, the result is 1.5 s.
    // Silence gives 0, as no window exceeds a limit of zero.
    return (double)(last - loudest) * 0.01;
}

// A rough measure of brightness: the more high frequencies, the more sign changes in the same
// length. Zero counts as positive, so -0.1, 0.0, 0.1 is one crossing and 0.1, 0.0, 0.1 is none.
int zeroCrossings (const float* samples, int numSamples)
{
    int count = 0;
    for (int i = 1; i < numSamples; ++i)
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
            ++count;
    return count;
}

// The engine alone, fed a stereo impulse with the given parameter vector.
juce::AudioBuffer<float> engineResponse (const std::array<float, 5>& values, int numSamples)
{
    auto* engine = qrev_create ((float)rate, 0, -1.0f);
    qrev_set (values.data(), nullptr, 5, engine);

    auto buffer = impulse (2, numSamples);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // Input and output are the same pointers, so the engine works in place. The last block may
        // be short: 132300 samples leave 76 after 1033 blocks of 128.
        float* channels[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        qrev_process (channels, channels, std::min (blockSize, numSamples - start), engine);
    }

    qrev_free (engine);
    return buffer;
}

TEST (Reverb, StateHoldsPresetAndMixWithTheirDefaults)
{
    QVReverb::State state;

    EXPECT_EQ (state.getName(), "Reverb");
    EXPECT_EQ (state.getTypeId(), 1);
    ASSERT_EQ (state.getEntries().size(), 2u);
    EXPECT_EQ (state.getParameterName (0), "preset");
    EXPECT_EQ (state.getParameterName (1), "dry_wet");
    EXPECT_EQ (state.getEntries()[1].identifier, 107362856928566ull);

    const auto& p = state.getParameters();
    // The default is the middle of the first of four equal steps, 0.5 / 4 = 0.125, which reads as
    // preset 0.
    EXPECT_FLOAT_EQ (p.preset.getNormalisedValue(), 0.125f);
    EXPECT_EQ (p.preset.getValue(), 0);
    EXPECT_EQ (p.preset.getElements(), (std::vector<int>{ 0, 1, 2, 3 }));
    EXPECT_FLOAT_EQ (p.dryWet.getNormalisedValue(), 0.1f);
}

TEST (Reverb, FirstPrepareSendsTheMixWithPresetZero)
{
    ReverbFixture fixture (false);
    EXPECT_EQ (fixture.reverb.getEngine(), nullptr);

    fixture.reverb.prepare (rate, blockSize);
    ASSERT_NE (fixture.reverb.getEngine(), nullptr);
    // The four preset values are written out here because later tests compare the engine with
    // getPresetValues, and would not notice if the table itself changed.
    EXPECT_EQ (fixture.engineValues(), (std::array<float, 5>{ 0.1f, 0.303f, 0.2928999f, 1.0f, 0.1313f }));
}

TEST (Reverb, PresetReadsStayInsideTheFourPresets)
{
    // The expected numbers follow from multiplying by four, dropping the fraction and limiting the
    // result to 0 to 3: 0.74 gives 2.96 and so 2, while 1.0 gives 4 and is held at 3. NaN has no
    // place in that order and reads as 0.
    struct Case
    {
        float normalised;
        int preset;
    };

    // 1.0 is a controller at 127; values past it come from edited files.
    const Case cases[] = { { 0.0f, 0 },  { 0.124f, 0 }, { 0.25f, 1 },
                           { 0.74f, 2 }, { 0.99f, 3 },  { 1.0f, 3 },
                           { 1.7f, 3 },  { -0.4f, 0 },  { std::numeric_limits<float>::quiet_NaN(), 0 } };

    for (const auto& c : cases)
    {
        ReverbFixture fixture;
        fixture.common.getParameters().preset.setNormalisedValue (c.normalised);
        fixture.common.getParameters().dryWet.setValue (0.6f);

        auto buffer = noise (Frames (blockSize), Seed (1), Amplitude (0.5f));
        fixture.run (buffer);

        const auto values = fixture.engineValues();
        const auto expected = QVReverb::getPresetValues (c.preset);
        EXPECT_FLOAT_EQ (values[0], 0.6f) << c.normalised;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (values[i + 1], expected[i]) << c.normalised;
    }

    // A modulation link at full scale reaches every instance through the common State.
    ReverbFixture fixture;
    // The stored preset stays at 0, so preset 3 in the engine can come from the link alone.
    QVModulationSource source;
    source.value = 1.0f;
    auto* preset = &fixture.common.getParameters().preset;
    const QVModulationBinding link (&source, preset, std::make_shared<QVModulationState>());
    preset->modulationBinding = &link;

    auto buffer = noise (Frames (blockSize), Seed (2), Amplitude (0.5f));
    fixture.run (buffer);
    EXPECT_EQ (fixture.engineValues()[1], QVReverb::getPresetValues (3)[0]);
    // The parameter holds a plain pointer, and link is destroyed before the fixture at the end of
    // the test, so it is detached first.
    preset->modulationBinding = nullptr;

    // A number outside the presets gives zeros after the mix.
    EXPECT_EQ (QVReverb::getPresetValues (4), (std::array<float, 4>{}));
    EXPECT_EQ (QVReverb::getPresetValues (-1), (std::array<float, 4>{}));
}

TEST (Reverb, XmlKeepsPresetAndMix)
{
    QVReverb::State saved;
    saved.getParameters().preset.setValue (2);
    saved.getParameters().dryWet.setValue (0.35f);

    juce::XmlElement element ("S");
    saved.saveToXml (element);
    EXPECT_EQ (element.getIntAttribute ("PRESET_SELECTED"), 2);
    EXPECT_EQ ((float)element.getDoubleAttribute ("DRY_WET"), 0.35f);
    EXPECT_EQ (element.getNumAttributes(), 2);

    QVReverb::State loaded;
    loaded.loadFromXml (element);
    EXPECT_EQ (loaded.getParameters().preset.getValue(), 2);
    EXPECT_FLOAT_EQ (loaded.getParameters().preset.getNormalisedValue(), 0.625f);
    EXPECT_EQ (loaded.getParameters().dryWet.getValue(), 0.35f);

    // Starts away from the defaults to show that a missing attribute resets the parameter instead
    // of leaving it as it was.
    QVReverb::State fromEmpty;
    fromEmpty.getParameters().preset.setValue (3);
    fromEmpty.getParameters().dryWet.setValue (0.9f);
    fromEmpty.loadFromXml (juce::XmlElement ("S"));
    EXPECT_EQ (fromEmpty.getParameters().preset.getValue(), 0);
    EXPECT_FLOAT_EQ (fromEmpty.getParameters().dryWet.getValue(), 0.1f);

    // A preset number that is not in the list keeps the current preset rather than selecting a fifth.
    for (const auto stored : { 4, -1, 99 })
    {
        QVReverb::State state;
        state.getParameters().preset.setValue (1);

        juce::XmlElement damaged ("S");
        damaged.setAttribute ("PRESET_SELECTED", stored);
        state.loadFromXml (damaged);
        EXPECT_EQ (state.getParameters().preset.getValue(), 1) << stored;
        // Preset 1 is stored as 1.5 / 4 = 0.375. The number 4 by the same rule would be 1.125,
        // beyond the range.
        EXPECT_LT (state.getParameters().preset.getNormalisedValue(), 1.0f) << stored;
    }
}

TEST (Reverb, PreparingTwiceLeavesOneEngineAndReleaseFreesIt)
{
    const auto before = QRev::getNumLiveEngines();

    {
        ReverbFixture fixture;
        // The fixture has prepared once already, so an engine that was not freed here would make
        // the count before + 2.
        fixture.reverb.prepare (48000.0, blockSize);
        EXPECT_EQ (QRev::getNumLiveEngines(), before + 1);

        fixture.reverb.releaseResources();
        EXPECT_EQ (fixture.reverb.getEngine(), nullptr);
        EXPECT_EQ (QRev::getNumLiveEngines(), before);

        fixture.reverb.prepare (rate, blockSize);
        EXPECT_EQ (QRev::getNumLiveEngines(), before + 1);
    }

    EXPECT_EQ (QRev::getNumLiveEngines(), before);
}

// That a reset clears the room is one of the checks every effect meets.
TEST (Reverb, HasATail)
{
    ReverbFixture fixture (false);
    fixture.common.getParameters().dryWet.setValue (1.0f);
    fixture.reverb.prepare (rate, blockSize);

    auto buffer = impulse (2, (int)rate / 2);
    fixture.run (buffer);

    // Well after the impulse the room still sounds.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (buffer.getRMSLevel (ch, (int)rate / 10, (int)rate / 5), 1.0e-3f) << ch;
}

TEST (Reverb, MixZeroPassesTheInputUnchanged)
{
    ReverbFixture fixture (false);
    fixture.common.getParameters().dryWet.setValue (0.0f);
    fixture.reverb.prepare (rate, blockSize);

    const auto input = noise (Frames ((int)rate / 4), Seed (3), Amplitude (0.5f));
    auto output = input;
    fixture.run (output);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i), 1.0e-6f) << ch << " " << i;

    // The default mix blends some room in.
    ReverbFixture blended;
    auto withRoom = input;
    blended.run (withRoom);
    withRoom.addFrom (0, 0, input, 0, 0, input.getNumSamples(), -0.9f);
    EXPECT_GT (withRoom.getRMSLevel (0, input.getNumSamples() / 2, input.getNumSamples() / 2), 1.0e-3f);
}

TEST (Reverb, PresetsRingLongerInOrder)
{
    std::array<double, QVReverb::numPresets> decay{};

    for (int preset = 0; preset < QVReverb::numPresets; ++preset)
    {
        ReverbFixture fixture;
        fixture.common.getParameters().preset.setValue ((std::uint64_t)preset);
        fixture.common.getParameters().dryWet.setValue (1.0f);
        // The constructor has already prepared the effect; preparing again after the settings
        // makes the new engine start with them instead of changing to them under way.
        fixture.reverb.prepare (rate, blockSize);

        // Nine seconds is longer than the limit of 8 s checked below, so the end of the buffer
        // cannot hide a tail that is too long.
        auto buffer = impulse (2, (int)rate * 9);
        fixture.run (buffer);
        decay[(size_t)preset] = decayTime (buffer.getReadPointer (0), buffer.getNumSamples(), rate);
    }

    EXPECT_GT (decay[0], 0.2);
    for (size_t p = 1; p < decay.size(); ++p)
        EXPECT_GT (decay[p], decay[p - 1] * 1.2) << "preset " << p;
    EXPECT_LT (decay[3], 8.0);
}

TEST (ReverbEngine, EachValueShapesTheRoom)
{
    const auto samples = (int)rate * 3;
    // In order: mix, size, damping, width, pre-delay. The base is fully wet and has no pre-delay,
    // and the tests below change one value of it at a time.
    const std::array<float, 5> base{ 1.0f, 0.5f, 0.3f, 1.0f, 0.0f };
    const auto with = [&base] (size_t index, float value)
    {
        auto values = base;
        values[index] = value;
        return engineResponse (values, samples);
    };

    // Size: a larger room rings longer.
    {
        const auto small = with (1, 0.2f), large = with (1, 0.8f);
        EXPECT_GT (decayTime (large.getReadPointer (0), samples, rate),
                   1.5 * decayTime (small.getReadPointer (0), samples, rate));
    }

    // Damping: a damped room's tail is darker (fewer zero crossings).
    {
        const auto bright = with (2, 0.0f), dark = with (2, 1.0f);
        const auto from = (int)(0.3 * rate), length = (int)(0.5 * rate);
        EXPECT_LT (zeroCrossings (dark.getReadPointer (0) + from, length),
                   zeroCrossings (bright.getReadPointer (0) + from, length) / 2);
    }

    // Width: none gives the same room on both sides, full width two different ones.
    {
        const auto narrow = with (3, 0.0f), wide = with (3, 1.0f);
        for (int i = 0; i < samples; ++i)
            ASSERT_EQ (narrow.getSample (0, i), narrow.getSample (1, i)) << i;

        // The correlation of the two sides, taken without regard to sign: 1 for the same signal,
        // near 0 for unrelated ones. Both sides get the same impulse, so the difference comes from
        // the engine.
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (int i = 0; i < samples; ++i)
        {
            lr += (double)wide.getSample (0, i) * wide.getSample (1, i);
            ll += (double)wide.getSample (0, i) * wide.getSample (0, i);
            rr += (double)wide.getSample (1, i) * wide.getSample (1, i);
        }
        EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.5);
    }

    // Pre-delay: the full value holds the room back by 50 ms.
    {
        // Gives the index of the first sample above 1.0e-6, or -1 for silence. Two silent
        // responses would differ by 0 and fail the check for 2205 samples.
        const auto firstSound = [] (const juce::AudioBuffer<float>& b)
        {
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (std::abs (b.getSample (0, i)) > 1.0e-6f)
                    return i;
            return -1;
        };

        const auto early = firstSound (with (4, 0.0f)), late = firstSound (with (4, 1.0f));
        EXPECT_NEAR (late - early, (int)(0.05 * rate), 2);
    }
}

TEST (ReverbEngine, ToleratesAMissingChannelAndAMissingHandle)
{
    auto buffer = noise (Frames (blockSize), Seed (4), Amplitude (0.5f));
    const auto original = buffer;
    float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    const float values[5] = { 1.0f, 0.5f, 0.5f, 0.5f, 0.5f };

    EXPECT_EQ (qrev_set (values, nullptr, 5, nullptr), -1);
    EXPECT_EQ (qrev_process (channels, channels, blockSize, nullptr), -1);
    EXPECT_EQ (qrev_reset (nullptr), -1);
    qrev_free (nullptr);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    for (const auto badRate :
         { 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_EQ (qrev_create (badRate, 0, -1.0f), nullptr) << badRate;

    // An effect with no engine (before prepare) leaves the signal alone.
    ReverbFixture unprepared (false);
    auto untouched = original;
    unprepared.run (untouched);
    unprepared.reverb.reset();
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (untouched.getSample (0, i), original.getSample (0, i));

    // A mono buffer gets a room of its own.
    ReverbFixture mono (false);
    mono.common.getParameters().dryWet.setValue (1.0f);
    mono.reverb.prepare (rate, blockSize);
    auto single = impulse (1, (int)rate / 2);
    mono.run (single);
    EXPECT_GT (single.getRMSLevel (0, (int)rate / 10, (int)rate / 5), 1.0e-3f);
    for (int i = 0; i < single.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (single.getSample (0, i)));
}

// Every pair of stored values, beyond the ranges and NaN among them; each value alone and random
// modulation are among the checks every effect meets.
TEST (Reverb, OutputStaysFiniteForExtremeValues)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const float presets[] = { 0.0f, 1.0f, -3.0f, 7.0f, nan };
    const float mixes[] = { 0.0f, 1.0f, -2.0f, 5.0f, nan };

    // ASSERT_TRUE leaves the lambda, not the test, so a bad pair is reported once and the sweep
    // goes on.
    const auto check = [] (ReverbFixture& fixture, const char* what, float a, float b)
    {
        auto loud = noise (Frames ((int)rate / 10), Seed (5), Amplitude (10.0f));
        fixture.run (loud);
        juce::AudioBuffer<float> tail (2, (int)rate / 10);
        tail.clear();
        fixture.run (tail);

        for (const auto* buffer : { &loud, &tail })
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer->getNumSamples(); ++i)
                {
                    const auto x = buffer->getSample (ch, i);
                    // The limit is 100 times the noise amplitude of 10: room for resonance, but
                    // not for a runaway.
                    ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 1000.0f) << what << " " << a << " " << b;
                }
    };

    for (const auto preset : presets)
        for (const auto mix : mixes)
        {
            ReverbFixture fixture;
            fixture.common.getParameters().preset.setNormalisedValue (preset);
            fixture.common.getParameters().dryWet.setNormalisedValue (mix);
            check (fixture, "stored", preset, mix);

            // A mix of 5 or -2 must be limited and NaN replaced before it reaches the engine; NaN
            // would fail both comparisons.
            const auto sent = fixture.engineValues()[0];
            EXPECT_TRUE (sent >= 0.0f && sent <= 1.0f) << mix;
        }
}
} // namespace
