/*
 * Plays notes through the whole processor and checks the result: the pitch, which voices are
 * active, which sound each one uses, and what is saved, loaded or allocated on the way. Many tests
 * put a sine on a layer with a known root key, send MIDI through play() and then measure the left
 * channel or ask the layer's synthesiser for its active voices. The fixture gives each test a
 * fresh instrument, but QVSettings is a singleton that outlives them. Voices outlive a play() call
 * as well, so a test that counts them note by note stops the old ones first.
 */
#include <cmath>

#include <malloc.h>
#include <vector>

#include <gtest/gtest.h>

#include "InstrumentFixture.h"
#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVSettings.h"
#include "effects/QVEffectsStack.h"
#include "library/QVLibraryManager.h"
#include "sampler/QVMPESynthesiser.h"
#include "sampler/QVRepitchingPool.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSamplerVoice.h"
#include "sampler/QVSamplerVoiceMPE.h"
#include "sampler/QVSynthesiser.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using tessellon::test::describe;
using tessellon::test::InstrumentFixture;
using tessellon::test::writeSine;

// Rising zero crossings, interpolated, over the span.
double measureFrequency (const std::vector<float>& x, size_t from, size_t to)
{
    // A negative position means that no crossing has been found yet; real positions start at 0.
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Places the crossing on the straight line between the two samples. For -0.25 followed
            // by 0.75 this adds -0.25 / -1.0 = 0.25 of a sample. Whole-sample positions would be
            // too coarse for the tight tolerances used below.
            const double at = (double)(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            else
                ++count;
            // The first crossing only opens the span, so count holds whole periods and not
            // crossings.
            last = at;
        }
    }
    // Periods divided by the time they took. Two crossings 100 samples apart are one period, 1 *
    // 48000 / 100 = 480 Hz. Fewer than two crossings give 0, so silence fails a pitch check
    // instead of dividing by zero.
    return count > 0 ? count * rate / (last - first) : 0.0;
}

class PlaybackTest : public ::testing::Test
{
protected:
    PlaybackTest() : folder (tessellon::test::makeTempDir()) {}

    QVLayer& layer (int i = 0) { return instance.state().getLayer (i); }
    QVLayerRenderer& renderer (int i = 0) { return layer (i).getRenderer(); }

    // Renders numSamples through the processor; the MIDI lands in the first block. Returns main left.
    std::vector<float> play (int numSamples, const juce::MidiBuffer& midi = {})
    {
        std::vector<float> out;
        juce::MidiBuffer pending (midi);
        // Whole blocks are rendered, so the result can be longer than asked: 24000 samples take 47
        // blocks and return 24064.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            juce::AudioBuffer<float> buffer (instance.processor.getTotalNumOutputChannels(), blockSize);
            buffer.clear();
            instance.processor.processBlock (buffer, pending);
            // Without this the same notes would start again in each later block.
            pending.clear();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    // The event sits at sample 0 of the block. For a note-off the velocity argument is ignored, so
    // callers pass 0 just to reach the flag after it.
    static juce::MidiBuffer note (int n, int velocity = 100, bool on = true, int channel = 1)
    {
        juce::MidiBuffer m;
        m.addEvent (on ? juce::MidiMessage::noteOn (channel, n, (juce::uint8)velocity)
                       : juce::MidiMessage::noteOff (channel, n),
                    0);
        return m;
    }

    // Lists the voices of the ordinary synthesiser only; MPE voices belong to a separate one and
    // do not show up here. The pointers are borrowed from the synthesiser.
    std::vector<QVSamplerVoice*> activeVoices()
    {
        std::vector<QVSamplerVoice*> voices;
        renderer().getSynthesiser().forEachActiveVoice ([&] (QVSamplerVoice* v) { voices.push_back (v); });
        return voices;
    }

    // Built before the constructor body runs, at the same rate that measureFrequency assumes. A
    // different rate here would scale every measured pitch.
    InstrumentFixture instance{ rate, blockSize };
    juce::File folder;
};
} // namespace

