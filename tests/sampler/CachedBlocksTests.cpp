// The caches keep a block in the file's own sample format where that loses nothing, and a read from a
// block gives the reader's own float frames to the bit, whatever the format.

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "SampleFixtures.h"
#include "sampler/QVCachedBlocks.h"

using namespace tessellon::test;
using Block = QVCachedBlocks::Block;

namespace
{
struct BlockDeleter
{
    void operator() (Block* block) const noexcept { Block::destroy (block); }
};
} // namespace

TEST (CachedBlocks, BlocksKeepSixteenBitsAndFewerAsIntegersAndReadBackAsTheReaderReads)
{
    struct Case
    {
        int bits, channels;
        Block::Format format;
    };

    const Case cases[] = {
        { 8, 1, Block::Format::int16 },    { 16, 1, Block::Format::int16 },   { 16, 2, Block::Format::int16 },
        { 24, 2, Block::Format::float32 }, { 32, 1, Block::Format::float32 },
    };

    const auto folder = makeTempDir();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bits, " + juce::String (c.channels) + " channel(s)");
        constexpr int frames = 1300; // the third block runs past the end
        const auto file = writeWav (
            folder.getChildFile ("f" + juce::String (c.bits) + "_" + juce::String (c.channels) + ".wav"),
            c.channels, frames, c.bits, 12345);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);

        // What the reader's own float read gives, past the end included.
        juce::AudioBuffer<float> expected (c.channels, 3 * QVCachedBlocks::blockSize);
        expected.clear();
        reader->read (&expected, 0, expected.getNumSamples(), 0, true, c.channels > 1);

        for (int b = 0; b < 3; ++b)
        {
            const std::unique_ptr<Block, BlockDeleter> block (
                Block::read (*reader, c.channels, b * QVCachedBlocks::blockSize));
            ASSERT_NE (block, nullptr);
            EXPECT_EQ (block->getFormat(), c.format);
            EXPECT_EQ (block->getNumChannels(), c.channels);

            for (int channel = 0; channel < c.channels; ++channel)
            {
                // A span that starts inside the block and is not a multiple of the copy's steps.
                float copied[QVCachedBlocks::blockSize];
                Block::copy (block.get(), block->getFormat(), channel, 3, copied,
                             QVCachedBlocks::blockSize - 3);
                EXPECT_EQ (std::memcmp (copied,
                                        expected.getReadPointer (channel, b * QVCachedBlocks::blockSize + 3),
                                        sizeof (float) * (QVCachedBlocks::blockSize - 3)),
                           0)
                    << "block " << b << ", channel " << channel;
            }
        }
    }
}

// A table bound to what it has held answers for its empty stretches at once, and still finds every
// block it holds, however they arrived: out of order, after a withdrawal, across pages, beside empty
// slots of a stretch that holds something.
TEST (CachedBlocks, EveryHeldBlockIsFoundWhateverTheTablesBound)
{
    // Three pages of slots in 20 stretches of 512 blocks; and a table of a stretch per block.
    for (const juce::int64 numBlocks : { 10000, 20 })
        for (const auto bound : { QVCachedBlocks::Bound::fileEnd, QVCachedBlocks::Bound::insertedStretches })
        {
            SCOPED_TRACE (testing::Message()
                          << numBlocks << " blocks, bound by "
                          << (bound == QVCachedBlocks::Bound::fileEnd ? "the file's end" : "what it held"));
            QVCachedBlocks table;
            table.setLength (numBlocks * QVCachedBlocks::blockSize - 100, bound);
            std::vector<juce::int64> held;
            const auto last = numBlocks - 1;

            const auto expectHeld = [&]
            {
                for (const juce::int64 b : { -1LL, 0LL, 6LL, 7LL, 8LL, 19LL, 600LL, 4095LL, 4099LL, 4100LL,
                                             4101LL, 6000LL, 9998LL, 9999LL, 10000LL })
                    EXPECT_EQ (table.contains (b), std::find (held.begin(), held.end(), b) != held.end())
                        << "block " << b << " with " << held.size() << " held";
            };

            expectHeld();

            for (const auto b : { 4100LL, 7LL, 0LL, last, 4099LL })
            {
                if (b >= numBlocks)
                    continue;

                ASSERT_TRUE (table.insert (b, Block::create (1)));
                held.push_back (b);
                expectHeld();
            }

            // The last goes: the others are still found, and it can come back.
            Block::destroy (table.remove (last));
            held.erase (std::find (held.begin(), held.end(), last));
            expectHeld();
            ASSERT_TRUE (table.insert (last, Block::create (1)));
            held.push_back (last);
            expectHeld();
            EXPECT_EQ (table.countBlocks(), (int)held.size());
        }
}
