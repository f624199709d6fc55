// The preset dialogs answered from the keyboard, keys sent through the window's peer:
// Tab moves the focus between the buttons, Return and Space press the focused button,
// and what the answer does is checked on disk in a fresh HOME.
#include "editor/EditorTestSupport.h"
#include "presetui/PresetMenuInput.h"
#include "state/PresetTestSupport.h"
#include "toolkit/ToolkitTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    const juce::KeyPress tabKey { juce::KeyPress::tabKey };
    const juce::KeyPress shiftTabKey { juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0 };
    const juce::KeyPress returnKey { juce::KeyPress::returnKey };
    const juce::KeyPress spaceKey { juce::KeyPress::spaceKey, {}, ' ' };
    const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };

    struct KeyCase
    {
        const char* keys;
        std::vector<juce::KeyPress> sequence;
        bool acts; // the dialog's action happens on disk
    };

    class DialogKeys : public preset_test::FreshHome
    {
    protected:
        void SetUp() override
        {
            FreshHome::SetUp();
            processor = editor_testing::makeProcessor();
            editor = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
            window = std::make_unique<editor_testing::Window> (*editor);

            // Keys reach the focused component only once the window has the system focus.
            ASSERT_TRUE (testing_support::waitForKeyboardFocus (*window));
            input = std::make_unique<toolkit_testing::PeerInput> (*window);
        }

        void TearDown() override
        {
            input.reset();
            window.reset();
            editor.reset();
            testing_support::pumpMessages (300);
            processor.reset();
            FreshHome::TearDown();
        }

        void keys (const std::vector<juce::KeyPress>& sequence)
        {
            for (const auto& k : sequence)
                input->key (k);
        }

        void type (const juce::String& text)
        {
            for (auto c : text)
                input->key (juce::KeyPress ((int) c, {}, c));
        }

        template <typename T>
        T* topDialogAs() const
        {
            return editor->dialogHosts.empty() ? nullptr : dynamic_cast<T*> (editor->dialogHosts.back()->content.get());
        }

        juce::String topTitle() const
        {
            if (auto* c = topDialogAs<VyrDialog::ConfirmContent>())
                return c->titleLabel.getText();
            if (auto* t = topDialogAs<VyrDialog::TextInputContent>())
                return t->titleLabel.getText();
            return {};
        }

        // Waits for the opening fade, so the keys meet a dialog as a user does.
        void waitForDialog (const juce::String& title)
        {
            ASSERT_TRUE (testing_support::pumpUntil ([&] { return topTitle() == title; }, 3000)) << title;
            testing_support::pumpMessages (50);
            ASSERT_TRUE (editor->dialogHosts.back()->hasKeyboardFocus (true));
        }

        bool waitUntilNoDialog() const
        {
            return testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000);
        }

        // True when the keys closed every dialog; one left open is cancelled, so the next
        // case starts from a clean window.
        bool keysClosedTheDialog()
        {
            if (waitUntilNoDialog())
                return true;

            std::vector<std::function<void (int)>> open;
            for (auto& host : editor->dialogHosts)
                if (! host->closing && host->closeFunction != nullptr)
                    open.push_back (host->closeFunction);

            for (auto& close : open)
                close (VyrDialog::cancelled);

            waitUntilNoDialog();
            return false;
        }

        juce::String presetText (float drive) const
        {
            return "<MIRELLUXParamsV3_RESET><PARAM id=\"ts9DriveKnob\" value=\"" + juce::String (drive)
                   + "\"/></MIRELLUXParamsV3_RESET>";
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
        std::unique_ptr<editor_testing::Window> window;
        std::unique_ptr<toolkit_testing::PeerInput> input;
    };
} // namespace

TEST_F (DialogKeys, DeleteDeletesOnlyWhenItsButtonOrNoButtonTakesTheKey)
{
    // The dialog opens with the focus on no button: Return confirms, as it always has.
    const std::vector<KeyCase> cases {
        { "Return", { returnKey }, true },
        { "Tab, Return", { tabKey, returnKey }, true },
        { "Tab, Space", { tabKey, spaceKey }, true },
        { "Tab, Tab, Return", { tabKey, tabKey, returnKey }, false },
        { "Tab, Tab, Space", { tabKey, tabKey, spaceKey }, false },
        { "Shift+Tab, Return", { shiftTabKey, returnKey }, false },
        { "Tab, Tab, Tab, Return", { tabKey, tabKey, tabKey, returnKey }, true },
        { "Tab, Escape", { tabKey, escapeKey }, false },
    };

    const auto lead = user().getChildFile ("Lead.vyr");

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.keys);
        // Saved from the window when a case deleted it: the list knows only what it scanned.
        if (! lead.existsAsFile())
            ASSERT_TRUE (preset_menu_input::saveAs (*editor, *window, *input, "Lead"));
        ASSERT_TRUE (preset_menu_input::choosePreset (*editor, *window, *input, "User/Lead"));
        ASSERT_EQ (editor->slotPresetKeys[0], "User/Lead");

        ASSERT_TRUE (preset_menu_input::chooseKind (*editor, *window, *input, VyrDialog::PresetCalloutRow::deleteCurrent));
        waitForDialog ("Delete Preset");
        keys (tc.sequence);
        EXPECT_TRUE (keysClosedTheDialog());

        EXPECT_EQ (lead.existsAsFile(), ! tc.acts);
        EXPECT_EQ (editor->slotPresetKeys[0], juce::String (tc.acts ? "Factory/Default" : "User/Lead"));
    }
}

