#pragma once

#include <atomic>

#include <juce_core/juce_core.h>

#include "core/QVValueDescription.h"

// The settings that belong to the machine rather than to a project, shared by every instrument
// instance of the program file and kept in "settings.qvx" in the product's application-data folder.
// Every change is written at once; there is no change notification, users read the values when they
// need them. Setters run on the message thread; getters may be called from any thread.
class QVSettings
{
public:
    static constexpr int maxExtraFontHeight = 20;

    // The caches' sizes, described once: the settings start from and are held inside them, and the
    // settings page's boxes read them. No box has a double-click value.
    struct Values
    {
        static constexpr QVValueDescription preloadCacheBuffers{
            "preload_cache_buffers",
            8.0,
            256.0,
            8.0,
            { .step = 8.0, .unit = QVValueUnit::integer, .resets = false }
        };
        // In megabytes.
        static constexpr QVValueDescription readCacheSize{
            "read_cache_size",
            32.0,
            4096.0,
            128.0,
            { .step = 32.0, .unit = QVValueUnit::integer, .resets = false }
        };
        static constexpr QVValueDescription readCacheThreads{
            "read_cache_threads",
            1.0,
            4.0,
            1.0,
            { .step = 1.0, .unit = QVValueUnit::integer, .resets = false }
        };
    };

    static constexpr int minPreloadCacheBuffers = (int)Values::preloadCacheBuffers.minimum;
    static constexpr int maxPreloadCacheBuffers = (int)Values::preloadCacheBuffers.maximum;
    static constexpr int minReadCacheSize = (int)Values::readCacheSize.minimum;
    static constexpr int maxReadCacheSize = (int)Values::readCacheSize.maximum;
    static constexpr int minReadCacheThreads = (int)Values::readCacheThreads.minimum;
    static constexpr int maxReadCacheThreads = (int)Values::readCacheThreads.maximum;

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
    std::atomic<int> preloadCacheBuffers{ (int)Values::preloadCacheBuffers.defaultValue };
    std::atomic<int> readCacheSize{ (int)Values::readCacheSize.defaultValue };
    std::atomic<int> readCacheThreads{ (int)Values::readCacheThreads.defaultValue };

    JUCE_DECLARE_NON_COPYABLE (QVSettings)
};
