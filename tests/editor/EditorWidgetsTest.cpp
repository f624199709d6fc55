/*
 * Tests the editor's small widgets: gain strips, meters, the delay field, knob captions and the
 * button flash. Timed behaviour is stepped by passing milliseconds to tick or by advancing a
 * FakeClock, so no test waits for real fades. Mouse handling is tested either by calling a
 * widget's handlers with built events or, for the strip drag, through the peer of a focused
 * window. Many tests set or read a widget's internal state directly, so they depend on its state
 * numbers and timing limits.
 */
#include "EditorTestSupport.h"
#include "CommaLocale.h"
#include "toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
    // Builds an event whose position is already in c's own coordinates. The moved flag follows
    // from pos differing from downPos, so passing the same point twice makes a click and two
    // points make a drag.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                              juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &c, &c, juce::Time::getCurrentTime(), downPos, juce::Time::getCurrentTime(), 1,
                                 pos != downPos);
    }
} // namespace

TEST (IOStrip, GeometryLayoutAndHitArea)
{
    IOVerticalSlider strip ("IN");
    strip.setBounds (0, 0, 80, 298);

    const auto layout = strip.interactionLook.getSliderLayout (strip);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (10, 30, 60, 176));
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    EXPECT_EQ (strip.interactionLook.getSliderThumbRadius (strip), 14);

    // The probes sit on both sides of each edge. The column spans x 10 to 69; the track spans y 30
    // to 205, and the thumb radius of 14 widens that to y 16 to 219. So (69, 219) is the last hit,
    // while x 70 and y 220 are the first misses.
    struct Probe
    {
        int x, y;
        bool hit;
    };

    // The 60-pixel column, 14 pixels above and below the track; the rest lets clicks through.
    for (const auto& p : { Probe { 10, 16, true }, Probe { 69, 219, true }, Probe { 9, 100, false }, Probe { 70, 100, false },
                           Probe { 40, 15, false }, Probe { 40, 220, false }, Probe { 40, 280, false } })
        EXPECT_EQ (strip.hitTest (p.x, p.y), p.hit) << p.x << "," << p.y;
}

TEST (IOStrip, CaptionNeverShowsAMinusBeforeZero)
{
    // The sign goes only when every digit is zero, with either a point or a comma as separator.
    // One non-zero digit keeps it, as in -0.01, and a lone minus without digits stays as it is.
    struct Case
    {
        const char* in;
        const char* out;
    };

    for (const auto& c : { Case { "-0.00 dB", "0.00 dB" }, Case { "-0,00 dB", "0,00 dB" }, Case { "-0", "0" },
                           Case { "-0.50 dB", "-0.50 dB" }, Case { "-0.01 dB", "-0.01 dB" }, Case { "-30.00 dB", "-30.00 dB" },
                           Case { "0.00 dB", "0.00 dB" }, Case { "-", "-" } })
        EXPECT_EQ (IOVerticalSlider::dropMinusBeforeZero (c.in), juce::String (c.out)) << c.in;
}

TEST (IOStrip, DragMovesRelativelyAndShiftIsFine)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);
    Window window (ed);
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }));
    toolkit_testing::PeerInput input (window);

    auto& strip = ed.inputSlider;
    auto* gain = processor->apvts.getParameter ("inputGain");
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto plain = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Plain dragging gives 60 / 500 = 0.12 dB per pixel, so 5 steps of 25 px make 15 dB. With
    // Shift it is 60 / 4000 = 0.015 dB per pixel, so 250 px make 3.75 dB. Pressing Shift half way
    // keeps the 15 dB already gained and adds 125 * 0.015 = 1.875 dB.
    struct Case
    {
        const char* name;
        int x;                              // where in the strip's column the drag starts
        int steps;                          // of 25 px up
        juce::ModifierKeys first, fromSixth; // held during the first five steps and after them
        double expectedDb;
    };

    // 500 px for the full 60 dB, 4000 px with Shift; a drag that starts low on the track
    // moves from the value, it does not jump to the mouse.
    for (const auto& tc : { Case { "plain", 25, 5, plain, plain, 15.0 }, Case { "shift", 40, 10, shift, shift, 3.75 },
                            Case { "shift half way", 55, 10, plain, shift, 15.0 + 1.875 } })
    {
        SCOPED_TRACE (tc.name);
        // Every case starts from 0 dB, since the drag is relative and would otherwise add to the
        // previous result.
        strip.setValue (0.0, juce::sendNotificationSync);
        // The peer takes window coordinates, so the point inside the strip is converted first.
        const auto down = window.getLocalPoint (&strip, juce::Point<int> (tc.x, 180));
        const auto up = down.translated (0, -25 * tc.steps);

        input.move (down);
        input.press (down, tc.first);

        for (int step = 1; step <= tc.steps; ++step)
            input.drag (down.translated (0, -25 * step), step <= 5 ? tc.first : tc.fromSixth);

        EXPECT_TRUE (strip.showValue);
        input.release (up);

        EXPECT_NEAR (strip.getValue(), tc.expectedDb, 0.02);
        // The parameter holds a 0 to 1 value; converting it back to dB shows that the drag reached
        // the processor and not just the slider.
        EXPECT_NEAR (gain->convertFrom0to1 (gain->getValue()), tc.expectedDb, 0.02);
        EXPECT_EQ (strip.labelState, 2);
        input.move ({ 300, 500 });
    }
}

