#include "EditorTestSupport.h"

#include "toolkit/ToolkitTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"
#include "toolkit/rescale/Rescale.h"

#include <gtest/gtest.h>

#include <thread>

using namespace editor_testing;

namespace
{
    void setBypass (DrovasMirelluxAudioProcessor& p, bool on)
    {
        p.apvts.getParameter ("bypassOn")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
} // namespace

TEST (EditorLifecycle, FrameTimerRunsOnlyWhileShowing)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);

    // Off the desktop the editor is not showing: the first visibility change stops it.
    Window window (ed);
    EXPECT_TRUE (ed.isShowing());
    EXPECT_TRUE (ed.isFrameTimerRunning());

    window.setVisible (false);
    EXPECT_FALSE (ed.isFrameTimerRunning());

    window.setVisible (true);
    EXPECT_TRUE (ed.isFrameTimerRunning());

    ed.setVisible (false);
    EXPECT_FALSE (ed.isFrameTimerRunning());
    ed.setVisible (true);
    EXPECT_TRUE (ed.isFrameTimerRunning());
}

TEST (EditorLifecycle, BypassDimFadesInAndOutAndGivesWayToADialog)
{
    FakeClock clock;
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);
    Window window (ed);

    setBypass (*processor, true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.bypassDimOverlay.isVisible(); }, 3000));
    EXPECT_FALSE (ed.bypassIndicator.isVisible());
    clock.advance (300);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (ed.bypassDimOverlay.getAlpha() - 0.72f) < 0.01f; }, 3000));

    // A dialog hides the dim and stays on top, sized to the editor, with the focus.
    bool resultDelivered = false;
    VyrDialog::Factory::showConfirm (&ed, "Title", "Message", "OK", "", [&] (int) { resultDelivered = true; });
    ASSERT_EQ (ed.openDialogCount, 1);
    auto* host = ed.topDialog.get();
    ASSERT_NE (host, nullptr);
    EXPECT_FALSE (ed.bypassDimOverlay.isVisible());
    EXPECT_EQ (host->getBounds(), ed.getLocalBounds());

    ed.updateOverlayOrder();
    EXPECT_EQ (ed.getIndexOfChildComponent (host), ed.getNumChildComponents() - 1);
    EXPECT_FALSE (ed.bypassDimOverlay.isVisible());

    // Bypass toggled while the dialog is open does not bring the dim back.
    setBypass (*processor, false);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.bypassIndicator.isVisible(); }, 3000));
    setBypass (*processor, true);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! ed.bypassIndicator.isVisible(); }, 3000));
    EXPECT_FALSE (ed.bypassDimOverlay.isVisible());

    // Closing the only dialog brings the dim back, fading in from 0 to 0.72.
    ed.releaseDialogHost (host);
    clock.advance (300);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.openDialogCount == 0; }, 3000));
    EXPECT_TRUE (ed.bypassDimOverlay.isVisible());
    EXPECT_LT (ed.bypassDimOverlay.getAlpha(), 0.1f);
    clock.advance (300);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (ed.bypassDimOverlay.getAlpha() - 0.72f) < 0.01f; }, 3000));

    // Bypass off fades out and hides.
    setBypass (*processor, false);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.bypassIndicator.isVisible(); }, 3000));
    clock.advance (300);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! ed.bypassDimOverlay.isVisible(); }, 3000));
}

TEST (EditorLifecycle, StackedDialogsHandTheTopToTheNextAndCloseOnce)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);
    Window window (ed);

    VyrDialog::Factory::showConfirm (&ed, "One", "first", "OK", "", [] (int) {});
    VyrDialog::Factory::showConfirm (&ed, "Two", "second", "OK", "Cancel", [] (int) {});
    ASSERT_EQ (ed.openDialogCount, 2);
    auto* lower = static_cast<juce::Component*> (ed.dialogHosts.front().get());
    auto* upper = ed.topDialog.get();

    // Destroying the lower one leaves the upper on top with the focus.
    ed.destroyDialogHost (lower);
    EXPECT_EQ (ed.openDialogCount, 1);
    EXPECT_EQ (ed.topDialog.get(), upper);
    EXPECT_EQ (upper->getBounds(), ed.getLocalBounds());

    // Two close requests for one host destroy it once.
    ed.releaseDialogHost (upper);
    ed.releaseDialogHost (upper);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.openDialogCount == 0; }, 3000));
    EXPECT_TRUE (ed.dialogHosts.empty());

    // A host that is not in the stack is ignored.
    juce::Component stranger;
    ed.destroyDialogHost (&stranger);
    EXPECT_EQ (ed.openDialogCount, 0);
}