TEST_F (PlaybackTest, SineMappedAtItsRootPlaysAtTheNotesPitch)
{
    const auto sine = writeSine (folder.getChildFile ("a440.wav"), 440.0, 96000);
    ASSERT_NE (layer().addSound (describe (sine, 69), 0, 0, false), nullptr);

    // Equal temperament around the root: key 60 is nine semitones below 69, so 440 * 2^(-9/12) =
    // 261.63 Hz, and key 81 is an octave above it.
    for (const auto& [key, expected] :
         { std::pair{ 60, 261.63 }, std::pair{ 81, 880.0 }, std::pair{ 69, 440.0 } })
    {
        const auto out = play (24000, note (key));
        // The note is released and left to fade before the next key, since a leftover tail would
        // mix a second pitch into the next measurement.
        play (blockSize, note (key, 0, false));
        play (48000); // let the release end
        // Measuring from sample 2400 skips the first 50 ms, where the note is still starting. The
        // tolerance is 0.3 %, about 1.3 Hz at 440, far less than a semitone.
        EXPECT_NEAR (measureFrequency (out, 2400, 22000), expected, expected * 0.003) << key;
    }
}

TEST_F (PlaybackTest, VelocityMatchesTheRangeAsPlayed)
{
    const auto sine = writeSine (folder.getChildFile ("v.wav"), 440.0, 48000);
    auto* sound = layer().addSound (describe (sine, 60), 0, 0, false);
    ASSERT_NE (sound, nullptr);

    // Their float forms truncate one below themselves; the range must still see them as played.
    for (int v : { 1, 9, 13, 18, 26, 36, 52, 72, 104, 127 })
    {
        // A one-value range, as a stored sound may hold (the setters keep the ends 10 apart).
        QVSamplerSound::soundDescription range;
        // Starts from the sound's own settings, so that applying the description changes nothing
        // but the velocity range.
        QVSamplerSound::readSettingsFromBase64 (sound->toBase64(), range);
        range.velocityMin = range.velocityMax = v;
        sound->applyDescription (range);

        play (blockSize, note (60, v));
        EXPECT_EQ (activeVoices().size(), 1u) << v;
        renderer().getSynthesiser().stopAllVoicesNow();

        // The velocity just below must miss, which shows that the range was not simply widened to
        // let v in. For v = 1 that would be 0, and a note-on with velocity 0 counts as a note-off.
        if (v > 1)
        {
            play (blockSize, note (60, v - 1));
            EXPECT_TRUE (activeVoices().empty()) << v - 1;
        }
        renderer().getSynthesiser().stopAllVoicesNow();
    }
}

TEST_F (PlaybackTest, KeyRangeEndIsExclusive)
{
    const auto sine = writeSine (folder.getChildFile ("k.wav"), 440.0, 48000);
    // The range 48 to 60 covers keys 48 to 59. Both sides of each end are tried below, so a shift
    // by one in either direction fails.
    ASSERT_NE (layer().addSound (describe (sine, 60, { 48, 60 }), 0, 0, false), nullptr);

    for (const auto& [key, sounds] :
         { std::pair{ 47, false }, std::pair{ 48, true }, std::pair{ 59, true }, std::pair{ 60, false } })
    {
        play (blockSize, note (key));
        EXPECT_EQ (!activeVoices().empty(), sounds) << key;
        renderer().getSynthesiser().stopAllVoicesNow();
    }
}

TEST_F (PlaybackTest, RoundRobinLayersAlternatePerKey)
{
    const auto sine = writeSine (folder.getChildFile ("rr.wav"), 440.0, 48000);
    // loadSounds replaces the layer's sounds as well as its round robin settings, so it has to run
    // before the sounds are added.
    juce::XmlElement sounds ("Sounds");
    sounds.setAttribute ("rrLayers", 2);
    sounds.setAttribute ("rrMode", 0);
    layer().loadSounds (sounds);
    // The two sounds differ only in the third argument, their round robin layer. Key and velocity
    // match both, so the position alone decides which one plays.
    auto* first = layer().addSound (describe (sine, 60), 0, 0, false);
    auto* second = layer().addSound (describe (sine, 60), 0, 1, false);

    std::vector<QVSamplerSound*> played;
    for (int i = 0; i < 4; ++i)
    {
        play (blockSize, note (60));
        // This has to stop the test on failure, because front() on an empty list is undefined.
        ASSERT_EQ (activeVoices().size(), 1u);
        played.push_back (activeVoices().front()->getSamplerSound());
        renderer().getSynthesiser().stopAllVoicesNow();
    }
    EXPECT_EQ (played, (std::vector<QVSamplerSound*>{ first, second, first, second }));

    // Another key keeps its own position.
    play (blockSize, note (62));
    EXPECT_EQ (activeVoices().front()->getSamplerSound(), first);
}

