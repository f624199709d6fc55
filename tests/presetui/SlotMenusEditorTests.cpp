// The editor's slot copy and the A/B state menu with its clipboard.
#include "editor/PluginEditor.h"
#include "presetui/SlotSnapshot.h"
#include "presetui/StateClipboard.h"
#include "presetui/StateMenu.h"
#include "state/PresetTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"
#include "TestHelpers.h"
#include "CommaLocale.h"
#include "presetui/LocaleSensitiveNames.h"

#include <gtest/gtest.h>

namespace
{
    // Fixture with one prepared processor and its editor on a temporary desktop window. The
    // helpers are static and take the processor or editor as an argument, so a test can drive a
    // second instance through the same steps. Buttons act through the message loop, which is why
    // the helpers pump messages before they return.
    class SlotMenus : public preset_test::FreshHome
    {
    protected:
        void SetUp() override
        {
            FreshHome::SetUp();
            processor = makeProcessor();
            editor = makeEditor (*processor);
        }

        void TearDown() override
        {
            // The editor was built on a reference to the processor, so it has to go first. Tests
            // that replace the processor or own a second pair keep the same order.
            editor.reset();
            processor.reset();
            // Lets the delayed calls of closing menus run, so none is pending at exit.
            testing_support::pumpMessages (400);
            // The clipboard is process-wide: leave it empty for whatever runs next.
            StateClipboard::getInstance().write ({});
            FreshHome::TearDown();
        }

        // Preparation fills the two slot stores; without it they stay empty, which one test below
        // relies on by building its processor by hand.
        static std::unique_ptr<DrovasMirelluxAudioProcessor> makeProcessor()
        {
            auto p = std::make_unique<DrovasMirelluxAudioProcessor>();
            p->prepareToPlay (48000.0, 256);
            return p;
        }

        static std::unique_ptr<DrovasMirelluxAudioProcessorEditor> makeEditor (DrovasMirelluxAudioProcessor& p)
        {
            auto e = std::make_unique<DrovasMirelluxAudioProcessorEditor> (p);
            e->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            e->setVisible (true);
            e->toFront (true);
            testing_support::pumpMessages (50);
            return e;
        }

        // Parameters hold a normalised 0 to 1 value. This converts it to the parameter's own
        // range, so a test can compare with a setting such as 7.25.
        static float real (DrovasMirelluxAudioProcessor& p, const char* id)
        {
            auto* param = p.apvts.getParameter (id);
            return param->convertFrom0to1 (param->getValue());
        }

        // Inverse of real(): takes a value in the parameter's own range and notifies listeners, as
        // a change from the interface would.
        static void setReal (DrovasMirelluxAudioProcessor& p, const char* id, float value)
        {
            auto* param = p.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        // Opens the menu for slot 0 (A) or 1 (B) beside its button. Returns null when no callout
        // came up or its first child is not a state menu. The menu belongs to the callout, so the
        // pointer is good only until the callout closes; tests open a new one after each click.
        static VyrStateMenu* openMenu (DrovasMirelluxAudioProcessorEditor& e, int slot)
        {
            e.showStateContextMenuForSlot (slot, slot == 0 ? e.slotAButton : e.slotBButton);
            testing_support::pumpMessages (30);
            auto* box = e.stateMenuCallout.getComponent();
            return box != nullptr ? dynamic_cast<VyrStateMenu*> (box->getChildComponent (0)) : nullptr;
        }

        static void click (DrovasMirelluxAudioProcessorEditor& e, BarButton& b)
        {
            // triggerClick only posts the click, so the action runs while messages are pumped. The
            // wait ends when the callout is gone or after two seconds, and a timeout shows only in
            // the checks that follow.
            b.triggerClick();
            testing_support::pumpUntil ([&] { return e.stateMenuCallout.getComponent() == nullptr; }, 2000);
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
    };
} // namespace

TEST_F (SlotMenus, CopyAndPasteAcrossInstancesThroughTheClipboard)
{
    auto* menu = openMenu (*editor, 0);
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->pasteStateButton.isEnabled()); // a fresh process has nothing to paste
    EXPECT_EQ (menu->copyToOtherButton.getButtonText(), "Copy A to B");
    EXPECT_EQ (menu->getWidth(), 160);
    EXPECT_EQ (menu->getHeight(), 128);

    editor->loadPresetByName ("Factory/Bass Grind");
    setReal (*processor, "ts9DriveKnob", 7.25f);
    // The modified flag reaches the editor some time after the parameter change. The copy below
    // must carry it, so the menu is opened only once it is set.
    testing_support::pumpUntil ([&] { return editor->slotModified[0]; }, 2000);

    menu = openMenu (*editor, 0);
    ASSERT_NE (menu, nullptr);
    click (*editor, menu->copyStateButton);

