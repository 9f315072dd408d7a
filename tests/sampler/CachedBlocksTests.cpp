// The caches keep a block in the file's own sample format where that loses nothing, and a read from a
// block gives the reader's own float frames to the bit, whatever the format.

#include <cstring>

#include <gtest/gtest.h>

#include "SampleFixtures.h"
#include "sampler/QVCachedBlocks.h"

using namespace samplertest;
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

    const auto folder = tessellon::test::makeTempDir();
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