TEST_F (PlaybackTest, RendererRoundRobinModes)
{
    struct Case
    {
        int layers, mode;
        std::vector<int> expected; // empty: only distinct successive values
    };
    for (const auto& c : { Case{ 4, 0, { 0, 1, 2, 3, 0, 1 } }, Case{ 2, 1, { 0, 1, 0, 1, 0, 1 } },
                           Case{ 1, 2, { 0, 0, 0, 0, 0, 0 } }, Case{ 1, 0, { 0, 0, 0, 0, 0, 0 } } })
    {
        juce::XmlElement sounds ("Sounds");
        sounds.setAttribute ("rrLayers", c.layers);
        sounds.setAttribute ("rrMode", c.mode);
        layer().loadSounds (sounds);

        // Gives each case a key of its own (52, 47, 45 and 43), because positions are kept per key
        // and one case would otherwise start where another had stopped.
        const int key = 40 + c.layers * 3 + c.mode;
        std::vector<int> seen;
        for (int i = 0; i < 6; ++i)
        {
            // Reading does not move the position; only advanceRoundRobin does. With four layers
            // six steps are enough to show the wrap from 3 back to 0.
            seen.push_back (renderer().getRoundRobinIndex (key));
            renderer().advanceRoundRobin (key);
        }
        EXPECT_EQ (seen, c.expected) << c.layers << " layers, mode " << c.mode;
    }

    // A position left beyond fewer layers reads as 0 and moves on from there.
    juce::XmlElement four ("Sounds");
    four.setAttribute ("rrLayers", 4);
    layer().loadSounds (four);
    // Three steps take key 70 from 0 to 3, the last of four layers and out of range once there are
    // two.
    for (int i = 0; i < 3; ++i)
        renderer().advanceRoundRobin (70);
    juce::XmlElement two ("Sounds");
    two.setAttribute ("rrLayers", 2);
    layer().loadSounds (two);
    EXPECT_EQ (renderer().getRoundRobinIndex (70), 0);
    renderer().advanceRoundRobin (70);
    EXPECT_EQ (renderer().getRoundRobinIndex (70), 0);
}

TEST_F (PlaybackTest, MonoReleasesAndLegatoRetargets)
{
    const auto sine = writeSine (folder.getChildFile ("m.wav"), 440.0, 96000);
    ASSERT_NE (layer().addSound (describe (sine, 69), 0, 0, false), nullptr);

    layer().getVoiceMode().setIndexFromValue (QVVoiceMode::MONO);
    play (blockSize, note (60));
    auto* firstVoice = activeVoices().at (0);
    // Mono starts a second voice and lets the first fade, so both are still active after these ten
    // blocks, about 107 ms.
    play (4800, note (64));
    auto voices = activeVoices();
    ASSERT_EQ (voices.size(), 2u);
    EXPECT_LT (firstVoice->getEnvelopeLevel(), 0.99f); // releasing
    // The order of the active voices is not relied on: whichever one is not firstVoice must be the
    // new note at full level.
    EXPECT_GT (voices[1] == firstVoice ? voices[0]->getEnvelopeLevel() : voices[1]->getEnvelopeLevel(),
               0.99f);
    renderer().getSynthesiser().stopAllVoicesNow();
    // Stopping the voices does not lift the keys. Both are released here so that no held note
    // carries over into the legato part.
    play (blockSize, note (60, 0, false));
    play (blockSize, note (64, 0, false));

    layer().getVoiceMode().setIndexFromValue (QVVoiceMode::LEGATO);
    play (blockSize, note (60));
    play (blockSize, note (64));
    voices = activeVoices();
    ASSERT_EQ (voices.size(), 1u);
    const auto out = play (24000);
    // Key 64 is five semitones below the root, so about 329.6 Hz is expected from the single voice
    // that began on key 60. The first quarter of a second is left out so that only the pitch it
    // settles on counts.
    EXPECT_NEAR (measureFrequency (out, 12000, 24000), 440.0 * std::pow (2.0, (64 - 69) / 12.0), 2.0);

    // Legato handed the voice over to key 64, so lifting key 60 must not release it; only the
    // later note-off may.
    play (blockSize, note (60, 0, false));
    EXPECT_TRUE (voices[0]->isKeyDown()); // the first key no longer owns the voice
    play (blockSize, note (64, 0, false));
    EXPECT_FALSE (voices[0]->isKeyDown());
}

