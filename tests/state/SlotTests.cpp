/*
 * Exercises the processor's two sound slots, A and B, straight through its members: switching,
 * storing, copying, refusing bad snapshots and tracking baselines. The live slot's settings are
 * the parameters themselves, while the other slot exists as an encoded snapshot, so a test moves a
 * parameter, switches or stores, and then reads either the live value or the decoded snapshot.
 * Beside its snapshot, a slot carries a preset key, a modified flag and a baseline of 14
 * normalised values. Many tests fill the inactive slot before moving a knob, because that order is
 * what makes the two slots differ.
 */
#include "StateTestSupport.h"

#include "state/ParamTree.h"
#include "state/PresetManager.h"

using namespace StateTestSupport;

namespace
{
    // Gives each test its own processor, with prepareToPlay not yet called; a test that needs the
    // preparation calls it itself.
    class SlotTest : public ::testing::Test
    {
    protected:
        void SetUp() override { p = std::make_unique<DrovasMirelluxAudioProcessor>(); }
        void TearDown() override { p.reset(); }

        juce::String key (int slot)
        {
            // The lock is held until the returned string has been built, so the key cannot change
            // halfway through the read.
            const juce::SpinLock::ScopedLockType lock (p->slotPresetLock);
            return p->slotPresetOf (slot);
        }

        // Loads the atomics one by one into plain floats, so that whole baselines can be compared
        // with ==. The index is the parameter's place in trackedParamIds; the tests rely on 2 for
        // Drive, 4 for Tone, 12 for globalMix and 13 for channelMode.
        std::vector<float> baseline (int slot)
        {
            std::vector<float> values;
            for (auto& v : p->slotBaselineOf (slot))
                values.push_back (v.load());
            return values;
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> p;
    };
} // namespace

TEST_F (SlotTest, FreshProcessorHasSlotALiveAndNoBaselines)
{
    EXPECT_TRUE (p->isStateA.load());
    EXPECT_EQ (key (0), "Factory/Default");
    EXPECT_EQ (key (1), "Factory/Default");
    EXPECT_FALSE (p->slotHasBaselineOf (0).load());
    EXPECT_FALSE (p->slotHasBaselineOf (1).load());

    // Before the first preparation the first slot operation fills the empty stores with
    // the live state.
    juce::MemoryBlock block;
    EXPECT_TRUE (p->getSlotState (1, block));
    EXPECT_EQ (block, slotOf (*p, 0));
    EXPECT_TRUE (p->getSlotState (0, block)); // the live slot is snapshotted fresh

    const auto tree = decode (block);
    EXPECT_EQ (tree.getType().toString(), "MIRELLUXParamsV3_RESET");
    EXPECT_EQ ((int) tree["filterOffSentinelsVersion"], 1);
    EXPECT_FALSE (hasParam (tree, "bypassOn"));
    // One child for each tracked parameter; bypassOn is left out of snapshots, so it does not
    // count here.
    EXPECT_EQ (tree.getNumChildren(), 14);
}

TEST_F (SlotTest, SwitchingKeepsEachSlotsOwnSettings)
{
    // B is filled before A's Drive moves to 3, so the switch has a different value, 5, to bring
    // back.
    fillInactiveSlot (*p);
    setReal (*p, "ts9DriveKnob", 3.0f);

    p->switchToStateB();
    EXPECT_FALSE (p->isStateA.load());
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 5.0f);
    setReal (*p, "ts9DriveKnob", 7.5f);

    p->switchToStateA();
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 3.0f);
    // A is live again, so this reads B's stored snapshot: leaving B must have written the 7.5 into
    // it.
    EXPECT_DOUBLE_EQ (valueIn (decode (slotOf (*p, 1)), "ts9DriveKnob"), 7.5);

    p->switchToStateB();
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 7.5f); // the store of the slot left was refreshed
}

TEST_F (SlotTest, SwitchingToTheActiveSlotDoesNothing)
{
    fillInactiveSlot (*p);
    // Lowered by hand first, so that a raised flag afterwards could only come from the switch.
    p->changeMessagePending.store (false);
    p->switchToStateA();
    EXPECT_TRUE (p->isStateA.load());
    EXPECT_FALSE (p->changeMessagePending.load());
    // A real switch captures a missing baseline for the slot it enters; this one must stop before
    // that step.
    EXPECT_FALSE (p->slotHasBaselineOf (0).load());
}

