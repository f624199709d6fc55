#pragma once

#include <juce_events/juce_events.h>

#include <functional>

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
} // namespace testing_support
