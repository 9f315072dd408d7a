// The frames a fixed scene renders must stay what they were when the voices' arithmetic was last
// settled: speed work may change how they are computed, never what comes out (beyond 1e-6 a frame).
// The scene plays four layers of differently set sounds (mono and stereo, 44.1 and 48 kHz, cross-faded,
// ping-pong and reversed loops, fades, a sample that ends, pan, tune, volume) over notes from far below
// to far above their roots, with notes starting and stopping inside blocks, the pitch wheel moving and
// blocks that are not a multiple of the voices' chunk; once with MPE off, once with it on.

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "core/QVSettings.h"
#include "core/QVState.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSamplerVoiceCore.h"
#include "support/TestSupport.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 100; // not a multiple of the voices' 32-frame chunks
constexpr int numFrames = 57600;
constexpr int window = 4800;
constexpr int numWindows = numFrames / window;

// The frame kept exactly in each window: a different place in every window, on no chunk or block edge.
int keptFrame (int w)
{
    return w * window + (w * 797 + 233) % window;
}

// A tone with overtones and a slow beat on each channel (the channels differ), written at the rate.
juce::File writeSample (const juce::File& file, int channels, double fileRate, double seconds,
                        double frequency)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), fileRate, (unsigned)channels, 24, {}, 0));

    const auto frames = (int)(seconds * fileRate);
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / fileRate;
            const auto f = frequency * (1.0 + 0.25 * c);
            const auto value = 0.3 * std::sin (juce::MathConstants<double>::twoPi * f * t) +
                               0.15 * std::sin (juce::MathConstants<double>::twoPi * f * 2.01 * t) *
                                   std::sin (juce::MathConstants<double>::twoPi * 1.3 * t);
            buffer.setSample (c, i, (float)value);
        }

    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

QVSamplerSound::soundDescription describe (const juce::File& file, int root)
{
    QVSamplerSound::soundDescription d;
    d.samples.push_back ({ kiln::File (file), file, 120 });
    d.rootNote = root;
    d.baseKey = 0;
    d.keyRange = { 0, 128 };
    d.repitchMode = QVRepitchMode::resampling;
    return d;
}

struct Digest
{
    double energy[2][numWindows] = {};
    float frames[2][numWindows] = {};
};

