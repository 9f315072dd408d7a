#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VoiceFixtures.h"
#include "support/TestSupport.h"
#include "core/QVVoiceMode.h"
#include "sampler/QVRepitchingPool.h"
#include "sampler/QVSamplerVoice.h"

using namespace tessellon::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

// All 64 voices set to play the sound, repitching on as many stages as a layer keeps.
struct PlayingVoicesFixture : SynthFixture
{
    explicit PlayingVoicesFixture (QVSamplerSound& sound, int numVoices = 64) : SynthFixture (numVoices)
    {
        pool.prepare (rate, QVRepitchingPool::capacityFor (rate));
        use (&sound);
    }

    int countPlaying() const
    {
        return (int)std::count_if (voices.begin(), voices.end(),
                                   [] (const QVSamplerVoice* voice) { return voice->isVoiceActive(); });
    }
};

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace

// The sound editor edits a sound while it plays: every setter, and samples added and removed, while the
// audio thread starts notes on all 64 voices and renders them. Run under ThreadSanitizer this shows any
// value the audio thread reads unsynchronised; in any build it shows that nothing breaks.
TEST (SoundEditWhilePlaying, EverySettingAndTheSampleListChangeWhile64VoicesPlay)
{
    SoundMaker maker;
    std::vector<juce::File> files;
    for (int i = 0; i < 4; ++i)
        files.push_back (
            writeTone (maker.folder.getChildFile ("t" + juce::String (i) + ".wav"), 220.0 * (i + 1), 24000));

    auto sound = maker.make ({ files[0], files[1] }, 60);
    sound->setLoopActive (true);
    PlayingVoicesFixture fixture (*sound);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 }, peakVoices{ 0 };
    std::atomic<bool> finite{ true };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> out (2, blockSize);
            juce::MidiBuffer none;
            int note = 0;

            while (!stop.load())
            {
                // Every key, again and again: the voices are stolen round and round.
                for (int i = 0; i < 8; ++i, note = (note + 1) % 128)
                {
                    fixture.synth.noteOn (1, note, 0.8f);
                    sound->advanceRoundRobin();
                }

                out.clear();
                fixture.synth.renderNextBlock (out, none, 0, blockSize);
                finite = finite && allFinite (out);
                peakVoices = std::max (peakVoices.load(), fixture.countPlaying());
                ++blocks;
            }
        });

    const std::function<void (QVSamplerSound&, int)> edits[] = {
        [] (QVSamplerSound& s, int i) { s.setRootNote (40 + i % 40); },
        [] (QVSamplerSound& s, int i) { s.setBaseKey (i % 128); },
        [] (QVSamplerSound& s, int i) {
            s.setSoundRange ({ i % 20, 128 - i % 30 });
        },
        [] (QVSamplerSound& s, int i) { s.setSoundRangeMin (i % 10); },
        [] (QVSamplerSound& s, int i) { s.setSoundRangeMax (120 + i % 8); },
        [] (QVSamplerSound& s, int i) {
            s.setMappedVelocityRange ({ i % 20, 127 - i % 20 });
        },
        [] (QVSamplerSound& s, int i) { s.setMappedVelocityMin (i % 30); },
        [] (QVSamplerSound& s, int i) { s.setMappedVelocityMax (100 + i % 28); },
        [] (QVSamplerSound& s, int i) { s.setStartSoundPosition ((float)(i % 5) * 0.05f); },
        [] (QVSamplerSound& s, int i) { s.setEndSoundPosition (1.0f - (float)(i % 5) * 0.05f); },
        [] (QVSamplerSound& s, int i) { s.setStartLoopPosition ((float)(i % 7) * 0.05f); },
        [] (QVSamplerSound& s, int i) { s.setEndLoopPosition (1.0f - (float)(i % 7) * 0.05f); },
        [] (QVSamplerSound& s, int i) { s.setStartLoopPositionRel ((float)(i % 3) * 0.1f); },
        [] (QVSamplerSound& s, int i) { s.setEndLoopPositionRel (0.9f - (float)(i % 3) * 0.1f); },
        [] (QVSamplerSound& s, int i) { s.setLoopPositionSync (i % 4 == 0); },
        [] (QVSamplerSound& s, int i) { s.setLoopActive (i % 5 != 0); },
        [] (QVSamplerSound& s, int i) { s.setPingPongActive (i % 2 == 0); },
        [] (QVSamplerSound& s, int i) { s.setReverse (i % 3 == 0); },
        [] (QVSamplerSound& s, int i) { s.setFadeIn ((float)(i % 4) * 0.1f); },
        [] (QVSamplerSound& s, int i) { s.setFadeOut ((float)(i % 4) * 0.1f); },
        [] (QVSamplerSound& s, int i) { s.setLoopCrossfade ((float)(i % 6) * 0.1f); },
        [] (QVSamplerSound& s, int i) { s.setVolume (i % 101); },
        [] (QVSamplerSound& s, int i) { s.setPan ((float)(i % 21) * 0.1f - 1.0f); },
        [] (QVSamplerSound& s, int i) { s.setTune (i % 25 - 12); },
        [] (QVSamplerSound& s, int i) { s.setZoomLeft ((float)(i % 5) * 0.1f); },
        [] (QVSamplerSound& s, int i) { s.setZoomRight (1.0f - (float)(i % 5) * 0.1f); },
        [] (QVSamplerSound& s, int i)
        { s.setRepitchMode (i % 2 == 0 ? QVRepitchMode::repitching : QVRepitchMode::resampling); },
        [] (QVSamplerSound& s, int i)
        { s.setFormantMode (i % 2 == 0 ? QVFormantMode::on : QVFormantMode::off); },
        [] (QVSamplerSound& s, int i) { s.setTempoSync (i % 2 == 0); },
        [] (QVSamplerSound& s, int i) { s.setSpeedFactor (0.5 + (double)(i % 4) * 0.5); },
        [] (QVSamplerSound& s, int i) { s.setRoundRobinMode (i % 3); },
        [] (QVSamplerSound& s, int i) { s.setRoundRobinLayer (i % 7 == 0 ? 1 : 0); },
        [] (QVSamplerSound& s, int i) { s.setSelectedSample (i % s.getNumSamples()); },
        [] (QVSamplerSound& s, int i) { s.setSampleBPM (i % s.getNumSamples(), 60 + i % 120); },
        [&] (QVSamplerSound& s, int i)
        {
            if (s.getNumSamples() < 6)
            {
                const auto location = kiln::File (files[(size_t)(i % 4)]);
                s.addSample (location, maker.engine.pool.createSoundHandle (location, 0));
            }
        },
        [] (QVSamplerSound& s, int i) { s.removeSample (i % s.getNumSamples()); },
        [] (QVSamplerSound& s, int) { s.updatePreloads(); },
        [] (QVSamplerSound& s, int i)
        {
            QVSamplerSound::soundDescription d;
            QVSamplerSound::readSettingsFromBase64 (s.toBase64(), d);
            d.keyRange = { 0, 128 };
            d.velocityMin = i % 2;
            s.applyDescription (d);
        },
    };

    // Every voice sounds before the edits begin; then the edits go on until both enough rounds and enough
    // blocks have gone by, so that they overlap even on a slow (sanitised, loaded) machine.
    EXPECT_TRUE (waitUntil ([&] { return peakVoices.load() == 64; }, 60000));

    for (int round = 0; round < 20 || blocks.load() < 30; ++round)
        for (const auto& edit : edits)
            edit (*sound, round);

    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());

    // What the voices held is let go once they stop, and the sound still plays.
    fixture.synth.allNotesOff (0, false);
    QVSamplerSound::soundDescription plain;
    plain.keyRange = { 0, 128 };
    plain.repitchMode = QVRepitchMode::resampling;
    sound->applyDescription (plain);
    fixture.synth.noteOn (1, 60, 1.0f);
    juce::AudioBuffer<float> out (2, blockSize * 20);
    out.clear();
    juce::MidiBuffer none;
    for (int b = 0; b < 20; ++b)
        fixture.synth.renderNextBlock (out, none, b * blockSize, blockSize);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);
}

