// The host state and the preset files while the process runs under a decimal-comma C++
// locale, as a host or another plug-in may set with std::locale::global: the bytes are
// the ones a classic-locale process writes, and every number reads back whole.
#include "PresetTestSupport.h"
#include "StateTestSupport.h"

#include "editor/PluginEditor.h"
#include "presetui/PresetMenuInput.h"
#include "state/PresetManager.h"
#include "toolkit/dialog/VyrDialog.h"
#include "CommaLocale.h"
#include "TestHelpers.h"

using namespace StateTestSupport;

namespace
{
    // Values whose texts have decimals, a thousands group or both.
    struct Setting
    {
        const char* id;
        // In the parameter's own units, not 0 to 1.
        float value;
    };
    const Setting settingsA[] = { { "ts9DriveKnob", 7.37f },   { "ts9ToneKnob", 3.3f },     { "ts9BiteKnob", 1.25f },
                                  { "ts9LevelKnob", -6.5f },   { "inputGain", -12.5f },     { "outputGain", 3.75f },
                                  { "hpfHz", 1500.0f },        { "lpfHz", 12000.0f },       { "msDelayForPhase", 2.57f },
                                  { "globalMix", 42.5f },      { "limiterButton", 2.0f } };
    // Changes three values; the rest of slot B keeps what it took over from A, such as 3.3 for
    // ts9ToneKnob.
    const Setting settingsB[] = { { "ts9DriveKnob", 2.2f }, { "lpfHz", 8000.0f }, { "outputGain", -0.25f } };

    // Takes a half-open range, so arrays of different lengths can share it.
    void apply (DrovasMirelluxAudioProcessor& p, const Setting* begin, const Setting* end)
    {
        for (auto* s = begin; s != end; ++s)
            setReal (p, s->id, s->value);
    }

    // Slot A set and clean, slot B set from A, given a baseline and then changed again, so
    // that both snapshots, both baselines and a modified flag carry numbers. B is active.
    void makeNumberRichState (DrovasMirelluxAudioProcessor& p)
    {
        apply (p, std::begin (settingsA), std::end (settingsA));
        // Captured right after the values were set, which leaves slot A unmodified.
        p.captureSlotBaseline (0);
        // Has to come before the switch, while A is still the active slot and B the one to fill.
        fillInactiveSlot (p);
        p.switchToStateB();
        apply (p, std::begin (settingsB), std::end (settingsB));
        p.captureSlotBaseline (1);
        // Moves the knob from 3.3 to 6.15 after B's baseline was taken, and that makes B modified.
        setReal (p, "ts9ToneKnob", 6.15f);
    }

    // Values from 0 to 1 in the processor's parameter order, so two results can be compared by
    // index.
    std::vector<float> normalisedValues (DrovasMirelluxAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        return values;
    }

    void expectSameParameters (DrovasMirelluxAudioProcessor& restored, DrovasMirelluxAudioProcessor& original)
    {
        const auto& params = original.getParameters();
        const auto got = normalisedValues (restored), expected = normalisedValues (original);
        // The loop below indexes both lists with one counter, so the sizes must agree first.
        ASSERT_EQ (got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
            // Compared in real units, within float rounding, so a failure prints readable values.
            EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (got[i]), ranged->convertFrom0to1 (expected[i]))
                << ranged->getParameterID();
        }
    }
} // namespace

