/*
 * Exercises saving and loading the plug-in's whole host state: each test builds a processor, saves
 * it to a binary XML blob, often damages one field of that blob, loads it and compares the result.
 * Slot index 0 is A and 1 is B, and the live parameters belong to whichever slot is active, so a
 * test reads a slot's values either from its stored snapshot or by making it active first. A
 * document that cannot be used must leave the target as it was, while a damaged part of a usable
 * one is repaired. The concurrency test runs saves, loads and slot switches on three threads, and
 * the last test throws in the middle of an apply.
 */
#include "StateTestSupport.h"

#include "state/HostState.h"
#include "state/ParamTree.h"

#include <functional>
#include <stdexcept>
#include <thread>

using namespace StateTestSupport;

namespace
{
    class HostStateTest : public ::testing::Test
    {
    protected:
        void SetUp() override { p = std::make_unique<DrovasMirelluxAudioProcessor>(); }
        void TearDown() override { p.reset(); }

        // Returns a copy of the slot's preset key, made while slotPresetLock is held. The copy is
        // finished before the lock is released, so the caller can compare it without holding
        // anything.
        juce::String key (DrovasMirelluxAudioProcessor& proc, int slot)
        {
            const juce::SpinLock::ScopedLockType lock (proc.slotPresetLock);
            return proc.slotPresetOf (slot);
        }

        // A saved document with both slots distinct, B active and A modified.
        juce::MemoryBlock savedDistinct()
        {
            // The order matters: an edit goes to the active slot, so A must be active while Tone
            // is set to 9. Switching back to B then stores A's edited values in its snapshot and
            // leaves B live. Several tests rely on A being marked dirty because of Tone alone.
            makeDistinctSlots (*p, true);
            p->switchToStateA();
            setReal (*p, "ts9ToneKnob", 9.0f);
            p->switchToStateB();
            return saveState (*p);
        }

        // Replaces the whole content of one slot element and leaves the attributes alone. The
        // child must exist, as its pointer is used unchecked. Slot text is JUCE's Base64 form: the
        // byte count, a dot, then the data, so a test can falsify the count and the data
        // separately.
        static juce::MemoryBlock withSlotText (const juce::MemoryBlock& state, const char* child, const juce::String& text)
        {
            auto xml = stateXml (state);
            auto* slot = xml->getChildByName (child);
            slot->deleteAllChildElements();
            slot->addTextElement (text);
            return encode (*xml);
        }

        // An existing attribute keeps its position and gets the new value; a name that is not
        // there yet is added at the end. The rest of the document stays valid, so a changed result
        // comes from this one attribute.
        static juce::MemoryBlock withAttribute (const juce::MemoryBlock& state, const char* name, const juce::String& value)
        {
            auto xml = stateXml (state);
            xml->setAttribute (name, value);
            return encode (*xml);
        }

        static juce::MemoryBlock withoutAttribute (const juce::MemoryBlock& state, const char* name)
        {
            auto xml = stateXml (state);
            xml->removeAttribute (name);
            return encode (*xml);
        }

        // Builds what a slot element holds from a hand-made tree: binary XML first, then Base64
        // with its length prefix.
        static juce::String slotText (const juce::ValueTree& tree) { return encode (tree).toBase64Encoding(); }

        std::unique_ptr<DrovasMirelluxAudioProcessor> p;
    };
} // namespace

TEST_F (HostStateTest, DocumentCarriesEverySlotFieldInOrder)
{
    const auto xml = stateXml (savedDistinct());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MIRELLUXStateV3_RESET");

    // The comparison covers order as well as names. A reordered, renamed or additional attribute
    // fails here, even if loading would still work.
    const juce::StringArray expectedOrder { "isStateA",         "globalBypassOn",   "uiShortcutsEnabled",
                                            "slotPresetA",      "slotPresetB",      "slotDirtyA",
                                            "slotDirtyB",       "slotHasBaselineA", "slotHasBaselineB",
                                            "slotBaselineA01",  "slotBaselineB01",  "pluginVersion" };
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    EXPECT_EQ (names, expectedOrder);

    EXPECT_EQ (xml->getStringAttribute ("isStateA"), "0");
    EXPECT_EQ (xml->getStringAttribute ("slotPresetA"), "User/Alpha");
    EXPECT_EQ (xml->getStringAttribute ("slotPresetB"), "Factory/Bright");
    EXPECT_EQ (xml->getStringAttribute ("slotDirtyA"), "1");
    EXPECT_EQ (xml->getStringAttribute ("slotDirtyB"), "0");
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "1.5.4");
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "STATE_A");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "STATE_B");

    // One baseline number per tracked parameter, fourteen in all. Each must have exactly nine
    // digits after the dot, so 0.7 is expected as 0.699999988 and 1 as 1.000000000.
    const auto baselineA = juce::StringArray::fromTokens (xml->getStringAttribute ("slotBaselineA01"), ",", "");
    ASSERT_EQ (baselineA.size(), 14);
    for (auto& value : baselineA)
        EXPECT_EQ (value.fromFirstOccurrenceOf (".", false, false).length(), 9) << value;
}

