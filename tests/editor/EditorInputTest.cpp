// The editor in a window on the desktop, driven as a user drives it: keys and clicks go
// through the window's peer, the host restores states through the processor, and the
// animation clock is set where its counter wraps.
#include "EditorTestSupport.h"
#include "toolkit/ToolkitTestSupport.h"

#include "presetui/StateMenu.h"
#include "toolkit/dialog/VyrDialog.h"
#include "toolkit/rescale/Rescale.h"

#include <gtest/gtest.h>

using editor_testing::FakeClock;
using toolkit_testing::PeerInput;

namespace
{
    constexpr double twoTo31 = 2147483648.0;
    constexpr double twoTo32 = 4294967296.0;

    class EditorInput : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor_testing::shortcutFile().deleteFile();
            processor = editor_testing::makeProcessor();
            processor->uiShortcutsFlags.store (1);
            openWindow();
        }

        // A new editor in a new window, with the keyboard focus.
        void openWindow()
        {
            input.reset();
            window.reset();
            editor.reset();
            editor = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
            window = std::make_unique<editor_testing::Window> (*editor);

            // Keys reach the focused component only once the window has the system focus;
            // JUCE focuses the editor again when the server's focus event arrives.
            ASSERT_TRUE (testing_support::waitForKeyboardFocus (*window));
            input = std::make_unique<PeerInput> (*window);
        }

        void TearDown() override
        {
            input.reset();
            window.reset();
            editor.reset();
            // Lets the delayed calls of closing menus run, so none is pending afterwards.
            testing_support::pumpMessages (300);
            processor.reset();
        }

        void key (juce::juce_wchar c) { input->key (juce::KeyPress ((int) c, {}, c)); }
        void key (const juce::KeyPress& k) { input->key (k); }

        static juce::KeyPress shift (int keyCode) { return { keyCode, juce::ModifierKeys::shiftModifier, 0 }; }

        void click (juce::Component& c) { input->click (input->centreOf (c)); }

        void type (const juce::String& text)
        {
            for (auto c : text)
                key (c);
        }

        bool bypassOn() const { return processor->apvts.getParameter ("bypassOn")->getValue() > 0.5f; }

        juce::MemoryBlock slotState (int slot) const
        {
            juce::MemoryBlock block;
            processor->getSlotState (slot, block);
            return block;
        }

        VyrDialog::EmbeddedDialogHost* topHost() const
        {
            return editor->dialogHosts.empty() ? nullptr : editor->dialogHosts.back().get();
        }

        // Where the keys go now: inside the top dialog?
        bool focusIsInTopDialog() const
        {
            auto* host = topHost();
            return host != nullptr && host->hasKeyboardFocus (true);
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
        std::unique_ptr<editor_testing::Window> window;
        std::unique_ptr<PeerInput> input;
    };
} // namespace

