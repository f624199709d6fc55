// The process-wide state clipboard and the state menu's layout.
#include "presetui/StateClipboard.h"
#include "presetui/StateMenu.h"

#include <gtest/gtest.h>

// Round-trips contents through the shared clipboard, then checks the captions, row layout and
// click handling of the state menu. The clipboard outlives a single test, so this one expects to
// find it empty and writes empty contents back at the end. The menu tests give each button its
// action through setupButton, click it, and let the message loop run before they look at the
// result.
TEST (StateClipboard, OneInstanceStartsEmptyAndKeepsACopy)
{
    auto& clip = StateClipboard::getInstance();
    EXPECT_EQ (&clip, &StateClipboard::getInstance());

    const auto empty = clip.read();
    EXPECT_TRUE (empty.state.isEmpty());
    EXPECT_TRUE (empty.presetKey.isEmpty());
    EXPECT_FALSE (empty.hasValues);

    StateClipboard::Contents c;
    c.state.append ("abc", 3);
    c.presetKey = "User/Take 2";
    c.modified = true;
    c.hasValues = true;
    c.values.assign (14, 0.25f);
    clip.write (c);

    auto back = clip.read();
    EXPECT_EQ (back.state, c.state);
    EXPECT_EQ (back.presetKey, "User/Take 2");
    EXPECT_TRUE (back.modified);
    ASSERT_EQ (back.values.size(), 14u);

    // What a reader holds is its own copy.
    back.values[0] = 1.0f;
    // Reads a second time after the first copy was changed to 1; storage shared with the reader
    // would show up here.
    EXPECT_EQ (clip.read().values[0], 0.25f);

    clip.write ({});
}

TEST (StateMenu, CaptionsAndRows)
{
    VyrStateMenu a (0), b (1), other (7);
    EXPECT_EQ (a.copyToOtherButton.getButtonText(), "Copy A to B");
    EXPECT_EQ (b.copyToOtherButton.getButtonText(), "Copy B to A");
    // Slot 7 is out of range and ends up as 1.
    EXPECT_EQ (other.slot, 1);

    int runs = 0, dismissals = 0;
    a.setupButton (a.copyToOtherButton, [&] { ++runs; }, true, true, false, false);
    a.setupButton (a.copyStateButton, {}, false, false, false, false);
    a.setupButton (a.pasteStateButton, {}, false, false, false, false);
    a.setupButton (a.resetButton, {}, false, false, true, true);
    a.onDismiss = [&] { ++dismissals; };
    a.setSize (VyrStateMenu::menuWidth, VyrStateMenu::menuHeight);

    EXPECT_EQ (a.copyToOtherButton.getBounds(), juce::Rectangle<int> (0, 0, 160, 32));
    // Rows are 32 high, so the fourth starts at 3 * 32 = 96.
    EXPECT_EQ (a.resetButton.getBounds(), juce::Rectangle<int> (0, 96, 160, 32));
    EXPECT_TRUE (a.copyToOtherButton.roundTopLeft);
    EXPECT_FALSE (a.copyToOtherButton.roundBottomLeft);
    EXPECT_EQ (a.resetButton.textInset, 16);

    // A short menu gives the last rows what height is left.
    a.setSize (160, 70);
    // Two full rows take 64 of the 70 pixels, which leaves 6 for the third and nothing for the
    // fourth.
    EXPECT_EQ (a.pasteStateButton.getHeight(), 6);
    EXPECT_EQ (a.resetButton.getHeight(), 0);

    // Every click dismisses, also a row whose action does nothing.
    a.copyToOtherButton.triggerClick();
    a.copyStateButton.triggerClick();
    // triggerClick only posts a message, so the clicks take effect while this loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (dismissals, 2);
}

TEST (StateMenu, ActionThatDeletesTheMenuIsSafe)
{
    auto menu = std::make_unique<VyrStateMenu> (0);
    int dismissals = 0;
    // The action destroys the menu, and with it the clicked button, in the middle of the click.
    // onDismiss is a member of that menu and must not be called afterwards.
    menu->setupButton (menu->copyStateButton, [&] { menu.reset(); }, false, false, false, false);
    menu->onDismiss = [&] { ++dismissals; };

    menu->copyStateButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (menu, nullptr);
    EXPECT_EQ (dismissals, 0);
}