TEST_F (HostStateTest, RoundTripRestoresBothSlotsAndIsByteIdenticalFromTheSecondCycle)
{
    setReal (*p, "bypassOn", 1.0f);
    // A document without uiShortcutsEnabled loads as 1, so finding 0 after the load shows that the
    // saved attribute was really read.
    p->uiShortcutsFlags.store (0);
    const auto first = savedDistinct();

    auto second = std::make_unique<DrovasMirelluxAudioProcessor>();
    loadState (*second, first);

    // B was active when saved, so the live Drive must be B's 8, not A's 2.
    EXPECT_FALSE (second->isStateA.load());
    EXPECT_FLOAT_EQ (getReal (*second, "ts9DriveKnob"), 8.0f);
    EXPECT_EQ (getReal (*second, "bypassOn"), 1.0f);
    EXPECT_EQ (second->uiShortcutsFlags.load(), 0);
    EXPECT_EQ (key (*second, 0), "User/Alpha");
    EXPECT_EQ (key (*second, 1), "Factory/Bright");

    for (int s = 0; s < 2; ++s)
    {
        // The snapshots are compared as raw bytes, so child order and number formatting must
        // survive too, not just the values.
        EXPECT_EQ (slotOf (*second, s), slotOf (*p, s)) << s;
        EXPECT_EQ (second->slotDirtyOf (s).load(), p->slotDirtyOf (s).load()) << s;
        EXPECT_EQ (second->slotDirtyMaskOf (s).load(), p->slotDirtyMaskOf (s).load()) << s;
        EXPECT_TRUE (second->slotHasBaselineOf (s).load());

        // Exact float equality is intended. Near 0.7 neighbouring floats lie about 6e-8 apart, so
        // a text with nine decimals still leads back to the same float.
        for (size_t i = 0; i < 14; ++i)
            EXPECT_EQ (second->slotBaselineOf (s)[i].load(), p->slotBaselineOf (s)[i].load()) << s << " " << i;
    }

    EXPECT_TRUE (second->slotDirtyOf (0).load());
    // Bit i of the mask stands for tracked parameter i. Tone has index 4 and is the sole edit
    // since the slots were set up, so the mask is 1 << 4, which is 16.
    EXPECT_EQ (second->slotDirtyMaskOf (0).load(), 1 << 4);

    // Two checks on stability: loading and saving once more changes nothing, and even the first
    // reload gives back the original bytes. A host that compares states would otherwise see a
    // change where the user made none.
    const auto secondBlob = saveState (*second);
    auto third = std::make_unique<DrovasMirelluxAudioProcessor>();
    loadState (*third, secondBlob);
    EXPECT_EQ (saveState (*third), secondBlob);
    EXPECT_EQ (secondBlob, first);
}

TEST_F (HostStateTest, BaselinesAreWrittenWithNineDecimals)
{
    // 0.7f is not exactly 0.7; the nearest float prints as 0.699999988 with nine decimals. The
    // entries 1 and 0 cover both ends of the normalised range.
    std::vector<float> values (14, 0.7f);
    values[1] = 1.0f;
    values[2] = 0.0f;
    p->setSlotInfo (0, "k", false, true, values);

    const auto xml = stateXml (saveState (*p));
    EXPECT_TRUE (xml->getStringAttribute ("slotBaselineA01").startsWith ("0.699999988,1.000000000,0.000000000,"));
    // Slot B was given no baseline in this test, yet its attribute is still a full list: thirteen
    // zeros with a comma and a last one without.
    EXPECT_EQ (xml->getStringAttribute ("slotBaselineB01"), juce::String::repeatedString ("0.000000000,", 13) + "0.000000000");
}

