#pragma once

#include <atomic>

#include <juce_core/juce_core.h>

// The settings that belong to the machine rather than to a project, shared by every instrument
// instance of the program file and kept in "settings.qvx" in the product's application-data folder.
// Every change is written at once; there is no change notification, users read the values when they
// need them. Setters run on the message thread; getters may be called from any thread.
class QVSettings
{
public:
    static constexpr int maxExtraFontHeight = 20;
    static constexpr int minPreloadCacheBuffers = 8, maxPreloadCacheBuffers = 256;
    static constexpr int minReadCacheSize = 32, maxReadCacheSize = 4096;
    static constexpr int minReadCacheThreads = 1, maxReadCacheThreads = 4;

    // The process-wide instance, built on first use from any thread and alive until the process ends.
    static QVSettings& getInstance();

    // Settings kept in the given file (the process-wide instance uses the product folder's file).
    explicit QVSettings (const juce::File& settingsFile);

    bool isMpeEnabled() const noexcept { return mpeEnabled.load (std::memory_order_relaxed); }
    int getExtraFontHeight() const noexcept { return extraFontHeight.load (std::memory_order_relaxed); }
    float getFontScale() const noexcept { return 1.0f + (float)getExtraFontHeight() / 100.0f; }
    int getPreloadCacheBuffers() const noexcept
    {
        return preloadCacheBuffers.load (std::memory_order_relaxed);
    }
    int getReadCacheSize() const noexcept { return readCacheSize.load (std::memory_order_relaxed); }
    int getReadCacheThreads() const noexcept { return readCacheThreads.load (std::memory_order_relaxed); }

    // Each stores a changed value and writes the file; an equal value writes nothing. Numbers are kept
    // within the ranges the caches and the editor can work with.
    void setMpeEnabled (bool enabled);
    void setExtraFontHeight (int percent);
    void setPreloadCacheBuffers (int blocks);
    void setReadCacheSize (int megabytes);
    void setReadCacheThreads (int threads);

private:
    void load();
    bool save() const;

    template <typename Value>
    void store (std::atomic<Value>& member, Value newValue);

    const juce::File file;
    std::atomic<bool> mpeEnabled{ false };
    std::atomic<int> extraFontHeight{ 0 };
    std::atomic<int> preloadCacheBuffers{ 8 };
    std::atomic<int> readCacheSize{ 128 };
    std::atomic<int> readCacheThreads{ 1 };

    JUCE_DECLARE_NON_COPYABLE (QVSettings)
};