TEST_F (EditorInput, ShortcutKeysActThroughTheWindowOnlyWhileOn)
{
    const auto bypassBefore = bypassOn();
    key ('b');
    EXPECT_NE (bypassOn(), bypassBefore);
    key ('B');
    EXPECT_EQ (bypassOn(), bypassBefore);

    key ('i');
    EXPECT_TRUE (editor->optionsButton.getToggleState());
    EXPECT_TRUE (editor->optionsPanel.isVisible());
    EXPECT_EQ (editor->optionsButton.getButtonText(), "-");

    key ('a');
    EXPECT_FALSE (processor->isStateA.load());
    EXPECT_TRUE (editor->slotBButton.lit);
    EXPECT_FALSE (editor->slotAButton.lit);

    // Shift+Right loads the next preset into the live slot; an arrow without Shift does nothing.
    const auto keyBefore = editor->slotPresetKeys[1];
    key (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (editor->slotPresetKeys[1], keyBefore);
    key (shift (juce::KeyPress::rightKey));
    EXPECT_NE (editor->slotPresetKeys[1], keyBefore);

    // Off: no key acts.
    processor->uiShortcutsFlags.store (2);
    key ('b');
    EXPECT_EQ (bypassOn(), bypassBefore);

    // A focused text field keeps its letters.
    processor->uiShortcutsFlags.store (3);
    juce::TextEditor field;
    editor->addAndMakeVisible (field);
    field.setBounds (0, 100, 80, 20);
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    key ('b');
    EXPECT_EQ (field.getText(), "b");
    EXPECT_EQ (bypassOn(), bypassBefore);

    // A read-only field passes its letters on; they still are no shortcut while it has the focus.
    field.setReadOnly (true);
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    key ('b');
    EXPECT_EQ (bypassOn(), bypassBefore);
    editor->removeChildComponent (&field);
}

TEST_F (EditorInput, NoShortcutActsBehindAnOpenDialog)
{
    struct Case
    {
        const char* name;
        bool nameDialog;
    };

    for (const auto& tc : { Case { "Overwrite Preset", false }, Case { "Save Preset", true } })
    {
        SCOPED_TRACE (tc.name);

        // Slot A differs from B, so a copy would show.
        processor->apvts.getParameter ("ts9DriveKnob")->setValueNotifyingHost (0.9f);

        if (tc.nameDialog)
            VyrDialog::Factory::showPresetNameDialog (editor.get(), tc.name, "Enter a name for the new preset", "",
                                                      [] (int, const juce::String&) {});
        else
            VyrDialog::Factory::showConfirm (editor.get(), tc.name, "\"Lead\" already exists. Overwrite it?",
                                             "OVERWRITE", "CANCEL", [] (int) {});

        testing_support::pumpMessages (50);
        ASSERT_EQ (editor->openDialogCount, 1);
        ASSERT_TRUE (focusIsInTopDialog());

        const bool stateA = processor->isStateA.load();
        const bool bypass = bypassOn();
        const auto slotB = slotState (1);
        const auto presetKey = editor->slotPresetKeys[0];
        const auto driveValue = processor->apvts.getParameter ("ts9DriveKnob")->getValue();

        for (auto c : { 'a', 'b', 'c', 'i', 'p' })
            key ((juce::juce_wchar) c);

        key (shift (juce::KeyPress::rightKey));
        key (shift (juce::KeyPress::leftKey));
        key (juce::KeyPress (juce::KeyPress::tabKey));
        testing_support::pumpMessages (50);

        EXPECT_EQ (processor->isStateA.load(), stateA);
        EXPECT_EQ (bypassOn(), bypass);
        EXPECT_EQ (slotState (1), slotB);
        EXPECT_EQ (editor->slotPresetKeys[0], presetKey);
        EXPECT_EQ (processor->apvts.getParameter ("ts9DriveKnob")->getValue(), driveValue);
        EXPECT_FALSE (editor->optionsPanel.isVisible());
        EXPECT_EQ (editor->presetCallout.getComponent(), nullptr);
        EXPECT_FALSE (editor->buttonFlashOverlay.isVisible());
        EXPECT_EQ (editor->openDialogCount, 1);
        EXPECT_TRUE (focusIsInTopDialog());

        if (tc.nameDialog)
        {
            auto* content = dynamic_cast<VyrDialog::PresetNameContent*> (topHost()->content.get());
            ASSERT_NE (content, nullptr);
            EXPECT_EQ (content->textEditor.getText(), "abcip") << "the letters go into the name field";
        }

        // Escape keeps its meaning.
        key (juce::KeyPress (juce::KeyPress::escapeKey));

        if (tc.nameDialog)
        {
            // Inside the name field Escape does not cancel; the cancel button does.
            auto* content = dynamic_cast<VyrDialog::PresetNameContent*> (topHost()->content.get());
            click (content->cancelButton);
        }

        ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000));
    }
}

TEST_F (EditorInput, NoShortcutActsBehindTheScaleMenu)
{
    // The window must fit at 100 %, or the surface resizes it and closes the menu.
    MIRELLUX_SKIP_UNLESS_FULL_SCREEN();

    // The window a host gets: the editor inside the scaling surface.
    window.reset();
    editor.reset();
    std::unique_ptr<juce::AudioProcessorEditor> wrapper (processor->createEditor());
    auto* scaled = dynamic_cast<vyrRescale::Editor*> (wrapper.get());
    ASSERT_NE (scaled, nullptr);
    auto* inner = dynamic_cast<DrovasMirelluxAudioProcessorEditor*> (scaled->getWrappedEditor());
    ASSERT_NE (inner, nullptr);

    editor_testing::Window hostWindow (*wrapper);
    ASSERT_TRUE (testing_support::waitForKeyboardFocus (hostWindow));
    PeerInput hostInput (hostWindow);

    // Opened as a user opens it: a click on the size button, once the first size is confirmed.
    auto& surface = scaled->getSurface();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getPendingPercent() == 0; }, 3000));
    hostInput.click (hostInput.centreOf (surface.getResizeButton()));
    ASSERT_NE (surface.getMenuBox(), nullptr);

    const bool stateA = processor->isStateA.load();
    const bool bypass = bypassOn();

    for (auto c : { 'a', 'b', 'i', 'p' })
        hostInput.key (juce::KeyPress ((int) c, {}, (juce::juce_wchar) c));

    hostInput.key (shift (juce::KeyPress::rightKey));
    testing_support::pumpMessages (50);

    EXPECT_EQ (processor->isStateA.load(), stateA);
    EXPECT_EQ (bypassOn(), bypass);
    EXPECT_FALSE (inner->optionsPanel.isVisible());
    EXPECT_EQ (inner->presetCallout.getComponent(), nullptr);
    EXPECT_EQ (surface.getMenuState(), vyrRescale::Surface::menuOpening);

    // Escape is the menu's own key.
    hostInput.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (surface.getMenuState(), vyrRescale::Surface::menuClosing);

    surface.dismissMenu();
    hostWindow.removeAllChildren();
    wrapper.reset();
    testing_support::pumpMessages (100);
}