TEST_F (PlaybackTest, MPENoteFollowsItsOwnBend)
{
    const auto sine = writeSine (folder.getChildFile ("mpe.wav"), 440.0, 96000);
    ASSERT_NE (layer().addSound (describe (sine, 69), 0, 0, false), nullptr);
    // This setting is global, so it is switched off again at the end. Only EXPECT checks lie in
    // between, as a failed ASSERT would return early and leave MPE on for later tests in the same
    // process.
    QVSettings::getInstance().setMpeEnabled (true);

    play (blockSize); // the renderer switches on its next block

    // Channel 2 bends up an octave (per-note range 48: 12 semitones is a quarter of the way up).
    juce::MidiBuffer midi;
    // The centre of the wheel is 8192, and 2048 / 8192 is a quarter of the 48 semitones. The bend
    // is added ahead of the note-on at the same sample, so the note starts already bent.
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 2048), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 69, (juce::uint8)9), 0);
    const auto out = play (24000, midi);

    int active = 0;
    renderer().getMPESynthesiser().forEachActiveVoice ([&] (QVSamplerVoiceMPE*) { ++active; });
    EXPECT_EQ (active, 1);
    // The note must reach one synthesiser only; played by both, it would sound twice.
    EXPECT_TRUE (activeVoices().empty());
    EXPECT_NEAR (measureFrequency (out, 4800, 24000), 880.0, 3.0);

    QVSettings::getInstance().setMpeEnabled (false);
}

// A sound switched to repitching after it was added (as the sound editor does) plays through the
// repitching stage at the next note instead of falling back to the resampler.
TEST_F (PlaybackTest, SwitchingASoundToRepitchingReadiesTheVoices)
{
    const auto sine = writeSine (folder.getChildFile ("switch.wav"), 440.0, 96000);
    auto* sound = layer().addSound (describe (sine, 69), 0, 0, false);
    ASSERT_NE (sound, nullptr);

    int key = 60;
    // Starts a note on a new key and reports two things: whether a voice with a back end was found
    // for it, and whether that back end is the resampler. Earlier notes are still held, so the
    // voice is picked out by its key.
    const auto backEndOfNote = [&]
    {
        play (blockSize, note (++key));
        const QVSamplerVoiceMPEBackend* backEnd = nullptr;
        const QVSamplerVoiceMPEBackend* resampler = nullptr;

        for (auto* voice : activeVoices())
            if (voice->getCurrentlyPlayingNote() == key)
            {
                backEnd = voice->getCore().getBackend();
                resampler = &voice->getCore().getResampling();
            }

        // Both pointers stay null if no voice plays the key, and null equals null. The first flag
        // keeps that case, (false, true), from passing as a resampled note.
        return std::pair{ backEnd != nullptr, backEnd == resampler };
    };

    EXPECT_EQ (backEndOfNote(), std::pair (true, true));

    sound->setRepitchMode (QVRepitchMode::repitching);
    // A back end exists but is not the resampler, so the note really went through the repitching
    // stage.
    EXPECT_EQ (backEndOfNote(), std::pair (true, false));

    sound->setRepitchMode (QVRepitchMode::resampling);
    EXPECT_EQ (backEndOfNote(), std::pair (true, true));
}

TEST_F (PlaybackTest, NoteStartAndRenderDoNotAllocate)
{
    const auto sine = writeSine (folder.getChildFile ("alloc.wav"), 440.0, 96000);
    ASSERT_NE (layer().addSound (describe (sine, 69), 0, 0, false), nullptr);
    // Anything set up lazily is allocated here, outside the count, and the note is then released
    // so that its voice is free again.
    play (blockSize, note (60)); // first use of every path
    play (blockSize, note (60, 0, false));
    play (blockSize * 4);

    if (!tessellon::test::AllocationCounter::available())
        GTEST_SKIP();

    // The buffer, the events and room for more events are prepared before counting starts, so that
    // the count holds only what processBlock itself does.
    juce::AudioBuffer<float> buffer (instance.processor.getTotalNumOutputChannels(), blockSize);
    auto midi = note (62);
    // A second note in the middle of the block makes the processor start a voice between two
    // stretches of rendering, not just at the block's edge.
    midi.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8)90), 100);
    midi.ensureSize (4096);
    int count = 0;
    {
        tessellon::test::AllocationCounter::Scope scope;
        instance.processor.processBlock (buffer, midi);
        instance.processor.processBlock (buffer, midi);
        // Kept in a variable and compared after the scope, so that the test framework's own
        // allocations cannot be counted.
        count = tessellon::test::AllocationCounter::count();
    }
    EXPECT_EQ (count, 0);
}