    const auto clip = StateClipboard::getInstance().read();
    EXPECT_FALSE (clip.state.isEmpty());
    EXPECT_EQ (clip.presetKey, "Factory/Bass Grind");
    EXPECT_TRUE (clip.modified);
    EXPECT_EQ (clip.values.size(), 14u);

    // Another instance in the same process pastes it into its inactive slot B.
    auto otherProcessor = makeProcessor();
    auto otherEditor = makeEditor (*otherProcessor);
    auto* otherMenu = openMenu (*otherEditor, 1);
    ASSERT_NE (otherMenu, nullptr);
    EXPECT_TRUE (otherMenu->pasteStateButton.isEnabled());
    click (*otherEditor, otherMenu->pasteStateButton);

    // The live slot A must not have taken the pasted drive. That also gives the later paste into A
    // something to change: its 7.25 cannot be a value A already had.
    EXPECT_NE (real (*otherProcessor, "ts9DriveKnob"), 7.25f); // B is not live
    EXPECT_EQ (otherEditor->slotPresetKeys[1], "Factory/Bass Grind");
    EXPECT_TRUE (otherEditor->slotModified[1]);

    otherProcessor->switchToStateB();
    EXPECT_NEAR (real (*otherProcessor, "ts9DriveKnob"), 7.25f, 1e-4);

    // Pasting into the live slot makes the settings live at once; bypass stays.
    setReal (*otherProcessor, "bypassOn", 1.0f);
    // Bypass was switched on while B was live. It has to survive both this switch and the paste,
    // although the copy comes from an instance whose bypass was never touched here.
    otherProcessor->switchToStateA();
    otherMenu = openMenu (*otherEditor, 0);
    ASSERT_NE (otherMenu, nullptr);
    click (*otherEditor, otherMenu->pasteStateButton);
    EXPECT_NEAR (real (*otherProcessor, "ts9DriveKnob"), 7.25f, 1e-4);
    EXPECT_EQ (real (*otherProcessor, "bypassOn"), 1.0f);

    // TearDown knows only the fixture's own pair, so this one is released here, editor first.
    otherEditor.reset();
    otherProcessor.reset();
}

TEST_F (SlotMenus, AKeyLongerThanAnyPresetPathFromTheHostOrTheClipboardNamesNoPreset)
{
    // Long enough that measuring every shorter length of it for the display took seconds.
    const auto hugeKey = "User/" + juce::String::repeatedString ("x", 20000);

    // A project whose slot A carries the key, restored by the host before the window opens.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // The saved block is unpacked to XML, given the oversized key (5 + 20000 characters) and
    // packed again, so the restore gets a well-formed project in which only the key is unusual.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("slotPresetA", hugeKey);
    juce::MemoryBlock withHugeKey;
    juce::AudioProcessor::copyXmlToBinary (*xml, withHugeKey);

    // The old window is closed before the restore, so the new one meets the key while it is being
    // built and not through a later update.
    editor.reset();
    processor->setStateInformation (withHugeKey.getData(), (int) withHugeKey.getSize());
    editor = makeEditor (*processor);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " Default ");

    // The same key pasted from another instance's copy.
    StateClipboard::Contents pasted;
    // A real slot state is needed here: the menu offers no paste for an invalid one, and then the
    // key would never be tried.
    ASSERT_TRUE (processor->getSlotState (0, pasted.state));
    pasted.presetKey = hugeKey;
    StateClipboard::getInstance().write (pasted);

    auto* menu = openMenu (*editor, 1);
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (menu->pasteStateButton.isEnabled());
    click (*editor, menu->pasteStateButton);
    EXPECT_EQ (editor->slotPresetKeys[1], "Factory/Default");
    {
        // The spin lock is not re-entrant. The inner scope releases it before the switch below,
        // which works on the same processor.
        const juce::SpinLock::ScopedLockType lock (processor->slotPresetLock);
        EXPECT_EQ (processor->slotPresetOf (1), "Factory/Default");
    }

    processor->switchToStateB();
    // The editor follows the processor's switch through the message loop, so the display text is
    // read only after its active slot has become 1.
    testing_support::pumpUntil ([&] { return editor->activeSlot == 1; }, 2000);
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " Default ");
}

