#include "sampler/QVSoundFile.h"

QVSoundFile::PreloadStore::PreloadStore() : blocks (8)
{
    blocks.max_load_factor (1.0f);
}

QVSoundFile::PreloadHint QVSoundFile::makePreloadHint (
    const std::unordered_map<juce::int64, juce::AudioBuffer<float>>& blocks) noexcept
{
    PreloadHint bits{};

    for (const auto& [block, buffer] : blocks)
    {
        const auto bit = (juce::uint64)block & 127;
        bits[bit >> 6] |= (juce::uint64)1 << (bit & 63);
    }

    return bits;
}

void QVSoundFile::setPreloadHint (const PreloadHint& bits) noexcept
{
    for (size_t i = 0; i < preloadHint.size(); ++i)
        preloadHint[i].store (bits[i], std::memory_order_release);
}

// The audio thread's fields share one cache line.
static_assert (offsetof (QVSoundFile, cachedBlocks) - offsetof (QVSoundFile, preloadStore) +
                   4 * sizeof (void*) <=
               64);

QVSoundFile::QVSoundFile() = default;

QVSoundFile::~QVSoundFile() = default;