TEST_F (HostStateTest, UnusableDocumentsAreIgnoredAndTheStateStays)
{
    // The good document comes from p, while the target holds a state of its own with Level edited
    // to 3. If a bad document were applied even in part, the target's next save would differ from
    // before.
    const auto valid = savedDistinct();
    auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
    makeDistinctSlots (*target, false);
    setReal (*target, "ts9LevelKnob", 3.0f);
    const auto before = saveState (*target);

    // Starts with a complete valid document and is filled up with zeros to one byte over the
    // limit, so its size is what sets it apart from a loadable one.
    juce::MemoryBlock tooLarge (HostState::maxBlobBytes + 1, true);
    std::memcpy (tooLarge.getData(), valid.getData(), valid.getSize());

    auto bareTree = decode (slotOf (*p, 0));
    // 100000 opening tags that are never closed. A parser that recursed into each level without a
    // limit could exhaust the stack.
    const auto deep = juce::String::repeatedString ("<a>", 100000);
    juce::MemoryBlock deepBlob;
    {
        // The inner scope ends the stream's life before deepBlob is used: a MemoryOutputStream
        // brings its block to the final size only when it is flushed or destroyed.
        juce::MemoryOutputStream out (deepBlob, false);
        out.writeInt ((int) 0x21324356);
        // The length field must match the text for the content to be looked at: 300000 characters
        // of nested tags plus 23 for the root tag gives 300023.
        out.writeInt ((int) (deep.length() + 23));
        out << "<MIRELLUXStateV3_RESET>" << deep;
        out.writeByte (0);
    }

    // Keeps all the attributes of a valid document and removes both slot elements, so there is
    // nothing to repair a slot from.
    auto garbageXml = stateXml (valid);
    garbageXml->deleteAllChildElements();

    // The slot cases damage A and B together, because a single broken slot would be repaired from
    // the other and the document accepted. "AAAA" decodes to three bytes, so neither -1 nor
    // 1500000000 describes it. The truncated blobs cut the document in its header, its attributes,
    // a slot and its closing tag, and the plain XML text is 37 bytes without the terminating zero.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "one byte", juce::MemoryBlock ("\x56", 1) },
        { "over 4 MiB", tooLarge },
        { "not binary XML", juce::MemoryBlock ("<MIRELLUXStateV3_RESET isStateA=\"1\"/>", 37) },
        { "bare parameter tree", encode (bareTree) },
        { "other root", encode (juce::XmlElement ("SomethingElse")) },
        { "truncated header", juce::MemoryBlock (valid.getData(), 8) },
        { "truncated in attributes", juce::MemoryBlock (valid.getData(), 200) },
        { "truncated in STATE_A", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "truncated before the end", juce::MemoryBlock (valid.getData(), valid.getSize() - 12) },
        { "deeply nested", deepBlob },
        { "no slots", encode (*garbageXml) },
        { "both prefixes -1",
          withSlotText (withSlotText (valid, "STATE_A", "-1.AAAA"), "STATE_B", "-1.AAAA") },
        { "both prefixes 1.5 GB",
          withSlotText (withSlotText (valid, "STATE_A", "1500000000.AAAA"), "STATE_B", "1500000000.AAAA") },
        { "both slots empty", withSlotText (withSlotText (valid, "STATE_A", "0."), "STATE_B", "0.") },
        // 3.2 MB of "&lt;": the parser would take seconds over one attribute.
        { "800000 references in one attribute",
          withAttribute (valid, "slotPresetA", juce::String::repeatedString ("<", 800000)) },
    };

    // The target is shared by the cases on purpose: each one must leave it fit for the next, so a
    // leftover from an earlier case would show up as a failure in a later one.
    for (auto& [name, blob] : cases)
    {
        target->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (saveState (*target), before) << name;
        EXPECT_FLOAT_EQ (getReal (*target, "ts9LevelKnob"), 3.0f) << name;
    }

    // The arguments themselves can be unusable: a null pointer with a positive size, then good
    // data with a negative size. Neither may change the state.
    target->setStateInformation (nullptr, 100);
    target->setStateInformation (valid.getData(), -5);
    EXPECT_EQ (saveState (*target), before);
}

