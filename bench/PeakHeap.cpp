// Interposes malloc and its kin for the benchmark executable only, to report the peak heap
// use of a host-state restore beside its time. Sanitizer builds never build the benchmark.

#include "PeakHeap.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>

extern "C"
{
    // These are glibc's own entry points. The wrappers below take over the public names, so
    // calling malloc from inside malloc would recurse without end.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Constant-initialised, so allocations made by static constructors already find valid
    // counters.
    std::atomic<long long> live { 0 }, peak { 0 }, base { 0 };

    void added (void* block) noexcept
    {
        if (block == nullptr)
            return;

        // fetch_add returns the total before the addition, so the size is added once more: 1000
        // live plus a 64-byte block gives 1064.
        const auto now = live.fetch_add ((long long) malloc_usable_size (block), std::memory_order_relaxed)
                         + (long long) malloc_usable_size (block);
        auto seen = peak.load (std::memory_order_relaxed);

        // A failed exchange reloads seen, so the loop ends once this total is stored or another
        // thread has stored one at least as high.
        while (now > seen && ! peak.compare_exchange_weak (seen, now, std::memory_order_relaxed))
        {
        }
    }

    void removed (void* block) noexcept
    {
        if (block != nullptr)
            live.fetch_sub ((long long) malloc_usable_size (block), std::memory_order_relaxed);
    }
} // namespace

void peakheap::startStretch() noexcept
{
    const auto now = live.load();
    base.store (now);
    peak.store (now);
}

size_t peakheap::peakSinceStart() noexcept
{
    const auto difference = peak.load() - base.load();
    // With 1000 bytes live at the start and a peak of 1500 the result is 500; a negative
    // difference becomes 0 instead of wrapping to a huge size_t.
    return difference > 0 ? (size_t) difference : 0;
}

extern "C"
{
    void* malloc (size_t size)
    {
        auto* block = __libc_malloc (size);
        added (block);
        return block;
    }

    void* calloc (size_t n, size_t size)
    {
        auto* block = __libc_calloc (n, size);
        added (block);
        return block;
    }

    void* realloc (void* old, size_t size)
    {
        // The old block's size must be read before the call, which may free it.
        removed (old);
        auto* block = __libc_realloc (old, size);
        // A failed realloc leaves the old block live.
        added (block != nullptr || size == 0 ? block : old);
        return block;
    }

    void free (void* block)
    {
        removed (block);
        __libc_free (block);
    }

    void* memalign (size_t alignment, size_t size)
    {
        auto* block = __libc_memalign (alignment, size);
        added (block);
        return block;
    }

    void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        *result = memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }
}
