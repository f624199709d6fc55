/*
 * Tests the bar button: its timed hover fade, popup clicks, keys, choice of colours and painted
 * pixels. The fade tests replace waiting with a fake clock; they advance it and call timerCallback
 * themselves, so that each step has a known result. The input tests hold the button in a desktop
 * window and send mouse events through its peer. The colour and paint tests set the button's
 * fields directly and need no window.
 */
#include "ToolkitTestSupport.h"
#include "toolkit/widgets/BarButton.h"
#include "toolkit/widgets/Fonts.h"

#include <gtest/gtest.h>

using toolkit_testing::FakeClock;
using toolkit_testing::PeerInput;

namespace
{
    // A desktop window holding one button, so it is showing and takes peer input.
    struct ButtonWindow
    {
        juce::Component window;
        BarButton button { "PRESET", montserratFont (16.0f) };
        int clicks = 0, popups = 0;

        ButtonWindow()
        {
            window.setSize (200, 60);
            window.addAndMakeVisible (button);
            button.setBounds (20, 10, 160, 40);
            button.onClick = [this] { ++clicks; };
            window.setTopLeftPosition (0, 0);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
        }

        ~ButtonWindow() { window.removeFromDesktop(); }
    };

    juce::Image paint (BarButton& b)
    {
        // Cleared to transparent, so a pixel that the button leaves out, such as a rounded corner,
        // reads as alpha 0.
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        // Both state flags are false, so a hover look in the image can come only from hoverAmount.
        b.paintButton (g, false, false);
        return image;
    }

    // Counts exact matches only: the blended pixels along antialiased edges are left out.
    int countPixels (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                    ++n;
        return n;
    }
} // namespace

TEST (BarButton, HoverFadesLinearlyOverTheFullTimeFromWhereItIs)
{
    FakeClock clock;
    ButtonWindow w;
    auto& b = w.button;

    // Two starting points show that a fade takes the full 250 ms however little is left to cover.
    for (float start : { 0.0f, 0.9f })
    {
        SCOPED_TRACE (start);
        b.hoverAmount = start;
        // In the second pass the target is already 1 from the first, yet a new fade has to start
        // from 0.9.
        b.setHoverTarget (1.0f);
        EXPECT_TRUE (b.isTimerRunning());
        EXPECT_FLOAT_EQ (b.hoverFrom, start);

        // Half of the time covers half of the remaining distance: 0 goes to 0.5, and 0.9 goes to
        // 0.95.
        clock.advance (125.0);
        b.timerCallback();
        EXPECT_NEAR (b.hoverAmount, start + (1.0f - start) * 0.5f, 1.0e-4f);
        EXPECT_TRUE (b.isTimerRunning());

        // 249 ms in all, one short of the end, so the amount must still be below 1.
        clock.advance (124.0);
        b.timerCallback();
        EXPECT_LT (b.hoverAmount, 1.0f);

        // The last millisecond completes the 250, and the timer must stop by itself.
        clock.advance (1.0);
        b.timerCallback();
        EXPECT_FLOAT_EQ (b.hoverAmount, 1.0f);
        EXPECT_FALSE (b.isTimerRunning());
    }

    // Targets are clamped to 0..1.
    b.setHoverTarget (3.0f);
    EXPECT_FLOAT_EQ (b.hoverTo, 1.0f);
    b.setHoverTarget (-1.0f);
    EXPECT_FLOAT_EQ (b.hoverTo, 0.0f);

    // The loop left the amount at 1. Reset brings it to 0 at once, without a fade, and clears the
    // start time.
    b.resetHover();
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_FLOAT_EQ (b.hoverAmount, 0.0f);
    EXPECT_EQ (b.hoverStartMs, 0u);
}

