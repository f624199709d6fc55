// Dialog hosts on a plain parent: fades, the backdrop hand-over, layout and keys. The
// open/close protocol through the editor's stack is in DialogFlowTest.
#include "ToolkitTestSupport.h"
#include "toolkit/dialog/VyrDialog.h"

#include <gtest/gtest.h>

using namespace toolkit_testing;
using VyrDialog::EmbeddedDialogHost;

namespace
{
    // Minimal content for the host: its answer about Return is fixed at construction, and tick()
    // only records the time it was given. The size is set in the constructor, so it is already
    // known when the content is handed to a host.
    struct PlainContent : VyrDialog::VyrModalContent
    {
        explicit PlainContent (bool returnConfirms = true, int w = 300, int h = 200)
            : confirms (returnConfirms)
        {
            setSize (w, h);
        }

        bool returnKeyConfirms() override { return confirms; }
        void tick (juce::uint32 now) override { lastTick = now; }

        bool confirms;
        juce::uint32 lastTick = 0;
    };

    class DialogHostTest : public ::testing::Test
    {
    protected:
        void SetUp() override { parent.setSize (512, 528); }

        // Opens one more host on top of those already there. The returned reference points at the
        // heap object, not into the vector, so it stays valid when later calls make hosts grow.
        // Bounds and closeFunction are set before startOpening().
        EmbeddedDialogHost& open (std::unique_ptr<VyrDialog::VyrModalContent> content = std::make_unique<PlainContent>())
        {
            hosts.push_back (std::make_unique<EmbeddedDialogHost> (std::move (content)));
            auto& host = *hosts.back();
            parent.addAndMakeVisible (host);
            host.setBounds (parent.getLocalBounds());
            host.closeFunction = [this] (int result) { results.push_back (result); };
            host.startOpening();
            return host;
        }

        // Steps the fake clock and runs one transition tick on each host.
        void step (double ms)
        {
            // The clock moves once for all hosts, so fades that run together see the same time. A
            // host whose transition timer has stopped is skipped, just as the message loop would
            // not call it.
            clock.advance (ms);
            for (auto& h : hosts)
                if (h != nullptr && h->juce::Timer::isTimerRunning())
                    h->timerCallback();
        }

        static float holderAlpha (EmbeddedDialogHost& h) { return h.holder->getAlpha(); }

        FakeClock clock;
        juce::Component parent;
        // Declared after clock and parent, so the hosts are destroyed before either of them.
        std::vector<std::unique_ptr<EmbeddedDialogHost>> hosts;
        std::vector<int> results;
    };

    // Expected easing curve for t from 0 to 1; it does not clamp. For example 0.2 gives 0.04 * 2.6
    // = 0.104, and 0.5 gives exactly 0.5.
    float smoothstep (float t) { return t * t * (3.0f - 2.0f * t); }
} // namespace