//==============================================================================
TEST_F (PlaybackTest, SoundsSaveAndLoadWithTheirSettingsAndPaths)
{
    const auto library = instance.manager().getLibraryManager().getLibraryPath().getLocalFile();
    // One sample lies inside the library folder and one outside it. The first is stored relative
    // to the library and the second by its full path.
    const auto inLibrary = writeSine (library.getChildFile ("Kit/snare.wav"), 440.0, 4800);
    const auto outside = writeSine (folder.getChildFile ("own/kick.wav"), 440.0, 4800);

    auto d = describe (inLibrary, 62, { 40, 50 });
    d.samples.push_back ({ kiln::File (outside), outside, 97 });
    // These ends are closer than the 10 the setters keep apart, so loading has to take the range
    // exactly as stored.
    d.velocityMin = 120;
    d.velocityMax = 127;
    d.volume = 70;
    auto* sound = layer().addSound (d, 2, 0, false);
    ASSERT_NE (sound, nullptr);

    juce::XmlElement saved ("Sounds");
    layer().saveSounds (saved);
    const auto* s = saved.getChildByName ("S");
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getStringAttribute ("f0"), "Kit/snare.wav");
    EXPECT_EQ (s->getStringAttribute ("f1"), outside.getFullPathName());
    // The number in the attribute is the sample's index, so the tempo of the second sample is
    // bpm1, next to its path in f1.
    EXPECT_EQ (s->getIntAttribute ("bpm1"), 97);
    EXPECT_EQ (s->getIntAttribute ("rrMode"), 2);

    // Loading into another layer makes sure that nothing left in the first one can stand in for
    // what was read.
    layer (1).loadSounds (saved);
    ASSERT_EQ (layer (1).getNumSounds(), 1);
    QVSamplerSound* loaded = nullptr;
    layer (1).forEachSound ([&] (QVSamplerSound* x) { loaded = x; });
    EXPECT_EQ (loaded->toBase64(), sound->toBase64());
    EXPECT_EQ (loaded->getSample (1).file, outside);
    EXPECT_EQ (loaded->getRoundRobinMode(), 2);
    EXPECT_EQ (loaded->getMappedVelocityMin(), 120);
}

TEST_F (PlaybackTest, SampleAttributesAreOrderedByTheirNumber)
{
    const auto a = writeSine (folder.getChildFile ("s0.wav"), 440.0, 480);
    const auto b = writeSine (folder.getChildFile ("s2.wav"), 440.0, 480);
    const auto c = writeSine (folder.getChildFile ("s10.wav"), 440.0, 480);

    juce::XmlElement sounds ("Sounds");
    auto* s = sounds.createNewChildElement ("S");
    // Added out of order on purpose. Sorted as text, f10 would come before f2; by number the order
    // is f, f2, f10, with the bare f first. The gaps close up, so the samples get the indices 0, 1
    // and 2.
    s->setAttribute ("f2", b.getFullPathName());
    s->setAttribute ("f", a.getFullPathName());
    s->setAttribute ("f10", c.getFullPathName());
    s->setAttribute ("rrLayer", 0);
    layer().loadSounds (sounds);

    ASSERT_EQ (layer().getNumSounds(), 1);
    layer().forEachSound (
        [&] (QVSamplerSound* sound)
        {
            // Guards the indices below. ASSERT leaves only this lambda, but the failure still
            // counts against the test.
            ASSERT_EQ (sound->getNumSamples(), 3);
            EXPECT_EQ (sound->getSample (0).file, a);
            EXPECT_EQ (sound->getSample (1).file, b);
            EXPECT_EQ (sound->getSample (2).file, c);
        });
}