TEST (BarButton, FadeStopsWhereItIsWhenTheButtonIsHidden)
{
    FakeClock clock;
    ButtonWindow w;
    auto& b = w.button;

    b.setHoverTarget (1.0f);
    clock.advance (100.0);
    b.timerCallback();
    // 100 of 250 ms, so about 0.4.
    const auto reached = b.hoverAmount;

    b.setVisible (false);
    // Well past the end of the fade. For a hidden button the callback must stop the timer and not
    // jump to the target.
    clock.advance (500.0);
    b.timerCallback();
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_FLOAT_EQ (b.hoverAmount, reached);
}

TEST (BarButton, MenuHoverLockHoldsTheHighlight)
{
    FakeClock clock;
    ButtonWindow w;
    auto& b = w.button;
    PeerInput input (w.window);

    b.getProperties().set ("menuHoverLock", true);
    // Asks for 0 while the lock is set, and the target must become 1 instead.
    b.setHoverTarget (0.0f);
    EXPECT_FLOAT_EQ (b.hoverTo, 1.0f);

    input.move (input.centreOf (b));
    // This point is in the window but outside the button, which starts at (20, 10), so the button
    // sees the mouse leave.
    input.move ({ 1, 1 });
    EXPECT_FLOAT_EQ (b.hoverTo, 1.0f);

    // The same enter and leave now bring the target to 0, so it was the lock that held it before.
    b.getProperties().set ("menuHoverLock", false);
    input.move (input.centreOf (b));
    input.move ({ 1, 1 });
    EXPECT_FLOAT_EQ (b.hoverTo, 0.0f);
}