TEST_F (HostStateTest, BrokenSlotIsRepairedFromTheOther)
{
    const auto valid = savedDistinct();
    const auto xml = stateXml (valid);
    // Keeps A's real text, so that one case can replace just the length prefix with -1 and leave
    // the data behind the dot intact.
    const auto textA = xml->getChildByName ("STATE_A")->getAllSubText();

    // expectA says which slot survives. That slot must become active and be copied over the other.
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool expectA;
    };

    // In each case isStateA points at the broken slot, either through the attribute set here or
    // because the saved document already has B active and B is the one damaged. The loader
    // therefore has to overrule the flag instead of activating a slot it could not read.
    const Case cases[] = {
        { "only B, isStateA 1", withAttribute (withSlotText (valid, "STATE_A", "garbage"), "isStateA", "1"), false },
        { "only B, prefix -1", withAttribute (withSlotText (valid, "STATE_A", "-1." + textA.fromFirstOccurrenceOf (".", false, false)), "isStateA", "1"), false },
        { "only A, isStateA 0", withSlotText (valid, "STATE_B", "12.abc"), true },
        { "only A, missing B", [&] { auto x = stateXml (valid); x->removeChildElement (x->getChildByName ("STATE_B"), true); return encode (*x); }(), true },
    };

    for (auto& c : cases)
    {
        auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
        loadState (*target, c.blob);

        const auto survivor = c.expectA ? 0 : 1;
        EXPECT_EQ (target->isStateA.load(), c.expectA) << c.name;
        EXPECT_EQ (slotOf (*target, 0), slotOf (*target, 1)) << c.name;
        // The survivor must also equal p's own slot byte for byte. Comparing the two target slots
        // with each other would pass even if both had fallen back to defaults.
        EXPECT_EQ (slotOf (*target, survivor), slotOf (*p, survivor)) << c.name;
        EXPECT_EQ (key (*target, 0), key (*target, 1)) << c.name;
        EXPECT_EQ (key (*target, 0), c.expectA ? "User/Alpha" : "Factory/Bright") << c.name;
        // The copy includes the bookkeeping: key, dirty flag and baseline go along with the
        // snapshot. A copied snapshot beside the old baseline would make the slot look modified,
        // or hide that it is.
        EXPECT_EQ (target->slotDirtyOf (0).load(), target->slotDirtyOf (1).load()) << c.name;

        for (size_t i = 0; i < 14; ++i)
            EXPECT_EQ (target->slotBaselineOf (0)[i].load(), target->slotBaselineOf (1)[i].load()) << c.name;
    }
}

TEST_F (HostStateTest, BrokenBaselinesAreRebuiltFromTheSnapshotAndCountAsClean)
{
    const auto valid = savedDistinct(); // A is modified (Tone 9 against its baseline)
    const auto good = stateXml (valid)->getStringAttribute ("slotBaselineA01");
    // The list without its last number. Adding "," or ",abc" to it restores the count of fourteen,
    // so those cases pass a count check and fail on the content of the last part.
    const auto thirteen = good.upToLastOccurrenceOf (",", false, false);

    // The saved document says slotDirtyA is 1, but without a usable baseline there is nothing to
    // be dirty against. The snapshot becomes the new baseline, and the slot then equals it by
    // definition.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "13 numbers", withAttribute (valid, "slotBaselineA01", thirteen) },
        { "15 numbers", withAttribute (valid, "slotBaselineA01", good + ",0.5") },
        { "empty part", withAttribute (valid, "slotBaselineA01", thirteen + ",") },
        { "word", withAttribute (valid, "slotBaselineA01", thirteen + ",abc") },
        { "fourteen empty parts", withAttribute (valid, "slotBaselineA01", juce::String::repeatedString (",", 13)) },
        // As long as the size limit allows: refused by its count before any part is made.
        { "four million commas", withAttribute (valid, "slotBaselineA01", juce::String::repeatedString (",", 4100000)) },
        { "missing", withoutAttribute (valid, "slotBaselineA01") },
        { "no baseline flag", withAttribute (valid, "slotHasBaselineA", "0") },
    };

    for (auto& [name, blob] : cases)
    {
        auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
        loadState (*target, blob);
        // B is active after the load. Making A live before the checks shows that the switch does
        // not mark it dirty again.
        target->switchToStateA();

        EXPECT_FALSE (target->slotDirtyOf (0).load()) << name;
        EXPECT_EQ (target->slotDirtyMaskOf (0).load(), 0) << name;
        EXPECT_TRUE (target->slotHasBaselineOf (0).load()) << name;
        // Index 4 is Tone. The rebuilt baseline must hold the edited 9, about 0.9 normalised, and
        // not the value from before the edit, which was lost with the list.
        EXPECT_FLOAT_EQ (target->slotBaselineOf (0)[4].load(), parameter (*target, "ts9ToneKnob").convertTo0to1 (9.0f)) << name;
    }

    // Out-of-range baselines are clamped, and a modified flag survives a good list.
    auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
    // "-1", "2" and twelve times "0.5" make fourteen numbers, so the list is accepted and its
    // first two entries are clamped to 0 and 1. A's list is untouched here, so its dirty flag must
    // still be set.
    loadState (*target, withAttribute (valid, "slotBaselineB01", "-1,2" + juce::String::repeatedString (",0.5", 12)));
    EXPECT_EQ (target->slotBaselineOf (1)[0].load(), 0.0f);
    EXPECT_EQ (target->slotBaselineOf (1)[1].load(), 1.0f);
    EXPECT_TRUE (target->slotDirtyOf (0).load());
}

