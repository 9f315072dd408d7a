#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

// The read cache's blocks of one sample file, one slot per 512-frame block. The audio thread finds a
// block with two atomic loads and no lock; the cache's workers publish and withdraw blocks one at a
// time under the cache's store lock, and free a withdrawn block only once no reader can still be
// copying from it.
class QVCachedBlocks
{
public:
    static constexpr int blockSize = 512;

    // 512 frames of up to two channels in one allocation, kept as the file keeps them where that is
    // smaller and loses nothing: 16-bit integers for files of up to 16 bits (half the bytes of floats,
    // so half the memory traffic of every read), floats otherwise.
    class Block
    {
    public:
        enum class Format : std::uint8_t
        {
            float32,
            int16,
        };

        static Block* create (int numChannels, Format format = Format::float32);
        static void destroy (Block* block) noexcept;

        // A block of the reader's frames [start, start + blockSize), in the smallest format that holds
        // them exactly; frames past the reader's end, or that it failed to read, are silent.
        // Reads the reader's own integers where it has them.
        static Block* read (juce::AudioFormatReader& reader, int numChannels, juce::int64 start);

        int getNumChannels() const noexcept { return numChannels; }
        Format getFormat() const noexcept { return format; }

        // A float block's frames.
        float* getChannel (int channel) noexcept
        {
            jassert (format == Format::float32);
            return reinterpret_cast<float*> (this + 1) + (size_t)channel * blockSize;
        }
        const float* getChannel (int channel) const noexcept
        {
            jassert (format == Format::float32);
            return reinterpret_cast<const float*> (this + 1) + (size_t)channel * blockSize;
        }

        // Where a channel's frames start in a block of the format.
        static const char* channelBytes (const Block* block, Format format, int channel) noexcept
        {
            return reinterpret_cast<const char*> (block + 1) +
                   (size_t)channel * blockSize * bytesPerFrame (format);
        }

        static size_t bytesPerFrame (Format format) noexcept { return format == Format::int16 ? 2 : 4; }

        // The channel's frames [offset, offset + n) of a block of the format as floats, as the reader's
        // own float read gives them.
        static void copy (const Block* block, Format format, int channel, int offset, float* destination,
                          int n) noexcept;

    private:
        Block (int channels, Format f) noexcept : numChannels (channels), format (f) {}

        alignas (64) int numChannels;
        Format format;
    };

    // A block found in the table, with its format, which the table keeps beside the pointer so that a
    // read never touches the block's own header.
    struct Held
    {
        const Block* block = nullptr;
        Block::Format format = Block::Format::float32;

        explicit operator bool() const noexcept { return block != nullptr; }
        const char* channelBytes (int channel) const noexcept
        {
            return Block::channelBytes (block, format, channel);
        }
        void copy (int channel, int offset, float* destination, int n) const noexcept
        {
            Block::copy (block, format, channel, offset, destination, n);
        }
    };

    QVCachedBlocks() = default;
    ~QVCachedBlocks();

    // Where find answers from the table's own line that a block is not held: past the file's end, or
    // also in a stretch of the file (a 32nd of it or less) where no block has been inserted yet. The
    // second suits a table whose blocks are few and published rarely (the preload cache's, which holds
    // the ends of the play and loop ranges: a voice streaming between them never looks at its slots);
    // a table that streams (the read cache's) would rewrite that line, which every read of the file
    // looks at, as its blocks reach every new stretch.
    enum class Bound
    {
        fileEnd,
        insertedStretches,
    };

    // Once, before any reader or writer sees the table.
    void setLength (juce::int64 lengthInSamples, Bound bound = Bound::fileEnd);

    juce::int64 getNumBlocks() const noexcept { return numBlocks; }

    // Any thread. Empty when the block is not held. The loads are sequentially consistent so that a
    // reader announced to the cache cannot see a block withdrawn before the cache looked at it.
    Held find (juce::int64 block) const noexcept
    {
        const auto* slot = findSlot (block, std::memory_order_seq_cst);
        return slot != nullptr ? unpack (slot->load (std::memory_order_seq_cst)) : Held{};
    }

    bool contains (juce::int64 block) const noexcept { return (bool)find (block); }

