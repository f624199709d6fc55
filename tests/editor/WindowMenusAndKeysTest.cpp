// The plug-in window as a host holds it (the editor inside its scaling wrapper), driven
// through the window's peer: menus opened by clicks, letters typed with and without
// modifier keys, and the bypass dim watched while it stands still.
#include "EditorTestSupport.h"
#include "toolkit/ToolkitTestSupport.h"

#include "toolkit/rescale/Rescale.h"

#include <gtest/gtest.h>

using editor_testing::FakeClock;
using toolkit_testing::PeerInput;

namespace
{
    // Counts the times a component is painted: JUCE hands every paint of a component
    // with an effect to the effect.
    struct PaintCounter : juce::ImageEffectFilter
    {
        // With an effect set, JUCE renders the component into an image and leaves the drawing to
        // the effect. The image must therefore be drawn here, with the component's alpha, or the
        // dim would vanish or lose its fade while it is being counted.
        void applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha) override
        {
            ++paints;
            g.setOpacity (alpha);
            g.drawImageAt (image, 0, 0);
        }

        int paints = 0;
    };

    class HostWindow : public ::testing::Test
    {
    protected:
        // Builds from the inside out: processor, wrapper with the editor in it, window, input. A
        // skip returns from here at once and leaves the members null.
        void SetUp() override
        {
            // The window must fit at 100 %, or the wrapper shrinks it and closes its menu.
            MIRELLUX_SKIP_UNLESS_FULL_SCREEN();

            // Both files go before the processor and the wrapper are made, so no test starts from
            // what an earlier run left on disk.
            editor_testing::shortcutFile().deleteFile();
            vyrDSP::paths::settingsFolder().getChildFile ("Rescale-MIRELLUX.settings").deleteFile();
            processor = editor_testing::makeProcessor();
            processor->uiShortcutsFlags.store (1);

            // The caller owns what createEditor() returns. surface and editor below point into it
            // and are valid until wrapper is reset.
            wrapper.reset (processor->createEditor());
            auto* scaled = dynamic_cast<vyrRescale::Editor*> (wrapper.get());
            ASSERT_NE (scaled, nullptr);
            surface = &scaled->getSurface();
            editor = dynamic_cast<DrovasMirelluxAudioProcessorEditor*> (scaled->getWrappedEditor());
            ASSERT_NE (editor, nullptr);

            window = std::make_unique<editor_testing::Window> (*wrapper);
            // Typed keys go to the component with the keyboard focus, so the tests must not start
            // before the window has it.
            ASSERT_TRUE (testing_support::pumpUntil ([this]
            {
                auto* peer = window->getPeer();
                return peer != nullptr && peer->isFocused();
            }));
            // The size button opens nothing while the first size waits for the window.
            ASSERT_TRUE (testing_support::pumpUntil ([this] { return surface->getPendingPercent() == 0; }, 3000));
            input = std::make_unique<PeerInput> (*window);
        }

        void TearDown() override
        {
            // After a skip nothing was built, and surface is null.
            if (IsSkipped())
                return;

            // Takes things down in reverse: the input that drives the window, an open menu while
            // its surface still exists, the window, then the wrapper with the editor. The
            // processor goes last because the editor was made from it.
            input.reset();
            surface->dismissMenu();
            window.reset();
            wrapper.reset();
            // Lets the delayed calls of closing menus run, so none is pending afterwards.
            testing_support::pumpMessages (300);
            processor.reset();
        }

        // A key as the window's platform layer delivers it; true when something used it.
        bool key (const juce::KeyPress& k) { return window->getPeer()->handleKeyPress (k); }
        // The character doubles as key code and typed text, with no modifiers: a letter pressed
        // alone.
        bool key (juce::juce_wchar c) { return key (juce::KeyPress ((int) c, {}, c)); }

        // mods carries the mouse button itself, so passing rightButtonModifier makes it a right
        // click.
        void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            input->click (input->centreOf (c), mods);
        }

        bool bypassOn() const { return processor->apvts.getParameter ("bypassOn")->getValue() > 0.5f; }

        // Returns a copy, so a snapshot keeps the old contents when the slot changes later.
        juce::MemoryBlock slotState (int slot) const
        {
            juce::MemoryBlock block;
            processor->getSlotState (slot, block);
            return block;
        }

        // What a shortcut would change.
        struct Snapshot
        {
            bool stateA, bypass, optionsOpen;
            juce::MemoryBlock slotA, slotB;
            juce::String keyA, keyB;

            // MemoryBlock compares by content, so a copy between the slots shows as a difference
            // when they held different states.
            bool operator== (const Snapshot& o) const
            {
                return stateA == o.stateA && bypass == o.bypass && optionsOpen == o.optionsOpen && slotA == o.slotA
                       && slotB == o.slotB && keyA == o.keyA && keyB == o.keyB;
            }
        };

        Snapshot snapshot() const
        {
            // Filled by position: the order must match the declaration above, and two swapped
            // bools would still compile. Slot 0 is A, slot 1 is B.
            return { processor->isStateA.load(), bypassOn(), editor->optionsPanel.isVisible(), slotState (0),
                     slotState (1), editor->slotPresetKeys[0], editor->slotPresetKeys[1] };
        }

        std::unique_ptr<DrovasMirelluxAudioProcessor> processor;
        std::unique_ptr<juce::AudioProcessorEditor> wrapper;
        // Both pointers are borrowed from wrapper.
        vyrRescale::Surface* surface = nullptr;
        DrovasMirelluxAudioProcessorEditor* editor = nullptr;
        std::unique_ptr<editor_testing::Window> window;
        std::unique_ptr<PeerInput> input;
    };

    // Arrow keys type no character, so text stays 0 for them; letters pass the capital as both
    // code and text.
    juce::KeyPress shift (int keyCode, juce::juce_wchar text = 0)
    {
        return { keyCode, juce::ModifierKeys::shiftModifier, text };
    }
} // namespace

