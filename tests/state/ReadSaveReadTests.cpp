// Whatever a reader of outside data accepts (a host state, a preset file, a pasted slot
// state), the plug-in saves again, and what it saves reads back to the same values, as
// often as the project is reopened. JUCE's writer escapes characters its parser took raw,
// so anything carried through unread could come back larger than the readers accept.
#include "StateTestSupport.h"
#include "TestHelpers.h"

#include "editor/EditorTestSupport.h"
#include "presetui/PresetActions.h"
#include "presetui/PresetList.h"
#include "presetui/StateClipboard.h"
#include "state/ParamTree.h"
#include "state/PresetManager.h"
#include "state/PresetTestSupport.h"

#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

using namespace StateTestSupport;

namespace
{
    const juce::String rootTag ("MIRELLUXParamsV3_RESET");

    // Everything that travels with a project: which slot is live, each slot's key, modified
    // flag and parameter values (the live parameters for the live slot).
    juce::String projectOf (DrovasMirelluxAudioProcessor& p)
    {
        juce::String text (p.isStateA.load() ? "live A" : "live B");
        const auto keys = p.copySlotPresetKeys();

        for (int s = 0; s < 2; ++s)
        {
            text << "\n" << (s == 0 ? "A " : "B ") << keys[(size_t) s] << (p.slotDirtyOf (s).load() ? " *" : "") << ":";

            for (auto child : decode (slotOf (p, s)))
                text << " " << child["id"].toString() << "=" << child["value"].toString();
        }

        return text;
    }

    // Every document in a saved host state passes the readers' own checks.
    bool passesOwnReaders (const juce::MemoryBlock& state)
    {
        const auto document = getExternalXmlFromBinary (state.getData(), state.getSize());

        if (document == nullptr)
            return false;

        for (auto* name : { "STATE_A", "STATE_B" })
        {
            juce::MemoryBlock snapshot;
            const auto* slot = document->getChildByName (name);

            if (slot == nullptr || ! decodeBase64Block (slot->getAllSubText().trim(), snapshot)
                || getExternalXmlFromBinary (snapshot.getData(), snapshot.getSize()) == nullptr)
                return false;
        }

        return true;
    }

    // Saves the project, reopens it in a fresh instance, twice: each reopened project is the
    // one that was saved.
    void expectReopensTheSame (DrovasMirelluxAudioProcessor& p)
    {
        const auto original = projectOf (p);
        auto saved = saveState (p);

        for (int round = 1; round <= 2; ++round)
        {
            SCOPED_TRACE ("reopen " + juce::String (round));
            EXPECT_TRUE (passesOwnReaders (saved));

            DrovasMirelluxAudioProcessor reopened;
            loadState (reopened, saved);
            EXPECT_EQ (projectOf (reopened), original);
            saved = saveState (reopened);
        }
    }

    struct Attribute
    {
        const char* name;
        juce::String value; // 17,000 characters the writer turns into references
    };

    const Attribute attributes[] = {
        { "e-acute", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 17000) },
        { "greater-than", juce::String::repeatedString (">", 17000) },
        { "control characters", juce::String::repeatedString ("\x01\x1f\x7f\x02", 4250) },
    };

    const char* const places[] = { "root", "parameter" };

    // A parameter tree as text, with an unknown attribute put raw on its root or on its
    // first parameter child.
    juce::String withUnknownAttribute (const juce::ValueTree& tree, const Attribute& a, const juce::String& place)
    {
        const auto text = tree.createXml()->toString();
        const auto tag = place == "root" ? "<" + rootTag : juce::String ("<PARAM");
        jassert (text.contains (tag));
        return text.replaceFirstOccurrenceOf (tag, tag + " note=\"" + a.value + "\"");
    }

    // Both slots distinct, A live with Drive 7 and Tone 4, B with Drive 9.
    void makeProject (DrovasMirelluxAudioProcessor& p)
    {
        makeDistinctSlots (p, false);
        setReal (p, "ts9DriveKnob", 7.0f);
        setReal (p, "ts9ToneKnob", 4.0f);
        p.switchToStateB();
        setReal (p, "ts9DriveKnob", 9.0f);
        p.switchToStateA();
    }

    juce::MemoryBlock withSlotText (const juce::MemoryBlock& state, const char* slot, const juce::String& text)
    {
        auto document = stateXml (state);
        auto* element = document->getChildByName (slot);
        element->deleteAllChildElements();
        element->addTextElement (wrapped (text).toBase64Encoding());
        return encode (*document);
    }

    class ReadSaveRead : public preset_test::FreshHome
    {
    };
} // namespace

