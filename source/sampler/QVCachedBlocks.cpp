/*
 * Builds blocks of sample frames from a reader and keeps them in a two-level table of atomic
 * slots. Block::read picks 16-bit or float storage, and Block::copy turns either back into floats.
 * setLength sizes the index once; insert then makes pages on demand and stores the block's address
 * and format in one word, which find loads without a lock. remove hands the block back to the
 * caller, while blocks still held are destroyed with the table.
 */
#include "sampler/QVCachedBlocks.h"

#include <algorithm>
#include <new>

#include "sampler/FrameCopy.h"

QVCachedBlocks::Block* QVCachedBlocks::Block::create (int numChannels, Format format)
{
    const auto channels = std::clamp (numChannels, 1, 2);
    // A stereo 16-bit block takes 2 * 2 * 512 = 2048 bytes of frames, a stereo float block 4096.
    const auto bytes = (size_t)(format == Format::int16 ? 2 : 4) * (size_t)channels * blockSize;
    // Header and frames share one allocation. The header is aligned to 64 bytes, so its size is a
    // multiple of 64 and the frames behind it start on a cache line too.
    auto* memory = ::operator new (sizeof (Block) + bytes, std::align_val_t{ alignof (Block) });
    return new (memory) Block (channels, format);
}

void QVCachedBlocks::Block::destroy (Block* block) noexcept
{
    if (block == nullptr)
        return;

    // Built with placement new, so the destructor runs by hand and the memory goes back through
    // the aligned delete that matches create.
    block->~Block();
    ::operator delete (block, std::align_val_t{ alignof (Block) });
}

QVCachedBlocks::Block* QVCachedBlocks::Block::read (juce::AudioFormatReader& reader, int numChannels,
                                                    juce::int64 start)
{
    const auto channels = std::clamp (numChannels, 1, 2);

    if (reader.usesFloatingPointData)
    {
        auto* block = create (channels);
        // For mono, both entries point to channel 0.
        float* destination[2] = { block->getChannel (0), block->getChannel (channels - 1) };

        // The new memory holds garbage, so it is cleared for frames the reader does not deliver.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (destination[c], blockSize);

        reader.read (destination, channels, start, blockSize);
        return block;
    }

    // Integer frames come left-justified in 32 bits; the reader's float read scales them by 2^-31.
    int frames[2][blockSize] = {};
    int* destination[2] = { frames[0], frames[1] };
    reader.read (destination, channels, start, blockSize, false);

    // Sixteen bits or fewer, and nothing below them: the top halves say all.
    int lowBits = 0;

    if (reader.bitsPerSample <= 16)
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                lowBits |= frames[c][i] & 0xffff;

    // A single set low bit anywhere sends the whole block to the float path, since the shift below
    // would drop it.
    if (reader.bitsPerSample <= 16 && lowBits == 0)
    {
        auto* block = create (channels, Format::int16);

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = reinterpret_cast<std::int16_t*> (block + 1) + (size_t)c * blockSize;

            for (int i = 0; i < blockSize; ++i)
                samples[i] = (std::int16_t) (frames[c][i] >> 16);
        }

        return block;
    }

    auto* block = create (channels);

    // As a float, 0x7fffffff rounds to 2^31, so the factor is exactly 2^-31.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::convertFixedToFloat (block->getChannel (c), frames[c],
                                                          1.0f / (float)0x7fffffff, blockSize);

    return block;
}

void QVCachedBlocks::Block::copy (const Block* block, Format format, int channel, int offset,
                                  float* destination, int n) noexcept
{
    if (format == Format::float32)
    {
        copyFrames (destination,
                    reinterpret_cast<const float*> (channelBytes (block, format, channel)) + offset, n);
        return;
    }

    // A 16-bit integer over 2^15 is exact in a float, as the reader's own conversion is.
    const auto* samples =
        reinterpret_cast<const std::int16_t*> (channelBytes (block, format, channel)) + offset;
    constexpr float scale = 1.0f / 32768.0f;
    int i = 0;

#if JUCE_INTEL && defined(__SSE2__)
    const auto factor = _mm_set1_ps (scale);

    for (; i + 8 <= n; i += 8)
    {
        const auto eight = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i));
        // Pairing each sample with itself puts it in the top half of a 32-bit lane; the arithmetic
        // shift then brings it down with its sign. 0xfffe becomes 0xfffefffe, then -2.
        const auto low = _mm_srai_epi32 (_mm_unpacklo_epi16 (eight, eight), 16);
        const auto high = _mm_srai_epi32 (_mm_unpackhi_epi16 (eight, eight), 16);
        _mm_storeu_ps (destination + i, _mm_mul_ps (_mm_cvtepi32_ps (low), factor));
        _mm_storeu_ps (destination + i + 4, _mm_mul_ps (_mm_cvtepi32_ps (high), factor));
    }