// The main output of the scene. With a gliding layer, the second layer plays legato and glides.
juce::AudioBuffer<float> renderOutput (bool mpe, bool glidingLayer = false)
{
    QVSettings::getInstance().setMpeEnabled (mpe);

    const auto folder = tessellon::test::makeTempDir();
    QVProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    auto& state = processor.getManager().getCurrentState();

    auto mono44 = describe (writeSample (folder.getChildFile ("a.wav"), 1, 44100.0, 2.0, 220.0), 60);
    mono44.loopActive = true;
    mono44.loopStart = 0.1f;
    mono44.loopEnd = 0.9f;
    mono44.loopCrossfade = 0.1f;
    mono44.pan = -0.5f;

    auto stereo48 = describe (writeSample (folder.getChildFile ("b.wav"), 2, 48000.0, 1.5, 330.0), 64);
    stereo48.loopActive = true;
    stereo48.pingPong = true;
    stereo48.loopStart = 0.2f;
    stereo48.loopEnd = 0.7f;
    stereo48.loopCrossfade = 0.05f;
    stereo48.fadeIn = 0.02f;
    stereo48.fadeOut = 0.05f;
    stereo48.pan = 0.3f;
    stereo48.tune = 2;

    auto reversed = describe (writeSample (folder.getChildFile ("c.wav"), 2, 44100.0, 1.0, 150.0), 55);
    reversed.reverse = true;
    reversed.loopActive = true;
    reversed.loopStart = 0.3f;
    reversed.loopEnd = 0.8f;
    reversed.start = 0.05f;
    reversed.end = 0.95f;

    auto ending = describe (writeSample (folder.getChildFile ("d.wav"), 1, 48000.0, 0.4, 440.0), 72);
    ending.volume = 70;

    const QVSamplerSound::soundDescription* descriptions[] = { &mono44, &stereo48, &reversed, &ending };

    for (int l = 0; l < 4; ++l)
        EXPECT_NE (state.getLayer (l).addSound (*descriptions[l], 0, 0, false), nullptr);

    if (glidingLayer)
    {
        state.getLayer (1).getVoiceMode().setIndexFromValue (QVVoiceMode::LEGATO);
        state.getLayer (1).getGlide().setValue (0.02f);
    }

    // What the scene plays: (block, offset, message). MPE notes take member channels of their own.
    struct Event
    {
        int block, offset;
        juce::MidiMessage message;
    };

    std::vector<Event> events;
    const int notes[] = { 24, 31, 40, 47, 55, 60, 64, 67, 72, 79, 84, 91, 96 };

    for (int i = 0; i < (int)std::size (notes); ++i)
    {
        const auto channel = mpe ? 2 + i : 1;
        events.push_back ({ i % 3, (17 * i) % blockSize,
                            juce::MidiMessage::noteOn (channel, notes[i], (juce::uint8) (60 + 5 * i)) });

        if (i % 4 == 1)
            events.push_back (
                { 200 + 10 * i, (29 * i) % blockSize, juce::MidiMessage::noteOff (channel, notes[i]) });

        if (mpe && i % 3 == 0)
            events.push_back ({ 150 + i, 11, juce::MidiMessage::pitchWheel (channel, 8192 + 300 * i) });
    }

    if (!mpe)
    {
        events.push_back ({ 150, 37, juce::MidiMessage::pitchWheel (1, 12000) });
        events.push_back ({ 300, 71, juce::MidiMessage::pitchWheel (1, 4000) });
    }

    juce::AudioBuffer<float> output (2, numFrames);
    juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b * blockSize < numFrames; ++b)
    {
        midi.clear();

        for (const auto& event : events)
            if (event.block == b)
                midi.addEvent (event.message, event.offset);

        block.clear();
        processor.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }

    processor.releaseResources();
    folder.deleteRecursively();
    return output;
}

// The scene's output summarised: each window's energy per channel and one frame per window.
Digest renderScene (bool mpe)
{
    const auto output = renderOutput (mpe);
    Digest digest;

    for (int c = 0; c < 2; ++c)
        for (int w = 0; w < numWindows; ++w)
        {
            for (int i = w * window; i < (w + 1) * window; ++i)
                digest.energy[c][w] += (double)output.getSample (c, i) * output.getSample (c, i);

            digest.frames[c][w] = output.getSample (c, keptFrame (w));
        }

    return digest;
}

// What the scene rendered when the voices' arithmetic was settled (MPE off, then on).
const Digest todayPlain{
    { { 2137.2247331500607, 1995.6372863037775, 2123.4359927885553, 1806.2120997999457, 1609.942655357167,
        1499.3451817461601, 1514.5696032587821, 1420.8076129416245, 1556.8074652804737, 1347.405021184243,
        1286.6613579075413, 1287.621599424072 },
      { 1653.7745019556653, 1707.9730243682204, 1512.3655139493774, 1372.425293035883, 1475.8772871130116,
        1584.2010734910036, 1334.0928862361966, 1310.0132780659019, 1193.4794792999207, 1142.3685733788616,
        1166.0760875953104, 1060.3033176478125 } },
    { { 1.27732289f, 0.64561379f, -0.643369079f, 1.01735246f, 0.316450596f, -0.0725799873f, -0.465658516f,
        0.582247317f, 0.595513582f, 0.0914079621f, 0.495664954f, -0.318333179f },
      { 0.416337878f, 0.141896918f, -0.394451082f, -0.293806195f, 0.550517499f, -0.282438964f, 0.364020199f,
        0.482376188f, 0.110696189f, -0.440419674f, 0.458135933f, -0.412091881f } }
};