TEST_F (ReadSaveRead, UnknownAttributesInAHostStateNeverCostASlot)
{
    for (const auto& a : attributes)
    {
        for (auto* place : places)
        {
            for (auto* slot : { "STATE_A", "STATE_B" })
            {
                SCOPED_TRACE (juce::String (a.name) + " on the " + place + " of " + slot);
                DrovasMirelluxAudioProcessor source;
                makeProject (source);
                const auto s = juce::String (slot) == "STATE_A" ? 0 : 1;
                const auto text = withUnknownAttribute (decode (slotOf (source, s)), a, place);
                const auto expected = projectOf (source);

                DrovasMirelluxAudioProcessor p;
                loadState (p, withSlotText (saveState (source), slot, text));
                ASSERT_EQ (projectOf (p), expected) << "the state was not read as it stands";
                expectReopensTheSame (p);
            }
        }
    }
}

TEST_F (ReadSaveRead, APresetWithUnknownAttributesSavesCopiesAndSwitchesLikeAnyOther)
{
    for (const auto& a : attributes)
    {
        for (auto* place : places)
        {
            SCOPED_TRACE (juce::String (a.name) + " on the " + place);
            auto p = editor_testing::makeProcessor();
            setReal (*p, "ts9DriveKnob", 7.0f);
            setReal (*p, "ts9ToneKnob", 4.0f);
            auto preset = p->apvts.copyState();
            stripSessionProperties (preset);
            setReal (*p, "ts9DriveKnob", 2.0f);

            const auto file = user().getChildFile ("Odd.vyr");
            ASSERT_TRUE (user().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText (withUnknownAttribute (preset, a, place)));

            {
                DrovasMirelluxAudioProcessorEditor editor (*p);
                editor.loadPresetByName ("User/Odd");
            }

            ASSERT_EQ (getReal (*p, "ts9DriveKnob"), 7.0f) << "the preset did not load";

            // Saved again, it loads again with the same values.
            ASSERT_EQ (savePresetInUserFolder (*p->presetManager, "Again").code, 0);
            const auto again = readPresetTreeForLoad (user().getChildFile ("Again.vyr"), p->apvts);
            ASSERT_TRUE (again.isValid()) << "the saved preset does not load";
            EXPECT_EQ (valueIn (again, "ts9DriveKnob"), 7.0);
            EXPECT_EQ (valueIn (again, "ts9ToneKnob"), 4.0);

            // Copied to the other slot, switched there and back.
            ASSERT_TRUE (p->copySlot (0, 1));
            p->switchToStateB();
            EXPECT_FALSE (p->isStateA.load());
            setReal (*p, "ts9DriveKnob", 3.0f);
            p->switchToStateA();
            EXPECT_TRUE (p->isStateA.load());
            EXPECT_EQ (getReal (*p, "ts9DriveKnob"), 7.0f);

            expectReopensTheSame (*p);
        }
    }
}

TEST_F (ReadSaveRead, APastedSlotStateWithUnknownAttributesReopensTheSame)
{
    auto p = editor_testing::makeProcessor();
    setReal (*p, "ts9DriveKnob", 7.0f);
    const auto snapshot = decode (slotOf (*p, 0));
    setReal (*p, "ts9DriveKnob", 2.0f);

    {
        editor_testing::OpenWindow w (*p);
        int index = 0;

        for (const auto& a : attributes)
        {
            for (auto* place : places)
            {
                SCOPED_TRACE (juce::String (a.name) + " on the " + place);
                StateClipboard::Contents clip;
                clip.state = wrapped (withUnknownAttribute (snapshot, a, place));
                clip.presetKey = "User/Pasted " + juce::String (++index);
                StateClipboard::getInstance().write (clip);

                // Right-click B, Paste state.
                auto* menu = w.openStateMenu (1);
                ASSERT_NE (menu, nullptr);
                ASSERT_TRUE (menu->pasteStateButton.isEnabled());
                w.choose (menu->pasteStateButton);

                ASSERT_EQ (p->copySlotPresetKeys()[1], clip.presetKey) << "the paste was refused";
                EXPECT_EQ (valueIn (decode (slotOf (*p, 1)), "ts9DriveKnob"), 7.0);
                expectReopensTheSame (*p);
            }
        }
    }

    testing_support::pumpMessages (300);
    StateClipboard::getInstance().write ({});
}

