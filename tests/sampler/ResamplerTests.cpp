#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VoiceFixtures.h"
#include "sampler/QVResampler.h"
#include "sampler/QVSamplerVoiceMPEBackendResampling.h"
#include "support/AllocationCounter.h"

using namespace voicetest;
using tessellon::test::AllocationCounter;

namespace
{
constexpr double rate = 48000.0;

// A stream that does not depend on how it is asked for: frame i is the same whichever blocks it
// arrives in. Two unrelated channels with content up to Nyquist, so the filters have work to do.
class Generator : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i, ++frame)
        {
            const auto t = (double)frame;
            const auto left =
                0.4 * std::sin (0.031 * t) + 0.3 * std::sin (2.9 * t) + 0.2 * std::sin (1.7 * t);
            const auto right =
                0.5 * std::sin (0.0071 * t + 1.0) + 0.25 * ((frame * 7919) % 211 - 105) / 105.0;
            info.buffer->setSample (0, info.startSample + i, (float)left);

            if (info.buffer->getNumChannels() > 1)
                info.buffer->setSample (1, info.startSample + i, (float)right);
        }
    }

    juce::int64 frame = 0;
};

struct Step
{
    double ratio;
    int frames;
};

// The first frame where two renders differ, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;

    return -1;
}

int totalFrames (const std::vector<Step>& steps, int repeats)
{
    int total = 0;

    for (const auto& s : steps)
        total += s.frames;

    return total * repeats;
}
// Renders resamplers side by side and alone, in whichever registers the lanes use.
void expectSideBySideMatchesAlone()
{
    constexpr int count = 70;
    const double regimes[] = { 6.7, 0.18,          1.0,  1.00005,      0.99995, 1.0002, 0.9998,
                               2.0, 3.0 - 1.0e-15, 64.0, 1.0 / 1024.0, 1.5,     0.37 };
    constexpr int numRegimes = (int)std::size (regimes);
    const int lengths[] = { 32, 32, 7, 31, 1, 32, 13, 32 };
    constexpr int rounds = 240;

    struct Voice
    {
        Generator input, referenceInput;
        QVResampler resampler{ &input, 2 }, reference{ &referenceInput, 2 };
        juce::AudioBuffer<float> out{ 2, rounds * 32 }, referenceOut{ 2, rounds * 32 };
        int at = 0;
    };

    std::vector<std::unique_ptr<Voice>> voices;

    for (int j = 0; j < count; ++j)
    {
        auto& v = *voices.emplace_back (std::make_unique<Voice>());

        for (auto* r : { &v.resampler, &v.reference })
        {
            r->reserve (32, 64.0);
            r->setNumActiveChannels (j % 3 == 0 ? 1 : 2);
            r->setResamplingRatio (regimes[j % numRegimes]);
            r->prepareToPlay (32, rate);
        }

        v.out.clear();
        v.referenceOut.clear();
    }

    // The first of each regime keeps its ratio; the others glide around theirs.
    const auto ratioOf = [&] (int j, int round)
    {
        const auto base = regimes[j % numRegimes];
        return j < numRegimes ? base : std::min (64.0, base * (1.0 + 0.05 * std::sin (0.3 * round + j)));
    };

    for (int round = 0; round < rounds; ++round)
    {
        std::vector<QVResampler*> resamplers;
        std::vector<QVResampler::Slice> slices (count);

        for (int j = 0; j < count; ++j)
        {
            auto& v = *voices[(size_t)j];
            const auto mixed = round % 5 == 4 && j % 2 == 1;
            const auto length = lengths[(round + (mixed ? 3 : 0)) % (int)std::size (lengths)];

            if (j == 17 && round == rounds / 2)
            {
                v.resampler.flushBuffers();
                v.reference.flushBuffers();
            }

            v.resampler.setResamplingRatio (ratioOf (j, round));
            v.reference.setResamplingRatio (ratioOf (j, round));
            v.resampler.beginSlice (v.out, v.at, length, slices[(size_t)j]);
            v.reference.getNextAudioBlock (juce::AudioSourceChannelInfo (&v.referenceOut, v.at, length));
            resamplers.push_back (&v.resampler);
            v.at += length;
        }

        QVResampler::finishSlices (resamplers.data(), slices.data(), count);
    }

    for (int j = 0; j < count; ++j)
    {
        SCOPED_TRACE ("resampler " + std::to_string (j));
        auto& v = *voices[(size_t)j];
        EXPECT_EQ (v.input.frame, v.referenceInput.frame) << "input frames read";
        EXPECT_GT (v.out.getMagnitude (0, v.at), 0.01f);
        EXPECT_EQ (firstDifference (v.out, v.referenceOut), -1);
    }
}
} // namespace

