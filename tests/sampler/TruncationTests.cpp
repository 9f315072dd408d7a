/*
 * Opens damaged WAV files and archives through the engine's pool and reads them, expecting neither
 * a crash nor a sample that is not finite. Each test builds one good file, writes cut or altered
 * copies of it into a temporary folder and hands every copy to exercise(). One Engine, and so one
 * pool, serves all the copies of a test, and each copy has a path of its own.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include "SampleFixtures.h"

using namespace tessellon::test;

namespace
{
// Opens the location and, when it opens, reads it every way a voice can; nothing may crash, and
// reads must stay finite.
void exercise (Engine& engine, const juce::File& location)
{
    auto handle = engine.pool.createSoundHandle (kiln::File (location), 0);

    // A refused file is a valid outcome, and the other two readers are then not tried.
    if (handle == nullptr)
        return;

    // A damaged header can claim a huge length. The cap of 1048576 frames keeps the casts to int
    // below in range.
    const auto length = juce::jmin<juce::int64> (handle->getLengthInSamples(), 1 << 20);
    handle->setPreloadRanges (0, (int)length, 0, (int)length / 2);
    handle->requestPreloads();

    juce::AudioBuffer<float> destination (2, 700);

    // With 300 frames these are 0, 100, -400, 299, 300 and 305, so reads start before the file,
    // cross its end and begin past it.
    for (juce::int64 position : { (juce::int64)0, length / 3, length - 700, length - 1, length, length + 5 })
    {
        for (bool forward : { true, false })
        {
            handle->read (destination, 0, 700, position, forward);
            handle->read (destination, 3, 1, position, forward);
        }
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 700; ++i)
            ASSERT_TRUE (std::isfinite (destination.getSample (c, i)));

    auto stream = engine.pool.createInputStream (kiln::File (location));
    std::unique_ptr<juce::AudioFormatReader> thumbnail (
        engine.pool.createThumbnailReader (kiln::File (location), 0));

    if (thumbnail != nullptr)
        thumbnail->read (&destination, 0, 700, 0, true, true);

    engine.pool.releaseHandle (handle);
}

juce::MemoryBlock prefix (const juce::MemoryBlock& data, size_t length)
{
    return { data.getData(), length };
}
} // namespace

// A valid WAV cut short at every length, and with each header byte overwritten.
TEST (Truncation, PlainSampleFile)
{
    const auto folder = makeTempDir();
    const auto wav = makeWavData (2, 300, 16);
    Engine engine;

    // The bound is inclusive: the first file is empty and the last is the whole WAV.
    for (size_t length = 0; length <= wav.getSize(); ++length)
    {
        SCOPED_TRACE (length);
        const auto file = folder.getChildFile ("cut" + juce::String ((int)length) + ".wav");
        file.replaceWithData (wav.getData(), length);
        exercise (engine, file);
    }

    for (size_t index = 0; index < 64; ++index)
    {
        // In the top byte of a little-endian size, 0xff makes a signed value negative and 0x7f
        // makes it very large.
        for (auto value : { 0x00, 0xff, 0x7f })
        {
            SCOPED_TRACE (juce::String ((int)index) + " = " + juce::String (value));
            // A fresh copy each time keeps the damage to a single byte.
            auto damaged = wav;
            damaged[index] = (char)value;
            const auto file = folder.getChildFile ("damaged" + juce::String ((int)index) + "_" +
                                                   juce::String (value) + ".wav");
            file.replaceWithData (damaged.getData(), damaged.getSize());
            exercise (engine, file);
        }
    }
}

// A sample archive cut short at many lengths; its entries open only while their bytes are there.
TEST (Truncation, SampleArchive)
{
    const auto folder = makeTempDir();
    const auto first = makeWavData (2, 200, 16);
    const auto second = makeWavData (1, 300, 24, 77);
    const auto archive =
        writeArchive (folder.getChildFile ("whole").getChildFile ("samples.tlsample"),
                      { { "first.wav", first }, { "second.wav", second }, { "third.wav", first, 6 } });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));

    Engine engine;

    // Steps are single bytes within the first and last 200 lengths and three bytes between. The
    // step is back to one before the end, so the loop lands exactly on the full size.
    for (size_t length = 0; length <= bytes.getSize();
         length += (length < 200 || length + 200 > bytes.getSize()) ? 1 : 3)
    {
        SCOPED_TRACE (length);
        const auto cut =
            folder.getChildFile ("cut" + juce::String ((int)length)).getChildFile ("samples.tlsample");
        cut.getParentDirectory().createDirectory();
        const auto data = prefix (bytes, length);
        cut.replaceWithData (data.getData(), data.getSize());

        for (auto* name : { "first.wav", "second.wav", "third.wav", "missing.wav" })
            exercise (engine, cut.getChildFile (name));
    }

    // The whole archive still plays its stored entries.
    auto handle = engine.pool.createSoundHandle (kiln::File (archive.getChildFile ("second.wav")), 0);
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (handle->getLengthInSamples(), 300);
    engine.pool.releaseHandle (handle);
}