TEST (BarButton, PopupClicksRunThePopupActionAndNeverClick)
{
    ButtonWindow w;
    auto& b = w.button;
    PeerInput input (w.window);
    const auto centre = input.centreOf (b);

    b.onPopupClick = [&w] (const juce::MouseEvent& e)
    {
        ++w.popups;
        // The action gets the event of the press itself, with the button and modifier that caused
        // it.
        EXPECT_TRUE (e.mods.isRightButtonDown() || e.mods.isCtrlDown());
    };

    input.click (centre, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (w.popups, 1);
    EXPECT_EQ (w.clicks, 0);
    // The release that belongs to the press has used the flag up, so the next click is not lost.
    EXPECT_FALSE (b.swallowNextMouseUp);

    // Ctrl with the left button is a popup click too (JUCE alone counts only the right button here).
    input.click (centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (w.popups, 2);
    EXPECT_EQ (w.clicks, 0);

    // Without a popup action the press is still swallowed, release included.
    b.onPopupClick = nullptr;
    // Press and release are sent separately to see the flag between them.
    input.press (centre, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (b.swallowNextMouseUp);
    // The base button never takes the press, so it has nothing to turn into a click on release.
    EXPECT_FALSE (b.isDown());
    input.release (centre);
    EXPECT_EQ (w.clicks, 0);
    EXPECT_FALSE (b.swallowNextMouseUp);

    // An ordinary click works again straight after the swallowed one. The pointer is still on the
    // button, so the hover target is 1.
    input.click (centre);
    EXPECT_EQ (w.clicks, 1);
    EXPECT_FLOAT_EQ (b.hoverTo, 1.0f);
}

TEST (BarButton, ConsumesNoKeys)
{
    // A key that is not consumed goes on to the parent components, so the button must return false
    // even for Return and Space.
    BarButton b ("OK", montserratFont (16.0f));

    for (auto key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey),
                      juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress ('a') })
        EXPECT_FALSE (b.keyPressed (key));
}

TEST (BarButton, ColoursFollowStyleRoleAndHover)
{
    // Static, so that the lambdas in the table can use accent without capturing it.
    static const juce::Colour accent (0xFFD368AC), shortcutHover (0xFFDC91C2), light (0xFFF2F0E9),
        dark (0xFF1C1C1C);

    struct Case
    {
        const char* what;
        std::function<void (BarButton&)> setup;
        // Written straight into hoverAmount after setup, so no fade or clock is involved.
        float hover;
        juce::Colour fill, caption;
    };

    const Case cases[] = {
        { "bar idle", [] (BarButton&) {}, 0.0f, juce::Colour (0xFF4C4C4C), dark },
        { "bar lit", [] (BarButton& b) { b.lit = true; }, 0.0f, juce::Colour (0xFF4C4C4C), light },
        { "bar toggled", [] (BarButton& b) { b.setToggleState (true, juce::dontSendNotification); }, 0.0f,
          juce::Colour (0xFF4C4C4C), light },
        { "bar hover fill at 0", [] (BarButton& b) { b.barHoverFill = true; }, 0.0f, juce::Colour (0xFF383838), dark },
        { "bar hover fill at 1", [] (BarButton& b) { b.barHoverFill = true; }, 1.0f, juce::Colour (0xFF4C4C4C), dark },
        { "bar disabled keeps dark text and no hover",
          [] (BarButton& b)
          {
              // Full hover and forced light text are both set, yet the disabled button keeps its
              // idle fill and dark caption.
              b.barHoverFill = true;
              b.forceLightText = true;
              b.setEnabled (false);
          },
          1.0f, juce::Colour (0xFF383838), dark },
        { "filled default", [] (BarButton& b) { b.filled = true; }, 0.0f, juce::Colour (0xFF2D2D2D),
          juce::Colours::white },
        { "filled default hovered", [] (BarButton& b) { b.filled = true; }, 1.0f, juce::Colour (0xFF4C4C4C),
          juce::Colours::white },
        { "filled light fill hovers to white, auto contrast black",
          [] (BarButton& b)
          {
              // The light fill goes to white on hover, and automatic contrast then picks black
              // over the given textColour.
              b.filled = b.useCustomColours = b.autoContrastText = true;
              b.fillColour = juce::Colour (0xFFE6E7E8);
              b.textColour = juce::Colour (0xFF123456);
          },
          1.0f, juce::Colours::white, juce::Colours::black },
        { "filled accent hover",
          [] (BarButton& b) { b.filled = b.accentHover = true; }, 1.0f, accent, juce::Colours::white },
        { "shortcut role hovers lighter and keeps its caption",
          [] (BarButton& b)
          {
              // Automatic contrast is on here too, but the shortcut role keeps textColour and
              // fades to a lighter shade than the accent.
              b.filled = b.accentHover = b.useCustomColours = b.autoContrastText = true;
              b.fillColour = accent;
              b.textColour = juce::Colour (0xFF202020);
              b.getProperties().set ("role", "shortcut");
          },
          1.0f, shortcutHover, juce::Colour (0xFF202020) },
        { "accent fill with another role hovers to the accent",
          [] (BarButton& b)
          {
              // With another role the hover colour is the accent itself, which is already the
              // fill, so hovering changes nothing.
              b.filled = b.accentHover = b.useCustomColours = true;
              b.fillColour = accent;
              b.textColour = juce::Colour (0xFF202020);
              b.getProperties().set ("role", "other");
          },
          1.0f, accent, juce::Colour (0xFF202020) },
        { "filled force light",
          [] (BarButton& b)
          {
              // Forced light text wins even on a white fill, where the caption cannot be seen.
              b.filled = b.useCustomColours = b.forceLightText = true;
              b.fillColour = juce::Colours::white;
          },
          0.0f, juce::Colours::white, juce::Colours::white },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new button for each case, so that flags set by one case do not carry over to the next.
        BarButton b ("X", montserratFont (14.0f));
        b.setSize (80, 30);
        c.setup (b);
        b.hoverAmount = c.hover;
        EXPECT_EQ (b.getCurrentFillColour().getARGB(), c.fill.getARGB());
        EXPECT_EQ (b.getCurrentCaptionColour().getARGB(), c.caption.getARGB());
    }

    // Half-way the fill is the blend.
    BarButton b ("X", montserratFont (14.0f));
    b.filled = b.accentHover = true;
    // Half-way between both ends: red, for example, goes from 0x2D (45) and 0xD3 (211) to about
    // 128. The expected value uses the same JUCE blend, so rounding agrees.
    b.hoverAmount = 0.5f;
    EXPECT_EQ (b.getCurrentFillColour().getARGB(),
               juce::Colour (0xFF2D2D2D).interpolatedWith (accent, 0.5f).getARGB());

    // One grey on each side of the limit; where exactly the limit lies is not fixed here.
    EXPECT_FALSE (BarButton::isLight (juce::Colour (0xFF4C4C4C)));
    EXPECT_TRUE (BarButton::isLight (juce::Colour (0xFFE6E7E8)));
}

TEST (BarButton, PaintsTheChosenCornersOutlinesAndCaptionArea)
{
    BarButton b ("", montserratFont (14.0f));
    b.setSize (100, 40);
    b.filled = true;
    // Two opposite corners are made square, so that one image shows both kinds and a mix-up of
    // corners would be seen.
    b.roundTopLeft = false;
    b.roundBottomRight = false;
    // Switched off so that the edge pixels show the fill alone.
    b.hoverOutline = false;

    auto image = paint (b);
    const auto fill = juce::Colour (0xFF2D2D2D).getARGB();
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), fill);     // square corner
    EXPECT_GT (image.getPixelAt (99, 39).getAlpha(), 0xF0);  // square corner (edge antialiased)
    EXPECT_EQ (image.getPixelAt (99, 0).getAlpha(), 0);      // rounded
    EXPECT_EQ (image.getPixelAt (0, 39).getAlpha(), 0);      // rounded
    EXPECT_EQ (image.getPixelAt (50, 20).getARGB(), fill);

    // Radius 0 is a plain rectangle whatever the flags.
    b.cornerRadius = 0.0f;
    image = paint (b);
    // The top right corner was empty a moment ago and its flag has not changed, so the radius
    // alone fills it.
    EXPECT_GT (image.getPixelAt (99, 0).getAlpha(), 0xF0);

    // The dark 2 px outline.
    b.drawOutline = true;
    image = paint (b);
    // x = 1 lies within the 2 px at the left edge, while the pixel at the centre must still show
    // the fill.
    EXPECT_EQ (image.getPixelAt (1, 20).getARGB(), juce::Colour (0xFF1C1C1C).getARGB());
    EXPECT_EQ (image.getPixelAt (50, 20).getARGB(), fill);

    // Bar style shows a white hover outline whose alpha is the hover amount.
    BarButton bar ("", montserratFont (14.0f));
    bar.setSize (100, 40);
    bar.cornerRadius = 0.0f;
    bar.hoverAmount = 1.0f;
    image = paint (bar);
    // At a hover amount of 1 the outline is opaque, so the edge pixel is pure white.
    EXPECT_EQ (image.getPixelAt (0, 20).getARGB(), juce::Colours::white.getARGB());
    bar.barHoverFill = true;
    image = paint (bar);
    // With barHoverFill the highlight moves into the fill, and the same edge pixel shows the
    // hovered fill and no white line.
    EXPECT_EQ (image.getPixelAt (0, 20).getARGB(), juce::Colour (0xFF4C4C4C).getARGB());

    // The caption: drawn in a normal button, not at all when the inset leaves no room.
    BarButton text ("WWWW", montserratFont (20.0f));
    text.setSize (100, 40);
    text.filled = true;
    text.forceLightText = true;
    // A low limit, since only pixels that a letter covers completely are pure white.
    EXPECT_GT (countPixels (paint (text), juce::Colours::white), 20);
    // Just over half of the 100 px width, so insets from both sides overlap and no caption area is
    // left.
    text.textInset = 51;
    EXPECT_EQ (countPixels (paint (text), juce::Colours::white), 0);
}