TEST_F (HostStateTest, SlotSnapshotsAreCheckedRepairedAndMigrated)
{
    const auto valid = savedDistinct();

    // Two of the parameters, one of which is bypassOn. That one is saved for the whole plug-in in
    // globalBypassOn and does not belong in a slot.
    auto sparse = juce::ValueTree ("MIRELLUXParamsV3_RESET");
    setParamValue (sparse, "ts9DriveKnob", 1.5);
    setParamValue (sparse, "bypassOn", 1.0);

    // Carries no filterOffSentinelsVersion property, so 10 Hz and 20000 Hz are taken as the old
    // way to write "filter off" and become 0 and 20001.
    auto legacy = juce::ValueTree ("MIRELLUXParamsV3_RESET");
    setParamValue (legacy, "hpfHz", 10.0);
    setParamValue (legacy, "lpfHz", 20000.0);

    auto unknown = sparse.createCopy();
    setParamValue (unknown, "notAParameter", 1.0);

    auto nonNumeric = sparse.createCopy();
    setParamValue (nonNumeric, "ts9ToneKnob", 0.0);
    // Child 2 is the Tone entry added on the line before, after Drive and bypassOn.
    nonNumeric.getChild (2).setProperty ("value", "loud", nullptr);

    {
        auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
        // isStateA is set to 1 so that the repaired slot A goes live and getReal can read its
        // values.
        loadState (*target, withAttribute (withSlotText (valid, "STATE_A", slotText (sparse)), "isStateA", "1"));
        ASSERT_TRUE (target->isStateA.load());
        EXPECT_FLOAT_EQ (getReal (*target, "ts9DriveKnob"), 1.5f);
        EXPECT_FLOAT_EQ (getReal (*target, "globalMix"), 100.0f); // repaired with defaults
        const auto stored = decode (slotOf (*target, 0));
        // Fourteen children: the fifteen parameters without bypassOn. The missing ones were added
        // and the stray bypassOn was removed.
        EXPECT_EQ (stored.getNumChildren(), 14);
        EXPECT_FALSE (hasParam (stored, "bypassOn"));
    }

    {
        auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
        loadState (*target, withAttribute (withSlotText (valid, "STATE_A", slotText (legacy)), "isStateA", "1"));
        EXPECT_EQ (getReal (*target, "hpfHz"), 0.0f);
        EXPECT_EQ (getReal (*target, "lpfHz"), 20001.0f);
    }

    // An unknown id or a value that is not a number makes the whole snapshot invalid, in contrast
    // to a missing parameter, which is filled in with its default.
    for (auto* broken : { &unknown, &nonNumeric })
    {
        auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
        loadState (*target, withAttribute (withSlotText (valid, "STATE_A", slotText (*broken)), "isStateA", "1"));
        EXPECT_FALSE (target->isStateA.load()); // A was invalid, so B is live and A its copy
        EXPECT_EQ (slotOf (*target, 0), slotOf (*target, 1));
    }
}