// Each of the three menus gets all nine keys. The state is compared around every single key, so
// two shortcuts that undo each other, such as A and B, cannot hide one another.
TEST_F (HostWindow, NoShortcutActsWhileAMenuOfTheWindowIsOpen)
{
    // Slot A differs from B, so a copy would show.
    processor->apvts.getParameter ("ts9DriveKnob")->setValueNotifyingHost (0.9f);

    struct Menu
    {
        const char* name;
        std::function<void()> open;
        // Asked again after every key. The two callouts are held by pointers that turn null once
        // the component is deleted; the scale menu counts as open from the moment it starts
        // opening.
        std::function<bool()> isOpen;
    };

    const std::vector<Menu> menus {
        { "preset menu", [&] { click (editor->presetDisplayButton); },
          [&] { return editor->presetCallout != nullptr; } },
        { "A/B state menu", [&] { click (editor->slotBButton, juce::ModifierKeys::rightButtonModifier); },
          [&] { return editor->stateMenuCallout != nullptr; } },
        { "scale menu", [&] { click (surface->getResizeButton()); },
          [&] { return surface->getMenuState() == vyrRescale::Surface::menuOpening
                       || surface->getMenuState() == vyrRescale::Surface::menuOpen; } },
    };

    const std::vector<std::pair<const char*, juce::KeyPress>> keys {
        { "a", { 'a', {}, 'a' } },
        { "b", { 'b', {}, 'b' } },
        { "c", { 'c', {}, 'c' } },
        { "i", { 'i', {}, 'i' } },
        { "Shift+B", shift ('B', 'B') },
        { "Shift+A", shift ('A', 'A') },
        { "Shift+Right", shift (juce::KeyPress::rightKey) },
        { "Shift+Left", shift (juce::KeyPress::leftKey) },
        { "p", { 'p', {}, 'p' } }, // last: it closes the preset menu
    };

    for (const auto& menu : menus)
    {
        SCOPED_TRACE (menu.name);
        menu.open();
        // Menus may appear asynchronously, so keys are sent only once this one reports itself
        // open.
        ASSERT_TRUE (testing_support::pumpUntil (menu.isOpen, 2000));
        testing_support::pumpMessages (50);

        for (const auto& [name, k] : keys)
        {
            SCOPED_TRACE (name);
            const auto before = snapshot();
            // The result is ignored: an open menu may use the key itself, and what matters is that
            // nothing in the snapshot changes.
            key (k);
            testing_support::pumpMessages (20);

            EXPECT_TRUE (snapshot() == before);
            EXPECT_FALSE (editor->buttonFlashOverlay.isVisible());

            // Wrapped in juce::String to compare the text; two const char* would compare
            // addresses.
            if (juce::String (name) == "p" && juce::String (menu.name) == "preset menu")
            {
                EXPECT_FALSE (menu.isOpen()) << "P still closes the preset menu";
            }
            else
            {
                EXPECT_TRUE (menu.isOpen());

                if (juce::String (menu.name) != "preset menu")
                {
                    // P must not open the preset menu on top of another menu.
                    EXPECT_EQ (editor->presetCallout.getComponent(), nullptr);
                }
            }
        }

        // Escape closes what is still open, and the letters act again.
        if (menu.isOpen())
            key (juce::KeyPress (juce::KeyPress::escapeKey));

        ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! menu.isOpen(); }, 2000));
        // Lets the rest of the closing run before the letters are tried again.
        testing_support::pumpMessages (400);

        const auto bypass = bypassOn();
        // Shows that the silence above came from the menu and not from dead shortcuts.
        EXPECT_TRUE (key ('b'));
        EXPECT_NE (bypassOn(), bypass);
        // Switches bypass back, so the next menu starts from the same state.
        key ('b');
    }
}