TEST_F (SlotTest, SwitchingCapturesAMissingBaselineAndNeverChangesBypass)
{
    fillInactiveSlot (*p);
    setReal (*p, "bypassOn", 1.0f);
    setReal (*p, "ts9ToneKnob", 2.0f);

    p->switchToStateB();
    EXPECT_EQ (getReal (*p, "bypassOn"), 1.0f);
    EXPECT_TRUE (p->slotHasBaselineOf (1).load());
    EXPECT_FALSE (p->slotDirtyOf (1).load());
    // Baselines hold normalised values, hence getValue() here and not the knob's own scale.
    EXPECT_FLOAT_EQ (baseline (1)[4], parameter (*p, "ts9ToneKnob").getValue());

    // Bypass was on when A was left. Turning it off while B is live shows that returning to A does
    // not bring the old setting back.
    setReal (*p, "bypassOn", 0.0f);
    p->switchToStateA();
    EXPECT_EQ (getReal (*p, "bypassOn"), 0.0f);
    EXPECT_FLOAT_EQ (getReal (*p, "ts9ToneKnob"), 2.0f);
    EXPECT_FALSE (hasParam (decode (slotOf (*p, 1)), "bypassOn"));
}

TEST_F (SlotTest, SwitchToAnUnusableStoreLeavesTheActiveSlot)
{
    p->captureDefaultSlots();
    {
        // The inner scope releases the lock before the switch. A juce::SpinLock is not re-entrant,
        // so taking it again on this thread would spin for ever.
        const juce::SpinLock::ScopedLockType lock (p->slotStateLock);
        p->slotStateB.replaceAll ("junk", 4);
    }

    setReal (*p, "ts9DriveKnob", 4.0f);
    p->switchToStateB();
    EXPECT_TRUE (p->isStateA.load());
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 4.0f);
    // Giving up halfway must also undo what the switch set up for applying a state, or later edits
    // would meet leftover flags.
    EXPECT_FALSE (p->stateApply.isApplying());
    EXPECT_FALSE (p->suppressDirtyTracking.load());
}

TEST_F (SlotTest, SetSlotStateStripsSessionDataAndAppliesToTheActiveSlot)
{
    // Starts from a good snapshot and adds what a slot must not keep: two session properties and a
    // bypass value. The level of -6 is the one change that should survive.
    auto tree = decode (slotOf (*p, 0));
    tree.setProperty ("isStateA", 1, nullptr);
    tree.setProperty ("presetName", "x", nullptr);
    setParamValue (tree, "bypassOn", 1.0);
    setParamValue (tree, "ts9LevelKnob", -6.0);

    ASSERT_TRUE (p->setSlotState (1, encode (tree)));
    const auto stored = decode (slotOf (*p, 1));
    EXPECT_FALSE (stored.hasProperty ("isStateA"));
    EXPECT_FALSE (stored.hasProperty ("presetName"));
    EXPECT_FALSE (hasParam (stored, "bypassOn"));
    EXPECT_DOUBLE_EQ (valueIn (stored, "ts9LevelKnob"), -6.0);
    EXPECT_FLOAT_EQ (getReal (*p, "ts9LevelKnob"), 0.0f); // B is not live

    // The same block now goes to the live slot, so its level must reach the parameter at once.
    ASSERT_TRUE (p->setSlotState (0, encode (tree)));
    EXPECT_FLOAT_EQ (getReal (*p, "ts9LevelKnob"), -6.0f);
    EXPECT_EQ (getReal (*p, "bypassOn"), 0.0f); // bypass never comes from a slot
}