TEST_F (HostStateTest, ShortcutBypassAndKeyAttributes)
{
    fillInactiveSlot (*p);
    const auto valid = saveState (*p);

    // flagsBefore is stored before the load, because the result depends on it and not on the
    // document alone.
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        int flagsBefore;
        int flagsAfter;
    };

    // With the bit of value 2 set, the document's 0 is not applied and 3 stays 3; without it, 1
    // becomes 0. A missing attribute counts as enabled. The text is read as a number and reduced
    // to on or off, so " +7" gives 1 and "-0" gives 0.
    const Case shortcutCases[] = {
        { "0 with the user file", withAttribute (valid, "uiShortcutsEnabled", "0"), 3, 3 },
        { "0", withAttribute (valid, "uiShortcutsEnabled", "0"), 1, 0 },
        { "missing", withoutAttribute (valid, "uiShortcutsEnabled"), 0, 1 },
        { " +7", withAttribute (valid, "uiShortcutsEnabled", " +7"), 0, 1 },
        { "-0", withAttribute (valid, "uiShortcutsEnabled", "-0"), 1, 0 },
    };

    for (auto& c : shortcutCases)
    {
        p->uiShortcutsFlags.store (c.flagsBefore);
        loadState (*p, c.blob);
        EXPECT_EQ (p->uiShortcutsFlags.load(), c.flagsAfter) << c.name;
    }

    // Without the attribute the live bypass stays as it is. Setting it to 1 first makes a silent
    // reset to 0 visible.
    setReal (*p, "bypassOn", 1.0f);
    loadState (*p, withoutAttribute (valid, "globalBypassOn"));
    EXPECT_EQ (getReal (*p, "bypassOn"), 1.0f);

    setReal (*p, "bypassOn", 0.0f);
    loadState (*p, withAttribute (valid, "globalBypassOn", "true"));
    EXPECT_EQ (getReal (*p, "bypassOn"), 1.0f);
    loadState (*p, withAttribute (valid, "globalBypassOn", "0"));
    EXPECT_EQ (getReal (*p, "bypassOn"), 0.0f);

    // An empty key becomes the default preset's key, and spaces around a key are trimmed.
    loadState (*p, withAttribute (withAttribute (valid, "slotPresetB", ""), "slotPresetA", "  User/Trim  "));
    EXPECT_EQ (key (*p, 1), "Factory/Default");
    EXPECT_EQ (key (*p, 0), "User/Trim");

    // A dirty flag of 1 does not survive a missing baseline: the rebuilt one equals the snapshot,
    // so the slot is clean.
    loadState (*p, withAttribute (withAttribute (valid, "slotDirtyA", "1"), "slotHasBaselineA", "0"));
    EXPECT_FALSE (p->slotDirtyOf (0).load());
}

TEST_F (HostStateTest, AKeyLongerThanAnyPresetPathNamesNoPreset)
{
    fillInactiveSlot (*p);
    const auto valid = saveState (*p);

    // Relative paths in the preset folder hold at most 4096 bytes of UTF-8.
    const auto twoByteChars = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 2045);
    // 5 bytes for "User/", 2045 characters of two bytes each and one more byte: 5 + 4090 + 1 =
    // 4096. The text has just 2051 characters, so a limit that counted characters would let the
    // one-byte-longer case through.
    const auto atLimit = "User/" + twoByteChars + "a";
    ASSERT_EQ (atLimit.getNumBytesAsUTF8(), 4096u);

    struct Case
    {
        juce::String key;
        juce::String restored;
    };

    // The second case is 4100 bytes with its spaces and must still pass, so trimming comes before
    // measuring. The third has 4097 bytes after trimming and falls back to the default key.
    const Case cases[] = {
        { atLimit, atLimit },
        { "  " + atLimit + "  ", atLimit },
        { atLimit + "a", "Factory/Default" },
        { "User/" + juce::String::repeatedString ("x", 1000000), "Factory/Default" },
    };

    for (const auto& c : cases)
    {
        // Traces the length in place of the key, which can be a million characters long.
        SCOPED_TRACE (c.key.length());
        loadState (*p, withAttribute (withAttribute (valid, "slotPresetA", c.key), "slotPresetB", c.key));
        EXPECT_EQ (key (*p, 0), c.restored);
        EXPECT_EQ (key (*p, 1), c.restored);

        // And so it is saved.
        EXPECT_EQ (stateXml (saveState (*p))->getStringAttribute ("slotPresetA"), c.restored);
    }
}

