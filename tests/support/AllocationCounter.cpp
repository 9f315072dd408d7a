/*
 * Heap calls arrive through sanitizer hooks or replaced C functions, and both paths end in
 * noteCall, which updates two totals if the calling thread's flag is set. A Scope zeroes the
 * totals and raises the flag; its end lowers the flag and leaves the totals readable. The flag is
 * per thread but the totals are shared, so only one Scope should be alive at a time.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSELLON_COUNT_WITH_HOOKS 1
#else
#define TESSELLON_COUNT_WITH_HOOKS 0
#endif

namespace
{
thread_local bool counting = false;
std::atomic<int> calls{ 0 };
std::atomic<std::size_t> largestRequest{ 0 };

inline void noteCall (std::size_t size = 0) noexcept
{
    if (!counting)
        return;

    calls.fetch_add (1, std::memory_order_relaxed);

    // A failed exchange reloads seen, so the loop ends once the maximum is at least size: with 64
    // stored, a request of 256 replaces it and one of 32 leaves it.
    for (auto seen = largestRequest.load (std::memory_order_relaxed);
         size > seen && !largestRequest.compare_exchange_weak (seen, size, std::memory_order_relaxed);)
    {
    }
}
} // namespace

#if TESSELLON_COUNT_WITH_HOOKS
// Weak, so the program links without this function; its address is then null, which installHooks
// tests before calling.
extern "C" int
__sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                           void (*freeHook) (const volatile void*)) __attribute__ ((weak));

namespace
{
void onMalloc (const volatile void*, std::size_t size) noexcept
{
    noteCall (size);
}

void onFree (const volatile void* p) noexcept
{
    if (p != nullptr)
        noteCall();
}

bool installHooks() noexcept
{
    // Static, so later Scopes reuse the first result instead of registering the hooks again.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks (&onMalloc, &onFree) != 0;
    return installed;
}
} // namespace
#else
// This object is linked into a test program only when the program uses the counter, so only those
// programs route the C library's allocator through here.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size) noexcept
    {
        noteCall (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteCall (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteCall (size);
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        // Freeing null releases nothing, so it is not counted.
        if (p != nullptr)
            noteCall();
        __libc_free (p);
    }
}

namespace
{
bool installHooks() noexcept
{
    return true;
}
} // namespace
#endif

namespace tessellon::test
{
AllocationCounter::Scope::Scope()
{
    installHooks();
    calls = 0;
    largestRequest = 0;
    // Raised last, so counting starts from cleared totals.
    counting = true;
}

AllocationCounter::Scope::~Scope()
{
    counting = false;
}

int AllocationCounter::count() noexcept
{
    return calls.load();
}

std::size_t AllocationCounter::largest() noexcept
{
    return largestRequest.load();
}

bool AllocationCounter::available() noexcept
{
    return installHooks();
}
} // namespace tessellon::test