TEST_F (DialogHostTest, OpeningFadesCardAndBackdropInOver250ms)
{
    auto& host = open();
    EXPECT_TRUE (host.drawsBackdrop);
    EXPECT_EQ (holderAlpha (host), 0.0f);

    for (double t : { 50.0, 125.0, 200.0 })
    {
        // t is measured from the opening, while step() takes a difference, so the time already
        // spent is subtracted. This needs a clock that starts at 100000; the steps are then 50, 75
        // and 75 ms.
        step (t - (clock.get() - 100000.0));
        const auto e = smoothstep ((float) (t / 250.0));
        // A JUCE component keeps its alpha in 8 bits, so the card can be off by one level. The
        // backdrop level is a plain float and is held to a tighter limit.
        EXPECT_NEAR (holderAlpha (host), e, 1.0f / 255.0f) << t;
        EXPECT_NEAR (host.backdropLevel, e, 1.0e-4f) << t;
    }

    // 200 + 60 = 260 ms is past the 250 ms fade, so this tick must land exactly on the end values
    // and stop the timer.
    step (60.0);
    EXPECT_EQ (holderAlpha (host), 1.0f);
    EXPECT_EQ (host.backdropLevel, 1.0f);
    EXPECT_FALSE (host.juce::Timer::isTimerRunning());

    // The backdrop is black at 0.55 over the whole host.
    juce::Image image (juce::Image::ARGB, 512, 528, true);
    {
        // The inner scope ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        host.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), juce::Colours::black.withAlpha (0.55f).getAlpha());
    EXPECT_EQ (image.getPixelAt (508, 520).getAlpha(), juce::Colours::black.withAlpha (0.55f).getAlpha());
}

TEST_F (DialogHostTest, SecondDialogTakesTheBackdropAndGivesItBackWhenItCloses)
{
    auto& first = open();
    step (300.0);

    // The first dialog has finished fading in, so the second one takes the backdrop over at full
    // level and only its card fades. Restarting the level at 0 would make the dimming flicker.
    auto& second = open();
    EXPECT_FALSE (first.drawsBackdrop);
    EXPECT_TRUE (second.drawsBackdrop);
    EXPECT_EQ (second.backdropLevel, 1.0f);
    step (100.0);
    EXPECT_EQ (second.backdropLevel, 1.0f);
    step (200.0);

    int finished = 0;
    second.startClosing ([&] { ++finished; });
    // The backdrop goes back at the start of the close, not when the fade ends, and again without
    // a change of level. The closing card is disabled at the same moment.
    EXPECT_TRUE (first.drawsBackdrop);
    EXPECT_FALSE (second.drawsBackdrop);
    EXPECT_EQ (first.backdropLevel, 1.0f);
    EXPECT_FALSE (second.holder->isEnabled());

    // 125 of 250 ms is t = 0.5, where the curve is 0.5, so the card is at 1 - 0.5. The next step
    // reaches 255 ms and ends the fade, which runs the callback.
    step (125.0);
    EXPECT_NEAR (holderAlpha (second), 0.5f, 1.0f / 255.0f);
    step (130.0);
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (holderAlpha (second), 0.0f);
    EXPECT_EQ (first.backdropLevel, 1.0f);
}

TEST_F (DialogHostTest, LastDialogFadesTheBackdropOutAndFinishesOnce)
{
    auto& host = open();
    step (300.0);

    int first = 0, second = 0;
    host.startClosing ([&] { ++first; });
    // A second request during the close is dropped along with its callback: it neither restarts
    // the fade nor replaces the first callback.
    host.startClosing ([&] { ++second; });
    EXPECT_TRUE (host.closing);
    // No other dialog can take the backdrop, so the closing host keeps it and fades it out with
    // its card.
    EXPECT_TRUE (host.drawsBackdrop);

    step (125.0);
    EXPECT_NEAR (host.backdropLevel, 0.5f, 1.0e-4f);
    // 125 + 125 is exactly 250 ms, which already counts as the end of the fade.
    step (125.0);
    EXPECT_EQ (host.backdropLevel, 0.0f);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    EXPECT_FALSE (host.juce::Timer::isTimerRunning());
}

TEST_F (DialogHostTest, ClosingDuringTheFadeInStartsFromTheReachedAlpha)
{
    auto& host = open();
    step (125.0);
    // Read back from the holder, so it carries the 8-bit rounding. It is close to 0.5, and the
    // close has to start from this value instead of jumping to 1.
    const auto reached = holderAlpha (host);
    host.startClosing ({});
    EXPECT_EQ (host.closeStartAlpha, reached);
    step (125.0);
    // Halfway through the close the factor is 1 - 0.5, so the alpha is about 0.25.
    EXPECT_NEAR (holderAlpha (host), reached * 0.5f, 1.0f / 255.0f);
}

TEST_F (DialogHostTest, ContentIsCentredAndAnEmptyOneGetsTheDefaultSize)
{
    auto& sized = open (std::make_unique<PlainContent> (true, 300, 200));
    // (512 - 300) / 2 = 106 and (528 - 200) / 2 = 164. The holder itself fills the host.
    EXPECT_EQ (sized.content->getBounds(), juce::Rectangle<int> (106, 164, 300, 200));
    EXPECT_EQ (sized.holder->getBounds(), sized.getLocalBounds());

    auto& empty = open (std::make_unique<PlainContent> (true, 0, 0));
    // Content of size 0 by 0 is given 480 by 384, then centred: (512 - 480) / 2 = 16 and (528 -
    // 384) / 2 = 72.
    EXPECT_EQ (empty.content->getBounds(), juce::Rectangle<int> (16, 72, 480, 384));
}

TEST_F (DialogHostTest, ContentIsTickedEvery16ms)
{
    auto& host = open();
    // The cast holds because open() creates a PlainContent by default.
    auto* content = static_cast<PlainContent*> (host.content.get());
    // The host has two timer bases, hence the qualified names. MultiTimer's timer 1 ticks the
    // content, while the plain Timer that step() drives runs the fades.
    EXPECT_TRUE (host.juce::MultiTimer::isTimerRunning (1));
    EXPECT_EQ (host.juce::MultiTimer::getTimerInterval (1), 16);

    clock.advance (1234.0);
    host.timerCallback (1);
    EXPECT_EQ (content->lastTick, vyrDSP::ui::AnimationClock::nowMs());
}

// One key press and its outcome: consumed is the handler's return value, results what
// closeFunction has received once messages have run. Empty results mean that no close was
// requested.
struct KeyCase
{
    const char* name;
    juce::KeyPress key;
    bool returnConfirms;
    bool consumed;
    std::vector<int> results;
};

TEST_F (DialogHostTest, KeysBecomeResults)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // Escape gives 0 and Return gives 1. Content that declines Return stops the plain key, which
    // is still consumed, but Ctrl+Return confirms regardless.
    const std::vector<KeyCase> cases {
        { "Escape", juce::KeyPress (juce::KeyPress::escapeKey), true, true, { 0 } },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true, true, { 1 } },
        { "Return, content declines", juce::KeyPress (juce::KeyPress::returnKey), false, true, {} },
        { "Ctrl+Return, content declines", juce::KeyPress (juce::KeyPress::returnKey, ctrl, 0), false, true, { 1 } },
        // The dialog is modal: other keys stop here and never reach the editor behind it.
        { "Other key", juce::KeyPress ('a'), true, true, {} },
        { "Shift+Right", juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0), true, true, {} },
    };

    for (const auto& tc : cases)
    {
        // Hosts from earlier cases stay open beneath the new one, so only the results are reset.
        // The handler is called directly, which keeps keyboard focus out of the test.
        results.clear();
        auto& host = open (std::make_unique<PlainContent> (tc.returnConfirms));
        EXPECT_EQ (host.keyPressed (tc.key), tc.consumed) << tc.name;

        // The result is posted, never delivered inside the key handler.
        EXPECT_TRUE (results.empty()) << tc.name;
        testing_support::pumpMessages (20);
        EXPECT_EQ (results, tc.results) << tc.name;
    }
}

TEST_F (DialogHostTest, KeysAreSwallowedWhileClosing)
{
    auto& host = open();
    host.startClosing ({});
    // While closing, keys are still consumed so they cannot fall through to what lies behind, but
    // even Escape posts no result.
    EXPECT_TRUE (host.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (host.keyPressed (juce::KeyPress ('x')));
    testing_support::pumpMessages (20);
    EXPECT_TRUE (results.empty());

    // Without a content Return confirms nothing; without a close function nothing is posted.
    auto& bare = open (nullptr);
    // open() installs a closeFunction on each host, so it has to be removed afterwards.
    bare.closeFunction = nullptr;
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (bare.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    testing_support::pumpMessages (20);
    EXPECT_TRUE (results.empty());
}
