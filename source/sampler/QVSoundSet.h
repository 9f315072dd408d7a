#pragma once

#include <algorithm>
#include <functional>
#include <vector>

class QVSamplerSound;

// Sounds about to leave a layer, sorted once by address: the voices that play any of them are then found
// in one pass over the voices, however many sounds go.
class QVSoundSet
{
public:
    QVSoundSet() = default;

    explicit QVSoundSet (std::vector<QVSamplerSound*> sounds) : sorted (std::move (sounds))
    {
        std::sort (sorted.begin(), sorted.end(), std::less<>());
    }

    bool contains (const QVSamplerSound* sound) const noexcept
    {
        return sound != nullptr && std::binary_search (sorted.begin(), sorted.end(), sound, std::less<>());
    }

    bool empty() const noexcept { return sorted.empty(); }

private:
    std::vector<QVSamplerSound*> sorted;
};
