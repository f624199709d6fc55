/*
 * Opens the scaled editor in a fake host window and checks the size menu from the click that opens
 * it to the saved step. Mouse and key input mostly goes through the window's peer, while time
 * moves only when a test advances the fake clock and calls the surface's timer callback. That one
 * callback drives both the menu's fades and the polls that confirm a size with the host. A test
 * therefore confirms the starting size before it clicks the size button, which opens nothing while
 * a size is pending. The end of the modal state is posted, so messages must run before input
 * reaches the editor again.
 */
#include "ToolkitTestSupport.h"
#include "state/AppFolders.h"
#include "toolkit/rescale/Rescale.h"
#include "toolkit/widgets/Fonts.h"

#include <gtest/gtest.h>

using namespace toolkit_testing;
using Surface = vyrRescale::Surface;

namespace
{
    juce::File scaleFile()
    {
        return vyrDSP::paths::settingsFolder().getChildFile ("Rescale-MIRELLUX.settings");
    }

    class ScaleMenuTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The steps offered depend on the screen; every case here is written for the full one.
            MIRELLUX_SKIP_UNLESS_FULL_SCREEN();
            // The editor starts at the saved step, so a file left by another case would change the
            // 512 x 528 window that the positions below are worked out for.
            scaleFile().deleteFile();
            processor = makeProcessor (juce::AudioProcessor::wrapperType_Undefined);
            auto inner = std::make_unique<TestEditor> (*processor);
            auto wrapper = std::make_unique<vyrRescale::Editor> (*processor, std::move (inner), "MIRELLUX",
                                                                 montserratFont (18.0f));
            // The host takes ownership of the wrapper, so this plain pointer is valid only until
            // the host is reset.
            editor = wrapper.get();
            host = std::make_unique<FakeHost> (std::move (wrapper), true);
            host->show();
            input = std::make_unique<PeerInput> (*host);
        }

        void TearDown() override
        {
            // GoogleTest runs TearDown even after a skip in SetUp; nothing was built then, and the
            // settings file was not touched.
            if (IsSkipped())
                return;

            // The input works on the host window and goes first; the processor, which the editor
            // refers to, outlives both as a member.
            input.reset();
            host.reset();
            scaleFile().deleteFile();
        }

        Surface& surface() { return editor->getSurface(); }

        // The clock moves before the callback, so the callback already sees the new time.
        void tick (double ms)
        {
            clock.advance (ms);
            surface().timerCallback();
        }

        // A size counts as confirmed only at the second poll that sees the host at it, hence two
        // ticks.
        void confirmCurrentSize() { tick (200.0), tick (200.0); }

        // Lets the menu's posted modal-state change run.
        static void runPostedCalls() { testing_support::pumpMessages (20); }

        void clickSizeButton() { input->click (input->centreOf (surface().getResizeButton())); }

        // Encodes each row's state after its text: "100% *" is the current step, "75% (off)" a
        // disabled one. Without a menu the list is empty.
        juce::StringArray rowTexts()
        {
            juce::StringArray texts;
            if (auto* menu = surface().getMenu())
                for (auto& row : menu->rows)
                    texts.add (row->getButtonText() + (row->isEnabled() ? "" : " (off)")
                               + (row->isCurrent ? " *" : ""));
            return texts;
        }

        // Matches the bare button text, without the suffixes of rowTexts(). The menu owns the row,
        // so the pointer must not be used once the menu is gone.
        Surface::Row* row (const juce::String& text)
        {
            if (surface().getMenu() == nullptr)
                return nullptr;

            for (auto& r : surface().getMenu()->rows)
                if (r->getButtonText() == text)
                    return r.get();
            return nullptr;
        }

        FakeClock clock;
        std::unique_ptr<TestProcessor> processor;
        std::unique_ptr<FakeHost> host;
        std::unique_ptr<PeerInput> input;
        vyrRescale::Editor* editor = nullptr;
    };
} // namespace

