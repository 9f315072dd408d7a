#include "library/QVPresetHeaderCache.h"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace
{
// Over the text's bytes: the framework's own string hash decodes every character.
struct BytesHash
{
    size_t operator() (const juce::String& text) const noexcept
    {
        return std::hash<std::string_view>() (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
};

struct Cache
{
    std::mutex mutex;
    std::unordered_map<juce::String, QVPresetHeaderCache::Header, BytesHash> headers;

    // Counts the forgets, so that a header read while its file was being replaced is not kept.
    std::uint64_t generation = 0;
};

Cache& getCache()
{
    static Cache cache;
    return cache;
}
} // namespace

QVPresetHeaderCache::Header
QVPresetHeaderCache::get (const juce::String& presetId,
                          const std::function<std::optional<juce::File>()>& findFile)
{
    auto& cache = getCache();
    std::uint64_t generation = 0;

    {
        const std::scoped_lock sl (cache.mutex);

        if (const auto found = cache.headers.find (presetId); found != cache.headers.end())
            return found->second;

        generation = cache.generation;
    }

    // Read without the lock: other instruments go on filtering meanwhile.
    Header header;

    if (const auto file = findFile())
        if (auto read = QVPresetFile::readHeader (*file))
            header = std::make_shared<const QVPresetFile::Header> (std::move (*read));

    const std::scoped_lock sl (cache.mutex);

    if (cache.generation == generation)
        cache.headers.emplace (presetId, header);

    return header;
}

void QVPresetHeaderCache::forget (const juce::String& presetId)
{
    auto& cache = getCache();
    const std::scoped_lock sl (cache.mutex);
    cache.headers.erase (presetId);
    ++cache.generation;
}

void QVPresetHeaderCache::forgetAll()
{
    auto& cache = getCache();
    const std::scoped_lock sl (cache.mutex);
    cache.headers.clear();
    ++cache.generation;
}