TEST_F (HostStateTest, SavingWhileSwitchingNeverMixesTheSlots)
{
    makeDistinctSlots (*p, false);
    // A's Drive is 2 and B's is 8 throughout. Neither the switches nor reloading this project
    // change what a slot holds, so each save has one right answer per slot, whatever the timing.
    const auto projectWithA = saveState (*p);
    std::atomic<bool> stop { false };

    // Odd steps go to A, so the switcher's last step selects A. The loader may still load once
    // after that, which is why the final check reads isStateA and assumes nothing.
    std::thread switcher ([&]
                          {
                              for (int i = 0; i < 400; ++i)
                              {
                                  if ((i & 1) == 0)
                                      p->switchToStateB();
                                  else
                                      p->switchToStateA();
                              }

                              stop.store (true);
                          });

    std::thread loader ([&]
                        {
                            while (! stop.load())
                            {
                                loadState (*p, projectWithA);
                                std::this_thread::yield();
                            }
                        });

    int saves = 0;

    // Runs until the switcher is done and at least 50 saves were made, so a fast switcher cannot
    // end the test with hardly any saves.
    while (! stop.load() || saves < 50)
    {
        const auto xml = stateXml (saveState (*p));
        ASSERT_NE (xml, nullptr);

        const auto activeIsA = xml->getBoolAttribute ("isStateA");
        // The active slot is saved from the live parameters. If a save read the active flag before
        // a switch and the values after it, STATE_A would hold 8 or STATE_B would hold 2.
        for (auto [child, drive] : { std::pair { "STATE_A", 2.0 }, std::pair { "STATE_B", 8.0 } })
        {
            juce::MemoryBlock block;
            ASSERT_TRUE (block.fromBase64Encoding (xml->getChildByName (child)->getAllSubText()));
            EXPECT_DOUBLE_EQ (valueIn (decode (block), "ts9DriveKnob"), drive) << child << " active A " << activeIsA;
        }

        ++saves;
    }

    switcher.join();
    loader.join();

    // Both threads have been joined, so these reads see the final state. The live Drive must match
    // whichever slot ended up active.
    EXPECT_DOUBLE_EQ (valueIn (decode (slotOf (*p, 0)), "ts9DriveKnob"), 2.0);
    EXPECT_DOUBLE_EQ (valueIn (decode (slotOf (*p, 1)), "ts9DriveKnob"), 8.0);
    EXPECT_FLOAT_EQ (getReal (*p, "ts9DriveKnob"), p->isStateA.load() ? 2.0f : 8.0f);
}

// The fuzzer's seeds are projects as this version saves them, plus damaged ones: the
// saved ones must keep loading to exactly what they hold.
TEST_F (HostStateTest, SeedProjectsLoadAsSaved)
{
    const auto corpus = juce::File (MIRELLUX_SOURCE_DIR).getChildFile ("fuzz/corpus/state");
    ASSERT_TRUE (corpus.isDirectory()) << corpus.getFullPathName();

    auto read = [&] (const char* name)
    {
        juce::MemoryBlock block;
        // EXPECT is used because ASSERT returns without a value and so works only in functions
        // returning void. An unreadable file gives an empty block here, next to a recorded
        // failure.
        EXPECT_TRUE (corpus.getChildFile (name).loadFileAsData (block)) << name;
        return block;
    };

    for (auto* name : { "valid-start.bin", "valid-two-slots.bin" })
    {
        auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
        const auto saved = read (name);
        loadState (*target, saved);
        // Byte equality ties the writer to these files: a change in attribute order or number
        // format fails here even when the values still load correctly.
        EXPECT_EQ (saveState (*target), saved) << name;
    }

    {
        auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
        loadState (*target, read ("valid-two-slots.bin"));
        EXPECT_FALSE (target->isStateA.load());
        EXPECT_EQ (getReal (*target, "bypassOn"), 1.0f);
        EXPECT_DOUBLE_EQ (valueIn (decode (slotOf (*target, 0)), "ts9DriveKnob"), 2.0);
        EXPECT_DOUBLE_EQ (valueIn (decode (slotOf (*target, 1)), "ts9DriveKnob"), 8.0);

        // Loaded over the two-slot project, where B was active, so isStateA turning true shows
        // that this file was applied.
        loadState (*target, read ("valid-legacy-slot.bin"));
        EXPECT_TRUE (target->isStateA.load());
        EXPECT_FLOAT_EQ (getReal (*target, "ts9DriveKnob"), 7.0f);
        EXPECT_EQ (getReal (*target, "hpfHz"), 0.0f);
        EXPECT_EQ (getReal (*target, "lpfHz"), 20001.0f);

        const auto before = saveState (*target);
        // These files must be refused as a whole, so the legacy project loaded above has to
        // remain, byte for byte.
        for (auto* name : { "broken-doctype.bin", "broken-length-prefix.bin", "broken-nested.bin", "broken-truncated.bin" })
        {
            loadState (*target, read (name));
            EXPECT_EQ (saveState (*target), before) << name;
        }

        // Slot A cannot be read, so B becomes active and is copied to A, as in
        // BrokenSlotIsRepairedFromTheOther.
        loadState (*target, read ("broken-slot-a-and-baseline.bin"));
        EXPECT_FALSE (target->isStateA.load());
        EXPECT_EQ (slotOf (*target, 0), slotOf (*target, 1));
        EXPECT_FALSE (target->slotDirtyOf (1).load());
    }
}