TEST_F (ReadSaveRead, AChildTaggedOtherThanPARAMIsRefusedAndNeverOutlivesAKnobMove)
{
    // The parameter attachment takes any child with a parameter's ID for its own, whatever
    // its tag: a "param" beside the "PARAM" would be moved while the other is saved.
    const juce::String tone5 ("<PARAM id=\"ts9ToneKnob\" value=\"5\"/>");
    const juce::String lowerTone5 ("<param id=\"ts9ToneKnob\" value=\"5\"/>");
    const juce::String children[] = { tone5 + lowerTone5, lowerTone5, "<Param id=\"ts9ToneKnob\" value=\"5\"/>" };

    for (const auto& child : children)
    {
        SCOPED_TRACE (child);
        DrovasMirelluxAudioProcessor source;
        makeProject (source); // A live: Drive 7, Tone 4; B: Drive 9
        const auto text = "<" + rootTag + " filterOffSentinelsVersion=\"1\"><PARAM id=\"ts9DriveKnob\" value=\"5\"/>"
                          + child + "</" + rootTag + ">";

        DrovasMirelluxAudioProcessor p;
        loadState (p, withSlotText (saveState (source), "STATE_A", text));

        // Refused like any other child element: B stands in for A.
        EXPECT_EQ (getReal (p, "ts9DriveKnob"), 9.0f);

        // Whatever the host sets then is what the project reopens with.
        setReal (p, "ts9DriveKnob", 8.0f);
        setReal (p, "ts9ToneKnob", 9.0f);
        expectReopensTheSame (p);

        DrovasMirelluxAudioProcessor reopened;
        loadState (reopened, saveState (p));
        EXPECT_EQ (getReal (reopened, "ts9DriveKnob"), 8.0f);
        EXPECT_NEAR (getReal (reopened, "ts9ToneKnob"), 9.0f, 1.0e-5f);

        // And so from a preset file.
        const auto file = user().getChildFile ("Tagged.vyr");
        ASSERT_TRUE (user().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (readPresetTreeForLoad (file, p.apvts).isValid());
    }
}

TEST_F (ReadSaveRead, TheLongestKeysInTheirWorstCharactersPassTheReadersOwnChecks)
{
    // Keys of 4096 bytes (the longest kept), of characters the writer turns into
    // references: '&', 'é' and a character outside the basic plane.
    const juce::String fills[] = { "&", juce::CharPointer_UTF8 ("\xc3\xa9"), juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80") };

    for (const auto& fill : fills)
    {
        auto key = juce::String ("User/");

        while (key.getNumBytesAsUTF8() + fill.getNumBytesAsUTF8() <= maxPresetKeyBytes)
            key << fill;

        SCOPED_TRACE (fill);
        auto p = editor_testing::makeProcessor();
        setReal (*p, "ts9DriveKnob", 7.0f);
        p->setSlotPresetName (0, key);
        p->setSlotPresetName (1, key);
        ASSERT_EQ (p->copySlotPresetKeys()[0], key);

        const auto saved = saveState (*p);
        EXPECT_TRUE (passesOwnReaders (saved));
        expectReopensTheSame (*p);

        // The slot state that Copy puts on the clipboard, and a preset file.
        editor_testing::OpenWindow w (*p);
        auto* menu = w.openStateMenu (0);
        ASSERT_NE (menu, nullptr);
        w.choose (menu->copyStateButton);
        const auto copied = StateClipboard::getInstance().read();
        EXPECT_EQ (copied.presetKey, key);
        EXPECT_TRUE (p->isValidSlotState (copied.state.getData(), copied.state.getSize()));
        EXPECT_NE (getExternalXmlFromBinary (copied.state.getData(), copied.state.getSize()), nullptr);

        ASSERT_EQ (savePresetInUserFolder (*p->presetManager, "Longest").code, 0);
        EXPECT_NE (readPresetFileXml (user().getChildFile ("Longest.vyr")), nullptr);
        StateClipboard::getInstance().write ({});
    }
}

TEST_F (ReadSaveRead, AFileNameThePluginCannotSpellIsNotListedAndItsKeyIsNeverStored)
{
    // Bytes F4 90 80 80 decode to U+110000, which the writer would write as a reference
    // that no reader accepts: the whole project would then restore nothing. The others are
    // not UTF-8 in shortest form: JUCE reads an overlong "C0 AF" as '/', and a Latin-1
    // byte (as archives from other systems unpack names) as a control character, so each
    // name reads as other characters than the entry on disk holds.
    struct NameCase
    {
        const char* what;
        std::string name; // the bytes of the file name, without ".vyr"
    };

    const NameCase names[] = {
        { "beyond Unicode", "Lead \xf4\x90\x80\x80" },
        { "overlong '/'", "Lead \xc0\xaf" },
        { "Latin-1 o-umlaut", "R\xf6hre Lead" },
        { "Latin-1 e-acute", "Caf\xe9 Noir" },
        // JUCE's own directory listing sizes a name's buffer by its characters, which end
        // at a stray continuation byte, and copies all of its bytes.
        { "a stray continuation byte", "Lead \x80" + std::string (40, 'b') },
    };

    ASSERT_TRUE (user().createDirectory().wasOk());
    ASSERT_TRUE (user().getChildFile ("Lead.vyr").replaceWithText ("x"));

    for (const auto& n : names)
    {
        SCOPED_TRACE (n.what);
        const auto path = user().getFullPathName().toStdString() + "/" + n.name + ".vyr";
        std::ofstream (path) << "x";
        ASSERT_TRUE (std::ifstream (path).good());

        // And a temporary file of that name left behind by a save, which the preset store
        // looks for when it starts.
        const auto temporary = user().getFullPathName().toStdString() + "/." + n.name + ".vyr-0123456789abcdef.tmp";
        std::ofstream (temporary) << "x";

        juce::StringArray listed;
        for (const auto& entry : scanPresetEntries (root))
            if (entry.key.startsWith ("User/"))
                listed.add (entry.key);

        EXPECT_EQ (listed.joinIntoString (", "), "User/Lead");

        // Nor does a key with such a name, from wherever it comes, reach a slot.
        const auto key = "User/" + juce::String::fromUTF8 (n.name.data(), (int) n.name.size());
        DrovasMirelluxAudioProcessor p;
        setReal (p, "ts9DriveKnob", 7.0f);
        p.setSlotPresetName (0, key);
        p.setSlotInfo (1, key, false, false, {});
        EXPECT_EQ (p.copySlotPresetKeys()[0], "Factory/Default");
        EXPECT_EQ (p.copySlotPresetKeys()[1], "Factory/Default");
        EXPECT_EQ (p.recordLoadedPreset (key), 0);
        EXPECT_EQ (p.copySlotPresetKeys()[0], "Factory/Default");

        DrovasMirelluxAudioProcessor reopened;
        loadState (reopened, saveState (p));
        EXPECT_EQ (getReal (reopened, "ts9DriveKnob"), 7.0f) << "the project restored nothing";

        ASSERT_TRUE (juce::File (user().getFullPathName()).getChildFile ("Lead.vyr").existsAsFile());
        std::remove (path.c_str());
        std::remove (temporary.c_str());
    }
}

TEST_F (ReadSaveRead, AProjectWhoseKeyIsNotInShortestFormIsRefusedAsAWhole)
{
    // "User/A" C0 AF "B" reads as "User/A/B" and would be written back so: another key.
    struct KeyCase
    {
        const char* what;
        std::string key;
        bool restores;
    };

    const KeyCase keys[] = {
        { "overlong '/'", "User/A\xc0\xaf" "B", false },
        { "three-byte '/'", "User/A\xe0\x80\xaf" "B", false },
        { "four-byte '/'", "User/A\xf0\x80\x80\xaf" "B", false },
        { "overlong 'e-acute'", "User/Caf\xe0\x83\xa9", false },
        { "shortest '/'", "User/A/B", true },
        { "shortest e-acute", "User/Caf\xc3\xa9", true },
    };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.what);
        DrovasMirelluxAudioProcessor source;
        makeProject (source); // A live: Drive 7, Tone 4; B: Drive 9
        auto text = stateXml (saveState (source))->toString();
        ASSERT_TRUE (text.contains ("slotPresetA=\""));
        const auto at = text.indexOf ("slotPresetA=\"") + 13;
        text = text.substring (0, at) + juce::String::fromUTF8 (k.key.data(), (int) k.key.size())
               + text.substring (text.indexOfChar (at, '"'));

        DrovasMirelluxAudioProcessor p;
        setReal (p, "ts9DriveKnob", 2.0f);
        loadState (p, wrapped (text + "    "));

        if (k.restores)
        {
            EXPECT_EQ (getReal (p, "ts9DriveKnob"), 7.0f);
            EXPECT_EQ (p.copySlotPresetKeys()[0].toStdString(), k.key);
            expectReopensTheSame (p);
        }
        else
        {
            EXPECT_EQ (getReal (p, "ts9DriveKnob"), 2.0f) << "a malformed document was read";
            EXPECT_EQ (p.copySlotPresetKeys()[0], "Factory/Default");
        }
    }
}