// A voice keeps playing the sample it started on when that sample is removed from the sound; the file
// stays open until the voice lets go.
TEST (SoundEditWhilePlaying, ARemovedSampleSoundsOnUntilItsVoiceEnds)
{
    SoundMaker maker;
    const auto low = writeTone (maker.folder.getChildFile ("low.wav"), 440.0, 96000);
    const auto high = writeTone (maker.folder.getChildFile ("high.wav"), 660.0, 96000);
    auto sound = maker.make ({ low, high }, 69);
    PlayingVoicesFixture fixture (*sound, 1);

    // A new sound plays its last sample first.
    ASSERT_EQ (sound->getRoundRobinIndex(), 1);
    fixture.synth.noteOn (1, 69, 1.0f);

    const auto render = [&fixture] (int numFrames)
    {
        juce::AudioBuffer<float> out (2, numFrames);
        out.clear();
        juce::MidiBuffer none;
        for (int done = 0; done < numFrames; done += blockSize)
            fixture.synth.renderNextBlock (out, none, done, std::min (blockSize, numFrames - done));
        return out;
    };

    EXPECT_NEAR (measureFrequency (render (9600), 480, 9000, rate), 660.0, 2.0);
    EXPECT_EQ (maker.engine.pool.getNumOpenFiles(), 2);

    sound->removeSample (1);
    EXPECT_EQ (sound->getNumSamples(), 1);
    EXPECT_NEAR (measureFrequency (render (9600), 480, 9000, rate), 660.0, 2.0) << "still the removed sample";
    EXPECT_EQ (maker.engine.pool.getNumOpenFiles(), 2) << "its file stays open while it plays";

    fixture.synth.allNotesOff (0, false);
    sound->setVolume (90); // any edit lets go of what no voice holds
    EXPECT_EQ (maker.engine.pool.getNumOpenFiles(), 1);
}
