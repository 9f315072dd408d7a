#pragma once

#include <cstddef>

// Counts the heap calls (malloc, calloc, realloc, free, and so operator new and delete and JUCE's heap
// blocks) made by one thread while a Scope is alive, to prove that an audio path neither allocates nor
// frees. A plain build takes the C library's calls over; a sanitizer build counts through the
// sanitizer runtime's hooks, since its allocator owns those calls.
namespace tessellon::test
{
class AllocationCounter
{
public:
    // Counts this thread's heap calls while alive; the count starts at zero.
    struct Scope
    {
        Scope();
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    // The heap calls counted by the current or the last Scope.
    static int count() noexcept;

    // The largest single request in bytes among them (allocations only; 0 when there were none).
    static std::size_t largest() noexcept;

    // False only where no counting mechanism exists (a sanitizer without allocation hooks).
    static bool available() noexcept;
};
} // namespace tessellon::test