TEST_F (ScaleMenuTest, RowsListTheStepsThatFitTheScreen)
{
    // Before the host was ever seen at a step, no row carries the mark.
    surface().showMenu();
    // The first size is still pending here: showMenu() opens regardless, unlike a click on the
    // button.
    EXPECT_EQ (rowTexts().joinIntoString (","), "75%,100%,150%,200%");
    surface().dismissMenu();

    confirmCurrentSize();

    // A step needs its width plus 32 px and its height plus 72 px. For 200 % that is 1056 x 1128,
    // so 1055 wide or 1127 high is one pixel short. At 500 x 700 the current 100 % needs 544 px of
    // width and drops out, taking the mark with it.
    const struct
    {
        int width, height;
        const char* rows;
    } cases[] = {
        { 1920, 1200, "75%,100% *,150%,200%" },
        { 1055, 1200, "75%,100% *,150%" },
        { 1920, 1127, "75%,100% *,150%" },
        { 700, 700, "75%,100% *" },
        { 500, 700, "75%" },
        { 300, 300, "75% (off)" }, // even 75 % does not fit: shown, disabled
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        // No tick may run while this is in force: the timer would shrink a step that no longer
        // fits, and the mark would move.
        DisplayOverride display (c.width, c.height);
        surface().showMenu();
        EXPECT_EQ (rowTexts().joinIntoString (","), c.rows);

        // Rows are 32 px high inside 4 px of padding; the box sits above the button.
        auto* menu = surface().getMenu();
        EXPECT_EQ (menu->getHeight(), (int) menu->rows.size() * 32 + 8);
        EXPECT_EQ (menu->rows[0]->getBounds(), juce::Rectangle<int> (0, 4, 80, 32));
        EXPECT_EQ (surface().getMenuBox()->getBounds(),
                   juce::Rectangle<int> (512 - 36 - 84, 528 - menu->getHeight() - 8, 80, menu->getHeight()));
        // Removes the menu at once. One that is merely fading out keeps its rows when reopened,
        // and they would belong to the previous screen size.
        surface().dismissMenu();
    }
}

TEST_F (ScaleMenuTest, ChoosingARowWithTheMouseResizesAndSaves)
{
    confirmCurrentSize();

    clickSizeButton();
    ASSERT_EQ (surface().getMenuState(), Surface::menuOpening);
    auto* box = surface().getMenuBox();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isCurrentlyModal (false));
    EXPECT_TRUE (surface().getResizeButton().menuOpen);
    EXPECT_FLOAT_EQ (box->getAlpha(), 0.0f);

    // A 250 ms fade in on the surface's timer.
    tick (125.0);
    EXPECT_NEAR (box->getAlpha(), 0.5f, 0.01f);
    tick (125.0);
    EXPECT_EQ (surface().getMenuState(), Surface::menuOpen);
    EXPECT_FLOAT_EQ (box->getAlpha(), 1.0f);

    ASSERT_NE (row ("150%"), nullptr);
    input->click (input->centreOf (*row ("150%")));
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
    EXPECT_EQ (surface().getPendingPercent(), 150);
    EXPECT_EQ (editor->getBounds().getWidth(), 768);

    runPostedCalls();
    EXPECT_FALSE (box->isCurrentlyModal (false));
    // Ends the fade and is also the first poll that sees the host at 768 px; the 200 ms tick below
    // is the second, which confirms and saves.
    tick (250.0);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
    EXPECT_EQ (surface().getMenuBox(), nullptr);

    tick (200.0);
    EXPECT_EQ (surface().getCurrentPercent(), 150);
    juce::PropertiesFile saved (scaleFile(), juce::PropertiesFile::Options());
    // A missing value would read as 0, so 150 has to come from the file.
    EXPECT_EQ (saved.getIntValue ("percent"), 150);

    // Reopened, the new size carries the mark.
    clickSizeButton();
    ASSERT_NE (row ("150%"), nullptr);
    EXPECT_TRUE (row ("150%")->isCurrent);
    EXPECT_FALSE (row ("100%")->isCurrent);
}

