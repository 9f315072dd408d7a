#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <juce_core/juce_core.h>

// The read cache's blocks of one sample file, one slot per 512-frame block. The audio thread finds a
// block with two atomic loads and no lock; the cache's workers publish and withdraw blocks one at a
// time under the cache's store lock, and free a withdrawn block only once no reader can still be
// copying from it.
class QVCachedBlocks
{
public:
    static constexpr int blockSize = 512;

    // 512 frames of up to two channels in one allocation.
    class Block
    {
    public:
        static Block* create (int numChannels);
        static void destroy (Block* block) noexcept;

        int getNumChannels() const noexcept { return numChannels; }
        float* getChannel (int channel) noexcept
        {
            return reinterpret_cast<float*> (this + 1) + (size_t)channel * blockSize;
        }
        const float* getChannel (int channel) const noexcept
        {
            return reinterpret_cast<const float*> (this + 1) + (size_t)channel * blockSize;
        }

    private:
        explicit Block (int channels) noexcept : numChannels (channels) {}

        alignas (64) int numChannels;
    };

    QVCachedBlocks() = default;
    ~QVCachedBlocks();

    // Once, before any reader or writer sees the table.
    void setLength (juce::int64 lengthInSamples);

    juce::int64 getNumBlocks() const noexcept { return numBlocks; }

    // Any thread. Null when the block is not held. The loads are sequentially consistent so that a
    // reader announced to the cache cannot see a block withdrawn before the cache looked at it.
    const Block* find (juce::int64 block) const noexcept
    {
        if (block < 0 || block >= numBlocks)
            return nullptr;

        const auto p = block >> pageBits;
        const auto* page = (p == 0 ? firstPage : pages[p]).load (std::memory_order_seq_cst);
        return page != nullptr ? page[block & pageMask].load (std::memory_order_seq_cst) : nullptr;
    }

    bool contains (juce::int64 block) const noexcept { return find (block) != nullptr; }

    // Any thread, without announcing itself: starts bringing the held frames of [firstFrame, firstFrame +
    // numFrames) into this core's cache. Prefetches never fault, so a block withdrawn meanwhile costs
    // nothing but a wasted line. Answers how many of the frames are held.
    int prefetch (juce::int64 firstFrame, int numFrames, int numChannels) const noexcept
    {
        constexpr int floatsPerLine = 64 / (int)sizeof (float);
        int done = 0;

        while (done < numFrames)
        {
            const auto frame = firstFrame + done;
            const auto* block = find (frame / blockSize);

            if (block == nullptr)
                break;

            const auto offset = (int)(frame % blockSize);
            const auto span = std::min (blockSize - offset, numFrames - done);

            for (int c = 0; c < numChannels; ++c)
                for (int i = offset - offset % floatsPerLine; i < offset + span; i += floatsPerLine)
                    __builtin_prefetch (block->getChannel (c) + i, 0, 3);

            done += span;
        }

        return done;
    }

    // One writer at a time. Publishes the block unless one is held already (the held one stays and
    // false is returned: the caller still owns its block). Blocks outside the table are refused too.
    bool insert (juce::int64 block, Block* newBlock);

    // One writer at a time. Withdraws the block; the caller frees it once no reader can see it.
    Block* remove (juce::int64 block) noexcept;

    // One writer at a time. Withdraws every block into `out` (anything with push_back).
    template <typename Container>
    void removeAll (Container& out)
    {
        for (int p = 0; p < numPages; ++p)
            if (auto* page = pageSlot (p).load (std::memory_order_relaxed))
                for (int i = 0; i < pageSize; ++i)
                    if (auto* block = page[i].exchange (nullptr, std::memory_order_seq_cst))
                        out.push_back (block);
    }

    // Not while a writer runs.
    int countBlocks() const noexcept;

private:
    using Slot = std::atomic<Block*>;

    // Pages of slots are made as blocks arrive, so a file only costs what it has cached (a damaged
    // header claiming an enormous length costs one small index). A page covers 43 s at 48 kHz; the
    // first page's pointer lives in the table itself, so most files need no index at all.
    static constexpr int pageBits = 12;
    static constexpr int pageSize = 1 << pageBits;
    static constexpr juce::int64 pageMask = pageSize - 1;

    // Voices address frames with 32-bit positions; blocks past that are never asked for.
    static constexpr juce::int64 maxBlocks = ((juce::int64)1 << 31) / blockSize;

    std::atomic<Slot*>& pageSlot (juce::int64 p) noexcept { return p == 0 ? firstPage : pages[p]; }
    const std::atomic<Slot*>& pageSlot (juce::int64 p) const noexcept
    {
        return p == 0 ? firstPage : pages[p];
    }

    // 24 bytes, all of them what a reader looks at, so that a file keeps two tables and its length in
    // one cache line. The index of the pages after the first (its entry 0 unused) is owned.
    std::atomic<Slot*> firstPage{ nullptr };
    std::atomic<Slot*>* pages = nullptr;
    std::int32_t numBlocks = 0;
    std::int32_t numPages = 0;

    JUCE_DECLARE_NON_COPYABLE (QVCachedBlocks)
};