// Same frames as the framework's resampler, bit for bit, in each filter regime (input filtered,
// output filtered, filter kept fed near 1), at the limits, in odd block lengths, with the ratio
// changing between blocks and with a flush part-way.
TEST (Resampler, MatchesTheFrameworkResampler)
{
    struct Case
    {
        std::string name;
        std::vector<Step> steps;
        int repeats = 60;
        bool flushHalfway = false;
    };

    std::vector<Step> glide;

    for (int i = 0; i < 40; ++i)
        glide.push_back ({ 0.9 + 0.01 * i, 32 });

    const std::vector<Case> cases = {
        { "down 6.7", { { 6.7, 32 } } },
        { "up 0.18", { { 0.18, 32 } } },
        { "unity", { { 1.0, 32 } } },
        { "just above unity, unfiltered", { { 1.00005, 32 } } },
        { "just below unity, unfiltered", { { 0.99995, 32 } } },
        { "just past the filter threshold up", { { 1.0002, 32 } } },
        { "just past the filter threshold down", { { 0.9998, 32 } } },
        { "whole ratio", { { 2.0, 32 } } },
        { "just below a whole ratio", { { 3.0 - 1.0e-15, 32 } } },
        { "just above a whole ratio", { { 3.0 + 1.0e-15, 32 } } },
        { "fastest", { { 64.0, 32 } } },
        { "slowest", { { 1.0 / 1024.0, 32 } } },
        { "odd blocks", { { 1.5, 1 }, { 1.5, 7 }, { 1.5, 31 }, { 1.5, 13 } } },
        { "odd blocks up", { { 0.37, 1 }, { 0.37, 19 }, { 0.37, 3 } } },
        { "ratio across regimes",
          { { 0.5, 32 }, { 1.0, 32 }, { 2.3, 17 }, { 0.9999, 5 }, { 6.7, 32 }, { 0.25, 1 }, { 1.0, 1 } } },
        { "glide through unity", glide, 8 },
        { "flushed part-way", { { 3.1, 32 }, { 0.7, 9 } }, 60, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Generator ourInput, theirInput;
        QVResampler ours (&ourInput, 2);
        juce::ResamplingAudioSource theirs (&theirInput, false, 2);

        ours.reserve (32, 64.0);
        ours.setResamplingRatio (c.steps.front().ratio);
        ours.prepareToPlay (32, rate);
        theirs.setResamplingRatio (c.steps.front().ratio);
        theirs.prepareToPlay (32, rate);

        const int total = totalFrames (c.steps, c.repeats);
        juce::AudioBuffer<float> ourOut (2, total), theirOut (2, total);
        ourOut.clear();
        theirOut.clear();

        int at = 0;

        for (int r = 0; r < c.repeats; ++r)
        {
            if (c.flushHalfway && r == c.repeats / 2)
            {
                ours.flushBuffers();
                theirs.flushBuffers();
            }

            for (const auto& step : c.steps)
            {
                ours.setResamplingRatio (step.ratio);
                theirs.setResamplingRatio (step.ratio);
                ours.getNextAudioBlock (juce::AudioSourceChannelInfo (&ourOut, at, step.frames));
                theirs.getNextAudioBlock (juce::AudioSourceChannelInfo (&theirOut, at, step.frames));
                at += step.frames;
            }
        }

        EXPECT_EQ (ourInput.frame, theirInput.frame) << "input frames read";
        EXPECT_GT (ourOut.getMagnitude (0, total), 0.01f);
        EXPECT_EQ (firstDifference (ourOut, theirOut), -1);
    }
}

// A block longer than the reserved size is rendered as consecutive reserved-size blocks, and a ratio
// beyond the reserved maximum plays at the maximum instead of reading past the buffer.
TEST (Resampler, LongBlocksAndFastRatiosStayInsideTheReservedBuffer)
{
    struct Case
    {
        const char* name;
        double ratio;          // asked of ours
        double effectiveRatio; // what the reference plays
    };

    for (const auto& c : { Case{ "long blocks", 2.7, 2.7 }, Case{ "beyond the maximum", 500.0, 8.0 } })
    {
        SCOPED_TRACE (c.name);

        Generator ourInput, theirInput;
        QVResampler ours (&ourInput, 2);
        juce::ResamplingAudioSource theirs (&theirInput, false, 2);
        ours.reserve (32, 8.0);
        ours.setResamplingRatio (c.effectiveRatio);
        ours.prepareToPlay (32, rate);
        ours.setResamplingRatio (c.ratio);
        theirs.setResamplingRatio (c.effectiveRatio);
        theirs.prepareToPlay (32, rate);

        constexpr int blocks = 20, length = 100;
        juce::AudioBuffer<float> ourOut (2, blocks * length), theirOut (2, blocks * length);

        for (int b = 0; b < blocks; ++b)
        {
            ours.getNextAudioBlock (juce::AudioSourceChannelInfo (&ourOut, b * length, length));

            for (int done = 0; done < length; done += 32)
                theirs.getNextAudioBlock (juce::AudioSourceChannelInfo (&theirOut, b * length + done,
                                                                        std::min (32, length - done)));
        }

        EXPECT_EQ (firstDifference (ourOut, theirOut), -1);
    }
}

// Resamplers finished side by side render the frames each renders alone: more of them than one batch
// takes, mono and stereo, in every filter regime, with ratios gliding, slices of one length and of
// mixed lengths, and a flush part-way; in the widest registers this processor has and in SSE2's.
TEST (Resampler, SideBySideRendersWhatEachRendersAlone)
{
    for (const auto registers :
         { qvlanes::Registers::widest, qvlanes::Registers::avx, qvlanes::Registers::sse2 })
    {
        SCOPED_TRACE (registers == qvlanes::Registers::widest ? "widest registers"
                      : registers == qvlanes::Registers::avx  ? "AVX registers"
                                                              : "SSE2 registers");
        const qvlanes::ScopedRegisters use (registers);
        expectSideBySideMatchesAlone();
    }
}

// Once reserved, rendering at any ratio up to the maximum neither allocates nor frees.
TEST (Resampler, RenderingDoesNotAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "no allocation hooks in this build";

    Generator input;
    QVResampler resampler (&input, 2);
    resampler.reserve (32, 64.0);
    juce::AudioBuffer<float> out (2, 32);
    int heapCalls = -1;

    {
        AllocationCounter::Scope counter;

        for (int i = 0; i < 2000; ++i)
        {
            resampler.setResamplingRatio (i % 3 == 0 ? 64.0 : (i % 3 == 1 ? 0.01 : 1.0));
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 1 + i % 32));
        }

        heapCalls = AllocationCounter::count();
    }

    EXPECT_EQ (heapCalls, 0);
}