TEST_F (ScaleMenuTest, EscapeClosesWithAFadeAndNoOtherKeyReachesTheEditor)
{
    struct KeyCounter : juce::KeyListener
    {
        int keys = 0;
        // Returns true for each key, so a counted key is also consumed.
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { return ++keys > 0; }
    } counter;

    // Without a focused window the wrapped editor could not take the keyboard, and a count of zero
    // would prove nothing.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return host->getPeer()->isFocused(); }));
    auto* wrapped = editor->getWrappedEditor();
    wrapped->setWantsKeyboardFocus (true);
    wrapped->addKeyListener (&counter);
    wrapped->grabKeyboardFocus();

    confirmCurrentSize();
    clickSizeButton();
    tick (250.0);
    auto* box = surface().getMenuBox();
    ASSERT_NE (box, nullptr);

    input->key (juce::KeyPress ('a', {}, 'a'));
    input->key (juce::KeyPress (juce::KeyPress::returnKey));
    input->key (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (counter.keys, 0);
    EXPECT_EQ (surface().getMenuState(), Surface::menuOpen);

    input->key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
    EXPECT_FALSE (surface().getResizeButton().menuOpen);

    tick (125.0);
    EXPECT_NEAR (box->getAlpha(), 0.5f, 0.01f);
    tick (125.0);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
    EXPECT_EQ (surface().getPendingPercent(), 0);

    // Closed, the keys reach the editor again.
    runPostedCalls();
    input->key (juce::KeyPress ('a', {}, 'a'));
    EXPECT_EQ (counter.keys, 1);
    // The counter is a local, while the wrapped editor lives on until TearDown.
    wrapped->removeKeyListener (&counter);
}

TEST_F (ScaleMenuTest, ButtonDuringTheFadeOutReopensTheSameMenu)
{
    confirmCurrentSize();
    clickSizeButton();
    tick (250.0);
    auto* box = surface().getMenuBox();
    ASSERT_NE (box, nullptr);
    ASSERT_NE (surface().getMenu(), nullptr);
    auto* firstRow = surface().getMenu()->rows[0].get();

    surface().closeMenu();
    tick (100.0);
    const auto alpha = box->getAlpha();
    EXPECT_LT (alpha, 1.0f);

    // The click on the button is itself what reopens it (the modal state ends first).
    runPostedCalls();
    clickSizeButton();
    EXPECT_EQ (surface().getMenuState(), Surface::menuOpening);
    // The same box and row pointers show that nothing was rebuilt, and the unchanged alpha that
    // the fade in carries on from where the fade out stopped.
    EXPECT_EQ (surface().getMenuBox(), box);
    EXPECT_EQ (surface().getMenu()->rows[0].get(), firstRow);
    EXPECT_FLOAT_EQ (box->getAlpha(), alpha);
    tick (250.0);
    EXPECT_EQ (surface().getMenuState(), Surface::menuOpen);
}

TEST_F (ScaleMenuTest, ClickOnTheButtonWhileOpenClosesAndItsReleaseDoesNotReopen)
{
    confirmCurrentSize();
    clickSizeButton();
    tick (250.0);

    auto& button = surface().getResizeButton();
    const auto centre = input->centreOf (button);

    // The press is blocked by the modal menu and closes it ...
    input->press (centre);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
    runPostedCalls();

    // ... and its release, over the button, clicks nothing.
    input->release (centre);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
    EXPECT_FALSE (button.pressStartedHere);

    // An outside click closes too.
    tick (250.0);
    clickSizeButton();
    tick (250.0);
    ASSERT_EQ (surface().getMenuState(), Surface::menuOpen);
    input->click ({ 40, 40 });
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
}

TEST_F (ScaleMenuTest, NoMenuWhileASizeWaitsForTheHost)
{
    confirmCurrentSize();
    surface().requestScale (150, false);
    clickSizeButton();
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);

    // Nor while another component is modal.
    tick (200.0), tick (200.0);
    ASSERT_EQ (surface().getPendingPercent(), 0);
    juce::Component dialog;
    editor->getWrappedEditor()->addAndMakeVisible (dialog);
    dialog.enterModalState (false);
    // The modal dialog would block a real click, so the handler is called directly to reach its
    // own check.
    surface().getResizeButton().onClick();
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
    dialog.exitModalState (0);
}

TEST_F (ScaleMenuTest, RowOfAClosingMenuDoesNothing)
{
    confirmCurrentSize();
    clickSizeButton();
    tick (250.0);

    auto* twoHundred = row ("200%");
    ASSERT_NE (twoHundred, nullptr);
    surface().closeMenu();
    // Both start as true, so the false values below must come from the box.
    bool boxTakesClicks = true, rowsTakeClicks = true;
    surface().getMenuBox()->getInterceptsMouseClicks (boxTakesClicks, rowsTakeClicks);
    EXPECT_FALSE (boxTakesClicks);
    EXPECT_FALSE (rowsTakeClicks);

    // A click that still reaches the row (for example one already queued) is ignored.
    twoHundred->onClick();
    EXPECT_EQ (surface().getPendingPercent(), 0);
    EXPECT_EQ (editor->getWidth(), 512);
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosing);
}

TEST_F (ScaleMenuTest, MenuGoesAwayWhenTheContentChangesSizeOrTheWindowHides)
{
    confirmCurrentSize();
    clickSizeButton();
    ASSERT_NE (surface().getMenuBox(), nullptr);

    editor->getWrappedEditor()->setSize (500, 500);
    // No tick has run since the size changed, so the menu went without a fade.
    EXPECT_EQ (surface().getMenuState(), Surface::menuClosed);
    EXPECT_EQ (surface().getMenuBox(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // The new content size is pending until two polls confirm it, and until then the button would
    // open nothing.
    tick (200.0), tick (200.0);
    clickSizeButton();
    ASSERT_NE (surface().getMenuBox(), nullptr);
    host->setVisible (false);
    // Far shorter than the 250 ms fade, so the box must have been removed outright.
    tick (16.0);
    EXPECT_EQ (surface().getMenuBox(), nullptr);
}