TEST_F (PlaybackTest, TruncatedSoundsElementLoadsWhatItCan)
{
    const auto sine = writeSine (folder.getChildFile ("t.wav"), 440.0, 480);
    auto d = describe (sine, 64, { 60, 70 });
    d.speedFactor = 2.0;
    layer().addSound (d, 0, 0, false);
    juce::XmlElement saved ("Sounds");
    layer().saveSounds (saved);
    const auto text = saved.getChildByName ("S")->getAllSubText();

    // Cuts the settings text at every length, from empty to complete. Each cut must still give one
    // sound whose values lie within their limits, whatever part of the settings was lost.
    for (int length = 0; length <= text.length(); ++length)
    {
        // Works on a copy, as the text is replaced and saved is needed whole for the next length.
        auto copy = std::make_unique<juce::XmlElement> (saved);
        auto* s = copy->getChildByName ("S");
        s->deleteAllTextElements();
        s->addTextElement (text.substring (0, length));
        // A layer number that is not a number must not stop the sound from loading either.
        s->setAttribute ("rrLayer", "garbage");
        layer (2).loadSounds (*copy);
        ASSERT_EQ (layer (2).getNumSounds(), 1) << length;
        layer (2).forEachSound (
            [] (QVSamplerSound* sound)
            {
                // The end of a key range is exclusive, so 128 is allowed and takes in the top key,
                // 127.
                EXPECT_TRUE (sound->getSoundRange().first >= 0 && sound->getSoundRange().second <= 128);
                EXPECT_TRUE (sound->getSpeedFactor() >= 0.25 && sound->getSpeedFactor() <= 4.0);
            });
    }

    // A sample that cannot be opened leaves its sound out.
    auto missing = std::make_unique<juce::XmlElement> (saved);
    missing->getChildByName ("S")->setAttribute ("f0", folder.getChildFile ("nothing.wav").getFullPathName());
    layer (2).loadSounds (*missing);
    EXPECT_EQ (layer (2).getNumSounds(), 0);
}

TEST_F (PlaybackTest, RemovingARoundRobinLayerMovesTheSoundsDown)
{
    const auto sine = writeSine (folder.getChildFile ("r.wav"), 440.0, 480);
    juce::XmlElement sounds ("Sounds");
    sounds.setAttribute ("rrLayers", 3);
    layer().loadSounds (sounds);
    for (int rr = 0; rr < 3; ++rr)
        layer().addSound (describe (sine, 60), 0, rr, false);
    layer().setCurrentRoundRobinLayer (2);

    // Drops the sound on layer 0 and moves the others from 1 and 2 to 0 and 1. The selected layer
    // follows its content from 2 to 1.
    layer().removeRoundRobinLayer (0);
    EXPECT_EQ (layer().getRoundRobinLayers(), 2);
    EXPECT_EQ (layer().getCurrentRoundRobinLayer(), 1);
    std::vector<int> remaining;
    layer().forEachSound ([&] (QVSamplerSound* s) { remaining.push_back (s->getRoundRobinLayer()); });
    EXPECT_EQ (remaining, (std::vector<int>{ 0, 1 }));

    // This leaves one layer. The next call is refused, since a layer keeps at least one round
    // robin layer, and its sound survives.
    layer().removeRoundRobinLayer (0);
    layer().removeRoundRobinLayer (0); // one layer: nothing happens
    EXPECT_EQ (layer().getRoundRobinLayers(), 1);
    EXPECT_EQ (layer().getNumSounds(), 1);
}

TEST_F (PlaybackTest, PreviewPlaysAtTheRootAndEndsWithItsSound)
{
    const auto sine = writeSine (folder.getChildFile ("p.wav"), 440.0, 96000);
    auto* sound = layer().addSound (describe (sine, 69, { 60, 80 }), 0, 0, false);
    ASSERT_NE (sound, nullptr);

    renderer().startPreview (sound);
    renderer().startPreview (sound); // the old preview is cut, not doubled
    const auto out = play (24000);
    EXPECT_EQ (renderer().getSynthesiser().getPreviewSound(), sound);
    // No key is given, so 440 Hz shows that the preview chose the root, 69, and not an end of the
    // range 60 to 80.
    EXPECT_NEAR (measureFrequency (out, 2400, 24000), 440.0, 1.5);
    EXPECT_EQ (renderer().getSynthesiser().getPreviewVoice().getChannel(), 1);

    // Takes effect at once: the voice is idle and has let go of the sound without another block
    // being rendered.
    renderer().stopVoicesUsingSound (sound);
    EXPECT_EQ (renderer().getSynthesiser().getPreviewSound(), nullptr);
    EXPECT_FALSE (renderer().getSynthesiser().getPreviewVoice().isVoiceActive());
}

