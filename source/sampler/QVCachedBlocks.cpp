#include "sampler/QVCachedBlocks.h"

#include <algorithm>
#include <new>

QVCachedBlocks::Block* QVCachedBlocks::Block::create (int numChannels)
{
    const auto channels = std::clamp (numChannels, 1, 2);
    auto* memory = ::operator new (sizeof (Block) + sizeof (float) * (size_t)channels * blockSize,
                                   std::align_val_t{ alignof (Block) });
    return new (memory) Block (channels);
}

void QVCachedBlocks::Block::destroy (Block* block) noexcept
{
    if (block == nullptr)
        return;

    block->~Block();
    ::operator delete (block, std::align_val_t{ alignof (Block) });
}

void QVCachedBlocks::setLength (juce::int64 lengthInSamples)
{
    numBlocks =
        (std::int32_t)std::clamp ((lengthInSamples + blockSize - 1) / blockSize, (juce::int64)0, maxBlocks);
    numPages = (std::int32_t) ((numBlocks + pageSize - 1) / pageSize);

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
    for (int p = 0; p < numPages; ++p)
    {
        if (auto* page = pageSlot (p).load (std::memory_order_relaxed))
        {
            for (int i = 0; i < pageSize; ++i)
                Block::destroy (page[i].load (std::memory_order_relaxed));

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
            page[i].store (nullptr, std::memory_order_relaxed);

        slotOfPage.store (page, std::memory_order_seq_cst);
    }

    auto& slot = page[block & pageMask];

    if (slot.load (std::memory_order_relaxed) != nullptr)
        return false;

    slot.store (newBlock, std::memory_order_seq_cst);
    return true;
}

QVCachedBlocks::Block* QVCachedBlocks::remove (juce::int64 block) noexcept
{
    if (block < 0 || block >= numBlocks)
        return nullptr;

    auto* page = pageSlot (block >> pageBits).load (std::memory_order_relaxed);
    return page != nullptr ? page[block & pageMask].exchange (nullptr, std::memory_order_seq_cst) : nullptr;
}

int QVCachedBlocks::countBlocks() const noexcept
{
    int count = 0;

    for (int p = 0; p < numPages; ++p)
        if (auto* page = pageSlot (p).load (std::memory_order_acquire))
            for (int i = 0; i < pageSize; ++i)
                count += page[i].load (std::memory_order_acquire) != nullptr ? 1 : 0;

    return count;
}