TEST_F (SlotTest, InvalidSnapshotsAreRefusedAndChangeNothing)
{
    const auto good = slotOf (*p, 0);

    // Writes the layout of JUCE's binary XML by hand: a leading number, the text's length in
    // bytes, the text and a closing zero byte. The text never passes through an XmlElement, so
    // malformed documents can be wrapped too.
    auto withText = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) 0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return block;
    };

    // A valid snapshot padded to one byte over the limit.
    auto padded = decode (good);
    // The attribute goes in empty first, so the measured overhead already includes its name and
    // quotes. Each "x" then adds exactly one byte: with an overhead of 1,000 and a limit of 5,000,
    // 4,001 of them would give 5,001.
    padded.setProperty ("pad", juce::String(), nullptr);
    const auto overhead = (int) encode (padded).getSize();
    padded.setProperty ("pad", juce::String::repeatedString ("x", (int) maxSlotSnapshotBytes + 1 - overhead), nullptr);
    const auto oversized = encode (padded);
    ASSERT_EQ (oversized.getSize(), maxSlotSnapshotBytes + 1);
    // It still decodes, so size alone is the reason for its refusal.
    EXPECT_TRUE (decode (oversized).isValid());

    // 50,000 elements opened and none closed; the refusal must come without the nesting exhausting
    // the stack.
    const auto deep = juce::String::repeatedString ("<a>", 50000);

    // Each block breaks a different rule. The 25 bytes of plain text, for instance, have the right
    // root element but no binary header, and the truncated block starts correctly but ends
    // halfway.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "one byte", juce::MemoryBlock ("x", 1) },
        { "not binary XML", juce::MemoryBlock ("<MIRELLUXParamsV3_RESET/>", 25) },
        { "wrong root", withText ("<OtherRoot/>") },
        { "host state as snapshot", withText ("<MIRELLUXStateV3_RESET/>") },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "deeply nested", withText ("<MIRELLUXParamsV3_RESET>" + deep) },
        { "doctype", withText ("<!DOCTYPE x [<!ENTITY e \"<PARAM/>\">]><MIRELLUXParamsV3_RESET>&e;</MIRELLUXParamsV3_RESET>") },
        { "one byte too large", oversized },
    };

    // Gives both slots known contents to compare against: B holds the good snapshot, and A is live
    // with a Drive of 6 that an accepted block would overwrite.
    ASSERT_TRUE (p->setSlotState (1, good));
    setReal (*p, "ts9DriveKnob", 6.0f);
    const auto storedB = slotOf (*p, 1);

    for (auto& [name, block] : cases)
    {
        // Every block goes through the check, both slots and the direct apply, since each entry
        // point has to refuse it by itself.
        EXPECT_FALSE (p->isValidSlotState (block.getData(), block.getSize())) << name;
        EXPECT_FALSE (p->setSlotState (1, block)) << name;
        EXPECT_FALSE (p->setSlotState (0, block)) << name;
        EXPECT_FALSE (p->applySlotState (block)) << name;
        EXPECT_EQ (slotOf (*p, 1), storedB) << name;
        EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 6.0f) << name;
        EXPECT_FALSE (p->stateApply.isApplying()) << name;
    }

    // The check must still accept the good block, or its refusals above would prove nothing.
    EXPECT_TRUE (p->isValidSlotState (good.getData(), good.getSize()));
}

TEST_F (SlotTest, CopySlot)
{
    makeDistinctSlots (*p, false);
    setReal (*p, "ts9ToneKnob", 9.0f); // A modified against its baseline

    const auto beforeA = slotOf (*p, 0);
    // Copying a slot onto itself counts as success and leaves its snapshot as it was.
    EXPECT_TRUE (p->copySlot (0, 0));
    EXPECT_EQ (slotOf (*p, 0), beforeA);

    // To the inactive slot: snapshot, key, flag and baseline travel; nothing goes live.
    ASSERT_TRUE (p->copySlot (0, 1));
    EXPECT_DOUBLE_EQ (valueIn (decode (slotOf (*p, 1)), "ts9ToneKnob"), 9.0);
    EXPECT_EQ (key (1), "User/Alpha");
    EXPECT_EQ (p->slotDirtyOf (1).load(), p->slotDirtyOf (0).load());
    EXPECT_EQ (baseline (1), baseline (0));
    EXPECT_TRUE (p->isStateA.load());

    // To the active slot: the copied settings become live.
    p->setSlotPresetName (1, "Factory/Other");
    setReal (*p, "ts9ToneKnob", 1.0f);
    ASSERT_TRUE (p->copySlot (1, 0));
    EXPECT_FLOAT_EQ (getReal (*p, "ts9ToneKnob"), 9.0f);
    EXPECT_EQ (key (0), "Factory/Other");
}

TEST_F (SlotTest, CopyFromAnUnusableSlotFails)
{
    p->captureDefaultSlots();
    {
        const juce::SpinLock::ScopedLockType lock (p->slotStateLock);
        p->slotStateB.replaceAll ("junk", 4);
    }

    // The key shows that a failed copy stops before it touches anything belonging to the target.
    p->setSlotPresetName (0, "User/Keep");
    EXPECT_FALSE (p->copySlot (1, 0));
    EXPECT_EQ (key (0), "User/Keep");
}

