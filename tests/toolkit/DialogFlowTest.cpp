// Dialogs opened in the real editor: the stack, keys and clicks, the once-only result,
// stacking, results that never come after the window closed, and the name dialog.
#include "ToolkitTestSupport.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "toolkit/dialog/VyrDialog.h"

#include <gtest/gtest.h>

#include <thread>

using namespace toolkit_testing;
using VyrDialog::EmbeddedDialogHost;
using VyrDialog::Factory;

namespace
{
    struct ClickCounter : juce::Button::Listener
    {
        int clicks = 0;
        void buttonClicked (juce::Button*) override { ++clicks; }
    };

    // Each test gets its own processor and an editor in a real window. The dialogs' callbacks
    // append to results, so comparing the whole vector shows the values, their order and any
    // surplus delivery at once.
    class DialogFlowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor = std::make_unique<DrovasMirelluxAudioProcessor>();
            editor = std::make_unique<DrovasMirelluxAudioProcessorEditor> (*processor);
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            editor->toFront (true);

            // Keys go to the focused component only once the window has the X focus.
            ASSERT_TRUE (testing_support::waitForKeyboardFocus (*editor));
            input = std::make_unique<PeerInput> (*editor);
        }

        void TearDown() override
        {
            // Teardown runs in reverse order of building: the input helper was made on the editor,
            // and the editor on the processor. The pump lets messages still queued run while the
            // processor exists.
            input.reset();
            // Tests that close the window themselves have already reset the editor.
            if (editor != nullptr)
                editor->removeFromDesktop();
            editor.reset();
            testing_support::pumpMessages (20);
            processor.reset();
        }

        // An empty cancel caption turns the dialog into a notice with a single button. The result
        // is 1 for confirm and 0 for cancel.
        void confirm (const juce::String& title = "Delete Preset", const juce::String& cancel = "Cancel")
        {
            Factory::showConfirm (editor.get(), title, "Delete \"Bass Grind\"?", "Delete", cancel,
                                  [this] (int r) { results.push_back (r); });
        }

        // The newest host is at the back of the list. A closing host stays in the list until its
        // fade ends, so this can also return one that already gave its result.
        EmbeddedDialogHost* top() const
        {
            return editor->dialogHosts.empty() ? nullptr : editor->dialogHosts.back().get();
        }

        template <typename ContentType>
        ContentType& topContent() const
        {
            // Neither the host nor the cast is checked: a dialog must be open and its content must
            // be a ContentType. The reference lasts only as long as that host.
            return *dynamic_cast<ContentType*> (top()->content.get());
        }

        bool waitForResults (size_t count) const
        {
            // Waits for at least count results, so a surplus one does not hang the wait but shows
            // up when the caller compares the vector.
            return testing_support::pumpUntil ([this, count] { return results.size() >= count; }, 3000);
        }

        bool waitUntilNoDialog() const
        {
            // Hosts leave the list only after the fade-out, so this becomes true later than the
            // result arrives.
            return testing_support::pumpUntil ([this] { return editor->dialogHosts.empty(); }, 3000);
        }

        void key (const juce::KeyPress& k) { input->key (k); }

        static juce::KeyPress returnKey (juce::ModifierKeys mods = {}) { return { juce::KeyPress::returnKey, mods, 0 }; }
        static juce::KeyPress escapeKey() { return juce::KeyPress (juce::KeyPress::escapeKey); }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<DrovasMirelluxAudioProcessorEditor> editor;
        std::unique_ptr<PeerInput> input;
        std::vector<int> results;
    };
} // namespace