TEST_F (EditorInput, TabCyclesInsideTheDialogAndReturnOrSpacePressesTheFocusedButton)
{
    std::vector<int> results;
    const auto open = [&]
    {
        VyrDialog::Factory::showConfirm (editor.get(), "Delete Preset", "Delete \"Lead\"?", "DELETE", "CANCEL",
                                         [&] (int r) { results.push_back (r); });
        testing_support::pumpMessages (50);
        return dynamic_cast<VyrDialog::ConfirmContent*> (topHost()->content.get());
    };

    const auto tab = juce::KeyPress (juce::KeyPress::tabKey);
    const auto shiftTab = shift (juce::KeyPress::tabKey);
    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);
    const auto space = juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ');

    auto* content = open();
    ASSERT_NE (content, nullptr);
    ASSERT_TRUE (focusIsInTopDialog());

    key (tab);
    EXPECT_TRUE (content->confirmButton.hasKeyboardFocus (false));
    key (tab);
    EXPECT_TRUE (content->cancelButton.hasKeyboardFocus (false));
    key (tab);
    EXPECT_TRUE (content->confirmButton.hasKeyboardFocus (false)) << "Tab wraps inside the dialog";
    key (shiftTab);
    EXPECT_TRUE (content->cancelButton.hasKeyboardFocus (false));

    for (int i = 0; i < 6; ++i)
    {
        key (i % 2 == 0 ? tab : shiftTab);
        key (tab);
        EXPECT_TRUE (focusIsInTopDialog());
    }

    // The focus is on CANCEL: Return presses it.
    key (returnKey);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000));
    EXPECT_EQ (results, std::vector<int> { 0 });

    // What Return, Space and Escape give after the Tabs, on a new dialog each time.
    struct Case
    {
        const char* name;
        int tabs; // negative: Shift+Tab
        juce::KeyPress last;
        int result;
    };

    for (const auto& tc : { Case { "Return", 0, returnKey, 1 }, Case { "Tab, Space", 1, space, 1 },
                            Case { "Tab, Tab, Space", 2, space, 0 }, Case { "Shift+Tab, Return", -1, returnKey, 0 },
                            Case { "Tab, Escape", 1, juce::KeyPress (juce::KeyPress::escapeKey), 0 } })
    {
        SCOPED_TRACE (tc.name);
        results.clear();
        ASSERT_NE (open(), nullptr);

        for (int i = 0; i < std::abs (tc.tabs); ++i)
            key (tc.tabs > 0 ? tab : shiftTab);

        key (tc.last);
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! results.empty(); }, 2000));
        EXPECT_EQ (results, std::vector<int> { tc.result });

        // Cancels a dialog the key left open, so the next case starts clean.
        if (results.empty())
            topHost()->closeFunction (0);

        ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000));
    }
}

TEST_F (EditorInput, FocusComingBackToTheWindowGoesToTheDialogField)
{
    juce::String delivered;
    VyrDialog::Factory::showPresetNameDialog (editor.get(), "Save Preset", "Enter a name for the new preset", "Lead",
                                              [&] (int, const juce::String& text) { delivered = text; });
    testing_support::pumpMessages (50);
    auto* content = dynamic_cast<VyrDialog::PresetNameContent*> (topHost()->content.get());
    ASSERT_NE (content, nullptr);
    ASSERT_TRUE (content->textEditor.hasKeyboardFocus (false));

    // The platform layer reports that the window has the focus again; JUCE gives it to the
    // window's first control, the editor.
    window->getPeer()->handleFocusGain();
    EXPECT_TRUE (content->textEditor.hasKeyboardFocus (false));

    // Focus handed straight to the editor goes on to the dialog as well.
    editor->grabKeyboardFocus();
    EXPECT_TRUE (content->textEditor.hasKeyboardFocus (false));

    type ("Solo");
    EXPECT_EQ (content->textEditor.getText(), "Solo");
    key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return delivered == "Solo"; }, 2000));
}