TEST_F (DialogKeys, SaveAndOverwriteAnswerTheFocusedButton)
{
    // In the name dialog the focus starts in the field: Return there saves; Tab goes on to
    // SAVE, then CANCEL; Shift+Tab goes back from the field to CANCEL.
    const std::vector<KeyCase> nameCases {
        { "Return", { returnKey }, true },
        { "Tab, Return", { tabKey, returnKey }, true },
        { "Tab, Space", { tabKey, spaceKey }, true },
        { "Tab, Tab, Return", { tabKey, tabKey, returnKey }, false },
        { "Shift+Tab, Return", { shiftTabKey, returnKey }, false },
        { "Shift+Tab, Space", { shiftTabKey, spaceKey }, false },
    };

    const auto solo = user().getChildFile ("Solo.vyr");

    for (const auto& tc : nameCases)
    {
        SCOPED_TRACE (juce::String ("name dialog: ") + tc.keys);
        solo.deleteFile();

        editor->doSavePreset();
        waitForDialog ("Save Preset");
        type ("Solo");
        keys (tc.sequence);
        EXPECT_TRUE (keysClosedTheDialog());

        EXPECT_EQ (solo.existsAsFile(), tc.acts);
    }

    // The overwrite question opens with the focus on no button, like every question.
    const std::vector<KeyCase> overwriteCases {
        { "Return", { returnKey }, true },
        { "Tab, Space", { tabKey, spaceKey }, true },
        { "Tab, Tab, Return", { tabKey, tabKey, returnKey }, false },
        { "Tab, Tab, Space", { tabKey, tabKey, spaceKey }, false },
    };

    for (const auto& tc : overwriteCases)
    {
        SCOPED_TRACE (juce::String ("overwrite: ") + tc.keys);
        preset_test::writeBytes (solo, presetText (1.0f));
        const auto before = preset_test::bytesOf (solo);

        editor->doSavePreset();
        waitForDialog ("Save Preset");
        type ("Solo");
        input->key (returnKey);
        waitForDialog ("Overwrite Preset");
        keys (tc.sequence);
        EXPECT_TRUE (keysClosedTheDialog());

        EXPECT_EQ (preset_test::bytesOf (solo) != before, tc.acts);
    }
}

TEST_F (DialogKeys, LettersOnAFocusedButtonAreIgnored)
{
    editor->doSavePreset();
    waitForDialog ("Save Preset");
    auto* content = topDialogAs<VyrDialog::PresetNameContent>();
    ASSERT_NE (content, nullptr);
    type ("Solo");

    const auto bypassBefore = processor->apvts.getParameter ("bypassOn")->getValue();
    input->key (tabKey);
    ASSERT_TRUE (content->confirmButton.hasKeyboardFocus (false));

    // Neither the name nor a shortcut behind the dialog takes them.
    type ("bxyz");
    testing_support::pumpMessages (50);
    EXPECT_EQ (content->textEditor.getText(), "Solo");
    EXPECT_TRUE (content->confirmButton.hasKeyboardFocus (false));
    EXPECT_EQ (processor->apvts.getParameter ("bypassOn")->getValue(), bypassBefore);
    EXPECT_EQ (editor->dialogHosts.size(), 1u);

    input->key (spaceKey);
    EXPECT_TRUE (keysClosedTheDialog());
    EXPECT_TRUE (user().getChildFile ("Solo.vyr").existsAsFile());
    EXPECT_FALSE (user().getChildFile ("Solobxyz.vyr").exists());
}

TEST_F (DialogKeys, ANoticeClosesFromItsFocusedButton)
{
    // An empty name is refused with a one-button notice.
    for (const auto& tc : { KeyCase { "Tab, Space", { tabKey, spaceKey }, true },
                            KeyCase { "Tab, Tab, Return", { tabKey, tabKey, returnKey }, true },
                            KeyCase { "Shift+Tab, Space", { shiftTabKey, spaceKey }, true } })
    {
        SCOPED_TRACE (tc.keys);
        editor->doSavePreset();
        waitForDialog ("Save Preset");
        input->key (juce::KeyPress (juce::KeyPress::backspaceKey));
        input->key (returnKey);
        waitForDialog ("Invalid Name");

        auto* notice = topDialogAs<VyrDialog::ConfirmContent>();
        ASSERT_NE (notice, nullptr);
        keys ({ tc.sequence.begin(), tc.sequence.end() - 1 });
        EXPECT_TRUE (notice->confirmButton.hasKeyboardFocus (false)) << "Tab stays on the one button";

        input->key (tc.sequence.back());
        EXPECT_TRUE (keysClosedTheDialog());
    }

    EXPECT_EQ (user().findChildFiles (juce::File::findFiles, false, "*").size(), 0);
}