TEST_F (SlotTest, SlotInfoAndKeys)
{
    // Ten values for 14 parameters: index 9 keeps its 1.0 and indices 10 to 13 are filled with 0.
    // The key loses its outer spaces.
    p->setSlotInfo (1, "  User/Mine  ", true, false, { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f });
    EXPECT_EQ (key (1), "User/Mine");
    EXPECT_FALSE (p->slotDirtyOf (1).load()); // modified needs a baseline
    EXPECT_FALSE (p->slotHasBaselineOf (1).load());
    const auto b = baseline (1);
    EXPECT_FLOAT_EQ (b[9], 1.0f);
    for (int i = 10; i < 14; ++i)
        EXPECT_EQ (b[(size_t) i], 0.0f);

    // Baseline values are clamped to the normalised range, so 2 becomes 1 here and -1 becomes 0
    // below. With a baseline present, the modified flag is now kept.
    p->setSlotInfo (0, "", true, true, std::vector<float> (14, 2.0f));
    EXPECT_EQ (key (0), "Factory/Default");
    EXPECT_TRUE (p->slotDirtyOf (0).load());
    EXPECT_EQ (baseline (0), std::vector<float> (14, 1.0f));

    p->setSlotInfo (0, "k", false, true, std::vector<float> (14, -1.0f));
    EXPECT_EQ (baseline (0), std::vector<float> (14, 0.0f));

    for (auto* blank : { "", "   ", "\t\n" })
    {
        p->setSlotPresetName (1, blank);
        EXPECT_EQ (key (1), "Factory/Default");
    }
}

TEST_F (SlotTest, CaptureBaselineReadsTheLiveNormalisedValues)
{
    setReal (*p, "globalMix", 40.0f);
    setReal (*p, "channelMode", 1.0f);
    // Flag and mask are raised by hand, so the capture has something to clear.
    p->slotDirtyOf (0).store (true);
    p->slotDirtyMaskOf (0).store (5);

    p->captureSlotBaseline (0);

    const auto b = baseline (0);
    for (size_t i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ (b[(size_t) i], parameter (*p, p->trackedParamIds[i]).getValue()) << i;

    // A globalMix of 40 is 0.4 once normalised.
    EXPECT_FLOAT_EQ (b[12], 0.4f);
    EXPECT_FLOAT_EQ (b[13], 1.0f);
    EXPECT_TRUE (p->slotHasBaselineOf (0).load());
    EXPECT_FALSE (p->slotDirtyOf (0).load());
    EXPECT_EQ (p->slotDirtyMaskOf (0).load(), 0);
    EXPECT_EQ (p->suppressDirtyUntilMs.load(), 0);
}

TEST_F (SlotTest, LoadedPresetBecomesTheLiveSlotsKeyAndBaseline)
{
    fillInactiveSlot (*p);
    p->switchToStateB();
    setReal (*p, "ts9DriveKnob", 6.5f);
    p->slotDirtyOf (1).store (true);

    // Calls the callback directly, without loading a file, so Drive stays at 6.5 and that becomes
    // the baseline.
    p->presetManager->onPresetLoaded ("User/Loaded");

    EXPECT_EQ (key (1), "User/Loaded");
    EXPECT_EQ (key (0), "Factory/Default");
    EXPECT_TRUE (p->slotHasBaselineOf (1).load());
    EXPECT_FALSE (p->slotDirtyOf (1).load());
    EXPECT_FLOAT_EQ (baseline (1)[2], parameter (*p, "ts9DriveKnob").getValue());
    // Only the live slot is given a baseline; A was merely left by the switch and still has none.
    EXPECT_FALSE (p->slotHasBaselineOf (0).load());
    EXPECT_TRUE (p->changeMessagePending.load());
}

TEST_F (SlotTest, SwitchingBeforeTheFirstPreparationRoundTripsTheSound)
{
    // A host that opens the window before starting audio, or the Standalone without an
    // audio device: no prepareToPlay yet.
    setReal (*p, "ts9DriveKnob", 7.0f);

    p->switchToStateB();
    ASSERT_FALSE (p->isStateA.load());
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 7.0f); // B starts as a copy of the live sound
    setReal (*p, "ts9DriveKnob", 2.0f);

    p->switchToStateA();
    ASSERT_TRUE (p->isStateA.load());
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 7.0f);

    p->switchToStateB();
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 2.0f);

    // The first preparation later keeps what the slots hold.
    p->prepareToPlay (48000.0, 256);
    // A store refilled from the live sound would hold 2 here instead of 7.
    EXPECT_FLOAT_EQ ((float) valueIn (decode (slotOf (*p, 0)), "ts9DriveKnob"), 7.0f);
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), 2.0f);
}

TEST_F (SlotTest, ParametersSetBeforeTheFirstPreparationReachBothStores)
{
    setReal (*p, "ts9DriveKnob", 5.0f);
    // No slot operation has come first, so the stores are still empty and the preparation itself
    // fills them, with the Drive set just before.
    p->prepareToPlay (48000.0, 256);
    EXPECT_FLOAT_EQ ((float) valueIn (decode (slotOf (*p, 1)), "ts9DriveKnob"), 5.0f);
}