// Six modifier combinations with five letters each. A key counts as passed on when the peer's
// handler returns false, meaning that nothing in the window used it.
TEST_F (HostWindow, LettersWithAltCtrlOrCmdGoOnToTheHost)
{
    const auto alt = juce::ModifierKeys::altModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shiftKey = juce::ModifierKeys::shiftModifier;

    struct Case
    {
        const char* name;
        int mods;
        bool controlCharacter; // X11 types Ctrl+letter as the control character
    };

    // Outside macOS, JUCE defines the command modifier as Ctrl, so there the "Cmd" row repeats
    // "Ctrl with the letter".
    for (const auto& tc : { Case { "Alt", alt, false },
                            Case { "Alt+Shift", alt | shiftKey, false },
                            Case { "Ctrl (X11)", ctrl, true },
                            Case { "Ctrl with the letter", ctrl, false },
                            Case { "Cmd", cmd, false },
                            Case { "Ctrl+Alt", ctrl | alt, false } })
    {
        SCOPED_TRACE (tc.name);

        for (const char letter : { 'a', 'b', 'c', 'i', 'p' })
        {
            SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) letter));
            const bool shifted = (tc.mods & shiftKey) != 0;
            // ASCII capitals lie 0x20 below the small letters: 'b' (0x62) becomes 'B' (0x42).
            const auto typed = (juce::juce_wchar) (shifted ? letter - 0x20 : letter);
            const auto text = tc.controlCharacter ? (juce::juce_wchar) (letter - 'a' + 1) : typed;

            const auto before = snapshot();
            EXPECT_FALSE (key (juce::KeyPress (letter, juce::ModifierKeys (tc.mods), text)))
                << "the host gets the key";
            testing_support::pumpMessages (20);

            // Checked after the pump, so an action that was merely queued is caught too.
            EXPECT_TRUE (snapshot() == before);
            EXPECT_EQ (editor->presetCallout.getComponent(), nullptr);
            EXPECT_FALSE (editor->buttonFlashOverlay.isVisible());
        }
    }

    // Shift with a letter, and a letter alone, are shortcuts.
    for (const auto& k : { shift ('B', 'B'), juce::KeyPress ('b', {}, 'b') })
    {
        // Read afresh each time round, as both keys toggle: the first flips bypass and the second
        // flips it back.
        const auto bypass = bypassOn();
        EXPECT_TRUE (key (k));
        EXPECT_NE (bypassOn(), bypass);
    }

    const bool stateA = processor->isStateA.load();
    EXPECT_TRUE (key (shift ('A', 'A')));
    EXPECT_NE (processor->isStateA.load(), stateA);
}

// The fake clock decides how far a fade has come, while pumping messages lets the window act on
// it. Each step therefore advances the clock first and then waits for the result.
TEST_F (HostWindow, SteadyBypassDimCostsNoPaints)
{
    FakeClock clock;
    PaintCounter counter;
    auto& dim = editor->bypassDimOverlay;
    // JUCE does not take ownership of an effect, and the overlay outlives this test body, so the
    // effect is taken off again at the end.
    dim.setComponentEffect (&counter);

    // B dims the window: 250 ms in to 0.72.
    key ('b');
    ASSERT_TRUE (bypassOn());
    // The fade must have begun before the clock moves, or the 125 ms would not count towards it.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return dim.isVisible(); }, 2000));
    clock.advance (125.0);
    // Half of 250 ms at a linear rate gives half of 0.72, which is 0.36.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (dim.getAlpha() - 0.36f) < 0.02f; }, 2000))
        << dim.getAlpha();
    // Proves that the counter sees paints at all; without this, the zero expected later would mean
    // nothing.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return counter.paints > 0; }, 2000)) << "the fade is painted";
    clock.advance (125.0);
    // JUCE keeps alpha in 8 bits: 0.72 becomes 184/255, about 0.7216, which the tolerance of 0.003
    // allows for.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (dim.getAlpha() - 0.72f) < 0.003f; }, 2000));

    // Standing still, the dim is not painted again, whatever the clock does.
    testing_support::pumpMessages (100);
    // Reset after the pump, so the last paints of the fade are not held against the steady state.
    counter.paints = 0;

    // A full second on the fake clock, in steps of 100 ms with messages pumped after each, gives
    // any running animation ten chances to repaint.
    for (int i = 0; i < 10; ++i)
    {
        clock.advance (100.0);
        testing_support::pumpMessages (100);
    }

    EXPECT_EQ (counter.paints, 0);
    EXPECT_TRUE (dim.isVisible());
    EXPECT_NEAR (dim.getAlpha(), 0.72f, 0.003f);

    // B again fades it out over 250 ms, painted on the way.
    key ('b');
    // Waits for the fade-out to be under way before the clock advances, for the same reason as on
    // the way in.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return dim.fadingOut; }, 2000));
    clock.advance (125.0);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return std::abs (dim.getAlpha() - 0.36f) < 0.02f; }, 2000))
        << dim.getAlpha();
    // The count was still 0 after the steady stretch, so a paint seen here comes from the second
    // key press or the fade it starts.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return counter.paints > 0; }, 2000));
    clock.advance (125.0);
    // At the end the overlay must be hidden as well, not just left standing at alpha 0.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return ! dim.isVisible(); }, 2000));
    EXPECT_EQ (dim.getAlpha(), 0.0f);

    dim.setComponentEffect (nullptr);
}