TEST_F (DialogFlowTest, ReturnConfirmsOnceAndTheHostGoesAfterItsFade)
{
    confirm();

    ASSERT_EQ (editor->dialogHosts.size(), 1u);
    // This pointer may be used only while the host is in the list; it dangles once
    // waitUntilNoDialog() has succeeded.
    auto* host = top();
    EXPECT_EQ (editor->openDialogCount, 1);
    EXPECT_EQ (editor->topDialog.get(), host);
    EXPECT_EQ (host->getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (host->hasKeyboardFocus (true));
    // The host takes its look from the content it owns, so everything inside the card inherits the
    // dialog look.
    EXPECT_EQ (&host->getLookAndFeel(), &host->content->dialogLook);
    EXPECT_EQ (topContent<VyrDialog::ConfirmContent>().confirmButton.getButtonText(), "DELETE");

    key (returnKey());
    EXPECT_TRUE (waitForResults (1));
    EXPECT_EQ (results, std::vector<int> ({ 1 }));
    // The result is delivered at the start of the close, so the host is still there and fading
    // out.
    EXPECT_TRUE (host->closing);

    // A second Return during the fade-out is swallowed.
    key (returnKey());
    key (escapeKey());
    ASSERT_TRUE (waitUntilNoDialog());
    // Comparing again after the host has gone catches a late second delivery from the two keys
    // above.
    EXPECT_EQ (results, std::vector<int> ({ 1 }));
    EXPECT_EQ (editor->openDialogCount, 0);
    EXPECT_EQ (editor->topDialog.get(), nullptr);
}

TEST_F (DialogFlowTest, ButtonClickThenEscapeDuringTheFadeYieldsOneResult)
{
    confirm();
    auto& content = topContent<VyrDialog::ConfirmContent>();
    // Lets the opening fade finish before the mouse is used.
    testing_support::pumpMessages (300);

    input->click (input->centreOf (content.confirmButton));
    // Unlike the Escape key, whose close is posted, the click has delivered its result by the time
    // the call returns.
    EXPECT_EQ (results, std::vector<int> ({ 1 }));

    key (escapeKey());
    ASSERT_TRUE (waitUntilNoDialog());
    EXPECT_EQ (results, std::vector<int> ({ 1 }));
}

TEST_F (DialogFlowTest, EscapeTwiceBeforeThePostedCloseRunsYieldsOneCancel)
{
    confirm();
    auto* host = top();
    // The handler is called directly with no message pump between the calls, so both presses
    // arrive before the first posted close can run. Both must report the key as used.
    EXPECT_TRUE (host->keyPressed (escapeKey()));
    EXPECT_TRUE (host->keyPressed (escapeKey()));
    // Still empty, because Escape only posts the close; the result comes once messages are pumped.
    EXPECT_TRUE (results.empty());

    ASSERT_TRUE (waitUntilNoDialog());
    EXPECT_EQ (results, std::vector<int> ({ 0 }));
}

TEST_F (DialogFlowTest, SingleButtonNoticeStillCancelsWithEscape)
{
    confirm ("Preset not loaded", {});
    auto& content = topContent<VyrDialog::ConfirmContent>();
    EXPECT_FALSE (content.cancelButton.isVisible());
    EXPECT_EQ (content.confirmButton.getX(), 176);

    // With the cancel button hidden, Escape still delivers 0 and not the value of the one visible
    // button.
    key (escapeKey());
    ASSERT_TRUE (waitUntilNoDialog());
    EXPECT_EQ (results, std::vector<int> ({ 0 }));
}

TEST_F (DialogFlowTest, AButtonFocusedFromTheKeyboardShowsARingAndOneFocusedByTheMouseDoesNot)
{
    confirm();
    auto& content = topContent<VyrDialog::ConfirmContent>();
    testing_support::pumpMessages (300);

    // The ring is white over the button's dark or accent fill, along its top edge.
    const auto ringShows = [] (BarButton& b)
    {
        // Looks at one pixel, at half the width and one row below the top edge. Requiring all
        // three channels above 240 keeps a coloured accent fill from counting as the ring.
        const auto edge = b.createComponentSnapshot (b.getLocalBounds()).getPixelAt (b.getWidth() / 2, 1);
        return edge.getRed() > 240 && edge.getGreen() > 240 && edge.getBlue() > 240;
    };

    EXPECT_FALSE (ringShows (content.confirmButton));
    EXPECT_FALSE (ringShows (content.cancelButton));

    const auto tab = juce::KeyPress (juce::KeyPress::tabKey);
    // The first Tab lands on the confirm button and the next one on the cancel button.
    key (tab);
    ASSERT_TRUE (content.confirmButton.hasKeyboardFocus (false));
    EXPECT_TRUE (ringShows (content.confirmButton));
    EXPECT_FALSE (ringShows (content.cancelButton));

    key (tab);
    EXPECT_FALSE (ringShows (content.confirmButton));
    EXPECT_TRUE (ringShows (content.cancelButton));

    // A mouse press moves the focus without a ring (the right button neither presses nor clicks).
    input->click (input->centreOf (content.confirmButton), juce::ModifierKeys::rightButtonModifier);
    // Passing false asks whether the button itself has the focus, so the missing ring below cannot
    // be explained by a missing focus.
    ASSERT_TRUE (content.confirmButton.hasKeyboardFocus (false));
    EXPECT_FALSE (ringShows (content.confirmButton));
    EXPECT_FALSE (ringShows (content.cancelButton));

    // Tab brings it back.
    key (tab);
    EXPECT_TRUE (ringShows (content.cancelButton));
    // Moving the focus with Tab or the right button must not deliver a result.
    EXPECT_TRUE (results.empty());
}

TEST_F (DialogFlowTest, ClicksOnTheBackdropNeverReachTheEditor)
{
    ClickCounter counter;
    editor->optionsButton.addListener (&counter);

    // Without a dialog the click lands.
    input->click (input->centreOf (editor->optionsButton));
    testing_support::pumpMessages (20);
    ASSERT_EQ (counter.clicks, 1);
    input->click (input->centreOf (editor->optionsButton));
    testing_support::pumpMessages (300);

    confirm();
    testing_support::pumpMessages (300);
    input->click (input->centreOf (editor->optionsButton));
    // A second place near the window's corner, so the check does not depend on the area over one
    // button.
    input->click ({ 3, 3 });
    testing_support::pumpMessages (20);

    // Both clicks were counted before the dialog opened; a third would mean one went through the
    // backdrop.
    EXPECT_EQ (counter.clicks, 2);
    EXPECT_TRUE (results.empty());
    EXPECT_EQ (editor->dialogHosts.size(), 1u);
    // The counter is local to the test while the editor lives until TearDown, so it has to be
    // removed here.
    editor->optionsButton.removeListener (&counter);
}

TEST_F (DialogFlowTest, DialogOpenedFromAResultTakesTheBackdropAtFullStrength)
{
    // Stepped time, so the fades move only when the test says so.
    FakeClock clock;
    // Steps the clock, then lets the timers run until they have seen the new time.
    const auto runFor = [&] (double ms, const std::function<bool()>& reached)
    {
        // The clock stands still between calls, so once a timer has seen the new time, further
        // ticks leave the levels unchanged and exact values can be compared.
        clock.advance (ms);
        return testing_support::pumpUntil (reached, 3000);
    };

    Factory::showConfirm (editor.get(), "Overwrite Preset", "Replace it?", "Overwrite", "Cancel", [this] (int r)
    {
        results.push_back (r);
        // Opened inside the first dialog's result, while that host is still in the list. Adding 10
        // tells the two dialogs apart: 11 is the second one confirmed.
        Factory::showConfirm (editor.get(), "Save Failed", "Could not write.", "OK", {},
                              [this] (int r2) { results.push_back (10 + r2); });
    });
    auto* first = top();
    ASSERT_TRUE (runFor (300.0, [&] { return first->backdropLevel == 1.0f; }));

    key (returnKey());
    ASSERT_TRUE (waitForResults (1));
    ASSERT_EQ (editor->dialogHosts.size(), 2u);
    auto* second = top();
    EXPECT_TRUE (first->closing);
    // Just one of the two hosts draws the backdrop. The new one takes it over at the level already
    // reached, so the editor is neither darkened twice nor seen to flash.
    EXPECT_FALSE (first->drawsBackdrop);
    EXPECT_TRUE (second->drawsBackdrop);
    EXPECT_EQ (second->backdropLevel, 1.0f);

    // The first one goes; the second one stays on top with the focus.
    ASSERT_TRUE (runFor (300.0, [this] { return editor->dialogHosts.size() == 1; }));
    EXPECT_EQ (editor->topDialog.get(), second);
    EXPECT_EQ (second->backdropLevel, 1.0f);
    EXPECT_TRUE (second->hasKeyboardFocus (true));

    // Closing the last one fades the backdrop from full strength to nothing over 250 ms.
    key (returnKey());
    ASSERT_TRUE (waitForResults (2));
    EXPECT_TRUE (second->drawsBackdrop);
    // Becomes null when the host is deleted, so the end of the fade can be observed without
    // touching a dead pointer.
    juce::Component::SafePointer<juce::Component> secondRef (second);

    // The fade is linear: after 125 of 250 ms the level is 0.5.
    ASSERT_TRUE (runFor (125.0, [&] { return second->backdropLevel < 0.99f; }));
    EXPECT_NEAR (second->backdropLevel, 0.5f, 1.0e-3f);
    // At 125 + 124 = 249 ms the level is 1 / 250 = 0.004 and the host must still exist. Two more
    // milliseconds pass the end and it goes.
    ASSERT_TRUE (runFor (124.0, [&] { return second->backdropLevel < 0.01f; }));
    ASSERT_NE (secondRef, nullptr);
    EXPECT_TRUE (runFor (2.0, [&] { return secondRef == nullptr; }));
    EXPECT_EQ (results, std::vector<int> ({ 1, 11 }));
}

TEST_F (DialogFlowTest, LowerDialogClosingLeavesTheUpperOneOnTopWithFocus)
{
    // Filled by the setup callback, which runs before showOwnedModal returns, so it can be called
    // as soon as the second dialog is open.
    Factory::CloseFunction closeLower;
    Factory::showOwnedModal (editor.get(), std::make_unique<VyrDialog::ConfirmContent> ("A", "a", "OK", ""),
                             [&] (VyrDialog::VyrModalContent*, juce::Component*, Factory::CloseFunction close)
                             { closeLower = close; },
                             [this] (VyrDialog::VyrModalContent*, int r) { results.push_back (r); });
    confirm ("B");
    auto* upper = top();
    ASSERT_EQ (editor->dialogHosts.size(), 2u);

    closeLower (1);
    // Called on the message thread, the close function delivers its result before it returns; only
    // the host's removal waits for the fade.
    EXPECT_EQ (results, std::vector<int> ({ 1 }));
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return editor->dialogHosts.size() == 1; }));
    EXPECT_EQ (editor->topDialog.get(), upper);
    EXPECT_EQ (upper->getBounds(), editor->getLocalBounds());
    // Removing a host from below must neither take the focus from the upper dialog nor start its
    // close.
    EXPECT_TRUE (upper->hasKeyboardFocus (true));
    EXPECT_FALSE (upper->closing);
}

