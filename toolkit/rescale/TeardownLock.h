#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace vyrRescale
{
    /*  Serialises an editor's destruction with the message thread when a host closes the
        window from another thread. Make it the first base of the class, so that the lock,
        taken at the start of the destructor, is released only after the members and the
        component base are gone: the component leaves its window under the lock too.
        A thread that already holds the lock (an outer editor being destroyed) or that is
        the message thread takes nothing.
    */
    class TeardownLock
    {
    protected:
        TeardownLock() = default;
        ~TeardownLock() = default;

        void lockForTeardown()
        {
            auto* mm = juce::MessageManager::getInstanceWithoutCreating();

            if (lock == nullptr && mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
                lock = std::make_unique<juce::MessageManagerLock>();
        }

    private:
        std::unique_ptr<juce::MessageManagerLock> lock;
    };
} // namespace vyrRescale