TEST_F (HostStateTest, HugeFieldsInADamagedProjectAreReadInOnePass)
{
    // Inside the 4 MiB limit, but each field is far longer than anything we write. Reading
    // them must cost time in proportion to their size (a quadratic reader would hang the
    // host here for hours, and the test with it).
    const auto valid = savedDistinct();

    auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
    // 2000000 commas make 2000001 parts, so the list is refused for its count and the baseline is
    // taken from the snapshot.
    loadState (*target, withAttribute (valid, "slotBaselineA01", juce::String::repeatedString (",", 2000000)));
    target->switchToStateA();
    EXPECT_TRUE (target->slotHasBaselineOf (0).load()); // rebuilt from the snapshot
    EXPECT_FALSE (target->slotDirtyOf (0).load());

    auto longNumber = juce::ValueTree ("MIRELLUXParamsV3_RESET");
    setParamValue (longNumber, "ts9DriveKnob", 0.0);
    // setParamValue takes a number, so the entry is created with 0 first and its value then
    // replaced by a text of 600003 characters.
    longNumber.getChild (0).setProperty ("value", "0." + juce::String::repeatedString ("0", 600000) + "7", nullptr);

    auto other = std::make_unique<DrovasMirelluxAudioProcessor>();
    loadState (*other, withAttribute (withSlotText (valid, "STATE_A", slotText (longNumber)), "isStateA", "1"));
    // The written number is far too small for a double. The test requires no particular result,
    // just a value inside Drive's range.
    const auto drive = getReal (*other, "ts9DriveKnob");
    EXPECT_TRUE (drive >= 0.0f && drive <= 10.0f);
}

TEST_F (HostStateTest, AThrowDuringTheTreeReplacementLeavesNoApplyOpen)
{
    // Whatever throws while the live tree is replaced, the audio path must not stay
    // waiting for the end of the apply, nor dirty tracking stay off.
    struct ThrowingListener : juce::ValueTree::Listener
    {
        // JUCE calls this when the observed ValueTree object is assigned another tree. The
        // exception is therefore raised inside the replacement of apvts.state, after the apply has
        // begun.
        void valueTreeRedirected (juce::ValueTree&) override { throw std::runtime_error ("listener"); }
    } listener;

    const auto valid = savedDistinct();
    auto target = std::make_unique<DrovasMirelluxAudioProcessor>();
    fillInactiveSlot (*target);

    const std::pair<const char*, std::function<void()>> routes[] = {
        { "host state", [&] { loadState (*target, valid); } },
        { "slot switch", [&] { target->isStateA.load() ? target->switchToStateB() : target->switchToStateA(); } },
    };

    for (auto& [name, route] : routes)
    {
        // The listener is attached for one route and removed before the checks. The target is
        // reused, so the second route also shows that another apply can start after one that
        // threw.
        target->apvts.state.addListener (&listener);
        EXPECT_THROW (route(), std::runtime_error) << name;
        target->apvts.state.removeListener (&listener);

        EXPECT_FALSE (target->stateApply.isApplying()) << name;
        EXPECT_FALSE (target->suppressDirtyTracking.load()) << name;
    }
}