// The standalone program runs at the framework's default rate; the preview must sound there as at any
// other rate.
TEST (PreviewRates, PreviewSoundsAtEveryRate)
{
    const auto folder = tessellon::test::makeTempDir();
    const auto sine = writeSine (folder.getChildFile ("rates.wav"), 440.0, 96000);

    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        // The rate is fixed when the instrument is built, so each rate needs a new one.
        InstrumentFixture instance{ sampleRate, blockSize };
        auto& layer = instance.state().getLayer (0);
        auto* sound = layer.addSound (describe (sine, 69, { 60, 80 }), 0, 0, false);
        ASSERT_NE (sound, nullptr);

        layer.getRenderer().startPreview (sound);
        juce::AudioBuffer<float> buffer (instance.processor.getTotalNumOutputChannels(), blockSize);
        float loudest = 0.0f;

        // A quarter of a second, rounded up to whole blocks: 22 blocks at 44100 Hz and 24 at 48000
        // Hz.
        for (int done = 0; done < (int)sampleRate / 4; done += blockSize)
        {
            juce::MidiBuffer none;
            buffer.clear();
            instance.processor.processBlock (buffer, none);
            loudest = std::max (loudest, buffer.getMagnitude (0, 0, blockSize));
        }

        // Both checks are needed: a voice can be active and silent, and a short click could pass
        // the level check after the voice has died.
        EXPECT_TRUE (layer.getRenderer().getSynthesiser().getPreviewVoice().isVoiceActive()) << sampleRate;
        EXPECT_GT (loudest, 0.1f) << sampleRate;
    }
}

TEST_F (PlaybackTest, SixtyFifthNoteStealsAVoice)
{
    const auto sine = writeSine (folder.getChildFile ("steal.wav"), 440.0, 96000);
    ASSERT_NE (layer().addSound (describe (sine, 69), 0, 0, false), nullptr);

    juce::MidiBuffer midi;
    // One note more than there are voices, each starting a sample after the one before, all on
    // different keys and within one block.
    for (int n = 20; n < 20 + QVSynthesiser::numVoices + 1; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8)100), n - 20);
    play (blockSize, midi);

    const auto voices = activeVoices();
    EXPECT_EQ ((int)voices.size(), QVSynthesiser::numVoices);
    const auto last = 20 + QVSynthesiser::numVoices;
    // The count alone would also hold if the extra note were dropped. The last key must be among
    // the voices, so an older one gave way.
    EXPECT_TRUE (std::any_of (voices.begin(), voices.end(),
                              [&] (QVSamplerVoice* v) { return v->getCurrentlyPlayingNote() == last; }));
}

//==============================================================================
// Repitching voices take their stages from what the layer keeps: eight at up to 48 kHz, fewer at
// higher rates; a preview layer, which plays one note, keeps one per repitching sound.
TEST (RepitchingStages, LayersKeepWhatCanPlay)
{
    struct Case
    {
        double rate;
        int kind;
        int repitchingSounds;
        int expectedStages;
    };

    // A live layer with any repitching sound gets the full number for its rate, whether it has one
    // such sound or three. A preview gets the smaller of its sound count and that number: 2 stay
    // 2, but 12 become 8. Without repitching sounds there are no stages.
    const Case cases[] = {
        { 44100.0, QVState::liveKind, 1, 8 },    { 48000.0, QVState::liveKind, 3, 8 },
        { 96000.0, QVState::liveKind, 1, 4 },    { 192000.0, QVState::liveKind, 1, 4 },
        { 48000.0, QVState::previewKind, 2, 2 }, { 48000.0, QVState::previewKind, 12, 8 },
        { 48000.0, QVState::liveKind, 0, 0 },
    };

    const auto folder = tessellon::test::makeTempDir();
    const auto sine = writeSine (folder.getChildFile ("stages.wav"), 440.0, 9600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, kind " + juce::String (c.kind) + ", " +
                      juce::String (c.repitchingSounds) + " sounds");
        InstrumentFixture instance{ c.rate, blockSize };
        QVState state (instance.manager(), c.kind);
        // The number of stages depends on the rate, so the state is prepared before its sounds
        // arrive.
        state.prepareToPlay (c.rate, blockSize);
        auto& layer = state.getLayer (0);

        juce::XmlElement sounds ("Sounds");
        for (int i = 0; i < c.repitchingSounds; ++i)
        {
            auto d = describe (sine, 60, { 0, 127 });
            d.repitchMode = QVRepitchMode::repitching;
            auto sound = layer.addSound (d, 0, 0, false);
            ASSERT_NE (sound, nullptr);
        }

        // Loaded as a stored state would be, so that a preview sizes its stages from its sounds.
        layer.saveSounds (sounds);
        QVState fresh (instance.manager(), c.kind);
        fresh.prepareToPlay (c.rate, blockSize);
        fresh.getLayer (0).loadSounds (sounds);

        EXPECT_EQ (fresh.getLayer (0).getRenderer().getRepitchingPool().getNumStages(), c.expectedStages);
        EXPECT_EQ (QVRepitchingPool::capacityFor (c.rate), c.rate > 48000.0 ? 4 : 8);
    }
}