TEST_F (EditorInput, ClickOnTheBackgroundTakesTheKeysBackFromAnotherWindow)
{
    // Another window (a file chooser, say) takes the system focus and goes away before
    // this window has heard of either.
    {
        juce::Component chooser;
        chooser.setBounds (600, 0, 200, 200);
        chooser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        chooser.setVisible (true);
        chooser.getPeer()->grabFocus();
        ASSERT_FALSE (window->getPeer()->isFocused());
        chooser.removeFromDesktop();
    }

    input->click ({ 4, 520 });
    testing_support::pumpMessages (200);
    EXPECT_TRUE (window->getPeer()->isFocused());

    const auto before = bypassOn();
    key ('b');
    EXPECT_NE (bypassOn(), before);
}

TEST_F (EditorInput, PresetMenuOpensWhereverTheClockStands)
{
    // Just past the counter's signed half, just before it wraps, and an ordinary time.
    for (const double start : { twoTo31 + 5.0, twoTo32 - 50.0, twoTo31 - 5000.0 })
    {
        SCOPED_TRACE (juce::String (start, 0));
        FakeClock clock (start);
        openWindow();

        click (editor->presetDisplayButton);
        ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->presetCallout != nullptr; }, 2000));

        // Closed by P, it stays closed for 220 ms: a second P within that is the same gesture.
        key ('p');
        EXPECT_EQ (editor->presetCallout.getComponent(), nullptr);
        clock.advance (100.0);
        key ('p');
        EXPECT_EQ (editor->presetCallout.getComponent(), nullptr);
        clock.advance (130.0);
        key ('p');
        EXPECT_NE (editor->presetCallout.getComponent(), nullptr);

        // Closed and left for 25 days, it opens at once.
        key ('p');
        clock.advance (twoTo31 + 1000.0);
        key ('p');
        EXPECT_NE (editor->presetCallout.getComponent(), nullptr);

        key ('p');
        clock.advance (300.0);
        testing_support::pumpMessages (50);
    }
}

TEST_F (EditorInput, HostRestoreWithSlotBLiveLightsBAndCopyFlashesTheSlotItWrote)
{
    // A project saved with B live.
    auto other = editor_testing::makeProcessor();
    other->switchToStateB();
    other->setSlotPresetName (1, "Factory/All At Eleven");
    juce::MemoryBlock saved;
    other->getStateInformation (saved);

    ASSERT_TRUE (editor->slotAButton.lit);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_FALSE (processor->isStateA.load());

    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->slotBButton.lit; }, 2000));
    EXPECT_FALSE (editor->slotAButton.lit);
    EXPECT_EQ (editor->activeSlot, 1);
    EXPECT_TRUE (editor->presetDisplayButton.getButtonText().contains ("All At Eleven"));

    // 'c' copies the live B into A, and A flashes.
    FakeClock clock;
    processor->apvts.getParameter ("ts9DriveKnob")->setValueNotifyingHost (0.8f);
    key ('c');
    EXPECT_EQ (slotState (0), slotState (1));
    EXPECT_TRUE (editor->buttonFlashOverlay.isVisible());
    EXPECT_EQ (editor->buttonFlashOverlay.getBounds(), editor->slotAButton.getBounds());
}

