/*
 * Checks how edits to the live A/B slot are compared with that slot's captured baseline and turned
 * into a dirty flag plus a bit mask of the parameters that differ. The fixture starts each test on
 * a slot with a fresh baseline. Parameter edits are expected to show in the flag at once, while a
 * pasted state shows only after a poller tick. The tests therefore call the poller by hand
 * wherever deferred work could change the result.
 */
#include "StateTestSupport.h"

#include "TestHelpers.h"

#include <thread>

using namespace StateTestSupport;
using testing_support::pumpMessages;

namespace
{
    // Registers itself as a change listener so that tests can count the messages that really
    // arrive, not just the requests for them.
    class DirtyTrackingTest : public ::testing::Test, private juce::ChangeListener
    {
    protected:
        void SetUp() override
        {
            p = std::make_unique<DrovasMirelluxAudioProcessor>();
            fillInactiveSlot (*p);
            p->captureSlotBaseline (0);
            // Finish the recompute and deliver the messages that setup itself caused before the
            // listener is added, or they could be counted against the test.
            pollNow();
            pumpMessages (20);
            p->addChangeListener (this);
            changeMessages = 0;
        }

        void TearDown() override
        {
            // Must precede the reset, because the listener is removed through the processor.
            p->removeChangeListener (this);
            p.reset();
        }

        // One tick of the processor's message-thread poller.
        void pollNow() { p->rtAsync.pollNow(); }

        // Both helpers follow the live slot, so their answer moves to slot 1 after a switch to B.
        // Tests about one fixed slot read its flag directly instead.
        int mask() const { return p->slotDirtyMaskOf (p->isStateA.load() ? 0 : 1).load(); }
        bool dirty() const { return p->slotDirtyOf (p->isStateA.load() ? 0 : 1).load(); }

        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changeMessages; }

        std::unique_ptr<DrovasMirelluxAudioProcessor> p;
        int changeMessages = 0;
    };

    // A value of each tracked parameter that differs visibly from its default.
    float changedValue (const juce::String& id)
    {
        if (id == "hpfHz")
            return 120.0f;
        if (id == "lpfHz")
            return 5000.0f;
        if (id == "globalMix")
            return 50.0f;
        if (id == "limiterButton")
            return 2.0f;
        if (id == "filterButton" || id == "wetPolarity" || id == "channelMode")
            return 1.0f;
        return 3.0f;
    }
} // namespace

TEST_F (DirtyTrackingTest, EachTrackedParameterSetsAndClearsItsOwnBit)
{
    // The position in this list is the bit number: Drive is third, so its bit is 1 << 2, or 4.
    // Later tests rely on these positions.
    const juce::StringArray order { "inputGain",   "outputGain",   "ts9DriveKnob", "ts9LevelKnob", "ts9ToneKnob",
                                    "ts9BiteKnob", "limiterButton", "filterButton", "hpfHz",        "lpfHz",
                                    "wetPolarity", "msDelayForPhase", "globalMix", "channelMode" };

    for (int i = 0; i < order.size(); ++i)
    {
        const auto id = order[i];
        EXPECT_EQ (p->trackedParamIds[(size_t) i], id);

        const auto original = getReal (*p, id);
        setReal (*p, id, changedValue (id));
        EXPECT_EQ (mask(), 1 << i) << id;
        EXPECT_TRUE (dirty()) << id;

        setReal (*p, id, original);
        EXPECT_EQ (mask(), 0) << id;
        EXPECT_FALSE (dirty()) << id;
    }
}

TEST_F (DirtyTrackingTest, ChangesBelowTheDisplayedResolutionKeepTheSlotClean)
{
    auto& drive = parameter (*p, "ts9DriveKnob");

    // Against a baseline of 5.00, 5.004 still rounds to 5.00 but 5.006 rounds to 5.01.
    const std::tuple<float, bool> driveSteps[] = { { 5.004f, false }, { 5.006f, true }, { 5.0f, false } };

    for (auto& [value, expectDirty] : driveSteps)
    {
        drive.setValueNotifyingHost (drive.getNormalisableRange().convertTo0to1 (value));
        EXPECT_EQ (dirty(), expectDirty) << value;
    }

    setReal (*p, "hpfHz", 5.0f);
    setReal (*p, "hpfHz", 9.0f);
    EXPECT_FALSE (dirty()); // both off
    setReal (*p, "hpfHz", 10.0f);
    EXPECT_TRUE (dirty());
    // Back to off, so that the high-pass bit cannot leak into the checks below.
    setReal (*p, "hpfHz", 0.0f);

    setReal (*p, "lpfHz", 20000.6f);
    EXPECT_FALSE (dirty());

    setReal (*p, "globalMix", 99.6f);
    EXPECT_FALSE (dirty());
    setReal (*p, "globalMix", 49.6f);
    // With the baseline at 49.6, both it and 50.4 round to 50. They lie 0.8 apart, so both sides
    // have to be rounded; a half-percent tolerance on the difference would mark the slot.
    p->captureSlotBaseline (0);
    setReal (*p, "globalMix", 50.4f);
    EXPECT_FALSE (dirty());
}

