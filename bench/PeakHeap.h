#pragma once

#include <cstddef>

// The heap's high-water mark over a stretch of code: the allocator is interposed for the
// benchmark executable (see the .cpp), counting the usable bytes of every live block.
namespace peakheap
{
    // Starts a stretch: its peak is counted from the bytes live now.
    void startStretch() noexcept;

    // The most bytes live at once since startStretch, beyond those live at its start.
    size_t peakSinceStart() noexcept;
} // namespace peakheap