TEST_F (ReadSaveRead, APastedSlotStateIsCheckedAsASlotInAProjectIs)
{
    // Right-click B, Paste state: what the paste takes, the project reopens with, and what
    // a reopened project would refuse, the paste refuses.
    struct PasteCase
    {
        const char* what;
        juce::String parameters; // inside the parameter tree, after Drive 7
        bool pastes;
        juce::String root = " filterOffSentinelsVersion=\"1\"";
        std::vector<std::pair<const char*, double>> stored = {}; // values the pasted slot holds
    };

    const PasteCase pastes[] = {
        { "a parameter of unknown ID", "<PARAM id=\"noSuchKnob\" value=\"1.0\"/>", false },
        { "a value that is no number", "<PARAM id=\"ts9ToneKnob\" value=\"loud\"/>", false },
        { "a repeated parameter of another value", "<PARAM id=\"ts9DriveKnob\" value=\"3.0\"/>", false },
        { "Drive alone: the others at their defaults", "", true, " filterOffSentinelsVersion=\"1\"", { { "ts9ToneKnob", 5.0 } } },
        { "a value beyond its range: clamped", "<PARAM id=\"ts9ToneKnob\" value=\"99\"/>", true,
          " filterOffSentinelsVersion=\"1\"", { { "ts9ToneKnob", 10.0 } } },
        { "the old filter boundary values: read as off", "<PARAM id=\"hpfHz\" value=\"10\"/><PARAM id=\"lpfHz\" value=\"20000\"/>",
          true, "", { { "hpfHz", 0.0 }, { "lpfHz", 20001.0 } } },
    };

    auto p = editor_testing::makeProcessor();
    setReal (*p, "ts9DriveKnob", 2.0f);

    {
        editor_testing::OpenWindow w (*p);
        int index = 0;

        for (const auto& c : pastes)
        {
            SCOPED_TRACE (c.what);
            StateClipboard::Contents clip;
            clip.state = wrapped ("<" + rootTag + c.root + "><PARAM id=\"ts9DriveKnob\" value=\"7.0\"/>" + c.parameters
                                  + "</" + rootTag + ">");
            clip.presetKey = "User/Pasted " + juce::String (++index);
            StateClipboard::getInstance().write (clip);
            const auto before = slotOf (*p, 1);
            const auto keyBefore = p->copySlotPresetKeys()[1];

            auto* menu = w.openStateMenu (1);
            ASSERT_NE (menu, nullptr);
            EXPECT_EQ (menu->pasteStateButton.isEnabled(), c.pastes);

            if (! c.pastes)
            {
                w.editor->dismissStateContextMenu();
                testing_support::pumpUntil ([&] { return w.editor->stateMenuCallout == nullptr; }, 2000);
                EXPECT_FALSE (p->setSlotState (1, clip.state));
                EXPECT_EQ (p->copySlotPresetKeys()[1], keyBefore);
                EXPECT_TRUE (slotOf (*p, 1) == before) << "a refused state changed the slot";
                continue;
            }

            w.choose (menu->pasteStateButton);
            ASSERT_EQ (p->copySlotPresetKeys()[1], clip.presetKey) << "the paste was refused";
            EXPECT_EQ (valueIn (decode (slotOf (*p, 1)), "ts9DriveKnob"), 7.0);
            for (const auto& [id, value] : c.stored)
                EXPECT_EQ (valueIn (decode (slotOf (*p, 1)), id), value) << id;
            expectReopensTheSame (*p);

            // And with B live.
            p->switchToStateB();
            EXPECT_EQ (getReal (*p, "ts9DriveKnob"), 7.0f);
            expectReopensTheSame (*p);
            p->switchToStateA();
        }
    }

    testing_support::pumpMessages (300);
    StateClipboard::getInstance().write ({});
}
