#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vyrDSP::rt
{
    // Lets any thread, the audio thread included, ask for one run of a callback on the
    // message thread with a single atomic store: no lock, no allocation, no posted message.
    class MessageThreadPoller : private juce::Timer
    {
    public:
        explicit MessageThreadPoller (std::function<void()> callbackToRun)
            : callback (std::move (callbackToRun))
        {
        }

        ~MessageThreadPoller() override
        {
            stopTimer();
            pending.store (false);
        }

        void start (int periodMs) { startTimer (periodMs); }
        void stop() { stopTimer(); }

        void request() noexcept { pending.store (true); }
        void cancel() noexcept { pending.store (false); }

        bool isPending() const noexcept { return pending.load(); }

        // One poll, as the timer would run it; lets tests drive the poller without waiting.
        void pollNow() { timerCallback(); }

        const std::function<void()> callback;
        std::atomic<bool> pending { false };

    private:
        void timerCallback() override
        {
            if (pending.exchange (false) && callback)
                callback();
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadPoller)
    };
} // namespace vyrDSP::rt
