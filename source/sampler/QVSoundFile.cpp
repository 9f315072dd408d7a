#include "sampler/QVSoundFile.h"

QVSoundFile::PreloadStore::PreloadStore() : blocks (8)
{
    blocks.max_load_factor (1.0f);
}

QVSoundFile::PreloadStore::Hint QVSoundFile::PreloadStore::makeHint (
    const std::unordered_map<juce::int64, juce::AudioBuffer<float>>& blocks) noexcept
{
    Hint bits{};

    for (const auto& [block, buffer] : blocks)
    {
        const auto bit = (juce::uint64)block & 255;
        bits[bit >> 6] |= (juce::uint64)1 << (bit & 63);
    }

    return bits;
}

void QVSoundFile::PreloadStore::setHint (const Hint& bits) noexcept
{
    for (size_t i = 0; i < hint.size(); ++i)
        hint[i].store (bits[i], std::memory_order_release);
}

QVSoundFile::QVSoundFile() = default;

QVSoundFile::~QVSoundFile() = default;