TEST (IOStrip, CaptionHoldsFadesOutAndBringsTheLabelBack)
{
    IOVerticalSlider strip ("IN");
    strip.setBounds (0, 0, 80, 298);
    // Starts in the state that a released drag leaves behind, stamped at 1000 ms. The value holds
    // for 1500 ms until 2500, fades out over 250 ms until 2750, and the label is fully back at
    // 3000.
    strip.showValue = true;
    strip.labelState = 2;
    strip.labelStateMs = 1000;

    strip.tick (2499);
    EXPECT_EQ (strip.labelState, 2);
    strip.tick (2500);
    EXPECT_EQ (strip.labelState, 3);
    strip.tick (2625);
    EXPECT_NEAR (strip.textAlpha, 0.5f, 1.0e-3f);
    // Half way through the fade the value is still the text shown; the label replaces it only once
    // the fade has ended.
    EXPECT_TRUE (strip.showValue);
    strip.tick (2750);
    EXPECT_EQ (strip.labelState, 4);
    EXPECT_FALSE (strip.showValue);
    strip.tick (3000);
    EXPECT_EQ (strip.labelState, 0);
    EXPECT_FLOAT_EQ (strip.textAlpha, 1.0f);
}

TEST (Meter, HoldsThenFallsAndGatesLeftoversWhenAudioStops)
{
    FakeClock clock;
    float level = 0.3f;
    bool active = true;
    SimpleVUMeter meter;
    meter.setVisible (true);
    // The lambdas capture by reference, so later changes to level and active reach the meter
    // without setting the sources again.
    meter.setSources ([&] { return level; }, [&] { return active; });

    // 60 ticks of 16 ms, nearly a second, let the display settle on the level.
    for (int i = 0; i < 60; ++i)
    {
        clock.advance (16);
        meter.tick();
    }
    EXPECT_NEAR (meter.displayLevel, 0.3f, 0.01f);

    // Held for 0.1 s after the level drops, then falling no faster than 5 per second.
    level = 0.0f;
    // 6 * 16 = 96 ms stays just inside the 0.1 s hold; the next two ticks, at 112 and 128 ms, go
    // past it.
    for (int i = 0; i < 6; ++i)
    {
        clock.advance (16);
        meter.tick();
    }
    EXPECT_NEAR (meter.displayLevel, 0.3f, 0.01f);
    clock.advance (16);
    meter.tick();
    clock.advance (16);
    meter.tick();
    EXPECT_LT (meter.displayLevel, 0.3f);
    // Two ticks at the fastest rate take off 2 * 0.016 * 5 = 0.16, so the display has to stay
    // above about 0.14.
    EXPECT_GT (meter.displayLevel, 0.3f - 2 * 0.016f * 5.0f - 0.001f);

    // Transport stopped: a tiny level stays for two ticks, then reads 0.
    SimpleVUMeter quiet;
    quiet.setVisible (true);
    active = false;
    level = 0.0004f;
    quiet.setSources ([&] { return level; }, [&] { return active; });
    // Sets the state by hand so that the count of quiet ticks starts at zero and no peak hold is
    // left over.
    quiet.quietTicks = 0;
    quiet.displayLevel = 0.0004f;
    quiet.holdSeconds = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        clock.advance (16);
        quiet.tick();
        EXPECT_EQ (quiet.quietTicks, i + 1);
        EXPECT_EQ (quiet.targetLevel, level) << i;
    }
    clock.advance (16);
    quiet.tick();
    EXPECT_EQ (quiet.quietTicks, 3);

    // From the third tick on the meter reads 0 (after the short peak hold).
    for (int i = 0; i < 20; ++i)
    {
        clock.advance (16);
        quiet.tick();
    }
    EXPECT_EQ (quiet.targetLevel, 0.0f);
    EXPECT_LT (quiet.displayLevel, 0.0004f);
}

