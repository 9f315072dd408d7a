#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

// A value that one writing thread (the message thread) replaces while others, the audio thread among
// them, read it. Every version is immutable once published. A reader holds a version through a
// ReadScope: two atomic counts and a pointer load, no lock, no allocation. The writer keeps the versions
// it replaced and frees them only once it has seen no reader in a scope after the replacement, so a
// reader never sees a version freed and never frees one itself.
template <typename T>
class PublishedValue
{
public:
    explicit PublishedValue (std::unique_ptr<T> initial) : owned (std::move (initial))
    {
        jassert (owned != nullptr);
        value.store (owned.get(), std::memory_order_seq_cst);
    }

    // No reader may be left in a scope.
    ~PublishedValue() { jassert (readers.load() == 0); }

    class ReadScope
    {
    public:
        ~ReadScope()
        {
            if (owner != nullptr)
                owner->readers.fetch_sub (1, std::memory_order_release);
        }

        ReadScope (ReadScope&& other) noexcept
            : owner (std::exchange (other.owner, nullptr)), version (other.version)
        {
        }

        ReadScope (const ReadScope&) = delete;
        ReadScope& operator= (const ReadScope&) = delete;
        ReadScope& operator= (ReadScope&&) = delete;

        const T& operator*() const noexcept { return *version; }
        const T* operator->() const noexcept { return version; }

    private:
        friend class PublishedValue;
        ReadScope (const PublishedValue& o, const T* v) noexcept : owner (&o), version (v) {}

        const PublishedValue* owner;
        const T* version;
    };

    // Any thread. The version stays valid while the scope lives; keep scopes short.
    [[nodiscard]] ReadScope read() const noexcept
    {
        // Counted before the load: a writer that then sees no reader knows every later load gives its
        // newest version.
        readers.fetch_add (1, std::memory_order_seq_cst);
        return ReadScope (*this, value.load (std::memory_order_seq_cst));
    }

    // Writer only: makes next the version readers see, then frees whatever no reader can still hold.
    void publish (std::unique_ptr<T> next)
    {
        jassert (next != nullptr);
        retired.push_back (std::move (owned));
        owned = std::move (next);
        value.store (owned.get(), std::memory_order_seq_cst);
        collect();
    }

    // Writer only: frees the replaced versions once no reader is in a scope; true when none is left.
    bool collect()
    {
        if (!retired.empty() && readers.load (std::memory_order_seq_cst) == 0)
            retired.clear();

        return retired.empty();
    }

private:
    std::unique_ptr<T> owned;
    std::atomic<const T*> value{ nullptr };
    mutable std::atomic<int> readers{ 0 };
    std::vector<std::unique_ptr<T>> retired;

    JUCE_DECLARE_NON_COPYABLE (PublishedValue)
};
