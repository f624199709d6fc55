#pragma once

// Counts heap and mutex calls made by the calling thread while armed. The
// functions are interposed for the whole test executable (see the .cpp).
namespace rtcheck
{
    struct Counts
    {
        long allocations = 0, frees = 0, locks = 0;
    };

    // Arms counting on this thread until disarm(); returns what was counted.
    void arm() noexcept;
    Counts disarm() noexcept;
} // namespace rtcheck