const Digest todayMpe{
    { { 2125.4856253435792, 1984.8935938326777, 2109.9803977778793, 1809.0077590834196, 1529.3170877867699,
        1486.9541509651647, 1538.9811016345052, 1396.6301502175656, 1500.1142303877643, 1309.8853357942573,
        1230.7042678040693, 1295.015560063355 },
      { 1644.9296662522315, 1697.8218313790335, 1503.1124009931336, 1457.7015780820868, 1350.8167423953216,
        1290.0492497153009, 1358.3615379085024, 1381.6935074022761, 1133.5180934871955, 1216.5343249194834,
        1195.9716055667777, 1047.9172195314393 } },
    { { 1.27264965f, 0.652501106f, -0.63855046f, -0.284393996f, -0.33353138f, -0.360361338f, -0.0342126526f,
        -0.629870713f, -0.0410077237f, 0.22056675f, -0.623227656f, -0.54161644f },
      { 0.41531828f, 0.145332143f, -0.395326555f, -0.501833975f, -0.696757019f, 0.541632533f, 0.30541262f,
        -0.2622464f, -0.54316169f, -0.433428556f, -0.653558195f, 0.480692506f } }
};

// Each frame within 1e-6 of the reference frame: a kept frame by at most that, a window's energy by at
// most what such frames can move it (2e-6 times the window's summed magnitude, which the stored energy
// bounds).
void expectMatches (const Digest& rendered, const Digest& reference)
{
    for (int c = 0; c < 2; ++c)
        for (int w = 0; w < numWindows; ++w)
        {
            SCOPED_TRACE ("channel " + std::to_string (c) + ", window " + std::to_string (w));
            const auto magnitude = std::sqrt (window * reference.energy[c][w]) + window * 1.0e-6;
            EXPECT_NEAR (rendered.energy[c][w], reference.energy[c][w], 2.0e-6 * magnitude + 1.0e-9);
            EXPECT_NEAR (rendered.frames[c][w], reference.frames[c][w], 1.0e-6);
        }
}
} // namespace

TEST (RenderReference, TheSceneRendersTheSameFrames)
{
    expectMatches (renderScene (false), todayPlain);
}

TEST (RenderReference, TheSceneRendersTheSameFramesThroughMPEVoices)
{
    expectMatches (renderScene (true), todayMpe);
}

// Voices render a call's chunks in one span of the resampler where they can: the same frames to the
// last bit as rendering them chunk by chunk, through fades, cross-fades, ping-pong and reversed loops,
// an ending sample, releases, a moving wheel, a legato glide, and calls not a multiple of a chunk.
TEST (RenderReference, SpansRenderExactlyWhatChunksRender)
{
    for (const bool mpe : { false, true })
        for (const bool gliding : { false, true })
        {
            SCOPED_TRACE (std::string (mpe ? "MPE" : "plain") + (gliding ? ", gliding" : ""));
            juce::AudioBuffer<float> chunks, someSpans;
            {
                const QVSamplerVoiceCore::ScopedChunkByChunk chunkByChunk;
                chunks = renderOutput (mpe, gliding);
            }
            {
                // Voices in spans and voices chunk by chunk in one synthesiser's call.
                const QVSamplerVoiceCore::ScopedChunkByChunk someChunkByChunk (true);
                someSpans = renderOutput (mpe, gliding);
            }
            auto spans = renderOutput (mpe, gliding);

            for (const auto* rendered : { &spans, &someSpans })
            {
                int differing = 0, first = -1;

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < numFrames; ++i)
                        if (std::memcmp (rendered->getReadPointer (c, i), chunks.getReadPointer (c, i),
                                         sizeof (float)) != 0)
                        {
                            ++differing;
                            first = first < 0 ? i : std::min (first, i);
                        }

                EXPECT_EQ (differing, 0)
                    << (rendered == &spans ? "spans" : "some spans") << ", first at frame " << first;
            }

            EXPECT_GT (chunks.getMagnitude (0, numFrames), 0.1f);
        }
}
