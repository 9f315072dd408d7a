#include "library/QVPresetHeaderCache.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace
{
struct Cache
{
    std::mutex mutex;
    std::unordered_map<juce::String, std::optional<QVPresetFile::Header>> headers;

    // Counts the forgets, so that a header read while its file was being replaced is not kept.
    std::uint64_t generation = 0;
};

Cache& getCache()
{
    static Cache cache;
    return cache;
}
} // namespace

std::optional<QVPresetFile::Header> QVPresetHeaderCache::get (const juce::File& file)
{
    auto& cache = getCache();
    const auto& key = file.getFullPathName();
    std::uint64_t generation = 0;

    {
        const std::scoped_lock sl (cache.mutex);

        if (const auto found = cache.headers.find (key); found != cache.headers.end())
            return found->second;

        generation = cache.generation;
    }

    // Read without the lock: other instruments go on filtering meanwhile.
    auto header = QVPresetFile::readHeader (file);

    const std::scoped_lock sl (cache.mutex);

    if (cache.generation == generation)
        cache.headers.emplace (key, header);

    return header;
}

void QVPresetHeaderCache::forget (const juce::File& file)
{
    auto& cache = getCache();
    const std::scoped_lock sl (cache.mutex);
    cache.headers.erase (file.getFullPathName());
    ++cache.generation;
}

void QVPresetHeaderCache::forgetAll()
{
    auto& cache = getCache();
    const std::scoped_lock sl (cache.mutex);
    cache.headers.clear();
    ++cache.generation;
}