#endif

    // Takes the last n % 8 frames after the vector loop, or all of them without SSE2.
    for (; i < n; ++i)
        destination[i] = (float)samples[i] * scale;
}

void QVCachedBlocks::setLength (juce::int64 lengthInSamples, Bound bound)
{
    // Rounds up, so 513 frames need 2 blocks; a length of zero or less gives an empty table.
    numBlocks =
        (std::int32_t)std::clamp ((lengthInSamples + blockSize - 1) / blockSize, (juce::int64)0, maxBlocks);
    // With every bit set, the stretch test in findSlot passes for all blocks and only the length
    // bounds the search.
    insertedStretches.store (bound == Bound::fileEnd ? ~0u : 0u, std::memory_order_relaxed);
    const auto numPages = getNumPages();

    // Up to 4096 blocks fit the first page, whose pointer is a member, so pages stays null and is
    // never indexed.
    if (numPages > 1)
    {
        pages = new std::atomic<Slot*>[(size_t)numPages];

        for (int p = 0; p < numPages; ++p)
            pages[p].store (nullptr, std::memory_order_relaxed);
    }
}

QVCachedBlocks::~QVCachedBlocks()
{
    // Nobody reads any more: the file that owns the table is going.
    for (int p = 0; p < getNumPages(); ++p)
    {
        if (auto* page = pageSlot (p).load (std::memory_order_relaxed))
        {
            for (int i = 0; i < pageSize; ++i)
                if (const auto slot = page[i].load (std::memory_order_relaxed))
                    Block::destroy (blockOf (slot));

            delete[] page;
        }
    }

    delete[] pages;
}

bool QVCachedBlocks::insert (juce::int64 block, Block* newBlock)
{
    if (newBlock == nullptr || block < 0 || block >= numBlocks)
        return false;

    auto& slotOfPage = pageSlot (block >> pageBits);
    auto* page = slotOfPage.load (std::memory_order_relaxed);

    if (page == nullptr)
    {
        page = new Slot[pageSize];

        for (int i = 0; i < pageSize; ++i)
            page[i].store (0, std::memory_order_relaxed);

        // Published only after its slots are zeroed: a reader that finds the page must see empty
        // slots, not uninitialised addresses.
        slotOfPage.store (page, std::memory_order_seq_cst);
    }

    auto& slot = page[block & pageMask];

    if (slot.load (std::memory_order_relaxed) != 0)
        return false;

    // Marked before the block shows, so that a reader who finds the block has passed the bound too.
    const auto stretch = 1u << (block >> getStretchShift());

    // Tested first so that a bit already set costs no write to the line readers share. With 1000
    // blocks the shift is 5, so block 999 falls in stretch 31.
    if ((insertedStretches.load (std::memory_order_relaxed) & stretch) == 0)
        insertedStretches.fetch_or (stretch, std::memory_order_seq_cst);

    slot.store (pack (newBlock), std::memory_order_seq_cst);
    return true;
}

QVCachedBlocks::Block* QVCachedBlocks::remove (juce::int64 block) noexcept
{
    if (block < 0 || block >= numBlocks)
        return nullptr;

    auto* page = pageSlot (block >> pageBits).load (std::memory_order_relaxed);
    // The exchange empties the slot and takes its pointer in one step. The page stays for later
    // inserts, and the stretch's bit stays set.
    return page != nullptr ? blockOf (page[block & pageMask].exchange (0, std::memory_order_seq_cst))
                           : nullptr;
}

int QVCachedBlocks::countBlocks() const noexcept
{
    int count = 0;

    for (int p = 0; p < getNumPages(); ++p)
        if (auto* page = pageSlot (p).load (std::memory_order_acquire))
            for (int i = 0; i < pageSize; ++i)
                count += page[i].load (std::memory_order_acquire) != 0 ? 1 : 0;

    return count;
}