TEST_F (SlotMenus, APastedKeyIsTrimmedAlikeInEveryLocale)
{
    using locale_names::utf8;

    struct Case
    {
        juce::String copied, pasted;
    };

    // The three keys with non-ASCII characters must come back unchanged, even where such a
    // character stands at an end. The last loses its space, tab and line ends. One literal is
    // split before "er/x" because the compiler would otherwise read the "e" as another digit of
    // the hex escape.
    const Case cases[] = {
        { utf8 ("User/Guitar\xe3\x80\x80"), utf8 ("User/Guitar\xe3\x80\x80") },
        { utf8 ("\xe3\x80\x80Solo"), utf8 ("\xe3\x80\x80Solo") },
        { utf8 ("U\xc5\xbf" "er/x"), utf8 ("U\xc5\xbf" "er/x") },
        { " User/Lead\t\r\n", "User/Lead" },
    };

    for (const auto& locale : testing_support::textLocales)
    {
        SCOPED_TRACE (locale.describe());
        MIRELLUX_ENTER_TEXT_LOCALE (entered, locale);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.copied);
            StateClipboard::Contents copy;
            ASSERT_TRUE (processor->getSlotState (0, copy.state));
            copy.presetKey = c.copied;
            StateClipboard::getInstance().write (copy);

            auto* menu = openMenu (*editor, 1);
            ASSERT_NE (menu, nullptr);
            ASSERT_TRUE (menu->pasteStateButton.isEnabled());
            click (*editor, menu->pasteStateButton);
            EXPECT_EQ (editor->slotPresetKeys[1], c.pasted);
            // Taken after the menu has done its work and held only to the end of this pass. Held
            // across the click, it could block the message thread against itself.
            const juce::SpinLock::ScopedLockType lock (processor->slotPresetLock);
            EXPECT_EQ (processor->slotPresetOf (1), c.pasted);
        }
    }
}

TEST_F (SlotMenus, InvalidClipboardCannotBePasted)
{
    StateClipboard::Contents junk;
    // 14 is the length of the text without its terminating zero. The state is not empty, so the
    // disabled button shows that its content is examined.
    junk.state.append ("not a snapshot", 14);
    junk.presetKey = "User/X";
    StateClipboard::getInstance().write (junk);

    auto* menu = openMenu (*editor, 0);
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->pasteStateButton.isEnabled());
    // No button was clicked, so nothing else closes this menu.
    editor->dismissStateContextMenu();
    StateClipboard::getInstance().write ({});
}

TEST_F (SlotMenus, CopyToOtherAndResetToDefault)
{
    editor->loadPresetByName ("Factory/Bass Grind");
    // The preset's own drive, kept to tell B's copy from A's later edit.
    const auto drive = real (*processor, "ts9DriveKnob");

    auto* menu = openMenu (*editor, 0);
    ASSERT_NE (menu, nullptr);
    click (*editor, menu->copyToOtherButton);
    EXPECT_EQ (editor->slotPresetKeys[1], "Factory/Bass Grind");
    EXPECT_TRUE (editor->buttonFlashOverlay.isVisible());
    EXPECT_EQ (editor->buttonFlashOverlay.getBounds(), editor->slotBButton.getBounds());
    // Read straight after the click helper returns; further pumping would give the flash time to
    // count down.
    EXPECT_EQ (editor->buttonFlashOverlay.flashesLeft, 2);

    // Reset the live slot: every tracked parameter at its default, bypass kept.
    setReal (*processor, "bypassOn", 1.0f);
    // Moves A away from the copied value, so the reset has an edit to undo and the last check can
    // tell that B was not changed along with A.
    setReal (*processor, "ts9DriveKnob", drive + 1.0f);
    menu = openMenu (*editor, 0);
    ASSERT_NE (menu, nullptr);
    click (*editor, menu->resetButton);

    for (auto* p : processor->trackedParams)
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6) << p->paramID;
    EXPECT_EQ (real (*processor, "bypassOn"), 1.0f);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");
    EXPECT_FALSE (editor->slotModified[0]);
    EXPECT_EQ (editor->presetDisplayButton.getButtonText(), " Default ");

    // B kept what was copied into it.
    processor->switchToStateB();
    EXPECT_NEAR (real (*processor, "ts9DriveKnob"), drive, 1e-4);
}

TEST_F (SlotMenus, OneStateMenuAtATime)
{
    auto* b = openMenu (*editor, 1);
    ASSERT_NE (b, nullptr);
    // A safe pointer turns null when its component is deleted, so the wait below can watch the
    // first callout go without touching freed memory.
    juce::Component::SafePointer<juce::Component> firstBox (editor->stateMenuCallout.getComponent());

    // Opened without dismissing B's menu first: replacing it is the editor's task.
    auto* a = openMenu (*editor, 0);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->copyToOtherButton.getButtonText(), "Copy A to B");
    testing_support::pumpUntil ([&] { return firstBox == nullptr; }, 2000);
    EXPECT_EQ (firstBox, nullptr);
    editor->dismissStateContextMenu();
}