TEST_F (EditorInput, FlashesTickOnTheAnimationClockAcrossItsWrap)
{
    FakeClock clock (twoTo32 - 30.0);
    auto& slotFlash = editor->buttonFlashOverlay;
    auto& presetFlash = editor->presetFlashOverlay;

    // The copy's flash: twice 60 ms in to 0.4 and 260 ms out. Slot B is written.
    key ('c');
    ASSERT_TRUE (slotFlash.isVisible());
    EXPECT_EQ (slotFlash.getBounds(), editor->slotBButton.getBounds());

    clock.advance (30.0); // now past the wrap
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (slotFlash.getAlpha() - 0.2f) < 0.02f; }, 2000))
        << slotFlash.getAlpha();
    clock.advance (30.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return slotFlash.fadingOut; }, 2000));
    EXPECT_NEAR (slotFlash.getAlpha(), 0.4f, 0.01f);
    clock.advance (260.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! slotFlash.fadingOut; }, 2000));
    EXPECT_TRUE (slotFlash.isVisible()) << "the second flash follows";
    clock.advance (60.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return slotFlash.fadingOut; }, 2000));
    clock.advance (260.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! slotFlash.isVisible(); }, 2000));

    // The preset-load flash: 50 ms in to 0.4, 300 ms out.
    key (shift (juce::KeyPress::rightKey));
    ASSERT_TRUE (presetFlash.isVisible());
    clock.advance (25.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (presetFlash.getAlpha() - 0.2f) < 0.02f; }, 2000))
        << presetFlash.getAlpha();
    clock.advance (25.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return presetFlash.fadingOut; }, 2000));
    clock.advance (300.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! presetFlash.isVisible(); }, 2000));
}

TEST_F (EditorInput, PanelReopenedDuringItsFadeOutShows)
{
    struct Case
    {
        const char* name;
        juce::Component* opener;
        InfoPanel* panel;
    };

    for (const auto& tc : { Case { "options", &editor->optionsButton, &editor->optionsPanel },
                            Case { "info", &editor->hitboxButton, &editor->infoPanel } })
    {
        SCOPED_TRACE (tc.name);
        click (*tc.opener);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return tc.panel->isVisible() && tc.panel->getAlpha() == 1.0f; }, 2000));

        // Closed, then opened again while its 200 ms fade-out runs.
        click (*tc.opener);
        EXPECT_FALSE (tc.panel->isVisible());
        click (*tc.opener);
        testing_support::pumpMessages (400);

        EXPECT_TRUE (tc.panel->isVisible());
        EXPECT_EQ (tc.panel->getAlpha(), 1.0f);

        if (tc.panel == &editor->optionsPanel)
            EXPECT_EQ (editor->optionsButton.getButtonText(), "-");
        else
            EXPECT_TRUE (editor->globalMouseCloserRegistered);

        click (*tc.opener);
        testing_support::pumpMessages (400);
        EXPECT_FALSE (tc.panel->isVisible());
    }
}

TEST_F (EditorInput, InfoPanelClosesOnAClickOutsideOnlyWithoutDialogs)
{
    click (editor->hitboxButton);
    ASSERT_TRUE (editor->infoPanel.isVisible());
    testing_support::pumpMessages (300);

    // Inside the panel: stays open. Outside: closes, once.
    input->click ({ 50, 100 });
    testing_support::pumpMessages (30);
    EXPECT_TRUE (editor->infoPanel.isVisible());

    input->click ({ 300, 480 });
    testing_support::pumpMessages (30);
    EXPECT_FALSE (editor->infoPanel.isVisible());
    EXPECT_FALSE (editor->globalMouseCloserRegistered);

    // With a dialog open a click beside the panel leaves it.
    click (editor->hitboxButton);
    ASSERT_TRUE (editor->infoPanel.isVisible());
    VyrDialog::Factory::showConfirm (editor.get(), "Delete Preset", "Delete?", "DELETE", "CANCEL", [] (int) {});
    input->click ({ 300, 480 });
    testing_support::pumpMessages (30);
    EXPECT_TRUE (editor->infoPanel.isVisible());
}

TEST_F (EditorInput, ClosingTheLastWindowDuringTheStateMenuFadeKeepsItsLook)
{
    // A right click on A opens its state menu; "Copy A to B" runs and the menu fades out.
    input->click (input->centreOf (editor->slotAButton), juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->stateMenuCallout != nullptr; }, 2000));
    juce::Component::SafePointer<juce::CallOutBox> box (editor->stateMenuCallout.getComponent());
    auto* menu = dynamic_cast<VyrStateMenu*> (box->getChildComponent (0));
    ASSERT_NE (menu, nullptr);
    auto* look = &box->getLookAndFeel();
    ASSERT_NE (dynamic_cast<TransparentCalloutLookAndFeel*> (look), nullptr);

    click (menu->copyToOtherButton);
    ASSERT_EQ (editor->stateMenuCallout.getComponent(), nullptr) << "the menu is fading out";
    ASSERT_NE (box, nullptr);

    // The last window closes during the fade.
    window.reset();
    editor.reset();

    // The box is still fading out: it draws in its own look until it goes.
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), look);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return box == nullptr; }, 2000));
}