TEST (CommaLocaleState, HostStateIsTheClassicOneAndRestoresWhole)
{
    DrovasMirelluxAudioProcessor original;
    makeNumberRichState (original);
    // Written before the locale changes, as the reference for the bytes.
    const auto classicBlob = saveState (original);

    MIRELLUX_ENTER_COMMA_LOCALE (locale);

    const auto commaBlob = saveState (original);
    EXPECT_TRUE (commaBlob == classicBlob) << "the state written under the comma locale differs:\n"
                                           << stateXml (commaBlob)->toString().toStdString();

    DrovasMirelluxAudioProcessor restored;
    loadState (restored, commaBlob);

    // The state was saved with B active, and that choice must come back too.
    EXPECT_FALSE (restored.isStateA.load());
    expectSameParameters (restored, original);
    EXPECT_TRUE (restored.slotDirtyOf (1).load());
    // A baseline misread under the comma locale would no longer match A's values and would show
    // the slot as modified.
    EXPECT_FALSE (restored.slotDirtyOf (0).load());

    // Parameters show the active slot alone, so both instances switch before A is compared.
    original.switchToStateA();
    restored.switchToStateA();
    expectSameParameters (restored, original);
    EXPECT_FALSE (restored.slotDirtyOf (0).load());
    // A fixed number as well, because comparing the two instances would miss an error that both
    // share.
    EXPECT_FLOAT_EQ (getReal (restored, "ts9DriveKnob"), 7.37f);
}

TEST (CommaLocaleState, AClassicLocaleStateRestoresWholeUnderACommaLocale)
{
    DrovasMirelluxAudioProcessor original;
    makeNumberRichState (original);
    const auto classicBlob = saveState (original);

    MIRELLUX_ENTER_COMMA_LOCALE (locale);

    DrovasMirelluxAudioProcessor restored;
    // Here the text was written before the locale change and is parsed after it, so this tests
    // reading on its own.
    loadState (restored, classicBlob);

    // B was active: its values, then A's through a slot switch.
    EXPECT_FALSE (restored.isStateA.load());
    expectSameParameters (restored, original);
    // 2.2 comes from settingsB, and 7.37 after the switch from settingsA, which shows that the
    // slots were not mixed up.
    EXPECT_FLOAT_EQ (getReal (restored, "ts9DriveKnob"), 2.2f);
    EXPECT_TRUE (restored.slotDirtyOf (1).load());

    original.switchToStateA();
    restored.switchToStateA();
    expectSameParameters (restored, original);
    EXPECT_FLOAT_EQ (getReal (restored, "ts9DriveKnob"), 7.37f);
    EXPECT_FALSE (restored.slotDirtyOf (0).load());

    // And the restored instance saves what the original saves.
    EXPECT_TRUE (saveState (restored) == saveState (original));
}

TEST (CommaLocaleState, AStateWrittenWithCommasIsStillRefused)
{
    // What earlier versions wrote under a comma locale: values and baselines with commas.
    // It was refused as a whole then and still is; the instance keeps its state.
    DrovasMirelluxAudioProcessor original;
    makeNumberRichState (original);
    auto xml = stateXml (saveState (original));
    ASSERT_NE (xml, nullptr);

    // Each slot element holds its parameter tree as Base64 text, so the tree is unpacked, altered
    // and packed again.
    for (auto* slotName : { "STATE_A", "STATE_B" })
    {
        auto* slot = xml->getChildByName (slotName);
        ASSERT_NE (slot, nullptr);
        juce::MemoryBlock snapshot;
        ASSERT_TRUE (snapshot.fromBase64Encoding (slot->getAllSubText().trim()));
        auto tree = decode (snapshot);
        ASSERT_TRUE (tree.isValid());
        // The number is turned into text with 15 decimals and its point replaced, so 0.5 becomes a
        // text that starts with 0,5.
        for (auto child : tree)
            child.setProperty ("value", juce::String ((double) child["value"], 15).replaceCharacter ('.', ','), nullptr);
        // The old text is a child element itself; left in place, it would be joined with the new
        // text on reading.
        slot->deleteAllChildElements();
        slot->addTextElement (encode (tree).toBase64Encoding());
    }
    for (auto* baseline : { "slotBaselineA01", "slotBaselineB01" })
        xml->setAttribute (baseline, xml->getStringAttribute (baseline).replaceCharacter ('.', ','));

    DrovasMirelluxAudioProcessor target;
    // 4.5 occurs in neither settings list, so a partly applied state could not pass for the
    // untouched one.
    setReal (target, "ts9DriveKnob", 4.5f);
    const auto before = saveState (target);
    loadState (target, encode (*xml));

    EXPECT_FLOAT_EQ (getReal (target, "ts9DriveKnob"), 4.5f);
    // Compares the whole saved state, which also covers the slot that is not active.
    EXPECT_TRUE (saveState (target) == before);
}

