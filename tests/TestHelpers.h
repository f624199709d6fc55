#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/resource.h>

namespace testing_support
{
    // Runs the message loop on the calling (message) thread for the given time.
    inline void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Pumps messages until the condition holds or the time runs out; returns the condition.
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pumpMessages (5);
        }
        return true;
    }

    // Runs work on a thread of its own and waits for it up to a deadline far beyond what
    // it needs, so that a call that never returns fails its test instead of holding the
    // run. On a timeout the thread is left running: whatever it uses must stay alive.
    // Waits until the window of c has the X keyboard focus, then lets JUCE hand the focus
    // to its component again when the focus event arrives. False when the focus never came.
    inline bool waitForKeyboardFocus (juce::Component& c)
    {
        const bool focused = pumpUntil ([&c]
        {
            auto* peer = c.getPeer();
            return peer != nullptr && peer->isFocused();
        });
        pumpMessages (300);
        return focused;
    }

    inline bool finishesInTime (std::function<void()> work, std::chrono::seconds deadline = std::chrono::seconds (20))
    {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();

        std::thread ([task = std::move (work), done]
                     {
                         task();
                         done->set_value();
                     })
            .detach();

        return finished.wait_for (deadline) == std::future_status::ready;
    }

    // The deadline for work that must stay on the message thread (a click through the
    // window's peer): when the guard is not gone by then, the message names the work and
    // the process ends, failing the run instead of holding it for ever.
    class HangGuard
    {
    public:
        explicit HangGuard (std::string what, std::chrono::seconds deadline = std::chrono::seconds (20))
            : watcher ([this, what = std::move (what), deadline]
                       {
                           std::unique_lock<std::mutex> lock (mutex);
                           if (! done.wait_for (lock, deadline, [this] { return finished; }))
                           {
                               std::fprintf (stderr, "FAILED: %s never returned\n", what.c_str());
                               std::fflush (stderr);
                               std::_Exit (1);
                           }
                       })
        {
        }

        ~HangGuard()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                finished = true;
            }
            done.notify_all();
            watcher.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::thread watcher;
    };

    // True when the main display's user area is at least width x height. Tests that need
    // the 1920 x 1200 screen of scripts/test.sh skip themselves on a smaller one.
    inline bool screenIsAtLeast (int width, int height)
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr && display->userArea.getWidth() >= width && display->userArea.getHeight() >= height;
    }

    // Limits the size of every file this process writes, as a quota or a full network
    // disk does: a write that would pass the limit comes back short, then fails. SIGXFSZ
    // is ignored meanwhile (it would end the process). Both are restored after.
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t maxBytes)
        {
            ::getrlimit (RLIMIT_FSIZE, &saved);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            auto limited = saved;
            limited.rlim_cur = maxBytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }

        ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
        ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    private:
        rlimit saved {};
        void (*previousHandler) (int) = SIG_DFL;
    };
} // namespace testing_support

// Skips the current test unless the screen is the full 1920 x 1200 one.
#define MIRELLUX_SKIP_UNLESS_FULL_SCREEN()                                              \
    if (! testing_support::screenIsAtLeast (1920, 1200))                                \
        GTEST_SKIP() << "needs the 1920 x 1200 screen (xvfb-run -s \"-screen 0 1920x1200x24\")"