TEST (EditorLifecycle, ShortcutSettingReachesOtherWindowsOfTheSameFormatOnly)
{
    shortcutFile().deleteFile();
    auto vst3A = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto vst3B = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto lv2 = makeProcessor (juce::AudioProcessor::wrapperType_LV2);
    auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);

    auto edA = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*vst3A);
    auto edB = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*vst3B);
    DrovasMirelluxAudioProcessorEditor edLv2 (*lv2);
    DrovasMirelluxAudioProcessorEditor edStandalone (*standalone);
    EXPECT_FALSE (edStandalone.shortcutSubscription.isRegistered());
    EXPECT_TRUE (edA->shortcutSubscription.isRegistered());

    // Off in A: B follows at once, the other format and Standalone do not; the file says "0\n".
    edA->shortcutsButton.triggerClick();
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return (vst3A->uiShortcutsFlags.load() & 1) == 0; }, 2000));
    EXPECT_EQ (vst3A->uiShortcutsFlags.load(), 2);
    EXPECT_EQ (vst3B->uiShortcutsFlags.load(), 2);
    EXPECT_FALSE (edB->shortcutsButton.getToggleState());
    EXPECT_EQ (edB->shortcutsButton.fillColour, juce::Colour (0xff2d2d2d));
    EXPECT_EQ (lv2->uiShortcutsFlags.load() & 1, 1);
    EXPECT_EQ (standalone->uiShortcutsFlags.load() & 1, 1);
    EXPECT_EQ (shortcutFile().loadFileAsString(), "0\n");

    // A closed window is no longer notified; the next window reads the file.
    edB.reset();
    vst3B->uiShortcutsFlags.store (1);
    vyrUiShortcuts::setEnabled (*vst3A, true);
    EXPECT_EQ (vst3B->uiShortcutsFlags.load(), 1);
    EXPECT_EQ (shortcutFile().loadFileAsString(), "1\n");

    // Standalone writes the file but notifies nobody.
    vyrUiShortcuts::setEnabled (*standalone, false);
    EXPECT_EQ (shortcutFile().loadFileAsString(), "0\n");
    EXPECT_EQ (vst3A->uiShortcutsFlags.load(), 3);
}

TEST (EditorLifecycle, ShortcutSettingThatTheDiskTakesOnlyPartOfKeepsTheOldFile)
{
    shortcutFile().deleteFile();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    OpenWindow w (*processor);
    ASSERT_TRUE (w.openInfoPanel());

    w.click (w.editor->shortcutsButton);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return shortcutFile().loadFileAsString() == "0\n"; }, 2000));

    {
        // One byte of the two gets through.
        testing_support::ScopedFileSizeLimit limit (1);
        w.click (w.editor->shortcutsButton);
        ASSERT_TRUE (testing_support::pumpUntil ([&] { return (processor->uiShortcutsFlags.load() & 1) == 1; }, 2000));
    }

    EXPECT_EQ (shortcutFile().loadFileAsString(), "0\n");
    EXPECT_EQ (shortcutFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*tmp*"), 0);
    EXPECT_EQ (shortcutFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*_temp*"), 0);
}

TEST (EditorTeardown, ClosingWithDialogsOpenDeletesThemWithoutResults)
{
    auto processor = makeProcessor();
    auto ed = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
    Window window (*ed);

    int results = 0;
    VyrDialog::Factory::showConfirm (ed.get(), "One", "first", "OK", "", [&] (int) { ++results; });
    VyrDialog::Factory::showConfirm (ed.get(), "Two", "second", "OK", "Cancel", [&] (int) { ++results; });
    ed->toggleInfoPanel();
    EXPECT_TRUE (ed->globalMouseCloserRegistered);

    // The upper dialog closes and delivers its result; the window closes during its fade.
    juce::Component::SafePointer<juce::Component> host (ed->topDialog.get());
    dynamic_cast<VyrDialog::EmbeddedDialogHost*> (host.getComponent())->requestCloseAsync (1);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return results == 1; }, 2000));

    window.removeAllChildren();
    ed.reset();
    EXPECT_EQ (host, nullptr);

    testing_support::pumpMessages (400);
    EXPECT_EQ (results, 1) << "only the dialog closed before the window delivers its result";
}