TEST_F (DialogFlowTest, SetupRunsOnScreenAndCloseFromAnotherThreadDeliversOnceOnTheMessageThread)
{
    Factory::CloseFunction close;
    bool onScreenAtSetup = false;
    std::vector<bool> onMessageThread;

    Factory::showOwnedModal (editor.get(), std::make_unique<VyrDialog::ConfirmContent> ("T", "m", "OK", "Cancel"),
                             [&] (VyrDialog::VyrModalContent* content, juce::Component* host, Factory::CloseFunction fn)
                             {
                                 // Checked inside the callback, since setup code may need
                                 // components that are really on screen, such as for taking the
                                 // focus. The host's timer must be running by then too.
                                 onScreenAtSetup = host->isShowing() && content->isShowing()
                                                   && static_cast<EmbeddedDialogHost*> (host)->juce::Timer::isTimerRunning();
                                 close = fn;
                             },
                             [&] (VyrDialog::VyrModalContent*, int r)
                             {
                                 results.push_back (r);
                                 onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
                             });
    EXPECT_TRUE (onScreenAtSetup);

    // Together with the call after the joins, four closes with different values compete for one
    // result.
    std::thread a ([&] { close (1); close (0); });
    std::thread b ([&] { close (0); });
    a.join();
    b.join();
    // The joins come first, so close and the other captured locals are no longer used by the
    // threads when the test goes on.
    close (1);

    ASSERT_TRUE (waitUntilNoDialog());
    // Only the count is fixed. Which value wins depends on how the threads run, so the value is
    // not compared.
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (onMessageThread, std::vector<bool> ({ true }));
}

