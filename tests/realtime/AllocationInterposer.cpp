// Interposes the allocator and pthread_mutex_lock for this executable only,
// so that tests can prove that processBlock neither allocates nor locks.
// Not for sanitizer builds: those interpose the same functions themselves.

#include "AllocationInterposer.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <pthread.h>

// Replaces the C allocation functions, operator new and delete, and pthread_mutex_lock with
// versions that count the call and pass it on to glibc. Counting happens only on a thread that has
// called arm(), until it calls disarm(), so other threads do not disturb a measurement. The
// replacements call the __libc_ entries directly, because calling the public names from inside
// them would recurse. The operators reach the counters through malloc and free, except for aligned
// new, which counts for itself.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
    int mirelluxRealMutexLock (pthread_mutex_t*);
}

// The glibc entry behind pthread_mutex_lock, reached without dlsym (which may
// itself lock or allocate).
__asm__ (".symver mirelluxRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

namespace
{
    // Both are thread-local and constant-initialised, so malloc can use them however early it is
    // called.
    thread_local bool armed = false;
    thread_local rtcheck::Counts counts;

    inline void countAllocation() noexcept
    {
        if (armed)
            ++counts.allocations;
    }
} // namespace

void rtcheck::arm() noexcept
{
    // Cleared before arming, so a second arm() without a disarm() starts again from zero.
    counts = {};
    armed = true;
}

rtcheck::Counts rtcheck::disarm() noexcept
{
    armed = false;
    return counts;
}

extern "C"
{
    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        countAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        // One call counts as one allocation, even if the block is resized in place; the old block
        // is not counted as a free.
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        countAllocation();
        *out = __libc_memalign (alignment, size);
        // The error is the return value here, not errno.
        return *out != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        // Freeing null releases nothing and is not counted.
        if (armed && p != nullptr)
            ++counts.frees;
        __libc_free (p);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // Uncontended locks count too, since any of them could have to wait.
        if (armed)
            ++counts.locks;
        return mirelluxRealMutexLock (mutex);
    }
}

void* operator new (std::size_t size)
{
    // malloc may return null for size 0, so 1 is requested and null can only mean failure. The
    // call is counted inside malloc.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    // Goes past the counting memalign above, so it has to count here, once.
    countAllocation();
    if (void* p = __libc_memalign (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }

// Memory from __libc_memalign is released by the same free as the rest, so the aligned forms need
// no path of their own.
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