TEST (Meter, BarIsWhiteAndRedOnlyAtTheTop)
{
    SimpleVUMeter meter;
    meter.setBounds (0, 0, 8, 176);

    // Setting the level directly needs no tick or clock. Half of 176 pixels is an 88-pixel bar
    // covering y 88 to 175, so y 80 shows the bare track and y 150 the bar.
    meter.displayLevel = 0.5f;
    auto shot = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shot.getPixelAt (4, 80), juce::Colour (0xff2d2d2d)); // above the 88-pixel bar
    const auto bar = shot.getPixelAt (4, 150);
    EXPECT_NEAR (bar.getRed(), bar.getBlue(), 2);       // white, not red
    // White at 0.59 over the track's grey of 45 gives about 150 + 18 = 169.
    EXPECT_NEAR (bar.getRed(), 0.59 * 255 + 0.41 * 45, 6); // opacity 0.59 over the track

    meter.displayLevel = 1.0f;
    shot = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_GT (shot.getPixelAt (4, 5).getRed(), shot.getPixelAt (4, 5).getBlue() + 100);
    // The same row is opaque white at full level, so the bar's opacity depends on the level.
    EXPECT_EQ (shot.getPixelAt (4, 150), juce::Colours::white);
}

TEST (DelayField, SnapsToTheGrid)
{
    // The grid step is 0.01 ms and the range 0 to 6 ms. 0.125 is exact in binary, so it is a true
    // tie and has to round up to 0.13. Infinity gives 0 like NaN, not the upper limit that 6.5 is
    // clamped to.
    struct Case
    {
        double in;
        float out;
    };

    for (const auto& c : { Case { -1.0, 0.0f }, Case { 6.5, 6.0f }, Case { 0.125, 0.13f }, Case { 1.234, 1.23f },
                           Case { std::nan (""), 0.0f }, Case { std::numeric_limits<double>::infinity(), 0.0f } })
        EXPECT_FLOAT_EQ (snapDelayMs (c.in), c.out) << c.in;
}