// The resampling back end plays the sample reader exactly as the framework's resampler over the same
// reader would: fades, a cross-faded loop and a pitch that changes every chunk.
TEST (Resampler, BackEndMatchesTheFrameworkResamplerOverTheReader)
{
    SoundMaker maker;
    const auto file = writeTone (maker.folder.getChildFile ("loop.wav"), 331.0, 10000, 44100.0);

    for (const double basePitch : { 0.3, 1.0, 2.9 })
    {
        SCOPED_TRACE (basePitch);

        auto sound = maker.make ({ file }, 60);
        sound->setLoopActive (true);
        sound->setStartLoopPosition (0.2f);
        sound->setEndLoopPosition (0.6f);
        sound->setLoopCrossfade (0.15f);

        QVSamplerVoiceMPEBackendResampling backEnd;
        backEnd.prepareAhead (rate);
        backEnd.startNote (sound.get(), 0, 512, rate);

        // The reference reads a second reader through a buffer too large to wrap, so its reads are
        // never split.
        QVSamplerVoiceMPEBackendResampling reader;
        reader.prepareAhead (rate);
        juce::ResamplingAudioSource reference (&reader, false, 2);
        reference.setResamplingRatio (1.0);
        reference.prepareToPlay (1 << 20, rate);
        reader.startNote (sound.get(), 0, 512, rate);

        constexpr int frames = 48000;
        juce::AudioBuffer<float> ourOut (2, frames), theirOut (2, frames);

        for (int done = 0; done < frames; done += 32)
        {
            const double pitch = basePitch * (1.0 + 0.2 * std::sin (done * 0.001));
            backEnd.setPitchRatio (pitch);
            reference.setResamplingRatio (backEnd.getResamplingRatio());
            backEnd.render (juce::AudioSourceChannelInfo (&ourOut, done, 32));
            reference.getNextAudioBlock (juce::AudioSourceChannelInfo (&theirOut, done, 32));
        }

        EXPECT_TRUE (backEnd.isInLoop());
        EXPECT_GT (ourOut.getMagnitude (0, frames), 0.1f);
        EXPECT_EQ (firstDifference (ourOut, theirOut), -1);
    }
}
