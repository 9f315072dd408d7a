/*
 * Pins down how a sampler sound stores, limits and applies its settings, how it takes turns
 * between its samples, and how it guesses a tempo. The storage tests build the settings block byte
 * by byte with Bytes and compare it with the sound's own Base64 text, or feed it to
 * readSettingsFromBase64 whole, cut short or with wild values. Most of the others build real
 * sounds over short tone files through the fixture, change them by their setters and read the
 * result back. The last one checks the packed word behind playsNote against the published
 * settings.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "VoiceFixtures.h"
#include "sampler/QVSamplerSound.h"
#include "support/TestSupport.h"

namespace
{
// Little-endian bytes written field by field, independently of the sound's own writer.
struct Bytes
{
    juce::MemoryBlock block;

    // The cast to unsigned comes before the shift, so a negative value gives its two's complement
    // bytes: -3 becomes fd ff ff ff. Each writer returns the object, which lets a block be written
    // as one chain in field order.
    Bytes& i32 (std::int32_t v)
    {
        for (int b = 0; b < 4; ++b)
            u8 ((std::uint8_t) (((std::uint32_t)v >> (8 * b)) & 0xff));
        return *this;
    }
    // Copies the bit pattern instead of converting the number: 1.0f is 3f800000 and is stored as
    // 00 00 80 3f.
    Bytes& f32 (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, 4);
        return i32 ((std::int32_t)bits);
    }
    // As f32, but in eight bytes: 2.0 is stored as seven zero bytes and then 40.
    Bytes& f64 (double v)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &v, 8);
        for (int b = 0; b < 8; ++b)
            u8 ((std::uint8_t) ((bits >> (8 * b)) & 0xff));
        return *this;
    }
    // The other writers end here, one byte at a time, so no padding can get between fields.
    Bytes& u8 (std::uint8_t v)
    {
        block.append (&v, 1);
        return *this;
    }
};

// The 75 bytes of the first nineteen fields for a sound on key 64 with distinctive values.
Bytes firstNineteen (std::int32_t velocityMin = 20, std::int32_t velocityMax = 100)
{
    // The offsets after each line of the chain are 10, 26, 38, 47, 55 and 75. The fractions are
    // sums of powers of two, so they survive as floats exactly and the tests can compare bytes.
    Bytes b;
    b.i32 (64).i32 (62).u8 (1).u8 (0);                                   // base key, root, loop, ping-pong
    b.f32 (0.125f).f32 (0.875f).f32 (0.25f).f32 (0.75f);                 // start, end, loop start, loop end
    b.f32 (0.0625f).f32 (0.03125f).f32 (0.1875f);                        // fades, cross-fade
    b.i32 (60).i32 (70).u8 (1);                                          // key range, reverse
    b.f32 (0.0f).f32 (1.0f);                                             // zoom
    b.i32 (80).f32 (-0.5f).i32 (-3).i32 (velocityMin).i32 (velocityMax); // volume, pan, tune, velocity
    return b;
}

class SamplerSoundTest : public ::testing::Test
{
protected:
    juce::File tone (const juce::String& name, int frames, double rate = 48000.0)
    {
        return tessellon::test::writeTone (maker.folder.getChildFile (name), 440.0, frames, rate);
    }

    // A sound over the files, built as the layer builds one: key range as constructed.
    std::unique_ptr<QVSamplerSound> build (const std::vector<juce::File>& files, int key, int bpm = 120)
    {
        // The handles come from the same pool that the sound is given. A file that cannot be
        // opened fails the test at the EXPECT, but the source is still added, so the sample count
        // stays that of the list.
        std::vector<QVSamplerSound::SampleSource> sources;
        for (const auto& f : files)
        {
            QVSamplerSound::SampleSource s;
            s.location = kiln::File (f);
            s.file = f;
            s.handle = maker.engine.pool.createSoundHandle (s.location, 0);
            s.bpm = bpm;
            EXPECT_NE (s.handle, nullptr);
            sources.push_back (std::move (s));
        }
        return std::make_unique<QVSamplerSound> (maker.engine.pool, std::move (sources), key,
                                                 maker.engine.formats, maker.thumbnails, 0, false);
    }

    // gtest makes a new fixture object for each test, and the sounds are locals of the test body,
    // so they are gone before the maker whose pool, formats and thumbnails they were built with.
    tessellon::test::SoundMaker maker;
};
} // namespace

TEST_F (SamplerSoundTest, SettingsBlockIsTheEightySevenDocumentedBytes)
{
    auto sound = build ({ tone ("a.wav", 4800) }, 64);
    sound->setStartSoundPosition (0.125f);
    sound->setEndSoundPosition (0.875f);
    sound->setStartLoopPosition (0.25f);
    sound->setEndLoopPosition (0.75f);
    sound->setFadeIn (0.0625f);
    sound->setFadeOut (0.03125f);
    sound->setLoopActive (true);
    sound->setLoopCrossfade (0.1875f);
    sound->setReverse (true);
    sound->setVolume (80);
    sound->setPan (-0.5f);
    sound->setTune (-3);
    sound->setRootNote (62);
    sound->setSoundRange ({ 60, 70 });
    // Has to follow setSoundRange, which moves the base key to the start of a range wider than one
    // key: { 60, 70 } would leave 60 in the block where 64 is expected.
    sound->setBaseKey (64);
    sound->setMappedVelocityRange ({ 20, 100 });
    sound->setRepitchMode (QVRepitchMode::repitching);
    sound->setFormantMode (QVFormantMode::on);
    sound->setTempoSync (true);
    sound->setSpeedFactor (2.0);

    auto expected = firstNineteen();
    // Twelve more bytes after the first 75: repitch mode, formant mode and tempo sync at one byte
    // each, the speed factor at eight, and loop position sync at one.
    expected.u8 (1).u8 (1).u8 (1).f64 (2.0).u8 (0);
    ASSERT_EQ (expected.block.getSize(), 87u);

    juce::MemoryBlock written;
    ASSERT_TRUE (written.fromBase64Encoding (sound->toBase64()));
    EXPECT_EQ (written, expected.block);
    // JUCE's Base64 text starts with the decimal byte count and a dot, so the size can be read
    // from the stored text.
    EXPECT_TRUE (sound->toBase64().startsWith ("87."));
}

TEST_F (SamplerSoundTest, SeventyFiveByteBlockTakesDefaultsForTheLaterFields)
{
    QVSamplerSound::soundDescription d;
    // Set away from the expected results, so the checks below show that the reader writes these
    // fields and does not just leave them alone. The repitch mode needs no such line, as a new
    // record already holds repitching.
    d.formantMode = QVFormantMode::on;
    d.tempoSync = true;
    d.speedFactor = 3.0;
    d.loopPositionSync = true;

    QVSamplerSound::readSettingsFromBase64 (firstNineteen().block.toBase64Encoding(), d);

    EXPECT_EQ (d.baseKey, 64);
    EXPECT_EQ (d.rootNote, 62);
    EXPECT_EQ (d.keyRange, std::make_pair (60, 70));
    EXPECT_FLOAT_EQ (d.loopEnd, 0.75f);
    EXPECT_EQ (d.volume, 80);
    EXPECT_EQ (d.tune, -3);
    EXPECT_EQ (d.velocityMin, 20);
    EXPECT_EQ (d.velocityMax, 100);
    // A block without this field means resampling, which differs from the repitching of a new
    // record.
    EXPECT_EQ (d.repitchMode, QVRepitchMode::resampling);
    EXPECT_EQ (d.formantMode, QVFormantMode::off);
    EXPECT_FALSE (d.tempoSync);
    EXPECT_EQ (d.speedFactor, 1.0);
    EXPECT_FALSE (d.loopPositionSync);
}

TEST_F (SamplerSoundTest, TruncatedBlockReplacesOnlyTheFieldsItHolds)
{
    auto full = firstNineteen();
    full.u8 (1).u8 (1).u8 (1).f64 (2.0).u8 (0);

    // Field ends of the first nineteen fields, with a probe for each: a value the block sets.
    struct Probe
    {
        // The offset just past the field. With 13 bytes the start position, which ends at 14, has
        // only three of its four bytes and must keep its default.
        size_t end;
        std::function<bool (const QVSamplerSound::soundDescription&)> fromBlock;
    };
    // A probe works only if its value differs from the default; otherwise it would hold at lengths
    // where the field is still missing. The key range is probed by its second half, which ends at
    // 46.
    const std::vector<Probe> probes{
        { 4, [] (auto& d) { return d.baseKey == 64; } },
        { 8, [] (auto& d) { return d.rootNote == 62; } },
        { 9, [] (auto& d) { return d.loopActive; } },
        { 14, [] (auto& d) { return d.start == 0.125f; } },
        { 18, [] (auto& d) { return d.end == 0.875f; } },
        { 46, [] (auto& d) { return d.keyRange.second == 70; } },
        { 47, [] (auto& d) { return d.reverse; } },
        { 59, [] (auto& d) { return d.volume == 80; } },
        { 67, [] (auto& d) { return d.tune == -3; } },
        { 75, [] (auto& d) { return d.velocityMax == 100; } },
    };

    // Runs through all 88 lengths from 0 to 87, so each field is cut at each of its bytes.
    for (size_t length = 0; length <= full.block.getSize(); ++length)
    {
        juce::MemoryBlock cut (full.block.getData(), length);
        // A new record for each length, or values from the one before would hide a field that was
        // not read.
        QVSamplerSound::soundDescription d; // defaults: base key 60, root 60, loop off, volume 100 ...

        QVSamplerSound::readSettingsFromBase64 (cut.toBase64Encoding(), d);

        for (const auto& probe : probes)
            EXPECT_EQ (probe.fromBlock (d), length >= probe.end)
                << "length " << length << " field end " << probe.end;

        // Below 76 bytes the mode becomes resampling, even at length 0, because an empty block is
        // still a valid block.
        EXPECT_EQ (d.repitchMode, length >= 76 ? QVRepitchMode::repitching : QVRepitchMode::resampling);
        // The three one-byte fields end at 78, and eight bytes of speed factor bring the end to
        // 86.
        EXPECT_EQ (d.speedFactor, length >= 86 ? 2.0 : 1.0);
    }

    // Text that is not a block leaves the record alone, repitch mode 1 included.
    QVSamplerSound::soundDescription d;
    // There is no byte count and dot in this text, so decoding fails and, unlike with the empty
    // block, not even the repitch mode changes.
    QVSamplerSound::readSettingsFromBase64 ("not a block", d);
    EXPECT_EQ (d.repitchMode, QVRepitchMode::repitching);
    EXPECT_EQ (d.keyRange, std::make_pair (0, 127));
}

TEST_F (SamplerSoundTest, StoredValuesOutsideTheirRangesAreHeldInside)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    Bytes b;
    // Each value lies outside its range or is not a number, apart from the flags and the zoom. NaN
    // compares false with everything, so limiting by comparison alone need not catch it; the start
    // must come out as 0 and the speed factor as 1.
    b.i32 (300).i32 (-5).u8 (0).u8 (0);
    b.f32 (nan).f32 (7.0f).f32 (-2.0f).f32 (std::numeric_limits<float>::infinity());
    b.f32 (-1.0f).f32 (5.0f).f32 (0.9f);
    b.i32 (-20).i32 (500).u8 (0);
    b.f32 (0.0f).f32 (1.0f);
    b.i32 (100000).f32 (9.0f).i32 (-999).i32 (-4).i32 (400);
    b.u8 (7).u8 (9).u8 (0).f64 (std::numeric_limits<double>::quiet_NaN()).u8 (0);

    QVSamplerSound::soundDescription d;
    QVSamplerSound::readSettingsFromBase64 (b.block.toBase64Encoding(), d);

    EXPECT_EQ (d.baseKey, 127);
    EXPECT_EQ (d.rootNote, 0);
    EXPECT_EQ (d.start, 0.0f);
    EXPECT_EQ (d.end, 1.0f);
    EXPECT_EQ (d.loopStart, 0.0f);
    EXPECT_EQ (d.loopEnd, 1.0f);
    EXPECT_EQ (d.fadeIn, 0.0f);
    EXPECT_EQ (d.fadeOut, 1.0f);
    EXPECT_EQ (d.loopCrossfade, 0.5f);
    // The end may reach 128, one more than the highest key, because a range of key 127 alone is
    // stored as (127, 128).
    EXPECT_EQ (d.keyRange, std::make_pair (0, 128));
    EXPECT_EQ (d.volume, 100);
    EXPECT_EQ (d.pan, 1.0f);
    EXPECT_EQ (d.tune, -24);
    EXPECT_EQ (d.velocityMin, 0);
    EXPECT_EQ (d.velocityMax, 127);
    EXPECT_EQ (d.repitchMode, QVRepitchMode::resampling); // an unknown mode plays through resampling
    EXPECT_EQ (d.formantMode, QVFormantMode::off);
    EXPECT_EQ (d.speedFactor, 1.0);
}

TEST_F (SamplerSoundTest, AppliedBlockKeepsItsVelocityRangeAndKeys)
{
    // The first three ranges are narrower than 10, which setMappedVelocityMin and
    // setMappedVelocityMax refuse. They survive a save and load only if the description sets both
    // ends together.
    for (const auto& [lo, hi] :
         { std::pair{ 120, 127 }, std::pair{ 0, 5 }, std::pair{ 50, 55 }, std::pair{ 0, 127 } })
    {
        auto saved = build ({ tone ("v.wav", 4800) }, 60);
        QVSamplerSound::soundDescription range;
        // Starts from the sound's own settings, so that only the velocity range differs when they
        // are applied again.
        QVSamplerSound::readSettingsFromBase64 (saved->toBase64(), range);
        range.velocityMin = lo;
        range.velocityMax = hi;
        saved->applyDescription (range);

        QVSamplerSound::soundDescription d;
        QVSamplerSound::readSettingsFromBase64 (saved->toBase64(), d);

        // Built on the stored key with a velocity range of its own, so the values checked below
        // can only come from the description.
        auto loaded = build ({ tone ("v.wav", 4800) }, d.baseKey);
        loaded->applyDescription (d);
        EXPECT_EQ (loaded->getMappedVelocityMin(), lo);
        EXPECT_EQ (loaded->getMappedVelocityMax(), hi);
    }

    // A single-key range as constructed stays; a wider one moves the base key to its start.
    auto one = build ({ tone ("k.wav", 4800) }, 127);
    EXPECT_EQ (one->getSoundRange(), std::make_pair (127, 128));
    QVSamplerSound::soundDescription d;
    QVSamplerSound::readSettingsFromBase64 (one->toBase64(), d);
    auto again = build ({ tone ("k.wav", 4800) }, d.baseKey);
    again->applyDescription (d);
    EXPECT_EQ (again->getSoundRange(), std::make_pair (127, 128));

    // Through the setter the end stops at 127, although a sound constructed on key 127 has 128
    // there. The base key moves from 127 to 120, the start of the new range.
    again->setSoundRange ({ 120, 128 });
    EXPECT_EQ (again->getSoundRange(), std::make_pair (120, 127));
    EXPECT_EQ (again->getBaseKey(), 120);
}

TEST_F (SamplerSoundTest, SettersLimitAsDocumented)
{
    auto sound = build ({ tone ("s.wav", 4800) }, 60);

    sound->setLoopCrossfade (0.7f);
    EXPECT_EQ (sound->getLoopCrossfade(), 0.5f);
    sound->setSpeedFactor (8.0);
    EXPECT_EQ (sound->getSpeedFactor(), 4.0);
    sound->setSpeedFactor (0.1);
    EXPECT_EQ (sound->getSpeedFactor(), 0.25);

    // Setting both ends at once has no minimum width, so a range of 5 is taken.
    sound->setMappedVelocityRange ({ 50, 55 });
    EXPECT_EQ (sound->getMappedVelocityMin(), 50);
    EXPECT_EQ (sound->getMappedVelocityMax(), 55);
    sound->setMappedVelocityMin (50); // closer than 10 to the other end
    // 58 is only 8 above the lower end of 50, so the call is ignored and the upper end stays at
    // 55, not moved to the nearest allowed value.
    sound->setMappedVelocityMax (58);
    EXPECT_EQ (sound->getMappedVelocityMax(), 55);

    // The end must stay at least 0.01 after the start. A start of 0.995 would need an end of
    // 1.005, so it is refused and the start remains 0.
    sound->setStartSoundPosition (0.995f);
    EXPECT_EQ (sound->getStartSoundPosition(), 0.0f);
    sound->setEndSoundPosition (0.505f);
    // Here there is room, so the start is taken and the end is pushed from 0.505 to 0.51. The loop
    // start may not lie before the new start either.
    sound->setStartSoundPosition (0.5f);
    EXPECT_FLOAT_EQ (sound->getEndSoundPosition(), 0.51f);
    EXPECT_GE (sound->getStoredStartLoopPosition(), sound->getStartSoundPosition());
}

TEST_F (SamplerSoundTest, RoundRobinOrders)
{
    // A new sound points at its last sample, so the order starts with 2 and the first advance
    // wraps to 0. The index is read before each advance.
    auto three = build ({ tone ("r0.wav", 480), tone ("r1.wav", 480), tone ("r2.wav", 480) }, 60);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
    {
        order.push_back (three->getRoundRobinIndex());
        three->advanceRoundRobin();
    }
    EXPECT_EQ (order, (std::vector<int>{ 2, 0, 1, 2, 0 }));

    auto two = build ({ tone ("r0.wav", 480), tone ("r1.wav", 480) }, 60);
    // Mode 1 may not play the same sample twice running, which with two samples means strict
    // alternation.
    two->setRoundRobinMode (1);
    for (int i = 0; i < 20; ++i)
    {
        const auto before = two->getRoundRobinIndex();
        two->advanceRoundRobin();
        EXPECT_NE (two->getRoundRobinIndex(), before);
    }

    // Mode 2 may repeat a sample, so only the bounds of the index are checked, over many turns.
    three->setRoundRobinMode (2);
    for (int i = 0; i < 50; ++i)
    {
        three->advanceRoundRobin();
        EXPECT_TRUE (juce::isPositiveAndBelow (three->getRoundRobinIndex(), 3));
    }

    auto one = build ({ tone ("r0.wav", 480) }, 60);
    // With one sample there is nothing else to choose, so mode 1 has to give up its rule against
    // repeats and stay at 0.
    for (int mode : { 0, 1, 2 })
    {
        one->setRoundRobinMode (mode);
        one->advanceRoundRobin();
        EXPECT_EQ (one->getRoundRobinIndex(), 0);
    }
}

TEST_F (SamplerSoundTest, RemovingASampleKeepsTheRoundRobinIndexInside)
{
    auto sound = build ({ tone ("a0.wav", 480), tone ("a1.wav", 480), tone ("a2.wav", 480) }, 60);
    ASSERT_EQ (sound->getRoundRobinIndex(), 2);

    // Removes the very sample the index points at; left at 2, the index would be past the end of
    // the two that remain.
    sound->removeSample (2);
    EXPECT_EQ (sound->getNumSamples(), 2);
    EXPECT_LT (sound->getRoundRobinIndex(), 2);

    // A sample before the next one keeps the next one's turn.
    auto other = build ({ tone ("b0.wav", 480), tone ("b1.wav", 480), tone ("b2.wav", 480) }, 60);
    // The sample whose turn it is slides from place 2 to place 1, and the index has to move with
    // it.
    other->removeSample (0);
    EXPECT_EQ (other->getRoundRobinIndex(), 1);
    EXPECT_EQ (other->getSelectedSample(), 0);

    // Two samples are left at this point: the first call leaves one, and the second must do
    // nothing.
    sound->removeSample (0);
    sound->removeSample (0); // the last sample stays
    EXPECT_EQ (sound->getNumSamples(), 1);
    EXPECT_EQ (sound->getRoundRobinIndex(), 0);
}

// A plain TEST, since detectTempo is static and needs no sound or file, just a name, a length in
// samples and a rate.
TEST (SamplerSoundTempo, DetectionTable)
{
    struct Case
    {
        const char* name;
        int length;
        double rate;
        int expected;
    };

    // Numbers in the name come first: in "loop 128 2" only 128 is a possible tempo, so the length
    // does not matter. Without a usable number the length decides. A rate of 0 gives no length in
    // seconds, so the result is the first candidate, 100 of 100 and 130, or 120 if there is none.
    const Case cases[]{
        { "loop 128 2", 100, 44100.0, 128 },    // one candidate in range
        { "70 and 140", 176400, 44100.0, 120 }, // fit 60, fitted 60/120/240, mean 140 -> 120
        { "drums", 88200, 44100.0, 120 },       // 2 s: 4 beats at 120
        { "beat_90_bpm", 441000, 44100.0, 90 },
        { "99999999999 and 100", 5, 44100.0, 100 }, // the overlong run is skipped
        { "silence", 0, 44100.0, 120 },             // nothing to fit: still ends
        { "norate", 1000, 0.0, 120 },
        { "norate 100 130", 1000, 0.0, 100 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QVSamplerSound::detectTempo (c.name, c.length, c.rate), c.expected) << c.name;
}

TEST_F (SamplerSoundTest, LoopPositionSyncConvertsBetweenFractionsAndBeats)
{
    // 88200 samples at 44100 Hz last 2 s, which is 4 beats at 120 bpm.
    auto sound =
        build ({ tessellon::test::writeTone (maker.folder.getChildFile ("two.wav"), 440.0, 88200, 44100.0) },
               60, 120);
    sound->setStartLoopPosition (0.25f);
    sound->setEndLoopPosition (0.75f);

    sound->setLoopPositionSync (true);
    EXPECT_TRUE (sound->isLoopPositionSync());
    // While synced, the stored position counts beats in hundredths: 0.25 of 4 beats is beat 1,
    // stored as 0.01, and 0.75 is beat 3, stored as 0.03. getStartLoopPosition still answers with
    // the fraction.
    EXPECT_FLOAT_EQ (sound->getStoredStartLoopPosition(), 0.01f);
    EXPECT_FLOAT_EQ (sound->getStoredEndLoopPosition(), 0.03f);
    EXPECT_FLOAT_EQ (sound->getStartLoopPosition(), 0.25f);
    EXPECT_EQ (sound->getLengthInBeats(), 4);

    // Switching back divides by the 4 beats again, so beats 1 and 3 return to 0.25 and 0.75.
    sound->setLoopPositionSync (false);
    EXPECT_FLOAT_EQ (sound->getStoredStartLoopPosition(), 0.25f);
    EXPECT_FLOAT_EQ (sound->getStoredEndLoopPosition(), 0.75f);
}

// A note-on asks each sound of its layer one packed word rather than its whole settings: the word must
// answer as the settings do for every key, velocity and slot, at the ends of the ranges and beyond them.
TEST_F (SamplerSoundTest, PlaysNoteAnswersAsThePublishedSettingsDo)
{
    auto sound = build ({ tone ("a.wav", 4800) }, 60);

    struct Case
    {
        std::pair<int, int> keys, velocities;
        int slot;
    };

    // The cases touch both ends of the key and velocity ranges, and slots from 0 to 7.
    const Case cases[] = {
        { { 0, 127 }, { 0, 127 }, 0 },     { { 60, 61 }, { 20, 100 }, 1 }, { { 0, 1 }, { 0, 9 }, 7 },
        { { 126, 127 }, { 118, 127 }, 3 }, { { 40, 90 }, { 64, 73 }, 2 },
    };

    for (const auto& c : cases)
    {
        sound->setSoundRange (c.keys);
        sound->setMappedVelocityRange (c.velocities);
        sound->setRoundRobinLayer (c.slot);
        // Read after the three setters, because they may limit what they are given; the trace too
        // shows the values in force, not those asked for.
        const auto settings = sound->readSettings();
        SCOPED_TRACE (juce::String (settings.keyRange.first) + ".." +
                      juce::String (settings.keyRange.second) + ", velocity " +
                      juce::String (settings.velocityMin) + ".." + juce::String (settings.velocityMax) +
                      ", slot " + juce::String (c.slot));
        // Counted and checked once per case, as an EXPECT for each of the 132 x 132 x 10
        // combinations could flood the output.
        int mismatches = 0;

        // The loops go past the valid values on purpose. A word that just masked its arguments
        // would take key 129 for 1, slot 8 for 0 and slot -1 for 7, and so play notes the settings
        // rule out.
        for (int key = -2; key <= 129; ++key)
            for (int velocity = -2; velocity <= 129; ++velocity)
                for (int slot = -1; slot <= 8; ++slot)
                    mismatches += sound->playsNote (key, velocity, slot) !=
                                  (settings.matchesKey (key) && settings.matchesVelocity (velocity) &&
                                   settings.roundRobinLayer == slot);

        EXPECT_EQ (mismatches, 0);
    }
}
