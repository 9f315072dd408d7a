#include "library/QVPresetHeaderCache.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "kiln/ThreadPool.h"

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

void QVPresetHeaderCache::readAll (std::vector<std::pair<juce::String, juce::File>> presets)
{
    auto& cache = getCache();
    std::uint64_t generation = 0;

    {
        const std::scoped_lock sl (cache.mutex);
        std::erase_if (presets,
                       [&cache] (const auto& preset) { return cache.headers.count (preset.first) != 0; });
        generation = cache.generation;
    }

    // A few files cost less than handing them out.
    constexpr size_t fewFiles = 64;

    if (presets.size() < fewFiles)
    {
        for (const auto& preset : presets)
            get (preset.first, [&preset]() -> std::optional<juce::File> { return preset.second; });

        return;
    }

    // The files are read on several threads at once, their opening elements parsed here. Owned by
    // whoever still works on it: a helper that the busy pool starts late finds nothing left to do.
    struct Work
    {
        std::vector<std::pair<juce::String, juce::File>> presets;
        std::vector<std::optional<std::string>> openingElements;
        std::atomic<size_t> next{ 0 }, finished{ 0 };
        juce::WaitableEvent allFinished;
    };

    auto work = std::make_shared<Work>();
    work->presets = std::move (presets);
    work->openingElements.resize (work->presets.size());

    const auto readSome = [] (Work& w)
    {
        for (auto i = w.next++; i < w.presets.size(); i = w.next++)
        {
            w.openingElements[i] = QVPresetFile::readOpeningElement (w.presets[i].second);

            if (++w.finished == w.presets.size())
                w.allFinished.signal();
        }
    };

    auto pool = kiln::ThreadPool::getShared();
    const auto helpers = juce::jmin (pool->getNumThreads(), 7);

    for (int h = 0; h < helpers; ++h)
        pool->addJob ([work, readSome] { readSome (*work); });

    readSome (*work);
    work->allFinished.wait (-1);

    std::vector<Header> headers (work->presets.size());

    for (size_t i = 0; i < headers.size(); ++i)
        if (const auto& text = work->openingElements[i])
            if (auto header = QVPresetFile::parseHeader (*text))
                headers[i] = std::make_shared<const QVPresetFile::Header> (std::move (*header));

    // Only what was read since the last forget.
    const std::scoped_lock sl (cache.mutex);

    if (cache.generation == generation)
        for (size_t i = 0; i < headers.size(); ++i)
            cache.headers.emplace (work->presets[i].first, std::move (headers[i]));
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