TEST (DelayField, DragsWheelsAndResetsInsideGestures)
{
    FakeClock clock;
    MsDelayForPhaseControl field;
    field.setBounds (0, 0, 60, 32);
    float value = 0.0f;
    int begins = 0, ends = 0;
    // The local value stands in for the host parameter, and the two counters show whether each
    // edit is wrapped in exactly one begin and one end.
    field.setCallbacks ([&] { return value; }, [&] (float v) { value = v; }, [&] { ++begins; }, [&] { ++ends; });

    // 125 pixels up: 1.00 ms, or 0.13 ms with Shift.
    for (const auto& [shift, expected] : { std::pair<bool, float> { false, 1.0f }, std::pair<bool, float> { true, 0.13f } })
    {
        value = 0.0f;
        const juce::ModifierKeys mods (juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
        field.mouseDown (mouseAt (field, { 30, 200 }, { 30, 200 }, mods));
        // The handlers are called directly, so points below the 32-pixel-high field work and leave
        // room for a drag of 200 - 75 = 125 pixels.
        field.mouseDrag (mouseAt (field, { 30, 75 }, { 30, 200 }, mods));
        field.mouseUp (mouseAt (field, { 30, 75 }, { 30, 200 }, mods));
        EXPECT_FLOAT_EQ (value, expected);
    }
    EXPECT_EQ (begins, 2);
    EXPECT_EQ (ends, 2);

    // A right-click does nothing; Alt-click resets inside one gesture.
    field.mouseDown (mouseAt (field, { 30, 10 }, { 30, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (begins, 2);
    // The Shift drag left 0.13 in value, so reading 0 afterwards proves a real reset. Begin and
    // end both come from the press alone; no mouseUp is sent.
    field.mouseDown (mouseAt (field, { 30, 10 }, { 30, 10 },
                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
    EXPECT_EQ (value, 0.0f);
    EXPECT_EQ (begins, 3);
    EXPECT_EQ (ends, 3);

    // Four normal notches: 0.04 ms in one gesture that ends 250 ms after the last notch.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    for (int i = 0; i < 4; ++i)
        field.mouseWheelMove (mouseAt (field, { 30, 10 }, { 30, 10 }, {}), wheel);
    EXPECT_FLOAT_EQ (value, 0.04f);
    // Four notches raise the begin count only once, from 3 to 4, and the end count has to stay at
    // 3 until the pause is over.
    EXPECT_EQ (begins, 4);
    clock.advance (250);
    // Exactly 250 ms after the last notch the gesture is still open; it takes one more millisecond
    // to close it.
    field.tick (vyrDSP::ui::AnimationClock::nowMs());
    EXPECT_EQ (ends, 3);
    clock.advance (1);
    field.tick (vyrDSP::ui::AnimationClock::nowMs());
    EXPECT_EQ (ends, 4);

    // Fine notches show on the grid from the fifth on.
    value = 0.0f;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    // Four fine notches still round to 0.00 and the fifth reaches 0.01. The field therefore has to
    // add them up unrounded: if each one were snapped and read back, the value would never leave
    // 0.
    for (int i = 0; i < 4; ++i)
        field.mouseWheelMove (mouseAt (field, { 30, 10 }, { 30, 10 }, shift), wheel);
    EXPECT_FLOAT_EQ (value, 0.0f);
    field.mouseWheelMove (mouseAt (field, { 30, 10 }, { 30, 10 }, shift), wheel);
    EXPECT_FLOAT_EQ (value, 0.01f);

    // Host values outside the range show clamped.
    clock.advance (300);
    value = 6.5f;
    field.tick (vyrDSP::ui::AnimationClock::nowMs());
    EXPECT_FLOAT_EQ (field.displayValue, 6.0f);
}

TEST (SmallKnobCaption, ShowsTheValueWhileDraggingThenFadesBack)
{
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);
    auto& text = ed.hpfText;

    // Changing the knob without dragStarted is how automation arrives, so the caption has to stay
    // idle although its value text already follows.
    ed.hpfKnob.setValue (1200.0, juce::sendNotificationSync);
    EXPECT_EQ (text.state, SmallKnobTextOverlay::idle) << "automation shows nothing";
    EXPECT_EQ (formatSmallKnobValue (text), "1200 Hz");

    text.dragStarted();
    EXPECT_EQ (text.state, SmallKnobTextOverlay::dragging);
    // The hold counts from the given time: 1000 + 1500 = 2500 starts the fade, and 250 ms later
    // the caption is idle again.
    text.dragEnded (1000);
    text.tick (2499);
    EXPECT_EQ (text.state, SmallKnobTextOverlay::holding);
    text.tick (2500);
    EXPECT_EQ (text.state, SmallKnobTextOverlay::fading);
    text.tick (2750);
    EXPECT_EQ (text.state, SmallKnobTextOverlay::idle);
    EXPECT_EQ (text.valueAlpha, 0.0f);

    // At its maximum the low-pass knob reads as a word instead of a frequency.
    ed.lpfKnob.setValue (ed.lpfKnob.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (formatSmallKnobValue (ed.lpfText), "OFF");
}

TEST (Overlays, FlashCopiesTheButtonCornersClampsAndEnds)
{
    FakeClock clock;
    auto processor = makeProcessor();
    DrovasMirelluxAudioProcessorEditor ed (*processor);
    auto& flash = ed.buttonFlashOverlay;

    ed.prevPresetButton.roundBottomLeft = false; // top-left only
    // The strength of 1.5 lies above full opacity and has to be cut to 1.0, as targetAlpha shows
    // below.
    ed.flashComponent (ed.prevPresetButton, 1.5f);
    EXPECT_TRUE (flash.isVisible());
    EXPECT_EQ (flash.getBounds(), ed.prevPresetButton.getBounds());
    EXPECT_TRUE (flash.roundTopLeft);
    EXPECT_FALSE (flash.roundTopRight || flash.roundBottomLeft || flash.roundBottomRight);
    EXPECT_EQ (flash.targetAlpha, 1.0f);

    // Over a button of a panel the flash moves into that panel.
    ed.flashComponent (ed.manualButton, 0.4f);
    EXPECT_EQ (flash.getParentComponent(), &ed.infoPanel);
    EXPECT_TRUE (flash.roundBottomLeft && flash.roundTopRight);

    // The fake clock stands still, so this is also the moment the flash began. It reaches its peak
    // of 0.4 within 60 ms and is hidden 260 ms after that.
    const auto start = vyrDSP::ui::AnimationClock::nowMs();
    flash.tick (start + 60);
    EXPECT_NEAR (flash.getAlpha(), 0.4f, 0.01f);
    EXPECT_TRUE (flash.fadingOut);
    flash.tick (start + 60 + 260);
    EXPECT_FALSE (flash.isVisible());
    EXPECT_EQ (flash.getAlpha(), 0.0f);
}

TEST (DelayField, ShowsItsValueWithAPointUnderACommaLocale)
{
    const auto render = [] (float ms)
    {
        MsDelayForPhaseControl field;
        field.setBounds (0, 0, 60, 32);
        // The value is set directly, so the drawing is tested without callbacks or a tick.
        field.displayValue = ms;
        return field.createComponentSnapshot (field.getLocalBounds());
    };
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto classic = render (1.25f);
    // Guards the comparison below: if 1.25 and 1.24 gave the same picture, the text would not be
    // visible in it and the locale check would pass without testing anything.
    ASSERT_FALSE (samePixels (classic, render (1.24f))) << "the picture does not show the text";

    // The reference picture has to be drawn before this line, while the usual decimal point is
    // still in force.
    MIRELLUX_ENTER_COMMA_LOCALE (locale);
    EXPECT_TRUE (samePixels (render (1.25f), classic)) << "1.25ms is drawn differently under a comma locale";
}