TEST_F (DialogFlowTest, NothingIsShownOffTheMessageThreadOrWithoutEditorOrContent)
{
    bool setupCalled = false;
    // Taken before the attempts, so a host added as a child but missing from the list would still
    // be noticed.
    const auto children = editor->getNumChildComponents();
    const auto setup = [&] (VyrDialog::VyrModalContent*, juce::Component*, Factory::CloseFunction) { setupCalled = true; };

    std::thread other ([&]
    {
        // Three calls are tried in turn, each with one condition broken: the wrong thread, no
        // editor, no content. None of them may run the setup callback.
        Factory::showOwnedModal (editor.get(), std::make_unique<VyrDialog::ConfirmContent> ("T", "m", "OK", ""), setup, {});
    });
    other.join();
    Factory::showOwnedModal (nullptr, std::make_unique<VyrDialog::ConfirmContent> ("T", "m", "OK", ""), setup, {});
    Factory::showOwnedModal (editor.get(), nullptr, setup, {});
    testing_support::pumpMessages (30);

    EXPECT_FALSE (setupCalled);
    EXPECT_TRUE (editor->dialogHosts.empty());
    EXPECT_EQ (editor->getNumChildComponents(), children);
}

TEST_F (DialogFlowTest, ClosingTheWindowWhileADialogIsOpenDeliversNoResult)
{
    // The copy outlives the editor and its hosts. Calling it afterwards, from this thread or
    // another, must do nothing.
    Factory::CloseFunction close;
    Factory::showOwnedModal (editor.get(), std::make_unique<VyrDialog::ConfirmContent> ("T", "m", "OK", ""),
                             [&] (VyrDialog::VyrModalContent*, juce::Component*, Factory::CloseFunction fn) { close = fn; },
                             [this] (VyrDialog::VyrModalContent*, int r) { results.push_back (r); });
    confirm();

    // An Escape is posted, then the window closes before it runs.
    top()->keyPressed (escapeKey());
    input.reset();
    editor->removeFromDesktop();
    editor.reset();

    close (1);
    std::thread other ([&] { close (0); });
    other.join();
    // Gives the Escape posted before the window closed, and anything the late calls posted, time
    // to run; none may reach the result callbacks.
    testing_support::pumpMessages (300);
    EXPECT_TRUE (results.empty());
}