// A layer that repitches keeps its stretchers to what can play, not one per voice of both
// synthesisers: under 50 MB of heap at 48 kHz.
TEST (RepitchingStages, ARepitchingLayerHoldsUnder50Megabytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep their own accounts";
#else
    const auto folder = tessellon::test::makeTempDir();
    const auto sine = writeSine (folder.getChildFile ("heap.wav"), 440.0, 9600);
    InstrumentFixture instance{ rate, blockSize };
    auto& layer = instance.state().getLayer (0);
    // A sound that is only resampled goes in first, so its cost is part of the baseline and the
    // difference shows what repitching adds.
    ASSERT_NE (layer.addSound (describe (sine, 60), 0, 0, false), nullptr);

    const auto heap = []
    {
        const auto info = mallinfo2();
        // glibc reports blocks from its arenas and blocks mapped on their own separately. Large
        // buffers are usually mapped, so leaving out hblkhd could miss most of the memory.
        return (double)(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    };

    const auto before = heap();
    auto d = describe (sine, 60);
    d.repitchMode = QVRepitchMode::repitching;
    ASSERT_NE (layer.addSound (d, 0, 0, false), nullptr);
    EXPECT_LT (heap() - before, 50.0);
#endif
}

// A group load into a playing layer builds its sounds and the voices' stages first; under the callback
// lock it only stops the voices and swaps the lists, which builds nothing.
TEST_F (PlaybackTest, ARepitchingGroupIsBuiltAsideAndSwappedInWithoutBuilding)
{
    using tessellon::test::AllocationCounter;
    const auto sine = writeSine (folder.getChildFile ("aside.wav"), 440.0, 48000);
    ASSERT_NE (layer().addSound (describe (sine, 69), 0, 0, false), nullptr);
    play (blockSize, note (69));
    // Without a sounding voice the later checks, that building leaves it alone and installing
    // stops it, would prove nothing.
    ASSERT_FALSE (activeVoices().empty());

    juce::XmlElement group ("Sounds");
    {
        auto d = describe (sine, 69);
        d.repitchMode = QVRepitchMode::repitching;
        // A separate state produces the stored form of the group, so the layer under test has not
        // seen a repitching sound before buildSounds.
        QVState scratch (instance.manager(), QVState::liveKind);
        scratch.getLayer (0).addSound (d, 0, 0, false);
        scratch.getLayer (0).saveSounds (group);
    }

    // The new sounds are held by the result and not by the layer until installSounds takes them.
    // The stages are different: they go straight into the layer's pool.
    auto built = layer().buildSounds (group);
    EXPECT_EQ (built.sounds.size(), 1u);
    EXPECT_EQ (layer().getNumSounds(), 1) << "nothing is the layer's yet";
    EXPECT_EQ (renderer().getRepitchingPool().getNumStages(), QVRepitchingPool::capacityFor (rate))
        << "the stages are built before the swap";
    EXPECT_FALSE (activeVoices().empty()) << "and the layer plays on meanwhile";

    {
        // Only the swap is counted; the slow building is already done.
        const AllocationCounter::Scope counting;
        layer().installSounds (std::move (built), &instance.processor.getCallbackLock());
    }

    if (AllocationCounter::available())
        EXPECT_LT (AllocationCounter::largest(), (size_t)4096)
            << "no stretcher or buffer is made in the swap";

    EXPECT_TRUE (activeVoices().empty());
    // The group replaces the old list. Had it been appended, there would be two sounds.
    EXPECT_EQ (layer().getNumSounds(), 1);

    // The new sound repitches on a stage of its own.
    play (blockSize, note (69));
    const auto voices = activeVoices();
    ASSERT_EQ (voices.size(), 1u);
    // A null stage would mean that the voice had no repitching stage to play the new sound on.
    EXPECT_NE (voices[0]->getCore().getRepitchingStage(), nullptr);
}
