#include "engine/MessageThreadPoller.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using vyrDSP::rt::MessageThreadPoller;

TEST (MessageThreadPoller, MergesRequestsAndServesEachOnce)
{
    int runs = 0;
    MessageThreadPoller poller ([&runs] { ++runs; });

    poller.pollNow();
    EXPECT_EQ (runs, 0);

    for (int i = 0; i < 10; ++i)
        poller.request();
    poller.pollNow();
    EXPECT_EQ (runs, 1);
    poller.pollNow();
    EXPECT_EQ (runs, 1);

    poller.request();
    poller.cancel();
    poller.pollNow();
    EXPECT_EQ (runs, 1);

    // Storing into the flag directly counts as a request.
    poller.pending = true;
    poller.pollNow();
    EXPECT_EQ (runs, 2);
}

TEST (MessageThreadPoller, RequestFromInsideTheCallbackRunsAtTheNextPeriod)
{
    int runs = 0;
    MessageThreadPoller* self = nullptr;
    MessageThreadPoller poller ([&] {
        if (++runs == 1)
            self->request();
    });
    self = &poller;

    poller.request();
    poller.pollNow();
    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (poller.isPending());
    poller.pollNow();
    EXPECT_EQ (runs, 2);
    EXPECT_FALSE (poller.isPending());
}

TEST (MessageThreadPoller, RequestBeforeStartIsServedByTheTimer)
{
    std::atomic<int> runs { 0 };
    MessageThreadPoller poller ([&runs] { ++runs; });
    poller.request();
    poller.start (5);

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (runs.load() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (runs.load(), 1);
}

TEST (MessageThreadPoller, DestroyedWithARequestPendingRunsNothing)
{
    int runs = 0;
    {
        MessageThreadPoller poller ([&runs] { ++runs; });
        poller.start (1);

        // The timer is live: a request is served by a tick of the message loop.
        poller.request();
        ASSERT_TRUE (testing_support::pumpUntil ([&runs] { return runs == 1; }, 2000));

        // Requested again and destroyed before the next tick can run (the ticks run
        // on this thread, which does not pump in between).
        poller.request();
    }
    testing_support::pumpMessages (50);
    EXPECT_EQ (runs, 1);
}