    // Any thread: starts bringing the line of the block's slot into this core's cache, where the table
    // has one for it.
    void prefetchSlot (juce::int64 block) const noexcept
    {
        if (const auto* slot = findSlot (block, std::memory_order_relaxed))
            __builtin_prefetch (slot, 0, 3);
    }

    // Any thread, without announcing itself: starts bringing the held frames of [firstFrame, firstFrame +
    // numFrames) into this core's cache. Prefetches never fault, so a block withdrawn meanwhile costs
    // nothing but a wasted line. Answers how many of the frames are held. The frames go to the second
    // level: a synthesiser prefetches for all its voices before the first reads, and the first level
    // holds a fraction of what a block of voices reads, so the later voices' lines would be gone again.
    int prefetch (juce::int64 firstFrame, int numFrames, int numChannels) const noexcept
    {
        int done = 0;

        while (done < numFrames)
        {
            const auto frame = firstFrame + done;
            const auto held = find (frame / blockSize);

            if (!held)
                break;

            const auto offset = (int)(frame % blockSize);
            const auto span = std::min (blockSize - offset, numFrames - done);
            const auto bytes = (int)Block::bytesPerFrame (held.format);

            for (int c = 0; c < numChannels; ++c)
                for (int at = (offset * bytes) & ~63; at < (offset + span) * bytes; at += 64)
                    __builtin_prefetch (held.channelBytes (c) + at, 0, 2);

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
        for (int p = 0; p < getNumPages(); ++p)
            if (auto* page = pageSlot (p).load (std::memory_order_relaxed))
                for (int i = 0; i < pageSize; ++i)
                    if (const auto slot = page[i].exchange (0, std::memory_order_seq_cst))
                        out.push_back (blockOf (slot));
    }

    // Not while a writer runs.
    int countBlocks() const noexcept;

private:
    // A slot holds the block's address with its format in the lowest bit (blocks are aligned far wider).
    using Slot = std::atomic<std::uintptr_t>;

    static std::uintptr_t pack (Block* block) noexcept
    {
        return reinterpret_cast<std::uintptr_t> (block) |
               (block->getFormat() == Block::Format::int16 ? 1u : 0u);
    }

    static Block* blockOf (std::uintptr_t slot) noexcept
    {
        return reinterpret_cast<Block*> (slot & ~(std::uintptr_t)1);
    }

    static Held unpack (std::uintptr_t slot) noexcept
    {
        return { blockOf (slot), (slot & 1) != 0 ? Block::Format::int16 : Block::Format::float32 };
    }

    // Pages of slots are made as blocks arrive, so a file only costs what it has cached (a damaged
    // header claiming an enormous length costs one small index). A page covers 43 s at 48 kHz; the
    // first page's pointer lives in the table itself, so most files need no index at all.
    static constexpr int pageBits = 12;
    static constexpr int pageSize = 1 << pageBits;
    static constexpr juce::int64 pageMask = pageSize - 1;

    // Voices address frames with 32-bit positions; blocks past that are never asked for.
    static constexpr juce::int64 maxBlocks = ((juce::int64)1 << 31) / blockSize;

    int getNumPages() const noexcept { return (int)((numBlocks + pageSize - 1) / pageSize); }

    // The table's blocks in 32 stretches of a power of two blocks each, the fewest that cover them.
    int getStretchShift() const noexcept
    {
        return numBlocks <= 32 ? 0 : 32 - __builtin_clz ((unsigned)(numBlocks - 1)) - 5;
    }

    // Where the block's slot lies, or null where the table answers without one: outside the table, in a
    // stretch that has held nothing, or in a page not made yet. The loads take the order given.
    const Slot* findSlot (juce::int64 block, std::memory_order order) const noexcept
    {
        if (block < 0 || block >= numBlocks ||
            ((insertedStretches.load (order) >> (block >> getStretchShift())) & 1u) == 0)
            return nullptr;

        const auto* page = pageSlot (block >> pageBits).load (order);
        return page != nullptr ? page + (block & pageMask) : nullptr;
    }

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
    // A bit for every stretch where a block may be held: all of them, or those where a block has ever
    // been inserted (withdrawals leave them), as the table's bound is.
    std::atomic<std::uint32_t> insertedStretches{ 0 };

    JUCE_DECLARE_NON_COPYABLE (QVCachedBlocks)
};