TEST_F (DialogFlowTest, ResultCallbackThatClosesTheWindowEndsTheClose)
{
    Factory::showConfirm (editor.get(), "T", "m", "OK", "", [this] (int r)
    {
        // The callback destroys the editor and with it the host that is delivering the result, so
        // the close must touch neither once the callback returns. The results vector belongs to
        // the fixture and survives.
        results.push_back (r);
        input.reset();
        editor->removeFromDesktop();
        editor.reset();
    });
    key (returnKey());
    EXPECT_TRUE (waitForResults (1));
    testing_support::pumpMessages (300);
    EXPECT_EQ (results, std::vector<int> ({ 1 }));
}

//==============================================================================
class PresetNameDialogTest : public DialogFlowTest
{
protected:
    // Opens the dialog and waits until its field has the focus. Keys go to the focused component,
    // so typing earlier could miss the field.
    void open (const juce::String& initial = "My Tone")
    {
        show (initial);
        testing_support::pumpMessages (30);
        EXPECT_TRUE (testing_support::pumpUntil ([this] { return content().textEditor.hasKeyboardFocus (false); }));
    }

    // Opens without pumping messages, so it can also be called from inside another dialog's result
    // callback.
    void show (const juce::String& initial)
    {
        Factory::showPresetNameDialog (editor.get(), "Save Preset", "Name your preset", initial,
                                       [this] (int r, const juce::String& text)
                                       {
                                           // One text is stored for each result, so the two lists
                                           // match index by index.
                                           results.push_back (r);
                                           texts.add (text);
                                       });
    }

    VyrDialog::PresetNameContent& content() const { return topContent<VyrDialog::PresetNameContent>(); }

    void type (const juce::String& text)
    {
        // Each character is sent as its own key press through the window, so the text lands
        // wherever the focus is. This makes typing a test of the focus as well.
        for (auto c : text)
            key (juce::KeyPress ((int) c, {}, c));
    }

    juce::StringArray texts;
};

