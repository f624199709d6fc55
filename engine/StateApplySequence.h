#pragma once

#include <atomic>
#include <cstdint>

namespace vyrDSP::rt
{
    // A sequence lock around the replacement of the whole parameter tree (preset load,
    // A/B switch, host restore). The writer makes the generation odd before it changes
    // any parameter and even again after the last; a reader keeps what it read only when
    // the generation was even and unchanged on both sides of its reads, so a read that an
    // apply began, ended or ran through entirely in between is never kept. Writers are
    // serialised by the caller (the processor's slot lock); the reader never waits.
    class StateApplySequence
    {
    public:
        using Generation = std::uint32_t;

        void beginApply() noexcept
        {
            const auto g = generation.load (std::memory_order_relaxed);
            generation.store (g + 1, std::memory_order_relaxed);
            // Orders the odd generation before every parameter store of the apply.
            std::atomic_thread_fence (std::memory_order_release);
        }

        void endApply() noexcept
        {
            generation.store (generation.load (std::memory_order_relaxed) + 1, std::memory_order_release);
        }

        bool isApplying() const noexcept { return (generation.load (std::memory_order_acquire) & 1u) != 0; }

        // Reader: beginRead() before the reads, readIsConsistent() after them.
        Generation beginRead() const noexcept { return generation.load (std::memory_order_acquire); }

        bool readIsConsistent (Generation before) const noexcept
        {
            // Keeps the parameter loads above from moving past the second look.
            std::atomic_thread_fence (std::memory_order_acquire);
            return (before & 1u) == 0 && generation.load (std::memory_order_relaxed) == before;
        }

        // Tests only: the generation at a chosen value (its wrap point).
        void setGenerationForTest (Generation g) noexcept { generation.store (g); }

        class ScopedApply
        {
        public:
            explicit ScopedApply (StateApplySequence& s) noexcept : sequence (s) { sequence.beginApply(); }
            ~ScopedApply() { sequence.endApply(); }

            ScopedApply (const ScopedApply&) = delete;
            ScopedApply& operator= (const ScopedApply&) = delete;

        private:
            StateApplySequence& sequence;
        };

    private:
        std::atomic<Generation> generation { 0 };
    };

    // Sets a flag for the length of a scope (none when given no flag), so that a throw
    // from inside an apply never leaves dirty tracking suppressed.
    class ScopedFlag
    {
    public:
        explicit ScopedFlag (std::atomic<bool>* flagToSet) noexcept : flag (flagToSet)
        {
            if (flag != nullptr)
                flag->store (true);
        }

        ~ScopedFlag()
        {
            if (flag != nullptr)
                flag->store (false);
        }

        ScopedFlag (const ScopedFlag&) = delete;
        ScopedFlag& operator= (const ScopedFlag&) = delete;

    private:
        std::atomic<bool>* flag;
    };
} // namespace vyrDSP::rt