TEST (EditorTeardown, DestroyedOffTheMessageThread)
{
    // The size menu opens only at a scale that fits the screen.
    MIRELLUX_SKIP_UNLESS_FULL_SCREEN();

    // True on the message thread or while this thread holds the message manager's lock.
    static const auto serialisedWithTheMessageThread = []
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->currentThreadHasLockedMessageManager();
    };

    // The host's window: notes whether the editor left it under the message manager's lock.
    struct HostWindow : public Window
    {
        using Window::Window;

        void childrenChanged() override { childrenChangedLocked = serialisedWithTheMessageThread(); }

        std::atomic<bool> childrenChangedLocked { true };
    };

    // Notes whether everything done to the size menu's box came under the lock.
    struct MenuBoxProbe : public juce::ComponentListener
    {
        void note()
        {
            ++calls;

            if (! serialisedWithTheMessageThread())
                allLocked = false;
        }

        void componentVisibilityChanged (juce::Component&) override { note(); }
        void componentParentHierarchyChanged (juce::Component&) override { note(); }
        void componentBeingDeleted (juce::Component&) override { note(); }

        std::atomic<int> calls { 0 };
        std::atomic<bool> allLocked { true };
    };

    // Gesture begins and ends of the delay field's parameter, as the host sees them.
    struct GestureCounter : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        std::atomic<int> begins { 0 }, ends { 0 };
    };

    auto processor = makeProcessor();
    auto* delayParam = processor->apvts.getParameter ("msDelayForPhase");
    GestureCounter gestures;
    delayParam->addListener (&gestures);

    // What the host receives and puts in its window: the editor inside the scaling wrapper.
    auto* wrapper = processor->createEditor();
    auto* scaled = dynamic_cast<vyrRescale::Editor*> (wrapper);
    ASSERT_NE (scaled, nullptr);
    auto* ed = dynamic_cast<DrovasMirelluxAudioProcessorEditor*> (scaled->getWrappedEditor());
    ASSERT_NE (ed, nullptr);
    auto& surface = scaled->getSurface();

    HostWindow window (*wrapper);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return surface.getPendingPercent() == 0; }, 3000));
    toolkit_testing::PeerInput input (window);

    // Open the options panel with "+", then drag the delay field up with the mouse and keep
    // the button down.
    input.click (input.centreOf (ed->optionsButton));
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed->optionsPanel.isVisible() && ed->optionsPanel.getAlpha() == 1.0f; }, 2000));
    const auto start = input.centreOf (ed->msDelayControl);
    input.press (start);
    input.drag (start.translated (0, -30));
    ASSERT_EQ (gestures.begins.load(), 1);
    ASSERT_GT (delayParam->getValue(), 0.0f);

    VyrDialog::Factory::showConfirm (ed, "Title", "Message", "OK", "", [] (int) { FAIL(); });
    testing_support::pumpMessages (50);

    // A second pointer opens the size menu while the mouse still holds the drag.
    toolkit_testing::PeerInput pen (window, juce::MouseInputSource::InputSourceType::pen);
    pen.click (pen.centreOf (surface.getResizeButton()));
    auto* menuBox = surface.getMenuBox();
    ASSERT_NE (menuBox, nullptr);
    ASSERT_TRUE (menuBox->isVisible());
    MenuBoxProbe menuProbe;
    menuBox->addComponentListener (&menuProbe);
    testing_support::pumpMessages (50);
    ASSERT_NE (surface.getMenuBox(), nullptr) << "the menu is still open";
    ASSERT_EQ (gestures.ends.load(), 0) << "the drag is still open";

    // The host closes the window from another thread, the drag, the dialog and the menu open.
    std::atomic<bool> done { false };
    std::thread closer ([&] {
        delete wrapper;
        done = true;
    });

    ASSERT_TRUE (testing_support::pumpUntil ([&] { return done.load(); }, 5000));
    closer.join();
    EXPECT_EQ (gestures.ends.load(), 1) << "the open gesture is ended once";
    EXPECT_GT (menuProbe.calls.load(), 0) << "the size menu was not taken down";
    EXPECT_TRUE (menuProbe.allLocked.load()) << "the size menu was taken down without the message manager's lock";
    EXPECT_EQ (window.getNumChildComponents(), 0);
    EXPECT_TRUE (window.childrenChangedLocked.load()) << "the editor left its window without the message manager's lock";

    input.release (start);
    testing_support::pumpMessages (300);
    delayParam->removeListener (&gestures);
}

TEST (EditorTeardown, ChangeMessageWhileHiddenIsAppliedWhenTheWindowShows)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);

    processor->setSlotPresetName (0, "User/Hidden");
    processor->sendSynchronousChangeMessage();
    testing_support::pumpMessages (50);
    EXPECT_NE (ed.slotPresetKeys[0], "User/Hidden");

    // Shown, with no further message.
    Window window (ed);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ed.slotPresetKeys[0] == "User/Hidden"; }, 2000));
}