TEST_F (PresetNameDialogTest, OpensWithTheNameSelectedSoTypingReplacesIt)
{
    open();
    auto& field = content().textEditor;
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    // "My Tone" has 7 characters, so the range 0 to 7 is the whole name.
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 7));

    type ("Crunch");
    EXPECT_EQ (field.getText(), "Crunch");

    key (returnKey());
    EXPECT_TRUE (waitForResults (1));
    EXPECT_EQ (results, std::vector<int> ({ 1 }));
    // A second delivery would show up here as "Crunch|Crunch".
    EXPECT_EQ (texts.joinIntoString ("|"), "Crunch");
    ASSERT_TRUE (waitUntilNoDialog());
    EXPECT_EQ (results.size(), 1u);
}

TEST_F (PresetNameDialogTest, ButtonsDeliverTheirResultWithTheCurrentText)
{
    struct Case
    {
        bool save;
        int result;
    };

    for (const auto& tc : { Case { true, 1 }, Case { false, 0 } })
    {
        // Both cases run in one fixture, so the first one's result and text must not count for the
        // second.
        results.clear();
        texts.clear();
        open ("Lead");
        testing_support::pumpMessages (300);
        type ("Solo");
        auto& c = content();
        ASSERT_EQ (c.textEditor.getText(), "Solo");
        // The cast gives both branches of the conditional a common type, as the two buttons are
        // reached through a plain component reference.
        input->click (input->centreOf (tc.save ? static_cast<juce::Component&> (c.confirmButton) : c.cancelButton));
        EXPECT_EQ (results, std::vector<int> ({ tc.result }));
        // Cancel delivers the typed text as well; the caller has to use the result value to decide
        // whether it counts.
        EXPECT_EQ (texts.joinIntoString ("|"), "Solo");
        // The old host must be gone before the next round, because content() and the focus wait
        // look at the top host.
        ASSERT_TRUE (waitUntilNoDialog());
    }
}

TEST_F (PresetNameDialogTest, EscapeInTheFieldKeepsTheDialogOpenAndCtrlReturnConfirms)
{
    open ("");
    key (escapeKey());
    // Longer than the 250 ms fade, so a close started by Escape would have finished and emptied
    // the list by now.
    testing_support::pumpMessages (300);
    EXPECT_TRUE (results.empty());
    EXPECT_EQ (editor->dialogHosts.size(), 1u);
    EXPECT_FALSE (top()->closing);

    key (returnKey (juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (waitForResults (1));
    EXPECT_EQ (results, std::vector<int> ({ 1 }));
    // The count is needed because joining an empty list and joining one empty string both give "".
    EXPECT_EQ (texts.size(), 1);
    EXPECT_EQ (texts.joinIntoString ("|"), "");
}

TEST_F (PresetNameDialogTest, FieldKeepsTheFocusWhenTheDialogBelowGoes)
{
    // The name dialog opened from a notice's result: when the notice's host goes 250 ms
    // later, the stack re-focuses its top host; typing must still reach the field.
    bool noticeClosed = false;
    Factory::showConfirm (editor.get(), "Invalid Name", "Try another name.", "OK", {}, [&] (int)
    {
        noticeClosed = true;
        show ("Bad/Name");
    });
    testing_support::pumpMessages (300);
    input->click (input->centreOf (topContent<VyrDialog::ConfirmContent>().confirmButton));
    // One host is also the state before the notice is answered, so the flag is needed to know that
    // the remaining one is the name dialog.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return noticeClosed && editor->dialogHosts.size() == 1; }));
    ASSERT_NE (dynamic_cast<VyrDialog::PresetNameContent*> (top()->content.get()), nullptr);
    // Lets a focus change posted when the notice went take effect before the field is checked.
    testing_support::pumpMessages (50);

    auto& field = content().textEditor;
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    type ("Good");
    // The initial "Bad/Name" was selected on opening, so exactly "Good" shows that the selection
    // survived the notice's removal as well as the focus.
    EXPECT_EQ (field.getText(), "Good");

    key (returnKey());
    ASSERT_TRUE (waitForResults (1));
    EXPECT_EQ (texts.joinIntoString ("|"), "Good");
}