namespace
{
    class CommaLocalePresets : public preset_test::FreshHome
    {
    protected:
        void TearDown() override
        {
            // Torn down from the user to the used: the input drives the editor, and the editor
            // refers to the processor. Messages still waiting are then handled before the base
            // class finishes.
            input.reset();
            editor.reset();
            processor.reset();
            testing_support::pumpMessages (400);
            FreshHome::TearDown();
        }

        // The editor as its own window with the system focus, driven through its peer.
        void openEditor()
        {
            // The processor must exist by now. The test enters the comma locale before this call,
            // so the editor is also built under it.
            editor = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            editor->toFront (true);
            // Keys reach the window only once it has the focus, so the input is created after the
            // wait.
            ASSERT_TRUE (testing_support::waitForKeyboardFocus (*editor));
            input = std::make_unique<toolkit_testing::PeerInput> (*editor);
        }

        void load (const juce::String& key)
        {
            ASSERT_TRUE (preset_menu_input::choosePreset (*editor, *editor, *input, key)) << key;
        }

        void saveAs (const juce::String& name)
        {
            ASSERT_TRUE (preset_menu_input::saveAs (*editor, *editor, *input, name)) << name;
        }

        // Declared in order of dependence, since members are destroyed in reverse.
        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
        std::unique_ptr<toolkit_testing::PeerInput> input;
    };
} // namespace

TEST_F (CommaLocalePresets, SavedFilesAreTheClassicOnesAndLoadBack)
{
    processor = std::make_unique<DrovasMirelluxAudioProcessor>();
    apply (*processor, std::begin (settingsA), std::end (settingsA));
    // Saved through the preset manager before the locale changes; code 0 means success.
    ASSERT_EQ (processor->presetManager->savePreset (user().getChildFile ("Classic.vyr")).code, 0);
    const auto expected = normalisedValues (*processor);

    MIRELLUX_ENTER_COMMA_LOCALE (locale);

    openEditor();
    saveAs ("Comma");
    ASSERT_TRUE (user().getChildFile ("Comma.vyr").existsAsFile());
    // The two files differ in name and in the way they were saved, yet must hold the same bytes.
    EXPECT_TRUE (preset_test::bytesOf (user().getChildFile ("Comma.vyr")) == preset_test::bytesOf (user().getChildFile ("Classic.vyr")))
        << user().getChildFile ("Comma.vyr").loadFileAsString().toStdString();

    for (auto* key : { "User/Comma", "User/Classic" })
    {
        // Moves the parameters away first; otherwise a load that did nothing would pass. The
        // assertion below makes sure that they really moved.
        load ("Factory/Default");
        ASSERT_NE (normalisedValues (*processor), expected);

        load (key);
        // A failed load is recognised by the dialog it opens.
        EXPECT_TRUE (editor->dialogHosts.empty()) << key << " was not loaded";

        const auto got = normalisedValues (*processor);
        for (size_t i = 0; i < got.size(); ++i)
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[(int) i]);
            // bypassOn is left out, so a preset is not required to bring it back.
            if (p->getParameterID() != "bypassOn")
            {
                EXPECT_FLOAT_EQ (p->convertFrom0to1 (got[i]), p->convertFrom0to1 (expected[i]))
                    << key << " " << p->getParameterID();
            }
        }

        // Looks at whichever slot is active: just after loading, it must count as unmodified.
        EXPECT_FALSE (processor->slotDirtyOf (processor->isStateA.load() ? 0 : 1).load()) << key;

        // A failure notice, if any, is closed with Escape before the next key.
        for (int i = 0; i < 5 && ! editor->dialogHosts.empty(); ++i)
        {
            // At most five attempts, each with time for the dialog to close, so a stuck dialog
            // cannot hang the test.
            input->key (juce::KeyPress (juce::KeyPress::escapeKey));
            testing_support::pumpMessages (300);
        }
    }
}