TEST_F (DirtyTrackingTest, MarkStaysUntilEveryChangeIsUndone)
{
    setReal (*p, "ts9DriveKnob", 7.0f);
    setReal (*p, "ts9ToneKnob", 7.0f);
    setReal (*p, "ts9DriveKnob", 5.0f);
    EXPECT_TRUE (dirty());
    // Drive is back at its baseline, which leaves only Tone, bit 4.
    EXPECT_EQ (mask(), 1 << 4);
    setReal (*p, "ts9ToneKnob", 5.0f);
    EXPECT_FALSE (dirty());
}

TEST_F (DirtyTrackingTest, BypassNeverMarksASlot)
{
    setReal (*p, "bypassOn", 1.0f);
    pollNow();
    EXPECT_FALSE (dirty());
    EXPECT_EQ (mask(), 0);
}

TEST_F (DirtyTrackingTest, SlotWithoutBaselineIsNeverMarked)
{
    p->switchToStateB();
    p->slotHasBaselineOf (1).store (false);
    setReal (*p, "ts9DriveKnob", 9.0f);
    pollNow();
    EXPECT_FALSE (p->slotDirtyOf (1).load());
}

TEST_F (DirtyTrackingTest, StateAppliesAndSwitchesNeverMarkTheSlot)
{
    // B differs from A's baseline everywhere it can.
    p->switchToStateB();
    for (auto& id : p->trackedParamIds)
        setReal (*p, id, changedValue (id));
    // B's baseline now matches its changed values, so any mark after a switch would come from
    // comparing against the wrong slot.
    p->captureSlotBaseline (1);

    p->switchToStateA();
    pollNow();
    EXPECT_FALSE (dirty());
    EXPECT_EQ (mask(), 0);

    p->switchToStateB();
    pollNow();
    EXPECT_FALSE (dirty());

    // Applying A's snapshot into B (a paste) does mark B, but only through the recompute.
    juce::MemoryBlock a;
    ASSERT_TRUE (p->getSlotState (0, a));
    ASSERT_TRUE (p->setSlotState (1, a));
    // The paste alone leaves the flag as it was; the tick below compares the new values with B's
    // baseline.
    EXPECT_FALSE (dirty());
    pollNow();
    EXPECT_TRUE (dirty());
}

TEST_F (DirtyTrackingTest, InactiveSlotFlagIsFrozen)
{
    setReal (*p, "ts9DriveKnob", 9.0f);
    EXPECT_TRUE (p->slotDirtyOf (0).load());

    p->switchToStateB();
    // This is Drive's value in A's baseline, so a recompute that wrongly touched slot 0 would
    // clear its mark.
    setReal (*p, "ts9DriveKnob", 5.0f);
    pollNow();
    EXPECT_TRUE (p->slotDirtyOf (0).load());
    EXPECT_EQ (p->slotDirtyMaskOf (0).load(), 1 << 2);
}

TEST_F (DirtyTrackingTest, BurstOfChangesGivesOneRecomputeAndOneChangeMessagePerTick)
{
    auto& drive = parameter (*p, "ts9DriveKnob");

    // No tick runs inside the loop, so all 1000 changes must collapse into one pending recompute.
    for (int i = 0; i < 1000; ++i)
        drive.setValueNotifyingHost ((float) (i % 100) / 100.0f);

    EXPECT_TRUE (p->dirtyRecomputePending.load());
    pollNow();
    EXPECT_FALSE (p->dirtyRecomputePending.load());
    EXPECT_FALSE (p->changeMessagePending.load());
    pumpMessages (50);
    EXPECT_EQ (changeMessages, 1);

    pollNow(); // nothing left to do
    pumpMessages (50);
    EXPECT_EQ (changeMessages, 1);
}

TEST_F (DirtyTrackingTest, ChangesFromAnotherThreadAreTrackedWithoutTheMessageThread)
{
    std::thread automation ([this] { setReal (*p, "ts9BiteKnob", 4.0f); });
    // Joining first makes the worker's writes visible here. Neither a tick nor a message pump
    // follows, so the mark has to come from the change itself.
    automation.join();

    EXPECT_TRUE (dirty());
    EXPECT_EQ (mask(), 1 << 5);
}