TEST_F (SlotMenus, SlotCopyFallbacksAndBaselines)
{
    // Slot numbers other than 0 and 1 change nothing.
    editor->slotPresetKeys[0] = "Keep";
    editor->loadSlotPresetName (5);
    editor->ensureSlotSnapshot (-1);
    editor->refreshSlot (2);
    EXPECT_EQ (editor->slotPresetKeys[0], "Keep");

    // A slot without a baseline gets one, and shows clean.
    processor->slotHasBaselineOf (1).store (false);
    // The flag is cleared on both sides, processor and editor, because the call below has to
    // restore both.
    editor->slotHasValues[1] = false;
    editor->ensureSlotSnapshot (1);
    EXPECT_TRUE (processor->slotHasBaselineOf (1).load());
    EXPECT_TRUE (editor->slotHasValues[1]);
    EXPECT_FALSE (editor->slotModified[1]);

    // The active slot takes its values from the baseline, not the live parameters.
    editor->loadPresetByName ("Factory/Default");
    // Index 2 is the drive's place among the tracked values, stored normalised. The live drive
    // then moves to 9.5, so an exact match with this number can come only from the baseline.
    const auto baselineDrive = processor->slotBaselineOf (0)[2].load();
    setReal (*processor, "ts9DriveKnob", 9.5f);
    ASSERT_TRUE (editor->loadSlotSnapshot (0));
    EXPECT_EQ (editor->slotValues[0][2], baselineDrive);
    EXPECT_EQ (editor->slotPresetKeys[0], "Factory/Default");

    // "x" sits on the child alone, so finding it proves that the search goes below the root; "y"
    // exists nowhere.
    juce::ValueTree tree ("T");
    juce::ValueTree child ("C");
    child.setProperty ("x", 3, nullptr);
    tree.appendChild (child, nullptr);
    juce::var found;
    EXPECT_TRUE (findPropertyRecursive (tree, "x", found));
    EXPECT_EQ ((int) found, 3);
    EXPECT_FALSE (findPropertyRecursive (tree, "y", found));
}

TEST_F (SlotMenus, RefreshBeforeTheFirstPreparationFallsBackToTheProcessor)
{
    // The editor refers to the processor replaced on the next line, so it must be gone by then.
    editor.reset();
    processor = std::make_unique<DrovasMirelluxAudioProcessor>(); // no prepareToPlay: slot stores empty
    editor = makeEditor (*processor);

    processor->setSlotPresetName (1, "User/Other");
    processor->slotDirtyOf (1).store (true);
    processor->slotHasBaselineOf (1).store (true);
    // Written straight into the processor, past the parameters. 0.75 is exact in a float, so it
    // can be compared for equality after the refresh has copied it.
    processor->slotBaselineOf (1)[3].store (0.75f);

    editor->refreshSlot (1);
    EXPECT_EQ (editor->slotPresetKeys[1], "User/Other");
    EXPECT_TRUE (editor->slotModified[1]);
    EXPECT_TRUE (editor->slotHasValues[1]);
    EXPECT_EQ (editor->slotValues[1][3], 0.75f);
}

TEST_F (SlotMenus, ASlotWithoutABaselineShowsAndCopiesItsOwnValues)
{
    editor.reset();
    processor = makeProcessor(); // both stores hold the sound of the first preparation
    // Read before the change to 7.5, this is the drive that B still stores.
    const auto storedDrive = real (*processor, "ts9DriveKnob");
    setReal (*processor, "ts9DriveKnob", 7.5f); // only the live slot A changes
    editor = makeEditor (*processor);
    // Precondition of the test: with a baseline in B, the values below would not show where a slot
    // without one gets them.
    ASSERT_FALSE (processor->slotHasBaselineOf (1).load());

    auto* drive = processor->apvts.getParameter ("ts9DriveKnob");
    // Slot values are normalised, so the stored drive is converted before comparing.
    EXPECT_FLOAT_EQ (editor->slotValues[1][2], drive->convertTo0to1 (storedDrive));
    EXPECT_TRUE (editor->slotHasValues[1]);

    // B copied and pasted into the live A: B's values, and a clean slot.
    auto* menu = openMenu (*editor, 1);
    ASSERT_NE (menu, nullptr);
    click (*editor, menu->copyStateButton);
    EXPECT_FALSE (StateClipboard::getInstance().read().modified);

    menu = openMenu (*editor, 0);
    ASSERT_NE (menu, nullptr);
    click (*editor, menu->pasteStateButton);
    EXPECT_NEAR (real (*processor, "ts9DriveKnob"), storedDrive, 1e-4);

    // Gives a late change notification time to arrive, since one could mark the slot dirty after
    // the paste.
    testing_support::pumpMessages (150);
    EXPECT_FALSE (processor->slotDirtyOf (0).load());
    EXPECT_FALSE (editor->slotModified[0]);
    // The paste has to move A's baseline too. Had it stayed behind, the pasted drive would differ
    // from it and the slot would not count as clean.
    EXPECT_EQ (processor->slotBaselineOf (0)[2].load(), drive->convertTo0to1 (storedDrive));
}
