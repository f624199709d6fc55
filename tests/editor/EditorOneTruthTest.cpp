// What a window shows after the processor changed under it: a host restore, or another
// window of the same processor. Driven as a user drives it: clicks and keys through the
// window's peer, restores through setStateInformation.
#include "EditorTestSupport.h"
#include "toolkit/ToolkitTestSupport.h"

#include "presetui/StateClipboard.h"
#include "presetui/StateMenu.h"

#include <gtest/gtest.h>

using editor_testing::OpenWindow;

namespace
{
    class EditorOneTruth : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor_testing::shortcutFile().deleteFile();
            processor = editor_testing::makeProcessor();
        }

        void TearDown() override
        {
            // Lets the delayed calls of closing menus run, so none is pending afterwards.
            testing_support::pumpMessages (300);
            processor.reset();
            StateClipboard::getInstance().write ({});
        }

        size_t trackedIndex (const char* id) const
        {
            for (size_t i = 0; i < processor->trackedParamIds.size(); ++i)
                if (processor->trackedParamIds[i] == id)
                    return i;

            ADD_FAILURE() << id;
            return 0;
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
    };
} // namespace

TEST_F (EditorOneTruth, RestoreKeepingTheLiveSlotRefreshesTheWindowsSlotCopy)
{
    OpenWindow w (*processor);
    auto& editor = *w.editor;
    ASSERT_TRUE (processor->isStateA.load());
    ASSERT_TRUE (editor.slotHasValues[0]);

    // A project saved with A live: Drive 0.95 and Tone 0.2, clean against its own baseline.
    juce::MemoryBlock saved;
    {
        auto other = editor_testing::makeProcessor();
        other->apvts.getParameter ("ts9DriveKnob")->setValueNotifyingHost (0.95f);
        other->apvts.getParameter ("ts9ToneKnob")->setValueNotifyingHost (0.2f);
        other->captureSlotBaseline (0);
        other->setSlotPresetName (0, "User/Restored");
        other->getStateInformation (saved);
    }

    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (processor->isStateA.load());
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return editor.slotPresetKeys[0] == "User/Restored"; }, 2000));
    testing_support::pumpMessages (50);

    // "Copy state" of A carries A's restored baseline.
    auto* menu = w.openStateMenu (0);
    ASSERT_NE (menu, nullptr);
    w.choose (menu->copyStateButton);

    const auto clip = StateClipboard::getInstance().read();
    ASSERT_FALSE (clip.state.isEmpty());
    ASSERT_EQ (clip.values.size(), 14u);
    EXPECT_EQ (clip.presetKey, "User/Restored");
    EXPECT_TRUE (clip.hasValues);
    EXPECT_FALSE (clip.modified);
    EXPECT_NEAR (clip.values[trackedIndex ("ts9DriveKnob")], 0.95f, 1.0e-4f);
    EXPECT_NEAR (clip.values[trackedIndex ("ts9ToneKnob")], 0.2f, 1.0e-4f);

    // Pasted into B and switched to with a click, B is clean: every knob is at its value.
    menu = w.openStateMenu (1);
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (menu->pasteStateButton.isEnabled());
    w.choose (menu->pasteStateButton);
    w.click (editor.slotBButton);
    ASSERT_FALSE (processor->isStateA.load());
    testing_support::pumpMessages (100);

    EXPECT_FALSE (processor->slotDirtyB.load());
    EXPECT_FALSE (editor.slotModified[1]);
    EXPECT_FALSE (editor.presetDisplayButton.getButtonText().endsWith ("*")) << editor.presetDisplayButton.getButtonText();
}

TEST_F (EditorOneTruth, BothWindowsOfOneProcessorShowTheShortcutSetting)
{
    processor->uiShortcutsFlags.store (1);
    OpenWindow first (*processor);
    OpenWindow second (*processor, { 600, 0 });
    ASSERT_TRUE (first.editor->shortcutsButton.getToggleState());
    ASSERT_TRUE (second.editor->shortcutsButton.getToggleState());

    // The SHORTCUTS button sits in the info panel, opened by its hitbox.
    first.focus();
    ASSERT_TRUE (first.openInfoPanel());

    for (const bool expectOn : { false, true })
    {
        SCOPED_TRACE (expectOn ? "on again" : "off");
        first.click (first.editor->shortcutsButton);
        ASSERT_EQ ((processor->uiShortcutsFlags.load() & 1) != 0, expectOn);

        for (auto* w : { &first, &second })
        {
            EXPECT_EQ (w->editor->shortcutsButton.getToggleState(), expectOn);
            EXPECT_EQ (w->editor->shortcutsButton.fillColour, expectOn ? juce::Colour (0xffd368ac) : juce::Colour (0xff2d2d2d));
        }
    }
}

TEST_F (EditorOneTruth, RestoreThatChangesTheShortcutSettingRestylesEveryWindow)
{
    // No per-user file: the project's setting holds.
    processor->uiShortcutsFlags.store (1);
    OpenWindow first (*processor);
    OpenWindow second (*processor, { 600, 0 });

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        juce::MemoryBlock saved;
        {
            auto other = editor_testing::makeProcessor();
            other->uiShortcutsFlags.store (on ? 1 : 0);
            other->getStateInformation (saved);
        }

        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (processor->uiShortcutsFlags.load(), on ? 1 : 0);

        for (auto* w : { &first, &second })
            EXPECT_TRUE (testing_support::pumpUntil ([&] { return w->editor->shortcutsButton.getToggleState() == on; }, 2000));
    }
}

TEST_F (EditorOneTruth, SlotWorkInOneWindowReachesTheOtherWindowsSlotCopy)
{
    OpenWindow first (*processor);
    OpenWindow second (*processor, { 600, 0 });

    auto baselineOf = [this] (int slot)
    {
        std::vector<float> v;

        for (auto& x : processor->slotBaselineOf (slot))
            v.push_back (x.load());

        return v;
    };

    // A preset loaded into A in the first window (Shift+Right) gives A a new baseline.
    first.focus();
    first.input->key (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_NE (processor->copySlotPresetKeys()[0], "Factory/Default");
    testing_support::pumpMessages (100);

    // The second window's "Copy state" of A carries that baseline.
    second.focus();
    auto* menu = second.openStateMenu (0);
    ASSERT_NE (menu, nullptr);
    second.choose (menu->copyStateButton);
    EXPECT_EQ (StateClipboard::getInstance().read().values, baselineOf (0));
    EXPECT_EQ (StateClipboard::getInstance().read().presetKey, processor->copySlotPresetKeys()[0]);
}
